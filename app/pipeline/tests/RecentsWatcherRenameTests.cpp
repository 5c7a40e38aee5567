// Renames, atomic saves, and what a batch keeps of items the user touched a moment ago.

#include "app/pipeline/tests/PipelineTestSupport.h"

#include "app/model/FileActivityStore.h"
#include "app/viewmodel/RecentsModel.h"

#include <algorithm>
#include <filesystem>

using namespace lumbra;
using lumbra::test::pipelineFile;
namespace fs = std::filesystem;

namespace {

class PipelineRename : public test::LiveWatcherFixture {
protected:
    std::string home(const std::string& rel) const { return platform::test::tempHome() + "/" + rel; }
    int count(const std::string& path) const {
        const auto all = listed();
        return static_cast<int>(std::count(all.begin(), all.end(), path));
    }
};

}  // namespace

TEST_F(PipelineRename, AFileRenamedInPlaceIsReKeyedTheSelectionFollowsAndTheGridHears) {
    std::vector<LightweightRenamePayload> heard;
    auto token = RecentsModel::lightweightRenames().sink([&](const LightweightRenamePayload& p) { heard.push_back(p); });
    const std::string from = listedFiles[0], to = home("w/d0/renamed.txt");
    selection = {platform::URL::fileURLWithPath(from)};
    fs::rename(from, to);
    watcher->handleRenamed({{from, to}});
    EXPECT_EQ(count(to), 1);
    EXPECT_EQ(count(from), 0);
    EXPECT_EQ(selection, (std::set<platform::URL>{platform::URL::fileURLWithPath(to)}));
    ASSERT_EQ(inFlight.size(), 1u);
    EXPECT_EQ(inFlight[0].path(), from);
    ASSERT_EQ(heard.size(), 1u);
    ASSERT_EQ(heard[0].mapping.size(), 1u);
    EXPECT_EQ(heard[0].mapping[0].new_.path(), to);
    EXPECT_EQ(heard[0].renamedIDs.size(), 1u) << "the renamed file's identity";
    EXPECT_EQ(FileActivityStore::shared().activities({platform::URL::fileURLWithPath(to)}).size(), 1u);
}

TEST_F(PipelineRename, AFolderRenamedInPlaceReRootsEverythingBeneathIt) {
    const std::string folder = home("w/d1"), renamed = home("w/d1-renamed");
    const std::string inside = listedFiles[1];
    selection = {platform::URL::fileURLWithPath(inside)};
    fs::rename(folder, renamed);
    const std::string now = renamed + "/old.txt";
    watcher->handleRenamed({{folder, renamed}});
    EXPECT_EQ(count(inside), 0);
    EXPECT_EQ(count(now), 1);
    EXPECT_EQ(selection, (std::set<platform::URL>{platform::URL::fileURLWithPath(now)}));
    const auto corpus = watcher->allRecentsNotFiltred.get();
    EXPECT_TRUE(std::any_of(corpus.begin(), corpus.end(), [&](const platform::URL& u) { return u.path() == now; }));
}

TEST_F(PipelineRename, AnAtomicSaveOntoAListedNameKeepsItListedOnce) {
    // Editors write a temporary file and rename it onto the final name.
    const std::string target = listedFiles[2];
    for (const std::string temp : {"old.txt.tmp", "~old.txt", "old.txt.swp"}) {
        const std::string tempPath = home("w/d2/" + temp);
        pipelineFile("w/d2/" + temp, "new contents");
        fs::rename(tempPath, target);
        watcher->handleRenamed({{tempPath, target}});
        EXPECT_EQ(count(target), 1) << temp;
        EXPECT_EQ(count(tempPath), 0) << temp;
    }
}

TEST_F(PipelineRename, ARenameWhoseTargetIsGoneLeavesTheList) {
    const std::string from = listedFiles[0], to = home("w/d0/gone.txt");
    fs::remove(from);
    watcher->handleRenamed({{from, to}});
    EXPECT_EQ(count(from), 0);
    EXPECT_EQ(count(to), 0);
}

TEST_F(PipelineRename, ABatchKeepsARecentlyTouchedItemOnlyWhileItExists) {
    // The user touched a file and a folder a moment ago; a batch built before that lacks both.
    const std::string touched = listedFiles[0];
    const std::string folder = home("w/d1");
    auto& activity = FileActivityStore::shared();
    activity.record(platform::URL::fileURLWithPath(touched), FileActivityStore::ActivitySource::modified);
    activity.record(platform::URL::fileURLWithPath(folder, true), FileActivityStore::ActivitySource::modified);
    watcher->handleModifiedAccumulated({folder});
    ASSERT_TRUE(settle([&] { return count(folder) == 1 && !watcher->modifiedKeysInFlight; }));

    CategoryBatch stale;
    stale.all = {platform::URL::fileURLWithPath(listedFiles[2])};
    watcher->applyBatch(stale, false);
    EXPECT_EQ(count(touched), 1) << "touched 0 s ago: kept";
    EXPECT_EQ(count(folder), 1) << "an existing folder touched 0 s ago: kept";

    fs::remove(touched);  // deleted after the batch was built
    watcher->applyBatch(stale, false);
    EXPECT_EQ(count(touched), 0) << "a deleted file never comes back through an older batch";
    EXPECT_EQ(count(folder), 1);
}
