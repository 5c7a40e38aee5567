/*
 * Checks how paths are recognised as packages and how the recents list is thinned by package and
 * by kind of file. The first tests put literal paths, some backed by real folders, straight to
 * BundlePathChecker. The later ones create files and folders, wrap their paths as URLs, run them
 * through RecentsFilter and compare the surviving paths in list order. The checker is called
 * through static functions, and its two caches outlive a single call, so the cache test counts
 * from whatever earlier lookups left instead of assuming empty caches.
 */
#include "app/model/LBCollectionCache.h"
#include "app/model/BundlePathChecker.h"
#include "app/noise/RecentsFilter.h"

#include "platform/core/PlatformPaths.h"
#include "platform/testsupport/TempHome.h"

#include "app/noise/tests/NoiseTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

using namespace lumbra;
using platform::URL;

namespace {

class PackagesTest : public ::testing::Test {
protected:
    std::string home = platform::PlatformPaths::home();
    static std::string dir(const std::string& path) { return test::makeDir(path); }
    static std::string file(const std::string& path) { return test::makeFile(path); }
    static std::vector<std::string> paths(const std::vector<URL>& urls) { return test::paths(urls); }
    static std::vector<URL> urls(const std::vector<std::string>& paths) { return test::urls(paths); }
};

}  // namespace

TEST_F(PackagesTest, EnclosingPackageIsTheOutermostAncestor) {
    // Has to exist before the first lookup: the .graffle extension alone does not make a package,
    // as the Missing.graffle row shows with the same extension and no folder behind it.
    dir(home + "/Docs/Plan.graffle");
    struct Case {
        std::string path;
        std::optional<std::string> package;
    };
    // The path itself does not count, only folders above it: Tool.app has no enclosing package,
    // while the tool inside it does. With two frameworks nested, the upper one wins, so the answer
    // for x.h ends at /Users/name/Lib.framework and not at the inner Lib.framework. Relative and
    // empty paths give no package, even with an .app component.
    const std::vector<Case> cases = {
        {"/Applications/Tool.app/Contents/MacOS/tool", "/Applications/Tool.app"},
        {"/Applications/Tool.app", std::nullopt},
        {"/Users/name/Lib.framework/Versions/A/Lib.framework/Headers/x.h", "/Users/name/Lib.framework"},
        {"/", std::nullopt},
        {"", std::nullopt},
        {"relative/App.app/x", std::nullopt},
        {home + "/Docs/Plan.graffle/data.plist", home + "/Docs/Plan.graffle"},  // a package only on disk
        {home + "/Docs/Missing.graffle/data.plist", std::nullopt},
        {home + "/Book.localized/Chapter.txt", std::nullopt},
        {"/opt/App.jar.bundle/x", "/opt/App.jar.bundle"},  // judged by its last extension
    };
    for (const auto& c : cases) EXPECT_EQ(BundlePathChecker::enclosingPackage(c.path), c.package) << c.path;
    // Inside a package exactly where an absolute path has an enclosing one: also where "." and ".."
    // components put a package on or off the way, and where no folder above has a dot at all.
    std::vector<Case> inside(cases.begin(), cases.end());
    // The inside test is held against enclosingPackage for absolute paths only, so the empty and
    // the relative row leave the copied table here.
    std::erase_if(inside, [](const Case& c) { return c.path.empty() || c.path.front() != '/'; });
    inside.push_back({"/srv/home/Documents/big/note-000001.txt", std::nullopt});
    inside.push_back({"/srv/home/Tool.APP/", std::nullopt});
    // Components are resolved before the test: this path becomes /srv/home/Tool.APP/Contents/x and
    // lies inside, with the extension matched in any case. In the next row the \"..\" cancels
    // Tool.app, leaving /srv/home/Contents/x, which lies in no package.
    inside.push_back({"/srv/./home/x/../Tool.APP/Contents/x", "/srv/home/Tool.APP"});
    inside.push_back({"/srv/home/Tool.app/../Contents/x", std::nullopt});
    inside.push_back({"/srv/home.d/v1.2/x", std::nullopt});
    // Only the presence of a package is compared here, so the package text in the added rows just
    // documents the expected ancestor.
    for (const auto& c : inside) EXPECT_EQ(BundlePathChecker::isInsideBundle(c.path), c.package.has_value()) << c.path;
    EXPECT_EQ(BundlePathChecker::normalizedPath("/Users/name/Docs/"), "/Users/name/Docs");
    EXPECT_EQ(BundlePathChecker::normalizedPath("/"), "/");
    EXPECT_EQ(BundlePathChecker::normalizedPath("/a/./b/../c"), "/a/c");
}

TEST_F(PackagesTest, PackageDirectoryAndCacheLimits) {
    const auto graffle = dir(home + "/Desktop/Map.graffle");
    const auto plain = dir(home + "/Desktop/Plain.folder");
    EXPECT_TRUE(BundlePathChecker::isPackageDirectory("/Applications/Tool.app"));  // by extension alone
    EXPECT_TRUE(BundlePathChecker::isPackageDirectory(graffle));
    EXPECT_FALSE(BundlePathChecker::isPackageDirectory(plain));
    EXPECT_FALSE(BundlePathChecker::isPackageDirectory(home + "/Desktop/Gone.graffle"));
    // Bounded by the cache's size and not by a count of calls, because the lookups above and other
    // tests may already hold entries. The index makes each path new; a repeated path would add no
    // entry and the loop would not end.
    for (int i = 0; BundlePathChecker::packageCacheSize() < BundlePathChecker::packageCacheLimit; ++i)
        BundlePathChecker::isWorkspacePackage("/nowhere/p" + std::to_string(i) + ".x");
    EXPECT_EQ(BundlePathChecker::packageCacheSize(), BundlePathChecker::packageCacheLimit);
    // One path beyond the limit empties the full cache before it is stored, so the size falls from
    // the limit to 1 and does not stay at the limit as it would if single entries were evicted.
    BundlePathChecker::isWorkspacePackage("/nowhere/last.x");
    EXPECT_EQ(BundlePathChecker::packageCacheSize(), 1u);
    for (int i = 0; BundlePathChecker::insideBundleCacheSize() < BundlePathChecker::insideCacheLimit; ++i)
        BundlePathChecker::isInsideBundle("/nowhere/f" + std::to_string(i));
    BundlePathChecker::isInsideBundle("/nowhere/last");
    EXPECT_EQ(BundlePathChecker::insideBundleCacheSize(), 1u);
}

TEST_F(PackagesTest, PackageFilterKeepsTheUsersDocuments) {
    const auto docs = platform::PlatformPaths::documents();
    const auto desktop = platform::PlatformPaths::desktop();
    const auto downloads = platform::PlatformPaths::downloads();
    const auto pictures = platform::PlatformPaths::pictures();
    const auto project = dir(home + "/Projects/App/App.xcodeproj");
    const auto report = dir(desktop + "/Report.pages");
    const auto library = dir(pictures + "/Photos Library.photoslibrary");
    const auto editor = dir(downloads + "/Editor.app");
    const auto mbox = dir(docs + "/Inbox.mbox");
    const auto widgetHome = dir(desktop + "/Clock.prefpane");  // another package, in a user folder
    const auto inData = dir(platform::PlatformPaths::applicationSupport() + "/Thing.prefpane");
    const auto loose = dir(home + "/Archive/Kit.prefpane");  // outside user and library folders
    // Order matters, since the result is compared as a sequence. The list mixes the same kinds of
    // package in different places: an Editor.app in /Applications and one in Downloads, and a
    // .prefpane on the desktop, in application support and in a folder of its own.
    const auto list = urls({project + "/project.pbxproj", project, report, library, "/Applications/Editor.app", editor,
                            mbox, widgetHome, inData, loose, home + "/plain.txt"});
    // Dropped are the file inside App.xcodeproj, the photo library, the mailbox, the application
    // in /Applications and the .prefpane in application support. The mailbox and photo library go
    // although they lie in user folders, so location alone does not save a package; plain.txt
    // passes as it is no package.
    EXPECT_EQ(paths(RecentsFilter::filterPackages(list)),
              (std::vector<std::string>{project, report, editor, widgetHome, loose, home + "/plain.txt"}));
    EXPECT_TRUE(BundlePathChecker::isSystemOrLibraryPath("/opt/tool/Tool.app"));
    EXPECT_FALSE(BundlePathChecker::isSystemOrLibraryPath(home + "/Applications/Editor.app"));
    EXPECT_TRUE(BundlePathChecker::isInUserFolder(docs + "/x"));
}

TEST_F(PackagesTest, KindFiltersFollowTheContentTypesAndTables) {
    const auto clip = file(home + "/Clip.MOV");
    const auto song = file(home + "/song.mp3");
    const auto movie = file(home + "/movie.mp4");
    const auto photo = file(home + "/photo.JPG");
    const auto scan = file(home + "/scan.pdf");
    const auto art = file(home + "/art.psd");
    const auto zip = file(home + "/Backup.ZIP");
    const auto sparse = dir(home + "/Disk.sparsebundle");
    const auto localized = dir(home + "/Pictures.localized");
    const auto folder = dir(home + "/Project");
    const auto app = dir(home + "/Tool.app");
    const std::string missing = home + "/gone.png";
    // Both streams belong to one disc, so the video filter is expected to answer with the single
    // folder Movies/Film, which is not in the list itself.
    const auto disc1 = file(home + "/Movies/Film/BDMV/STREAM/00000.m2ts");
    const auto disc2 = file(home + "/Movies/Film/BDMV/STREAM/00001.m2ts");
    const auto all = urls({clip, song, movie, photo, scan, art, zip, sparse, localized, folder, app, missing, disc1,
                           disc2});

    // The missing picture stays because its name is enough to type it; these filters do not check
    // existence. art.psd counts as a document and not as an image. The localized folder and
    // Tool.app appear in none of the six results, and the sparse bundle is an archive although it
    // is a directory.
    EXPECT_EQ(paths(RecentsFilter::filterImages(all)), (std::vector<std::string>{photo, missing}));
    EXPECT_EQ(paths(RecentsFilter::filterDocuments(all)), (std::vector<std::string>{scan, art}));
    EXPECT_EQ(paths(RecentsFilter::filterVideo(all)), (std::vector<std::string>{clip, movie, home + "/Movies/Film"}));
    EXPECT_EQ(paths(RecentsFilter::filterAudio(all)), (std::vector<std::string>{song}));
    EXPECT_EQ(paths(RecentsFilter::filterFolders(all)), (std::vector<std::string>{folder}));
    EXPECT_EQ(paths(RecentsFilter::filterArchives(all)), (std::vector<std::string>{zip, sparse}));
    using Filter = std::vector<platform::URL> (*)(const std::vector<platform::URL>&);
    // The filters are overloaded, so the Filter pointer type is what selects the versions taking
    // just a list. Each must accept an empty list and return an empty one.
    for (Filter filter : std::initializer_list<Filter>{&RecentsFilter::filterImages, &RecentsFilter::filterDocuments,
                                                       &RecentsFilter::filterVideo, &RecentsFilter::filterAudio,
                                                       &RecentsFilter::filterFolders, &RecentsFilter::filterArchives})
        EXPECT_TRUE(filter({}).empty());
}
