/*
 * Exercises the recents filter from its single rules up to a whole mixed list. Tests store dates
 * in a cache of their own through meta(), hand that cache to the filter, and compare the paths
 * that survive, in order. The rules for sidecars, disc folders, stale folders, project roots and
 * extracted archives are checked one at a time; then apply() runs them together and its output
 * goes on to the pack rules. The last test holds two ways of typing files against each other.
 * Metadata has to be stored before the filter call that should see it.
 */
#include "app/noise/RecentsFilter.h"

#include "app/model/LBCollectionCache.h"
#include "app/model/RecentFile.h"
#include "app/noise/AllRecentsCleaner.h"
#include "app/noise/GroupingDecider.h"
#include "app/noise/PackMemoryStore.h"
#include "app/startup/EngineServices.h"

#include "platform/core/Clock.h"
#include "platform/core/PlatformPaths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/TempHome.h"

#include "app/noise/tests/NoiseTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

using namespace lumbra;
using platform::Date;
using platform::URL;

namespace {

class RecentsFilterTest : public ::testing::Test {
protected:
    // The pinned clock and now hold the same instant, so an age written as now minus some seconds
    // is exact and a limit can be tested to the second.
    platform::ScopedManualClock clock{Date(800000000.0)};
    Date now = Date(800000000.0);
    std::string home = platform::PlatformPaths::home();
    NoiseConfig config = NoiseConfig::make({}, std::vector<std::string>{});
    // The test's own tile data cache: the filter reads the one it is given, never the process's.
    LBCollectionCache tiles;
    // Points at the cache that meta() fills without owning it; with another cache here, the dates
    // a test stores would not reach the filter.
    RecentsFilter::Services services{.tileCache = &tiles};

    static std::string dir(const std::string& path) { return test::makeDir(path); }
    static std::string file(const std::string& path) { return test::makeFile(path); }
    static std::vector<std::string> paths(const std::vector<URL>& urls) { return test::paths(urls); }
    static std::vector<URL> urls(const std::vector<std::string>& paths) { return test::urls(paths); }
    // Metadata as the tile cache would hold it, in the test's cache.
    void meta(const std::string& path, std::optional<Date> used, Date created, Date modified, bool isDir = false) {
        // Both creation dates get the same value, so the outcome cannot depend on which of the two
        // a rule reads. Calling this again for a path gives it new dates, which the tables and the
        // cleaner test rely on to reuse their files.
        RecentFile f;
        f.url = URL::fileURLWithPath(path, isDir);
        f.isDirectory = isDir;
        f.lastUseDate = used;
        f.creationDate = created;
        f.fsCreationDate = created;
        f.contentModificationDate = modified;
        tiles.store(f);
    }
};

}  // namespace

TEST_F(RecentsFilterTest, SidecarsAndDerivedFilesNeedARecentDeliberateOpen) {
    const std::string heic = home + "/Pictures/IMG_0001.HEIC", aae = home + "/Pictures/IMG_0001.aae";
    const std::string part = home + "/Downloads/movie.mp4.part";
    struct Case {
        const char* what;
        std::optional<double> usedAgo;  // seconds before now
        double madeBeforeUse;
        bool kept;
    };
    // The rows bracket both limits. An open one day ago counts as recent and one eight days ago
    // does not; an open 60 s after the last change is taken as part of making the file, while 61 s
    // is enough to count as deliberate. The HEIC is kept in each row, so the rule touches only the
    // sidecar and the partial download.
    const std::vector<Case> cases = {
        {"opened yesterday, long after it was made", 86400, 3600, true},
        {"never opened", std::nullopt, 3600, false},
        {"opened eight days ago", 8 * 86400, 3600, false},
        {"opened within a minute of its last change", 86400, 60, false},
        {"opened 61 s after", 86400, 61, true},
    };
    for (const auto& c : cases) {
        const std::optional<Date> used = c.usedAgo ? std::optional<Date>(now - *c.usedAgo) : std::nullopt;
        // Counts back from the open, not from now: with usedAgo 86400 and madeBeforeUse 3600 the
        // file was made 90000 s ago. Without an open there is nothing to count from, so now takes
        // its place.
        const Date made = (used ? *used : now) - c.madeBeforeUse;
        meta(aae, used, made, made);
        meta(part, used, made, made);
        const auto kept = paths(RecentsFilter::derivedExportBasePaths(urls({heic, aae, part}), config, services));
        const auto expected = c.kept ? std::vector<std::string>{heic, aae, part} : std::vector<std::string>{heic};
        EXPECT_EQ(kept, expected) << c.what;
    }
    // Alone in a list, a sidecar is judged by its verdict only.
    meta(aae, std::nullopt, now, now);
    EXPECT_EQ(paths(RecentsFilter::derivedExportBasePaths(urls({aae}), config, services)), (std::vector<std::string>{aae}));
}

// A sidecar goes to the date test only when the list holds a file of its name (any case, same
// folder) that is no sidecar itself; the list given by value is filtered where it is, and lists
// the same as one given by reference.
TEST_F(RecentsFilterTest, ASidecarMeetsTheDateTestOnlyBesideItsMainFile) {
    const std::string pics = home + "/Pictures/";
    struct Case {
        const char* what;
        std::vector<std::string> list;  // relative to Pictures
        std::vector<std::string> kept;
    };
    // Each file is stored as never opened, so a sidecar that reaches the date test is dropped and
    // one that stays was not tested. Three sidecars sharing a name do not serve as main file for
    // one another. In the last row the bytes \xe9 match exactly and that .xmp goes, while the name
    // with \xc9 stays: odd bytes must neither fail nor make the two names equal.
    const std::vector<Case> cases = {
        {"beside its main file", {"IMG_2.HEIC", "IMG_2.aae"}, {"IMG_2.HEIC"}},
        {"beside its main file in another case", {"img_2.heic", "IMG_2.AAE"}, {"img_2.heic"}},
        {"beside sidecars of its name only", {"IMG_2.aae", "IMG_2.xmp", "IMG_2.srt"}, {"IMG_2.aae", "IMG_2.xmp", "IMG_2.srt"}},
        {"its namesake in another folder", {"Old/IMG_2.HEIC", "IMG_2.aae"}, {"Old/IMG_2.HEIC", "IMG_2.aae"}},
        {"alone", {"IMG_2.xmp"}, {"IMG_2.xmp"}},
        {"names that are not UTF-8", {"caf\xe9.jpg", "caf\xe9.xmp", "caf\xc9.JPG.xmp"}, {"caf\xe9.jpg", "caf\xc9.JPG.xmp"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> list, kept;
        for (const auto& rel : c.list) {
            list.push_back(file(pics + rel));
            meta(list.back(), std::nullopt, now, now);  // never opened: a sidecar judged by date goes
        }
        for (const auto& rel : c.kept) kept.push_back(pics + rel);
        EXPECT_EQ(paths(RecentsFilter::derivedExportBasePaths(urls(list), config, services)), kept) << c.what;

        // With a file that is gone by now, through the whole filter.
        list.insert(list.begin() + 1, pics + "gone.txt");
        // gone.txt was put second, between a main file and its sidecar where there are two. The
        // existence check must remove it without disturbing the pairing or the order, so the same
        // kept list is expected as before.
        const auto given = urls(list);
        RecentsFilter::Options options;
        options.checkExistence = true;
        const auto byReference = RecentsFilter::apply(given, options, config, services);
        EXPECT_EQ(paths(byReference), kept) << c.what;
        // The copy is a temporary the filter may consume, while given stays intact. Comparing
        // URLs, not just paths, also catches a difference the path strings would hide.
        EXPECT_EQ(RecentsFilter::apply(std::vector<URL>(given), options, config, services), byReference) << c.what;
        // Rows reuse the same names, so each clears its files for the next. The list still
        // contains gone.txt, which is harmless: remove returns false for a path that does not
        // exist.
        for (const auto& path : list) std::filesystem::remove(path);
    }
}

TEST_F(RecentsFilterTest, DiscCollapseFoldsOnlyTheDiscFolder) {
    struct Case {
        std::vector<std::string> in;
        std::vector<std::string> out;
    };
    // The folder holding BDMV replaces the first of its entries, and later ones are dropped,
    // including the CERTIFICATE file and the folder itself when listed. So six entries become
    // three, with Film in second place. Film2 survives because a match has to end at a path
    // separator, not merely share leading letters.
    const std::vector<Case> cases = {
        {{"/Movies/a.txt", "/Movies/Film/BDMV/STREAM/0.m2ts", "/Movies/Film/BDMV/STREAM/1.m2ts",
          "/Movies/Film/CERTIFICATE/id.bdmv", "/Movies/Film2/a.txt", "/Movies/Film"},
         {"/Movies/a.txt", "/Movies/Film", "/Movies/Film2/a.txt"}},
        {{"/BDMV/x.m2ts", "/other.txt"}, {"/BDMV/x.m2ts", "/other.txt"}},  // the root "/" folds nothing
        {{"/a/BDMV/BDMV/x"}, {"/a/BDMV"}},                                // the last BDMV folder
        {{"/a/b.txt"}, {"/a/b.txt"}},
    };
    for (const auto& c : cases) {
        auto list = urls(c.in);
        collapseDiscStructures(list);
        EXPECT_EQ(paths(list), c.out) << c.in.front();
    }
}

TEST_F(RecentsFilterTest, CleanerPrunesStaleSubfoldersOfStaleFolders) {
    const auto a = dir(home + "/A"), b = dir(home + "/A/B"), c = dir(home + "/A/B/C"), f = file(home + "/A/B/f.txt");
    auto age = [&](const std::string& p, double days) { meta(p, std::nullopt, now - days * 86400, now - days * 86400, true); };
    age(a, 30), age(b, 20), age(c, 10);
    const auto list = urls({a, b, c, f});
    // With ages of 30, 20 and 10 days, B goes as a stale folder below stale A, and C goes below B.
    // The file stays although its folder is dropped: only folders are pruned.
    EXPECT_EQ(paths(AllRecentsCleaner::clean(list, tiles)), (std::vector<std::string>{a, f}));
    age(a, 2);
    // At 2 days A is no longer stale, so B is kept; C still goes because B, its own parent, is
    // stale.
    EXPECT_EQ(paths(AllRecentsCleaner::clean(list, tiles)), (std::vector<std::string>{a, b, f}));
    // Only folders in the list count as parents. B heads this list and stays, though A exists on
    // disk; in the next list C has no listed parent and stays too.
    EXPECT_EQ(paths(AllRecentsCleaner::clean(urls({b, c}), tiles)), (std::vector<std::string>{b}));
    EXPECT_EQ(paths(AllRecentsCleaner::clean(urls({c, f}), tiles)), (std::vector<std::string>{c, f}));
}

TEST_F(RecentsFilterTest, ProjectRootsAndExtractedFolders) {
    const auto work = dir(home + "/Work");
    const auto app = dir(work + "/App");
    const auto proj = dir(app + "/App.xcodeproj");
    const std::vector<std::string> sources = {work + "/Lib/Sources/a.swift", work + "/Lib/Sources/b.swift",
                                              work + "/Lib/Sources/c.swift"};
    for (const auto& s : sources) file(s);
    dir(work + "/Lib/Lib.xcodeproj");
    EXPECT_TRUE(RecentsFilter::projectRoots(urls(sources)).empty());  // no project file listed
    // Once a project file is listed, both ways to a root apply. App is found from the listed
    // App.xcodeproj, and Lib from its three sources together with Lib.xcodeproj, which is only on
    // disk. The same three sources gave no root in the call above.
    auto roots = RecentsFilter::projectRoots(urls({proj, app + "/Sources/Model.swift", app, sources[0], sources[1],
                                                   sources[2]}));
    EXPECT_EQ(roots, (std::unordered_set<std::string>{app, work + "/Lib"}));
    EXPECT_TRUE(RecentsFilter::isInsideAnyRoot(proj, roots));
    // A root is not inside itself. This is what lets the filter drop a project's contents and
    // still keep the folder that stands for it.
    EXPECT_FALSE(RecentsFilter::isInsideAnyRoot(app, roots));

    // An unreadable folder holds no project file, and keeps that answer.
    const auto locked = dir(home + "/Locked");
    dir(locked + "/X.xcodeproj");
    ::chmod(locked.c_str(), 0);
    // Looking up a name needs search permission on the folder, so this probe shows what the
    // current user can see. Using it as the expectation lets the test hold for root and for
    // ordinary users.
    const bool readable = ::access((locked + "/X.xcodeproj").c_str(), F_OK) == 0;  // root reads anyway
    EXPECT_EQ(RecentsFilter::containsXcodeProject(locked), readable);
    ::chmod(locked.c_str(), 0700);
    // The folder can be read again by now, so a fresh look would find the project; getting the
    // earlier value shows that the answer was remembered.
    EXPECT_EQ(RecentsFilter::containsXcodeProject(locked), readable);

    const auto downloads = dir(home + "/Downloads");
    file(downloads + "/Photos (2).zip");
    file(downloads + "/Photos.zip");
    const auto photos = dir(downloads + "/Photos"), dashed = dir(downloads + "/photos-1"),
               spaced = dir(downloads + "/Photos 2");
    const auto txt = file(downloads + "/Photos.txt");
    const auto extracted = RecentsFilter::extractedArchiveFolders(
        urls({downloads + "/Photos (2).zip", downloads + "/Photos.zip", photos, dashed, spaced, txt}), tiles);
    // Folder names are matched to archive names in the same folder after the number suffix is
    // stripped and without regard to case: photos-1 becomes photos and meets Photos.zip. \"Photos
    // 2\" keeps its number, since a bare space marks no suffix, and so matches nothing. Photos.txt
    // has the right stem but is no folder.
    EXPECT_EQ(extracted, (std::unordered_set<std::string>{photos, dashed}));

    struct Case {
        std::string in, out;
    };
    // Digits outside ASCII count within the parentheses, an opening parenthesis without its
    // partner is stripped too, and surrounding spaces are trimmed. Bytes that are not valid UTF-8
    // must come through unchanged.
    for (const auto& c : std::vector<Case>{{"Photos (2)", "Photos"}, {"photos-1", "photos"}, {"Photos 2", "Photos 2"},
                                           {"a (٣)", "a"}, {" x ", "x"}, {"bad\xFF-1", "bad\xFF"}, {"\xFF(1", "\xFF"}})
        EXPECT_EQ(RecentsFilter::strippingNumberSuffix(c.in), c.out) << c.in;
}

TEST_F(RecentsFilterTest, ApplyOnAMixedTree) {
    const auto docs = platform::PlatformPaths::documents();
    const auto report = file(docs + "/report.pdf");
    const auto part = file(docs + "/a.part");
    const auto office = file(docs + "/~$draft.docx");
    const auto nodeFile = file(docs + "/web/node_modules/p/index.js");
    const auto pages = dir(docs + "/Letter.pages");
    const auto inPages = file(pages + "/Index.xml");
    const auto app = dir(docs + "/App");
    const auto proj = dir(app + "/App.xcodeproj");
    const auto model = file(app + "/Sources/Model.swift");
    const auto zip = file(docs + "/Photos.zip");
    const auto photos = dir(docs + "/Photos");
    const auto library = dir(docs + "/Old.photoslibrary");
    const auto cloud = dir(home + "/Dropbox");
    // Has to be set before apply() runs: it makes the Dropbox folder in the home folder a cloud
    // root, which the filter then leaves out of the result.
    platform::PlatformPaths::setCloudRootNames({"Dropbox"});
    const auto burstDir = dir(docs + "/Shoot");
    std::vector<std::string> burst;
    // Eight pictures in one folder, 10 s apart, span 70 s from an hour ago. That closeness is what
    // the pack rules need further down; the filter itself must let all eight through.
    for (int i = 0; i < 8; ++i) {
        burst.push_back(file(burstDir + "/img" + std::to_string(i) + ".jpg"));
        meta(burst.back(), std::nullopt, now - 3600 + i * 10, now - 3600 + i * 10);
    }
    const std::string missing = docs + "/gone.txt";

    std::vector<std::string> input = {report, part, office, nodeFile, pages, inPages, app, proj, model,
                                      zip, photos, library, cloud, missing};
    input.insert(input.end(), burst.begin(), burst.end());
    const auto noiseConfig = NoiseConfig::make({}, std::vector<std::string>{});

    // Everything on, with an isolated pack memory; the overrides are the process's, brought up as
    // the start-up does.
    lumbra::startEngineServices();
    platform::UserDefaults defaults(platform::test::tempHome() + "/packs.json");
    // The providers get only a raw pointer to this memory, so it has to live until the pack rules
    // have run; it in turn is built on defaults, declared before it.
    auto memory = PackMemoryStore::make(defaults);
    auto providers = GroupingDecider::Providers::standard(tiles);
    providers.memory = memory.get();
    providers.watchRoots = [] { return std::unordered_set<std::string>{}; };
    // The options are filled by position, so reordering their fields would silently change this
    // test. The app folder stays for its project while App.xcodeproj and Model.swift go, and
    // Letter.pages stays while its Index.xml goes. Photos survives next to Photos.zip here, with
    // the third switch off. The remaining entries keep their input order.
    const auto onlyFiltered = paths(RecentsFilter::apply(urls(input), {true, true, false, true}, noiseConfig, services));
    EXPECT_EQ(onlyFiltered, (std::vector<std::string>{report, pages, app, zip, photos, burst[0], burst[1], burst[2],
                                                      burst[3], burst[4], burst[5], burst[6], burst[7]}));
    // The pack rules fold the burst into its folder's tile.
    auto packed = GroupingDecider::applyPackRules(urls(onlyFiltered), providers);
    // burstDir was never in the input: the rules add it in place of the eight pictures, so
    // thirteen entries become six.
    EXPECT_EQ(paths(packed), (std::vector<std::string>{report, pages, app, zip, photos, burstDir}));
    // Without the switches missing files and the insides of packages stay; project insides still go.
    const auto none = paths(RecentsFilter::apply(urls({missing, inPages, proj, model, app}), {}, noiseConfig, services));
    EXPECT_EQ(none, (std::vector<std::string>{missing, inPages, app}));
    EXPECT_TRUE(RecentsFilter::apply({}, {true, true, true, true}, noiseConfig, services).empty());
}

// The kind filters over types read once for a whole list keep what asking the cache per item
// keeps: a name that is not UTF-8, a file gone before its type was read (typed by its name), a
// picture format the images leave out, and a package folder, which is no plain folder. The list
// is long enough that its types are read in several slices, which must stay beside their items.
TEST_F(RecentsFilterTest, KindFiltersOverTypesReadOnceKeepWhatTheCacheTells) {
    const auto docs = platform::PlatformPaths::documents();
    const auto png = file(docs + "/p.png");
    const auto odd = file(docs + "/photo-\xff\xfe.jpg");
    const auto gone = docs + "/gone.png";
    const auto psd = file(docs + "/design.psd");
    const auto clip = file(docs + "/clip.mp4");
    const auto song = file(docs + "/song.mp3");
    const auto notes = file(docs + "/notes.txt");
    const auto folder = dir(docs + "/Folder");
    const auto package = dir(docs + "/Letter.pages");
    const std::vector<std::string> one = {png, odd, gone, psd, clip, song, notes, folder, package};
    std::vector<URL> list;
    // Nine paths over 300 rounds give 2700 entries. Folders are flagged as such in their URLs, and
    // since each round is identical, the expected result is one round's answer repeated 300 times.
    for (int round = 0; round < 300; ++round)
        for (const auto& path : one) list.push_back(URL::fileURLWithPath(path, path == folder || path == package));
    const auto types = tiles.fileTypeInfoList(list);
    // Types and items are paired by index, so a list of another length would make the comparisons
    // below meaningless; the test stops here in that case.
    ASSERT_EQ(types.size(), list.size());

    using ByTypes = std::vector<URL> (*)(const std::vector<URL>&, const RecentsFilter::FileTypes&);
    using ByCache = std::vector<URL> (*)(const std::vector<URL>&, LBCollectionCache&);
    // Each filter name is given twice and the field's pointer type picks the overload: one takes
    // the types already read, the other asks the cache. Both must yield the same list, in the same
    // order.
    const struct {
        const char* kind;
        ByTypes byTypes;
        ByCache byCache;
        std::vector<std::string> kept;  // of one round
    } rows[] = {
        {"images", &RecentsFilter::filterImages, &RecentsFilter::filterImages, {png, odd, gone}},
        {"documents", &RecentsFilter::filterDocuments, &RecentsFilter::filterDocuments, {psd, notes}},
        {"video", &RecentsFilter::filterVideo, &RecentsFilter::filterVideo, {clip}},
        {"audio", &RecentsFilter::filterAudio, &RecentsFilter::filterAudio, {song}},
        {"folders", &RecentsFilter::filterFolders, &RecentsFilter::filterFolders, {folder}},
    };
    for (const auto& row : rows) {
        std::vector<std::string> expected;
        for (int round = 0; round < 300; ++round) expected.insert(expected.end(), row.kept.begin(), row.kept.end());
        EXPECT_EQ(paths(row.byTypes(list, types)), expected) << row.kind;
        EXPECT_EQ(paths(row.byCache(list, tiles)), expected) << row.kind;
    }
}
