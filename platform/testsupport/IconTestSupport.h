#pragma once

// Icons for tests: a small icon theme in the test's home, the files that stand where an icon should
// be and are no picture to read (a FIFO, /dev/zero, a 200 MB file...), and a watchdog that turns a
// reader blocked on a FIFO into a test failure instead of a suite that never ends.

#include "platform/testsupport/BadFiles.h"
#include "platform/testsupport/TempHome.h"

#include <QIcon>
#include <QImage>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace platform::test {

inline QImage filledImage(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

inline QRgb middlePixel(const QImage& image) { return image.pixel(image.width() / 2, image.height() / 2); }

// A small icon theme ("lumbra-test") in the test's own data folder, searched before the system's
// themes, with folders of 128 pixels for applications and types, laid out as themes are. The
// process's theme settings come back at the end.
struct TestIconTheme {
    QStringList searchPaths = QIcon::themeSearchPaths();
    QString themeName = QIcon::themeName();
    std::string root = tempHome() + "/.local/share/icons";

    TestIconTheme() {
        writeFile(root + "/lumbra-test/index.theme",
                                  "[Icon Theme]\nName=Lumbra Test\nDirectories=128x128/apps,128x128/mimetypes\n\n"
                                  "[128x128/apps]\nSize=128\nType=Fixed\n\n"
                                  "[128x128/mimetypes]\nSize=128\nType=Fixed\n");
        for (const char* folder : {"128x128/apps", "128x128/mimetypes"})
            std::filesystem::create_directories(root + "/lumbra-test/" + folder);
        QIcon::setThemeSearchPaths(QStringList{QString::fromStdString(root)} + searchPaths);
        QIcon::setThemeName(QStringLiteral("lumbra-test"));
    }
    ~TestIconTheme() {
        QIcon::setThemeSearchPaths(searchPaths);
        QIcon::setThemeName(themeName);
    }
    // The path of the theme's icon `name` (a PNG) in `folder` ("128x128/apps").
    std::string file(const std::string& folder, const std::string& name) const {
        return root + "/lumbra-test/" + folder + "/" + name + ".png";
    }
    std::string addPicture(const std::string& folder, const std::string& name, QColor color) const {
        const std::string path = file(folder, name);
        EXPECT_TRUE(filledImage(128, 128, color).save(QString::fromStdString(path))) << path;
        return path;
    }
};

// A bad file of each kind twice: named by its path (`folder`/bad-<n>.png) and standing as the
// theme's application icon of the name `namePrefix`<n>. The FIFOs among them are added to `fifos`.
struct BadIcon {
    BadFile kind;
    std::string tag;        // <n>
    std::string path;       // the file named by its path
    std::string themeName;  // the theme's icon name whose file is bad
};
inline std::vector<BadIcon> makeBadIcons(const std::string& folder, const TestIconTheme& theme,
                                         const std::string& namePrefix, std::vector<std::string>& fifos) {
    std::vector<BadIcon> out;
    for (BadFile kind : allBadFiles) {
        const std::string tag = std::to_string(static_cast<int>(kind));
        BadIcon bad{kind, tag, folder + "/bad-" + tag + ".png", namePrefix + tag};
        makeBadFile(bad.path, kind);
        makeBadFile(theme.file("128x128/apps", bad.themeName), kind);
        if (kind == BadFile::fifo) fifos.insert(fifos.end(), {bad.path, theme.file("128x128/apps", bad.themeName)});
        out.push_back(std::move(bad));
    }
    return out;
}

}  // namespace platform::test
