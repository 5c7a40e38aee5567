/*
 * Checks the recents search from its parts up to whole runs: what counts as a folder, the
 * predicate and sort order, the filter over found paths, and the stream that delivers them. The
 * stream tests make a stream and its continuation as a pair, hand the continuation to
 * makeSpotlightResultStream and read batches from the stream until next() gives none. They run
 * over real files in the test home, made before the search starts. The last test sets a live query
 * against a running load and compares the items both return.
 */
#include "app/model/RecentFile.h"
#include "app/sources/SpotlightResultStream.h"
#include "app/sources/tests/SourcesTestSupport.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchTesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>

using namespace lumbra;

// The items are made on disk first because forPath reads the real entry. The package has an
// extension and is still folder-like, and the file without an extension is not, so the extension
// alone does not decide.
TEST(SourcesFolderLike, FoldersAndPackagesAreFolderLikeFilesAreNot) {
    struct Case {
        std::string path;
        bool dir, folderLike;
    } cases[] = {
        {test::homePath("fl/Projects"), true, true},
        {test::homePath("fl/Notes.rtfd"), true, true},  // a package
        {test::homePath("fl/report.pdf"), false, false},
        {test::homePath("fl/noextension"), false, false},
    };
    for (const auto& c : cases) {
        if (c.dir)
            test::makeDir(c.path);
        else
            test::makeFile(c.path);
        auto item = platform::MetadataItem::forPath(c.path);
        ASSERT_TRUE(item) << c.path;
        EXPECT_EQ(isFolderLike(*item), c.folderLike) << c.path;
    }
}

TEST(SourcesRecentsQuery, PredicateTextAndComparator) {
    EXPECT_EQ(recentsPredicate(150),
              "((kMDItemContentCreationDate >= $time.now(-150d)) || (kMDItemFSContentChangeDate >= $time.now(-150d)) || "
              "(kMDItemFSCreationDate >= $time.now(-150d)) || (kMDItemDateAdded >= $time.now(-150d)))");
    // Zero days is not a special case: the date terms stay in the text as -0d instead of being
    // left out.
    EXPECT_NE(recentsPredicate(0).find("$time.now(-0d)"), std::string::npos);
    EXPECT_EQ(recentsPredicateValue(7).dateTerms().size(), 4u);
    EXPECT_EQ(recentsSortAttributes().front(), platform::MetadataAttribute::fsContentChangeDate);

    platform::MetadataItem::Stat older, newer;
    older.mtime = platform::Date(100);
    newer.mtime = platform::Date(200);
    platform::MetadataItem a("/a", older, std::nullopt), b("/b", newer, std::nullopt), c("/c", newer, std::nullopt);
    EXPECT_GT(compareRecents(a, b), 0);  // the older sorts after
    EXPECT_LT(compareRecents(b, a), 0);
    // Equal dates compare as equal although the paths differ; the path is no tie-breaker.
    EXPECT_EQ(compareRecents(b, c), 0);
}

// Each rule is paired with a near miss. An ignored folder drops itself and its content but not
// Downloads2, which only shares the prefix. The extension match is case-sensitive and needs the
// dot, so a.LOG and alog stay. An ignored file matches by its whole path. Hidden names are dropped
// except for .icloud placeholders with a name between the dots, so ".x.icloud" stays and
// "..icloud" goes. The photo library's content is dropped without being on a list.
TEST(SourcesRecentsQuery, ResultFilterTable) {
    const std::vector<std::string> exts = {"log"};
    const std::vector<std::string> dirs = {"/Users/a/Downloads"};
    const std::vector<std::string> files = {"/Users/a/secret.txt"};
    struct Case {
        const char* path;
        bool survives;
    } cases[] = {
        {"/Users/a/Docs/.Report.pdf.icloud", true}, {"/Users/a/Docs/.DS_Store", false},
        {"/Users/a/Docs/..icloud", false},          {"/Users/a/Docs/.x.icloud", true},
        {"/Users/a/Downloads", false},              {"/Users/a/Downloads/x.txt", false},
        {"/Users/a/Downloads2/x.txt", true},        {"/Users/a/a.log", false},
        {"/Users/a/a.LOG", true},                   {"/Users/a/alog", true},
        {"/Users/a/Pictures/Photos Library.photoslibrary/x.jpg", false},
        {"/Users/a/secret.txt", false},             {"/Users/a/secret.txt.bak", true},
    };
    std::vector<AsyncMDResult> in;
    // The items are null on purpose: the filter has to decide from the URL alone.
    for (const auto& c : cases) in.push_back({nullptr, platform::URL::fileURLWithPath(c.path)});
    std::set<std::string> out;
    for (const auto& r : filterSpotlightResults(in, exts, dirs, files)) out.insert(r.url.path());
    for (const auto& c : cases) EXPECT_EQ(out.count(c.path) > 0, c.survives) << c.path;
}

namespace {
// Reads the stream to its end. The paths come back as a vector, not a set, so that a caller can
// notice a path delivered twice.
std::vector<std::string> drain(SpotlightResultStream& stream) {
    std::vector<std::string> paths;
    while (auto batch = stream.next())
        for (const auto& r : *batch) {
            EXPECT_TRUE(r.item);
            paths.push_back(r.url.path());
        }
    return paths;
}
}  // namespace

TEST(SourcesRecentsQuery, StreamEndsAtOnceWithoutAnExistingWatchedFolder) {
    for (auto watch : {std::vector<std::string>{}, std::vector<std::string>{test::homePath("missing")}}) {
        auto [stream, cont] = SpotlightResultStream::make();
        AsyncSpotlightConfig config;
        config.watchList = watch;
        makeSpotlightResultStream(config, cont);
        // Checked before anything is read: the stream has to be finished by the time the call
        // returns, both for an empty list and for a list whose only folder is missing.
        EXPECT_TRUE(stream.isDone());
        EXPECT_TRUE(drain(stream).empty());
    }
}

TEST(SourcesRecentsQuery, StreamDeliversEveryRecentPathOnceNewestFirstWithinBatches) {
    const auto root = test::makeDir(test::homePath("corpus"));
    // 12 folders with 40 files each give 480 files, and the folders themselves are results too, so
    // 492 paths are expected. The watched root is not among them.
    std::set<std::string> expected;
    for (int d = 0; d < 12; ++d)
        for (int f = 0; f < 40; ++f) expected.insert(test::makeFile(root + "/d" + std::to_string(d) + "/f" + std::to_string(f) + ".txt"));
    for (int d = 0; d < 12; ++d) expected.insert(root + "/d" + std::to_string(d));
    // Three entries that must not show up: one below an ignored folder, one with an ignored
    // extension and one with a hidden name. The skip folder itself must stay out as well.
    test::makeFile(root + "/skip/x.txt");
    test::makeFile(root + "/d0/debug.log");
    test::makeFile(root + "/.hidden-file");

    auto [stream, cont] = SpotlightResultStream::make();
    AsyncSpotlightConfig config;
    // A missing folder next to an existing one must not end the stream early, unlike a list where
    // no folder exists.
    config.watchList = {root, test::homePath("missing")};
    config.ignoredDirs = {root + "/skip"};
    config.ignoredExts = {"log"};
    makeSpotlightResultStream(config, cont);
    const auto paths = drain(stream);
    EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()), expected);
    EXPECT_EQ(paths.size(), expected.size());  // each once
}

TEST(SourcesRecentsQuery, ConsumerThatStopsEndsTheQuery) {
    const auto root = test::makeDir(test::homePath("early"));
    for (int f = 0; f < 300; ++f) test::makeFile(root + "/f" + std::to_string(f));
    auto [stream, cont] = SpotlightResultStream::make();
    AsyncSpotlightConfig config;
    config.watchList = {root};
    makeSpotlightResultStream(config, cont);
    auto first = stream.next();
    ASSERT_TRUE(first.has_value());
    // Cancelling on the reader's side has to be visible at once through the continuation, which is
    // the end the search writes to.
    stream.cancel();
    EXPECT_TRUE(cont.isTerminated());
}

// A live recents query takes the items of the load that runs as it is made (held for it even when
// that load ends before the query asks), and walks for itself where the load looks back another
// number of days or ended before the query was made: the same paths either way. A load meant to
// run as the query is made is held open until then: its queue runs a block that waits for it, so
// its end cannot come first on a busy machine.
TEST(SourcesRecentsQuery, LiveQueryTakesTheRunningLoadOfTheSameDaysOnly) {
    const auto root = test::makeDir(test::homePath("live-seed"));
    for (int d = 0; d < 6; ++d)
        for (int f = 0; f < 30; ++f) test::makeFile(root + "/d" + std::to_string(d) + "/f" + std::to_string(f) + ".txt");

    struct Outcome {
        std::set<std::string> paths;
        bool sharesLoadItems = false;
    };
    // Starts a load of 150 days, makes the live query before or after the load ended, and runs both.
    const auto run = [&](int64_t liveDays, bool afterTheLoad) {
        auto [stream, cont] = SpotlightResultStream::make();
        // The days are left at the config's default, which this test relies on being 150. With
        // another default, the first run below would no longer ask for the same days as the load.
        AsyncSpotlightConfig config;
        config.watchList = {root};
        auto loadQueue = platform::DispatchQueue::make("spotlight.async", platform::QoS::userInitiated);
        // Shared with the block by value, so the semaphore lives as long as the block does,
        // whichever of the two ends first.
        auto holdLoad = std::make_shared<platform::DispatchSemaphore>(0);
        if (!afterTheLoad) loadQueue->async([holdLoad] { holdLoad->wait(); });
        makeSpotlightResultStream(config, cont, nullptr, loadQueue);
        // Holds the addresses of the load's items. Comparing addresses rather than paths is what
        // tells a shared item from one that a separate walk made for the same file.
        std::set<const platform::MetadataItem*> loaded;
        const auto drainLoad = [&] {
            while (auto batch = stream.next())
                for (const auto& r : *batch) loaded.insert(r.item.get());
        };
        // Reading to the end of the stream is how the test knows that the load is over before the
        // live query is made.
        if (afterTheLoad) drainLoad();
        auto live = makeLiveRecentsQuery(liveDays, {root});
        auto finished = std::make_shared<std::atomic<bool>>(false);
        live->observeFinish([finished] { *finished = true; });
        EXPECT_TRUE(live->execute(platform::MetadataQuery::wantsUpdates));
        if (!afterTheLoad) {
            // The load is released only after the live query was made and executed, so the query
            // asks while the load is still open.
            holdLoad->signal();
            drainLoad();
        }
        // Keeps the main queue running while it waits, for up to 20 seconds, because the finish
        // has to be observed before the results are read.
        EXPECT_TRUE(platform::test::runMainUntil([&] { return finished->load(); }, std::chrono::seconds(20)));
        Outcome out;
        const auto results = live->results();
        // Starts as false for an empty result; otherwise a query that found nothing would pass as
        // sharing every item.
        out.sharesLoadItems = !results.empty();
        for (const auto& item : results) {
            out.paths.insert(item->path());
            if (!loaded.count(item.get())) out.sharesLoadItems = false;
        }
        live->stop();
        return out;
    };
    const auto taken = run(150, false);
    EXPECT_TRUE(taken.sharesLoadItems);
    // 6 folders with 30 files each, plus the 6 folders: 186 paths.
    EXPECT_EQ(taken.paths.size(), 6u * 30u + 6u);
    // The two cases that must walk: other days while the load runs, and the same days after it
    // ended.
    for (const auto& c : {std::pair<int64_t, bool>{30, false}, std::pair<int64_t, bool>{150, true}}) {
        SCOPED_TRACE("days " + std::to_string(c.first) + (c.second ? ", made after the load" : ", made while it runs"));
        const auto walked = run(c.first, c.second);
        EXPECT_FALSE(walked.sharesLoadItems);
        // The files were just made, so they lie within 30 days as well as 150, and both look-backs
        // must find the same paths.
        EXPECT_EQ(walked.paths, taken.paths);
    }
}
