// What a person asks of the engine reaches the instances the start-up made: each case below acts on
// a service as the application does (the shared instance, never one a test built) and looks for the
// effect in the service the start-up handed in. A maker that dropped the hand-over leaves the action
// doing nothing, which only a test through the start-up's own wiring sees. (The access sheet's
// removal and what regained access starts are in EngineServicesTests.cpp.)

#include "app/base/LBSignal.h"
#include "app/cache/FolderCountCache.h"
#include "app/gridstate/BatchUpdateController.h"
#include "app/pipeline/RecentsWatcher2.h"
#include "app/sources/SpotlightLiveWatcher.h"
#include "app/viewmodel/AccessViewModel.h"
#include "app/viewmodel/Caches.h"
#include "app/viewmodel/RecentsModel.h"
#include "app/viewmodel/tests/ScriptedHost.h"
#include "app/base/Config.h"

#include "platform/basalt/Basalt.h"
#include "platform/core/Clock.h"
#include "platform/core/PlatformPaths.h"
#include "platform/dispatch/DispatchTesting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using lumbra::AccessViewModel;
using lumbra::Config;
using lumbra::RecentsModel;
using platform::URL;

URL folderInHome(const std::string& relative) {
    const std::string path = platform::PlatformPaths::home() + "/" + relative;
    std::filesystem::create_directories(path);
    return URL::fileURLWithPath(path, true);
}

void watchOnly(const std::vector<URL>& folders) {
    Config::shared().watchListJSON.setValue(*Config::encodeURLs(folders));
}

// The watcher the start-up's recents model made, once its load (if one runs) is over.
std::shared_ptr<lumbra::RecentsWatcher2> settledWatcher() {
    auto watcher = RecentsModel::shared().recentsWatcher;
    if (watcher) platform::test::runMainUntil([&] { return !watcher->isRefreshing(); }, std::chrono::seconds(10));
    platform::test::drainMainQueue();
    return watcher;
}

}  // namespace

TEST(EngineWiringTest, EachAnswerAndCommandReachesTheServiceTheStartUpHandedIn) {
    platform::ScopedManualClock clock{platform::Date::now()};
    lumbra::test::ScriptedHost host;
    const std::string watchedBefore = Config::shared().watchListJSON.value();
    // One readable watched folder: access is whole throughout, so no case waits on the probe.
    watchOnly({folderInHome("Documents")});
    auto forcedRebuilds = basalt::Basalt::signals().subscribeFor<lumbra::LBSignal::Spotlight::ForceRebuildRecentsCache>();
    int rebuildSignals = 0;
    forcedRebuilds.onUpdate(platform::Executor::immediate(),
                            [&](const lumbra::LBSignal::Spotlight::ForceRebuildRecentsCache&) { ++rebuildSignals; });

    const URL drive = folderInHome("media/USB");
    std::shared_ptr<lumbra::RecentsWatcher2> watcher;
    bool refresherBefore = false;
    struct Case {
        const char* what;
        std::function<void()> act;
        std::function<bool()> reached;
    };
    const Case cases[] = {
        // The alert of a new drive answered with Grant: the drive's tile gets its item count.
        {"a granted new drive is counted",
         [&] {
             std::ofstream(drive.path() + "/a.txt") << "a";
             std::ofstream(drive.path() + "/b.txt") << "b";
             host.unreadable.insert(drive.path());
             host.responses = {lumbra::ViewModelHost::firstButton};
             host.panelChoices = {drive};
             AccessViewModel::shared().askAccessForNewDrive(drive);
             lumbra::FolderCountCache::shared().queue()->sync([] {});
             platform::test::drainMainQueue();
         },
         [&] { return lumbra::FolderCountCache::shared().count(drive) == 2; }},
        // The end of a burst of list updates reaches the list the grid shows through the recents
        // model's watcher.
        {"the end of a burst refreshes the shown list",
         [&] {
             watcher = settledWatcher();
             ASSERT_TRUE(watcher);
             refresherBefore = watcher->recentsRefresher.get();
             auto& batch = lumbra::BatchUpdateController::shared();
             batch.beginBatch();
             batch.flushNow();
             platform::test::drainMainQueue();
         },
         [&] { return watcher && watcher->recentsRefresher.get() != refresherBefore; }},
        // The rebuild-index command's reset: the recents model's list is emptied and waited for
        // again, and the recents list is rebuilt.
        {"the rebuild's re-index reloads the recents list",
         [&] {
             (void)settledWatcher();
             RecentsModel::shared().recentsReady.set(true);
             rebuildSignals = 0;
             lumbra::Caches::shared().resetResultCaches(true);
             platform::test::drainMainQueue();
         },
         [&] { return !RecentsModel::shared().recentsReady.get() && rebuildSignals == 1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        EXPECT_TRUE(c.reached());
    }

    // Nothing the cases started outlives the test's home.
    lumbra::SpotlightLiveWatcher::shared().stop();
    (void)settledWatcher();
    Config::shared().watchListJSON.setValue(watchedBefore);
}
