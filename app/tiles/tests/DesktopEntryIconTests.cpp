// A desktop entry's tile shows the entry's own icon (Icon=: a name in the icon theme, or an image
// at an absolute path), else the icon of its kind; never a thumbnail, so never a page of its text.

#include "app/tiles/FilePreviewVM.h"
#include "app/tiles/GenericIconCache.h"
#include "app/tiles/IconCache.h"
#include "app/tiles/ThumbnailLoader.h"

#include "platform/dispatch/DispatchTesting.h"
#include "platform/testsupport/TempHome.h"

#include <QIcon>
#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include <sys/stat.h>

namespace {

using lumbra::FilePreviewVM;
using lumbra::GenericIconCache;
using lumbra::ThumbnailLoader;
using platform::URL;

QImage filled(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// A small icon theme in the test's own data folder, searched before the system's themes, with one
// application icon ("notes-app", blue) and its folder laid out as themes are. The process's theme
// settings come back at the end.
struct TestIconTheme {
    QStringList searchPaths = QIcon::themeSearchPaths();
    QString themeName = QIcon::themeName();

    TestIconTheme() {
        const std::string root = platform::test::tempHome() + "/.local/share/icons";
        platform::test::writeFile(root + "/lumbra-test/index.theme",
                                  "[Icon Theme]\nName=Lumbra Test\nDirectories=128x128/apps\n\n"
                                  "[128x128/apps]\nSize=128\nType=Fixed\n");
        std::filesystem::create_directories(root + "/lumbra-test/128x128/apps");
        EXPECT_TRUE(filled(128, 128, Qt::blue).save(QString::fromStdString(root + "/lumbra-test/128x128/apps/notes-app.png")));
        QIcon::setThemeSearchPaths(QStringList{QString::fromStdString(root)} + searchPaths);
        QIcon::setThemeName(QStringLiteral("lumbra-test"));
    }
    ~TestIconTheme() {
        QIcon::setThemeSearchPaths(searchPaths);
        QIcon::setThemeName(themeName);
    }
};

QRgb middle(const QImage& image) { return image.pixel(image.width() / 2, image.height() / 2); }

}  // namespace

// Every way an entry names its icon, and every way that name can fail, through the tile's own
// picture model and queue. A text page a thumbnailer could make of the entry is already in the
// cache (red, as an earlier build left it): it is never shown, and the cache is never asked for a
// named entry.
TEST(TileDesktopEntries, TheirTilesShowTheirIconElseTheirKinds) {
    const TestIconTheme theme;
    const std::string home = platform::test::tempHome();
    const std::string picture = home + "/art/notes.png";
    std::filesystem::create_directories(home + "/art");
    ASSERT_TRUE(filled(64, 32, Qt::green).save(QString::fromStdString(picture)));
    const std::string fifo = home + "/art/pipe.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string notAnImage = platform::test::writeFile("art/readme.png", "no picture here\n");

    const int side = ThumbnailLoader::pixelSize();
    const QImage kindIcon = GenericIconCache::cachedIconForMimeType("application/x-desktop");
    const QImage themed = GenericIconCache::themeIcon("notes-app");
    ASSERT_FALSE(themed.isNull()) << "the test theme is found";
    EXPECT_EQ(middle(themed), QColor(Qt::blue).rgb());

    enum class Shows { file, themed, kind };
    struct Case {
        const char* name;
        std::string icon;  // the Icon= line, empty for none
        Shows shows;
    };
    const Case cases[] = {
        {"absolute.desktop", "Icon=" + picture + "\n", Shows::file},
        {"themed.desktop", "Icon=notes-app\n", Shows::themed},
        {"with-extension.desktop", "Icon=notes-app.png\n", Shows::themed},
        {"translated.desktop", "Icon=missing-name\nIcon[de]=notes-app\n", Shows::themed},
        {"no-icon.desktop", "", Shows::kind},
        {"blank-icon.desktop", "Icon=  \n", Shows::kind},
        {"unknown-name.desktop", "Icon=missing-name\n", Shows::kind},
        {"gone-file.desktop", "Icon=" + home + "/art/gone.png\n", Shows::kind},
        {"pipe.desktop", "Icon=" + fifo + "\n", Shows::kind},  // never opened: it would block
        {"not-an-image.desktop", "Icon=" + notAnImage + "\n", Shows::kind},
        // A name that climbs out of the theme's folders to its icon file is no icon name.
        {"climbing-name.desktop", "Icon=../apps/notes-app\n", Shows::kind},
    };
    ::setenv("LANGUAGE", "de", 1);

    std::atomic<int> asked{0};
    auto cache = std::make_shared<platform::ThumbnailCache>(
        home + "/.cache/thumbnails", [&](const platform::ThumbnailCache::Source& source) {
            ++asked;
            return platform::ThumbnailCache::generate(source);
        });
    const platform::ThumbnailCache earlierBuild(home + "/.cache/thumbnails",
                                                [](const platform::ThumbnailCache::Source&) -> platform::Result<QImage> {
                                                    return filled(128, 160, Qt::red);
                                                });
    ThumbnailLoader loader(cache);
    for (const Case& c : cases) {
        // The program is missing: the entry still has its picture.
        const std::string path = platform::test::writeFile(
            std::string("apps/") + c.name, "[Desktop Entry]\nType=Application\nName=Notes\nExec=/nowhere/notes\n" + c.icon);
        ASSERT_TRUE(earlierBuild.thumbnail(path, side)) << c.name;

        auto model = std::make_shared<FilePreviewVM>(URL::fileURLWithPath(path, false), &loader);
        model->loadThumbnail(0);
        ASSERT_TRUE(platform::test::runMainUntil([&] { return !model->isPlaceholder() && loader.operationCount() == 0; }))
            << c.name;
        platform::test::drainMainQueue();
        const QImage shown = model->thumbnail.get();
        ASSERT_FALSE(shown.isNull()) << c.name;
        EXPECT_NE(middle(shown), QColor(Qt::red).rgb()) << c.name << ": the cached page is not shown";
        switch (c.shows) {
        case Shows::file:
            EXPECT_EQ(shown.width(), side) << c.name << ": drawn at the tile's size";
            EXPECT_EQ(middle(shown), QColor(Qt::green).rgb()) << c.name;
            EXPECT_EQ(shown.format(), QImage::Format_ARGB32_Premultiplied) << c.name;
            break;
        case Shows::themed: EXPECT_EQ(shown.cacheKey(), themed.cacheKey()) << c.name; break;
        case Shows::kind: EXPECT_EQ(shown.cacheKey(), kindIcon.cacheKey()) << c.name; break;
        }
    }
    EXPECT_EQ(asked.load(), 0) << "an entry named as one is never thumbnailed";
    ::unsetenv("LANGUAGE");
}

// An entry that only its first bytes show as one (no ".desktop" name) reaches the thumbnailer,
// which makes no page of it: its tile gets the entry's icon all the same.
TEST(TileDesktopEntries, AnEntryKnownByItsContentGetsItsIconToo) {
    const TestIconTheme theme;
    const std::string home = platform::test::tempHome();
    const std::string path =
        platform::test::writeFile("launchers/notes", "[Desktop Entry]\nType=Application\nName=Notes\nIcon=notes-app\n");
    auto cache = std::make_shared<platform::ThumbnailCache>(home + "/.cache/thumbnails");
    ThumbnailLoader loader(cache);
    auto model = std::make_shared<FilePreviewVM>(URL::fileURLWithPath(path, false), &loader);
    model->loadThumbnail(0);
    ASSERT_TRUE(platform::test::runMainUntil([&] { return !model->isPlaceholder() && loader.operationCount() == 0; }));
    platform::test::drainMainQueue();
    EXPECT_EQ(model->thumbnail.get().cacheKey(), GenericIconCache::themeIcon("notes-app").cacheKey());
    EXPECT_FALSE(cache->lookup(path, ThumbnailLoader::pixelSize())) << "no thumbnail was written";
}
