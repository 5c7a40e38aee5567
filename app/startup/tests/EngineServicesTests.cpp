// The engine's start-up as the running application has it: the services startEngineServices() makes
// or hands in, reached through the process's own instances. A test that builds a model with its
// own fixture shows what the model does with an action; these show that the application hands it
// the action at all.

#include "app/base/Config.h"
#include "app/base/LBSignal.h"
#include "app/sources/SpotlightLiveWatcher.h"
#include "app/startup/tests/EngineForTests.h"
#include "app/viewmodel/AccessViewModel.h"
#include "app/viewmodel/MainViewModel.h"
#include "app/viewmodel/tests/ScriptedHost.h"

#include "platform/basalt/Basalt.h"
#include "platform/basalt/SignalsService.h"
#include "platform/core/Clock.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/futures/Executor.h"
#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

const bool engineUp = lumbra::test::startEngineAtFirstTest();

using lumbra::AccessViewModel;
using lumbra::Config;
using platform::URL;

URL folderIn(const std::string& home, const std::string& name) {
    std::filesystem::create_directories(home + "/" + name);
    return URL::fileURLWithPath(home + "/" + name, true);
}

std::vector<std::string> pathsOf(const std::vector<URL>& urls) {
    std::vector<std::string> out;
    for (const auto& url : urls) out.push_back(url.path());
    return out;
}

// "Remove from watch list" on the sheet of one unreadable watched folder: the folder leaves the
// stored watch list, the sources hear of it, and the sheet has nothing to come back for.
TEST(EngineServices, TheAccessSheetsRemoveAnswerTakesTheFolderOffTheWatchList) {
    ASSERT_TRUE(engineUp);
    platform::ScopedManualClock clock;
    lumbra::test::ScriptedHost host;
    const std::string home = platform::test::tempHome();
    const URL readable = folderIn(home, "Documents"), locked = folderIn(home, "Projects");
    host.unreadable = {locked.path()};
    Config& config = Config::shared();
    config.watchListJSON.setValue(*Config::encodeURLs({readable, locked}));

    std::vector<lumbra::LBSignal::Spotlight::WatchList> sent;
    auto channel = basalt::Basalt::signals().subscribeFor<lumbra::LBSignal::Spotlight::WatchList>();
    channel.onUpdate(platform::Executor::immediate(),
                     [&sent](const lumbra::LBSignal::Spotlight::WatchList& s) { sent.push_back(s); });

    AccessViewModel& access = AccessViewModel::shared();
    access.checkDiskAccess();
    access.updateNoAccessFolders();
    ASSERT_EQ(access.noAccessFolders.get(), std::vector<URL>{locked});

    host.responses = {lumbra::ViewModelHost::firstButton + 1};
    access.showNoAccessAlerts(access.noAccessFolders.get());
    ASSERT_EQ(host.sheets.size(), 1u);
    ASSERT_EQ(host.sheets[0].buttons.at(1), "main_window_context_remove_from_watch_list");
    platform::test::drainMainQueue();

    EXPECT_EQ(pathsOf(config.watchList()), std::vector<std::string>{readable.path()});
    ASSERT_EQ(sent.size(), 1u) << "the sources are told the folder is no longer watched";
    EXPECT_EQ(sent[0].action, lumbra::SAct::remove);
    EXPECT_EQ(pathsOf(sent[0].urls), std::vector<std::string>{locked.path()});
    EXPECT_TRUE(access.noAccessFolders.get().empty());
    EXPECT_TRUE(access.diskAccess.get());

    // What is stored is what a restart reads.
    platform::UserDefaults::standard().synchronize();
    platform::UserDefaults reread(home + "/.config/com.qendro.Lumbra/defaults.json");
    const auto stored = Config::decodeURLs(reread.stringForKey(config.watchListJSON.key()).value_or(""));
    EXPECT_EQ(pathsOf(stored), std::vector<std::string>{readable.path()});

    access.showNoAccessAlerts(access.noAccessFolders.get());
    EXPECT_EQ(host.sheets.size(), 1u) << "no sheet for a folder that is no longer watched";

    // Access is whole again: half a second later the grant's actions reach the live query and the
    // panel's refresh indication.
    clock->advanceSeconds(AccessViewModel::grantDelaySeconds);
    platform::test::drainMainQueue();
    EXPECT_TRUE(lumbra::SpotlightLiveWatcher::shared().isRunning());
    EXPECT_TRUE(lumbra::MainViewModel::shared().actionRefreshing.get());
    // Its file events stop here, before this test's home is removed and the next test's home is
    // put in the environment the query's handler reads.
    lumbra::SpotlightLiveWatcher::shared().stop();
}

}  // namespace
