// The live road: modified paths (pre-filter, collapse, key pass and merge, backlog), deletions.

#include "app/pipeline/tests/PipelineTestSupport.h"

#include "app/base/LBBus.h"
#include "app/model/ExportAckRegistry.h"
#include "app/model/FolderSeenStore.h"
#include "app/model/GroupBadgeCache.h"
#include "app/model/PathKey.h"

#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <filesystem>

using namespace lumbra;
using lumbra::test::pipelineFile;

namespace {

// Folder visits and acknowledged exports are keyed by path and by folder name: the watcher keeps
// its own, so an export another test acknowledged under the same name changes nothing here.
class PipelineLive : public test::LiveWatcherFixture {
protected:
    void giveOwnStores(RecentsWatcher2::Services& s) override {
        s.folderSeen = &folderSeen;
        s.exportAcks = &exportAcks;
    }
    FolderSeenStore folderSeen{platform::UserDefaults::standard()};
    ExportAckRegistry exportAcks;
};

}  // namespace

TEST(PipelinePaths, CollapseNestedPathsKeepsTheOutermostAndRespectsTheSeparator) {
    struct Case {
        std::vector<std::string> in, out;
    } cases[] = {
        {{"/h/a/b.txt", "/h/a"}, {"/h/a"}},
        {{"/h/a", "/h/ab/c.txt", "/h/a/x/y"}, {"/h/a", "/h/ab/c.txt"}},
        {{"/h/z", "/h/b", "/h/b"}, {"/h/b", "/h/z"}},
        {{"/h/caf\xe9/x", "/h/caf\xe9"}, {"/h/caf\xe9"}},  // not UTF-8: bytes compare as they are
        {{}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(RecentsWatcher2::collapseNestedPaths(c.in), c.out);
}

TEST_F(PipelineLive, ANewFileSavedInAWatchedFolderIsListedFirstWithTheLiveLine) {
    platform::ScopedLogCapture logs;
    clock->advanceSeconds(5);
    const auto saved = pipelineFile("w/d9/report.txt");
    LBBus::send(LBSignal::Recents::ModifiedAccumulated{{saved, saved}});
    ASSERT_TRUE(settle([&] { return isListed(saved); }));
    EXPECT_EQ(listed().front(), saved);
    EXPECT_EQ(listed().size(), 4u);
    EXPECT_TRUE(logs.contains("live FS event (main): ")) << "the key-pass line";
    EXPECT_TRUE(logs.contains("for 1 path(s)")) << "repeats are removed before the handler";
    EXPECT_FALSE(watcher->modifiedKeysInFlight);
    EXPECT_GE(batches, 1);
}

TEST_F(PipelineLive, HiddenIgnoredAndBuildPathsNeverReachTheList) {
    platform::ScopedLogCapture logs;
    const auto hidden = pipelineFile("w/d0/.swp");
    const auto build = pipelineFile("w/proj/CMakeFiles/x.o");
    watcher->handleModifiedAccumulated({hidden, build});
    platform::test::drainMainQueue();
    EXPECT_EQ(listed().size(), 3u);
    EXPECT_FALSE(logs.contains("live FS event")) << "an empty pre-filter result ends silently";
}

TEST_F(PipelineLive, AFileFoldedIntoItsChangedFolderStaysListed) {
    // The folder and a listed file inside it change together: the collapse keeps the folder only.
    const std::string folder = platform::test::tempHome() + "/w/d0";
    const std::string file = listedFiles[0];
    ASSERT_TRUE(file.starts_with(folder + "/"));
    ASSERT_TRUE(isListed(file));
    watcher->handleModifiedAccumulated({file, folder});
    ASSERT_TRUE(settle([&] { return !watcher->modifiedKeysInFlight && batches > 0; }));
    EXPECT_TRUE(isListed(file)) << "only what the handler re-examined leaves the list";
}

TEST_F(PipelineLive, WhileAKeyPassRunsTheBacklogFillsToItsCapThenDropsAndReplaysAfter) {
    platform::ScopedLogCapture logs;
    watcher->modifiedKeysInFlight = true;
    watcher->pendingModifiedPaths.assign(49999, "/x");
    std::vector<std::string> thousand(1000, "/y");
    watcher->handleModifiedAccumulated(thousand);
    EXPECT_EQ(watcher->pendingModifiedPaths.size(), 50999u) << "a signal below the cap is taken whole";
    watcher->handleModifiedAccumulated({"/z"});
    EXPECT_EQ(watcher->pendingModifiedPaths.size(), 50999u);
    EXPECT_TRUE(logs.contains("ModifiedAccumulated backlog capped — dropping tail"));
    watcher->pendingModifiedPaths.clear();
    watcher->modifiedKeysInFlight = false;
}

TEST_F(PipelineLive, AGateFiresOnlyForItsOwnStalledPass) {
    platform::ScopedLogCapture logs;
    const auto saved = pipelineFile("w/d9/new.txt");
    watcher->handleModifiedAccumulated({saved});
    EXPECT_TRUE(watcher->modifiedKeysInFlight);
    ASSERT_TRUE(settle([&] { return !watcher->modifiedKeysInFlight; }));
    clock->advanceSeconds(31);
    platform::test::drainMainQueue();
    EXPECT_FALSE(logs.contains("off-main key pass exceeded 30s")) << "the pass ended before its gate";
}

TEST_F(PipelineLive, DeletingAFolderRemovesItAndEverythingBeneathButNotANamePrefixSibling) {
    const std::string base = platform::test::tempHome() + "/w/d1";
    const std::string sibling = platform::test::tempHome() + "/w/d10/keep.txt";
    pipelineFile("w/d10/keep.txt");
    watcher->handleModifiedAccumulated({sibling});
    ASSERT_TRUE(settle([&] { return isListed(sibling); }));
    ASSERT_TRUE(isListed(listedFiles[1]));
    LBBus::send(LBSignal::Recents::Deleted{{base}});
    ASSERT_TRUE(settle([&] { return !isListed(listedFiles[1]); }));
    EXPECT_TRUE(isListed(sibling));
    const auto corpus = watcher->allRecentsNotFiltred.get();
    EXPECT_TRUE(std::none_of(corpus.begin(), corpus.end(), [&](const platform::URL& u) { return u.path() == listedFiles[1]; }));
}

namespace {

int badgeOf(const std::string& folder) {
    return GroupBadgeCache::state().read(
        [&](const GroupBadgeCache::State& s) { return GroupBadgeCache::count(s, platform::URL::fileURLWithPath(folder, true)); });
}

}  // namespace

TEST_F(PipelineLive, ANewFileCountsTowardsItsFolderBadgeUnlessTheFolderWasJustSeenOrReceivedAnExport) {
    const std::string home = platform::test::tempHome();
    const auto fresh = pipelineFile("w/fresh/a.txt");
    const auto seen = pipelineFile("w/seen/a.txt");
    const auto exported = pipelineFile("w/exports/a.txt");  // a file saved into a folder just dragged out
    clock->advanceSeconds(5);  // the files were written before this moment
    const platform::Date now = platform::Date::now();
    folderSeen.markSeen({platform::URL::fileURLWithPath(home + "/w/seen", true)}, now);
    exportAcks.acknowledge({platform::URL::fileURLWithPath(home + "/w/exports", true)}, now);

    watcher->handleModifiedAccumulated({fresh, seen, exported});
    ASSERT_TRUE(settle([&] { return isListed(fresh); }));
    EXPECT_EQ(badgeOf(home + "/w/fresh"), 1) << "new since the folder's last visit";
    EXPECT_EQ(badgeOf(home + "/w/seen"), 0) << "the folder was looked at after the file came";
    EXPECT_EQ(badgeOf(home + "/w/exports"), 0) << "the export stamped its folder seen";
    const auto stamped = folderSeen.state().read(
        [&](const FolderSeenStore::Map& m) { return FolderSeenStore::lastSeen(m, pathKey(home + "/w/exports")); });
    EXPECT_EQ(stamped, std::optional<platform::Date>(now));

    // The same file again is known: it is not counted twice.
    watcher->handleModifiedAccumulated({fresh});
    ASSERT_TRUE(settle([&] { return !watcher->modifiedKeysInFlight; }));
    EXPECT_EQ(badgeOf(home + "/w/fresh"), 1);
}

TEST_F(PipelineLive, AFileMovedIntoAnotherFolderCountsTowardsThatFoldersBadge) {
    const std::string home = platform::test::tempHome();
    const std::string to = home + "/w/inbox/old.txt";
    std::filesystem::create_directories(home + "/w/inbox");
    std::filesystem::rename(listedFiles[0], to);
    clock->advanceSeconds(5);
    watcher->handleRenamed({{listedFiles[0], to}});
    EXPECT_TRUE(isListed(to));
    EXPECT_EQ(badgeOf(home + "/w/inbox"), 1);
    EXPECT_EQ(badgeOf(home + "/w/d0"), 0);
}
