// A desktop entry's tile shows the entry's own icon (Icon=: a name in the icon theme, or an image
// at an absolute path), else the icon of its kind; never a thumbnail, so never a page of its text.
// An icon that is no picture to read (a FIFO, /dev/zero, a 200 MB file, a folder, a dangling link,
// as the file named or as the theme's file of the name) gives the kind's icon, and nothing blocks.

#include "app/tiles/FilePreviewVM.h"
#include "app/tiles/GenericIconCache.h"
#include "app/tiles/IconCache.h"
#include "app/tiles/ThumbnailLoader.h"
#include "platform/testsupport/IconTestSupport.h"

#include "platform/dispatch/DispatchTesting.h"
#include "platform/testsupport/TempHome.h"

#include <QIcon>
#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/stat.h>

namespace {

using lumbra::FilePreviewVM;
using lumbra::GenericIconCache;
using lumbra::ThumbnailLoader;
using platform::test::TestIconTheme;
using platform::URL;

QImage filled(int width, int height, QColor color) { return platform::test::filledImage(width, height, color); }
QRgb middle(const QImage& image) { return platform::test::middlePixel(image); }

}  // namespace

// Every way an entry names its icon, and every way that name can fail, through the tile's own
// picture model and queue. A text page a thumbnailer could make of the entry is already in the
// cache (red, as an earlier build left it): it is never shown, and the cache is never asked for a
// named entry. A reader that blocked on one of the FIFOs would hold the main thread (Qt's theme
// engine opens a theme's file as it draws it): the watchdog frees it and the test fails.
TEST(TileDesktopEntries, TheirTilesShowTheirIconElseTheirKinds) {
    const TestIconTheme theme;
    const std::string home = platform::test::tempHome();
    const std::string picture = home + "/art/notes.png";
    std::filesystem::create_directories(home + "/art");
    ASSERT_TRUE(filled(64, 32, Qt::green).save(QString::fromStdString(picture)));
    const std::string notAnImage = platform::test::writeFile("art/readme.png", "no picture here\n");
    theme.addPicture("128x128/apps", "notes-app", Qt::blue);

    const int side = ThumbnailLoader::pixelSize();
    const QImage kindIcon = GenericIconCache::cachedIconForMimeType("application/x-desktop");

    enum class Shows { file, themed, kind };
    struct Case {
        std::string name;
        std::string icon;  // the Icon= line, empty for none
        Shows shows;
    };
    std::vector<Case> cases = {
        {"absolute.desktop", "Icon=" + picture + "\n", Shows::file},
        {"themed.desktop", "Icon=notes-app\n", Shows::themed},
        {"with-extension.desktop", "Icon=notes-app.png\n", Shows::themed},
        {"translated.desktop", "Icon=missing-name\nIcon[de]=notes-app\n", Shows::themed},
        {"no-icon.desktop", "", Shows::kind},
        {"blank-icon.desktop", "Icon=  \n", Shows::kind},
        {"unknown-name.desktop", "Icon=missing-name\n", Shows::kind},
        {"gone-file.desktop", "Icon=" + home + "/art/gone.png\n", Shows::kind},
        {"not-an-image.desktop", "Icon=" + notAnImage + "\n", Shows::kind},
        // A name that climbs out of the theme's folders to its icon file is no icon name, nor is
        // one that goes down into a folder of the theme.
        {"climbing-name.desktop", "Icon=../apps/notes-app\n", Shows::kind},
        {"folder-name.desktop", "Icon=128x128/apps/notes-app\n", Shows::kind},
        {"relative-path.desktop", "Icon=../x\n", Shows::kind},
    };
    // Each bad file named by its path, and standing as the theme's file of a name.
    std::vector<std::string> fifos;
    for (const auto& bad : platform::test::makeBadIcons(home + "/art", theme, "bad-app-", fifos)) {
        cases.push_back({"bad-file-" + bad.tag + ".desktop", "Icon=" + bad.path + "\n", Shows::kind});
        cases.push_back({"bad-theme-file-" + bad.tag + ".desktop", "Icon=" + bad.themeName + "\n", Shows::kind});
    }
    const std::string previousLanguage = std::getenv("LANGUAGE") ? std::getenv("LANGUAGE") : "";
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
        SCOPED_TRACE(c.name);
        // The program is missing: the entry still has its picture.
        const std::string path = platform::test::writeFile(
            "apps/" + c.name, "[Desktop Entry]\nType=Application\nName=Notes\nExec=/nowhere/notes\n" + c.icon);
        ASSERT_TRUE(earlierBuild.thumbnail(path, side));

        platform::test::FifoWatchdog watchdog(fifos);
        auto model = std::make_shared<FilePreviewVM>(URL::fileURLWithPath(path, false), &loader);
        model->loadThumbnail(0);
        ASSERT_TRUE(platform::test::runMainUntil([&] { return !model->isPlaceholder() && loader.operationCount() == 0; }));
        platform::test::drainMainQueue();
        watchdog.stop();
        EXPECT_FALSE(watchdog.hung()) << "the main thread blocked on an icon: " << watchdog.blockedOn();
        const QImage shown = model->thumbnail.get();
        ASSERT_FALSE(shown.isNull());
        EXPECT_NE(middle(shown), QColor(Qt::red).rgb()) << "the cached page is not shown";
        switch (c.shows) {
        case Shows::file:
            EXPECT_EQ(shown.width(), side) << "drawn at the tile's size";
            EXPECT_EQ(middle(shown), QColor(Qt::green).rgb());
            EXPECT_EQ(shown.format(), QImage::Format_ARGB32_Premultiplied);
            break;
        case Shows::themed:
            EXPECT_EQ(shown.width(), side) << "drawn at the tile's size";
            EXPECT_EQ(middle(shown), QColor(Qt::blue).rgb());
            EXPECT_TRUE(GenericIconCache::isSharedIcon(shown)) << "one icon per name, shared by its tiles";
            break;
        case Shows::kind: EXPECT_EQ(shown.cacheKey(), kindIcon.cacheKey()); break;
        }
    }
    EXPECT_EQ(asked.load(), 0) << "an entry named as one is never thumbnailed";
    ::setenv("LANGUAGE", previousLanguage.c_str(), 1);  // not unsetenv: workers may read the environment
}

// An entry that only its first bytes show as one (no ".desktop" name) reaches the thumbnailer,
// which makes no page of it: its tile gets the entry's icon all the same.
TEST(TileDesktopEntries, AnEntryKnownByItsContentGetsItsIconToo) {
    const TestIconTheme theme;
    theme.addPicture("128x128/apps", "notes-app", Qt::blue);
    const std::string home = platform::test::tempHome();
    const std::string path =
        platform::test::writeFile("launchers/notes", "[Desktop Entry]\nType=Application\nName=Notes\nIcon=notes-app\n");
    auto cache = std::make_shared<platform::ThumbnailCache>(home + "/.cache/thumbnails");
    ThumbnailLoader loader(cache);
    auto model = std::make_shared<FilePreviewVM>(URL::fileURLWithPath(path, false), &loader);
    model->loadThumbnail(0);
    ASSERT_TRUE(platform::test::runMainUntil([&] { return !model->isPlaceholder() && loader.operationCount() == 0; }));
    platform::test::drainMainQueue();
    EXPECT_EQ(middle(model->thumbnail.get()), QColor(Qt::blue).rgb());
    EXPECT_FALSE(cache->lookup(path, ThumbnailLoader::pixelSize())) << "no thumbnail was written";
}
