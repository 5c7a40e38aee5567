// The process's result caches: the reset clears restored dates and folder counts but keeps records
// and file types, the re-index it queues empties the displayed list and the selection and asks the
// watcher for a rebuild, and the Open With lists are looked up once per item.

#include "app/base/LBSignal.h"
#include "app/viewmodel/Caches.h"
#include "app/cache/FolderCountCache.h"
#include "app/model/LBCollectionCache.h"
#include "app/gridstate/SelectionHolder.h"
#include "app/pipeline/RecentsStore.h"
#include "app/viewmodel/RecentsModel.h"

#include "platform/basalt/SignalsService.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using platform::URL;

// The reset clears the caches it was given, not the process's.
TEST(CachesReset, DatesAndCountsGoRecordsStay) {
    lumbra::LBCollectionCache tiles;
    lumbra::FolderCountCache counts;
    lumbra::RecentFile kept;
    kept.url = URL::fileURLWithPath("/reset/kept.txt", false);
    tiles.store(kept);
    (void)tiles.fileTypeInfo(kept.url);
    tiles.setCachedDate("/reset/dated.txt", platform::Date(5.0));
    counts.store(4, URL::fileURLWithPath("/reset/folder", true));
    lumbra::LBCollectionCache::shared().setCachedDate("/reset/process.txt", platform::Date(6.0));

    int reindexes = 0;
    lumbra::Caches caches({.reindex = [&] { ++reindexes; }, .tileCache = &tiles, .folderCounts = &counts});
    caches.resetResultCaches(true);
    EXPECT_FALSE(tiles.hasCachedDate("/reset/dated.txt"));
    EXPECT_EQ(counts.count(URL::fileURLWithPath("/reset/folder", true)), std::nullopt);
    EXPECT_TRUE(lumbra::LBCollectionCache::shared().hasCachedDate("/reset/process.txt"));
    lumbra::LBCollectionCache::shared().setCachedDate("/reset/process.txt", std::nullopt);
    EXPECT_TRUE(tiles.existingMeta("/reset/kept.txt"));
    EXPECT_TRUE(tiles.existingFileTypeInfo("/reset/kept.txt"));
    EXPECT_EQ(reindexes, 0);  // queued, not run inside the reset
    platform::test::drainMainQueue();
    EXPECT_EQ(reindexes, 1);

    caches.resetResultCaches(false);
    platform::test::drainMainQueue();
    EXPECT_EQ(reindexes, 1);
}

// The rebuild-index command ends in this re-index: without it the caches were emptied but the
// list was never loaded again, so the command waited out its time limit and nothing was rebuilt.
TEST(CachesReset, ReindexEmptiesTheListAndTheSelectionAndAsksTheWatcherToRebuild) {
    lumbra::RecentsStore store{[] { return false; }};
    auto model = std::make_unique<lumbra::RecentsModel>(lumbra::RecentsModel::WatcherFactory{}, &store);
    lumbra::SelectionHolder selection;
    basalt::SignalsService signals;
    int rebuilds = 0;
    signals.setHook([&](const std::any& value) {
        if (std::any_cast<lumbra::LBSignal::Spotlight::ForceRebuildRecentsCache>(&value)) ++rebuilds;
    });

    const URL shown = URL::fileURLWithPath("/reindex/shown.txt", false);
    model->setRecentsDisplayed({shown});
    model->recentsReady.set(true);
    selection.setSelection({shown});
    platform::test::drainMainQueue();

    lumbra::Caches caches({.reindex = [&] { lumbra::Caches::reindexOnMain(*model, selection, signals); }});
    caches.resetResultCaches(true);
    EXPECT_EQ(rebuilds, 0);
    platform::test::drainMainQueue();

    EXPECT_TRUE(model->recentsDisplayed().empty());
    EXPECT_TRUE(model->recentsDisplayedPublished.get().empty());
    EXPECT_FALSE(model->recentsReady.get());
    EXPECT_TRUE(selection.selection.get().empty());
    EXPECT_TRUE(selection.selectedIDs.get().empty());
    EXPECT_EQ(rebuilds, 1);

    model.reset();
    platform::test::drainMainQueue();
}

// The look-up runs on a worker, never on the main thread; requests for an item while its look-up
// runs share it; a kept list is handed at once; an item without applications is asked again.
TEST(CachesOpenWith, AnItemsApplicationsAreLookedUpOnceOffTheMainThreadAndAnItemWithoutAnyIsAskedAgain) {
    std::mutex lock;
    std::vector<std::string> asked;
    bool askedOnMain = false;
    lumbra::Caches caches({.applicationsFor = [&](const URL& item) {
        {
            std::lock_guard guard(lock);
            asked.push_back(item.path());
            askedOnMain = askedOnMain || platform::isMainThread();
        }
        std::vector<lumbra::Caches::OpenWithApp> apps;
        if (item.path() == "/open/photo.png")
            apps = {{URL::fileURLWithPath("/usr/share/applications/viewer.desktop", false), "Viewer", "viewer"},
                    {URL::fileURLWithPath("/usr/share/applications/editor.desktop", false), "Editor", "editor"}};
        return apps;
    }});
    const URL photo = URL::fileURLWithPath("/open/photo.png", false);
    const URL odd = URL::fileURLWithPath("/open/odd.xyz", false);
    auto askedPaths = [&] {
        std::lock_guard guard(lock);
        return asked;
    };

    // Two menus of the photo before its list is there, and the odd file's.
    std::vector<std::vector<std::string>> handed;
    auto record = [&](const std::vector<lumbra::OpenWithApp>& apps) {
        std::vector<std::string> names;
        for (const auto& app : apps) names.push_back(app.name);
        handed.push_back(names);
    };
    caches.openWithApps(photo, record);
    caches.openWithApps(photo, record);
    caches.openWithApps(odd, record);
    EXPECT_TRUE(handed.empty()) << "nothing is handed before the look-up";
    ASSERT_TRUE(platform::test::runMainUntil([&] { return handed.size() == 3; }));
    const std::vector<std::string> photoApps{"Viewer", "Editor"};  // the default first
    EXPECT_EQ(std::count(handed.begin(), handed.end(), photoApps), 2);
    EXPECT_EQ(std::count(handed.begin(), handed.end(), std::vector<std::string>{}), 1);
    ASSERT_TRUE(caches.keptOpenWithApps(photo));
    EXPECT_FALSE(caches.keptOpenWithApps(odd));

    // Kept: handed at once, not asked again. The odd file is asked again.
    handed.clear();
    caches.openWithApps(photo, record);
    EXPECT_EQ(handed, std::vector<std::vector<std::string>>{photoApps});
    caches.openWithApps(odd, record);
    ASSERT_TRUE(platform::test::runMainUntil([&] { return handed.size() == 2; }));
    auto sorted = askedPaths();
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"/open/odd.xyz", "/open/odd.xyz", "/open/photo.png"}));
    EXPECT_FALSE(askedOnMain) << "the applications are looked up on a worker";

    // A reset keeps the lists: they are not computed from the recents.
    caches.resetResultCaches(false);
    EXPECT_TRUE(caches.keptOpenWithApps(photo));
}

// A reply that arrives after its cache is gone fills nothing and calls nothing.
TEST(CachesOpenWith, AReplyAfterTheCacheIsGoneIsDropped) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> returned{false};
    bool handed = false;
    {
        lumbra::Caches caches({.applicationsFor = [released, &returned](const URL& item) {
            released.wait();
            returned = true;
            return std::vector<lumbra::OpenWithApp>{{item, "Viewer", ""}};
        }});
        caches.openWithApps(URL::fileURLWithPath("/open/photo.png", false), [&](const auto&) { handed = true; });
    }
    release.set_value();
    ASSERT_TRUE(platform::test::runMainUntil([&] { return returned.load(); }));
    // The reply is posted just after the look-up returns: a while for it to come.
    platform::test::runMainFor([&] { return handed; }, std::chrono::milliseconds(200));
    EXPECT_FALSE(handed);
}

}  // namespace
