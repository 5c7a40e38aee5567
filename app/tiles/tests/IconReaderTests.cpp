// The one icon reader and the theme look-up on it: what is read (regular files of an icon's size,
// links followed, pictures decoded from the bytes read), what is turned away without blocking (a
// FIFO, /dev/zero, a 200 MB file, a folder, a dangling link; any read on the main thread), which
// names are icon names, and which file of a theme a name finds.

#include "app/tiles/IconReader.h"
#include "app/tiles/IconTheme.h"
#include "platform/testsupport/IconTestSupport.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/testsupport/TempHome.h"

#include <QIcon>

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

namespace {

using lumbra::IconReader;
using lumbra::IconTheme;
using platform::test::BadFile;

// The reader refuses the main thread: the tests read where the application does, on a worker.
template <class F>
auto onWorker(F&& read) {
    return platform::DispatchQueue::global(platform::QoS::utility)->syncResult(std::forward<F>(read));
}

}  // namespace

TEST(IconReader, ReadsOnlyRegularFilesOfAnIconsSizeAndNeverBlocks) {
    const std::string home = platform::test::tempHome();
    const std::string png = home + "/icons/blue.png";
    std::filesystem::create_directories(home + "/icons");
    ASSERT_TRUE(platform::test::filledImage(256, 128, Qt::blue).save(QString::fromStdString(png)));
    const std::string svg = platform::test::writeFile(
        "icons/green.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
                           "<rect width=\"16\" height=\"16\" fill=\"#00ff00\"/></svg>\n");
    const std::string linked = home + "/icons/linked.png";
    ASSERT_EQ(::symlink(png.c_str(), linked.c_str()), 0);
    const std::string text = platform::test::writeFile("icons/text.png", "no picture here\n");
    const std::string atLimit = platform::test::writeFile("icons/limit.bin", std::string(1000, 'x'));

    enum class Reads { picture, bytesOnly, nothing };
    struct Case {
        std::string what;
        std::string path;
        Reads reads;
        QRgb colour = 0;
    };
    std::vector<Case> cases = {
        {"a PNG, drawn to fit", png, Reads::picture, QColor(Qt::blue).rgb()},
        {"an SVG, rendered at the size asked", svg, Reads::picture, QColor(Qt::green).rgb()},
        {"a link to a picture, followed", linked, Reads::picture, QColor(Qt::blue).rgb()},
        {"a file holding no picture", text, Reads::bytesOnly},
        {"a missing file", home + "/icons/gone.png", Reads::nothing},
        {"a relative path", "icons/blue.png", Reads::nothing},
    };
    std::vector<std::string> fifos;
    for (BadFile bad : platform::test::allBadFiles) {
        const std::string path = home + "/icons/bad-" + std::to_string(static_cast<int>(bad)) + ".png";
        platform::test::makeBadFile(path, bad);
        if (bad == BadFile::fifo) fifos.push_back(path);
        cases.push_back({platform::test::nameOf(bad), path, Reads::nothing});
    }
    // A link to a FIFO is the FIFO: the opened file is checked, not the name.
    const std::string fifoLink = home + "/icons/fifo-link.png";
    ASSERT_EQ(::symlink(fifos.front().c_str(), fifoLink.c_str()), 0);
    cases.push_back({"a link to a FIFO", fifoLink, Reads::nothing});

    platform::test::FifoWatchdog watchdog(fifos);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto bytes = onWorker([&] { return IconReader::readFile(c.path); });
        const QImage image = onWorker([&] { return IconReader::readImage(c.path, 64); });
        EXPECT_EQ(bytes.has_value(), c.reads != Reads::nothing);
        EXPECT_EQ(!image.isNull(), c.reads == Reads::picture);
        if (c.reads != Reads::picture || image.isNull()) continue;
        EXPECT_EQ(std::max(image.width(), image.height()), 64) << "fitted to the square asked";
        EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(platform::test::middlePixel(image), c.colour);
    }
    watchdog.stop();
    EXPECT_FALSE(watchdog.hung()) << "a read blocked: " << watchdog.blockedOn();

    // The limit holds to the byte.
    EXPECT_TRUE(onWorker([&] { return IconReader::readFile(atLimit, 1000); }).has_value());
    EXPECT_FALSE(onWorker([&] { return IconReader::readFile(atLimit, 999); }).has_value());
    // The main thread reads no icon, not even a good one.
    EXPECT_FALSE(IconReader::readFile(png));
    EXPECT_TRUE(IconReader::readImage(png, 64).isNull());
}

TEST(IconReader, IconNames) {
    struct Case {
        std::string name;
        bool isName;
    };
    const Case cases[] = {
        {"org.gnome.Maps", true}, {"text-x-generic", true}, {"notes-app.v2", true}, {"", false}, {".", false},
        {"..", false},            {"../x", false},          {"apps/notes", false},  {"/usr/x", false},
        {std::string("a\0b", 3), false},
    };
    for (const Case& c : cases) EXPECT_EQ(IconReader::isIconName(c.name), c.isName) << c.name;
}

// Which file a name finds: the theme's folder of the size asked, else the closest; the themes it
// inherits, in order; hicolor last; loose files in the search paths and the fallback paths. What
// a theme's index names outside its folder, a theme named as a path, and a candidate that is no
// regular file are passed over, and a theme whose index is a FIFO is no theme.
TEST(IconTheme, LookupFollowsTheThemeRulesAndStaysInside) {
    const std::string home = platform::test::tempHome();
    const std::string root = home + "/icons";
    const std::string pixmaps = home + "/pixmaps";
    auto write = [&](const std::string& path) { return platform::test::writeFile(path, "x"); };
    platform::test::writeFile(root + "/top/index.theme",
                              "[Icon Theme]\nName=Top\nInherits=middle,../escape\n"
                              "Directories=16x16/apps,48x48/apps,scalable/apps,../../secret\n\n"
                              "[16x16/apps]\nSize=16\nType=Fixed\n\n"
                              "[48x48/apps]\nSize=48\nType=Threshold\n\n"
                              "[scalable/apps]\nSize=64\nMinSize=32\nMaxSize=256\nType=Scalable\n\n"
                              "[../../secret]\nSize=48\nType=Fixed\n");
    platform::test::writeFile(root + "/middle/index.theme",
                              "[Icon Theme]\nName=Middle\nInherits=top\nDirectories=32x32/apps\n\n"
                              "[32x32/apps]\nSize=32\nType=Fixed\n");
    platform::test::writeFile(root + "/hicolor/index.theme",
                              "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nType=Threshold\n");
    const std::string small = write(root + "/top/16x16/apps/both.png");
    const std::string scalable = write(root + "/top/scalable/apps/both.svg");
    const std::string middleOnly = write(root + "/middle/32x32/apps/inherited.png");
    const std::string hicolorOnly = write(root + "/hicolor/48x48/apps/last.png");
    const std::string loose = write(root + "/loose.png");
    const std::string pixmap = write(pixmaps + "/old-app.xpm");
    write(home + "/secret/secret.png");  // what "../../secret" in top's index would reach
    platform::test::writeFile(home + "/escape/index.theme",  // what the parent "../escape" would reach
                              "[Icon Theme]\nName=Escape\nDirectories=16x16/apps\n\n[16x16/apps]\nSize=16\nType=Fixed\n");
    write(home + "/escape/16x16/apps/escaped.png");
    platform::test::makeBadFile(root + "/top/48x48/apps/pipe.png", BadFile::fifo);
    const std::string behindPipe = write(root + "/hicolor/48x48/apps/pipe.png");
    platform::test::makeBadFile(root + "/fifo-theme/index.theme", BadFile::fifo);
    write(root + "/fifo-theme/48x48/apps/from-fifo-theme.png");

    const IconTheme::Settings settings{QStringLiteral("top"), QString(),
                                       QStringList{QString::fromStdString(root), QStringLiteral(":/icons")},
                                       QStringList{QString::fromStdString(pixmaps)}};
    struct Case {
        const char* what;
        std::string name;
        int side;
        std::optional<std::string> finds;
        IconTheme::Settings settings;
    };
    IconTheme::Settings fifoTheme = settings;
    fifoTheme.theme = QStringLiteral("fifo-theme");
    IconTheme::Settings pathTheme = settings;
    pathTheme.theme = QStringLiteral("../icons/top");
    const Case cases[] = {
        {"the folder of the size asked", "both", 16, small, settings},
        {"a scalable folder that holds the size", "both", 100, scalable, settings},
        {"the closest size when none holds it", "both", 24, small, settings},
        {"an inherited theme", "inherited", 32, middleOnly, settings},
        {"hicolor after the chain", "last", 48, hicolorOnly, settings},
        {"a loose file of a search path", "loose", 48, loose, settings},
        {"the fallback paths last", "old-app", 48, pixmap, settings},
        {"a FIFO passed over for the next theme's file", "pipe", 48, behindPipe, settings},
        {"no theme has it", "nowhere", 48, std::nullopt, settings},
        {"a folder outside the theme", "secret", 48, std::nullopt, settings},
        {"a parent named as a path", "escaped", 16, std::nullopt, settings},
        {"a name holding a '/'", "apps/both", 16, std::nullopt, settings},
        {"a name climbing out", "../16x16/apps/both", 16, std::nullopt, settings},
        {"a theme whose index is a FIFO", "from-fifo-theme", 48, std::nullopt, fifoTheme},
        {"a theme named as a path", "both", 16, std::nullopt, pathTheme},
    };
    platform::test::FifoWatchdog watchdog({root + "/top/48x48/apps/pipe.png", root + "/fifo-theme/index.theme"});
    for (const Case& c : cases)
        EXPECT_EQ(onWorker([&] { return IconTheme::lookup(c.name, c.side, c.settings); }), c.finds) << c.what;
    watchdog.stop();
    EXPECT_FALSE(watchdog.hung()) << watchdog.blockedOn();
}

// The worker sees the theme the main thread last saw: Qt's own settings, read on the main thread.
TEST(IconTheme, CurrentIsWhatTheMainThreadSawLast) {
    const platform::test::TestIconTheme theme;
    const IconTheme::Settings seen = IconTheme::current();
    EXPECT_EQ(seen.theme, QStringLiteral("lumbra-test"));
    ASSERT_FALSE(seen.searchPaths.isEmpty());
    EXPECT_EQ(seen.searchPaths.front(), QString::fromStdString(theme.root));
    EXPECT_EQ(onWorker([] { return IconTheme::current(); }), seen);
}
