// Drops and moves re-keyed in the displayed list; the first items of each kind and the protected
// tile paths. The model reaches only the stores, selection and gate the fixture gives it, so the
// process's stay untouched (and no process-wide store is tied to one test's home).

#include "app/base/LBSignal.h"
#include "app/model/LBCollectionCache.h"
#include "app/gridstate/RefreshGate.h"
#include "app/gridstate/SelectionHolder.h"
#include "app/model/FileActivityStore.h"
#include "app/noise/FolderSeenStore.h"
#include "app/model/GroupOverrideStore.h"
#include "app/model/PathKey.h"
#include "app/pipeline/RecentsStore.h"
#include "app/sources/ExternalDrivesWatcher.h"
#include "app/viewmodel/RecentsModel.h"
#include "app/startup/EngineServices.h"

#include "platform/basalt/SignalsService.h"
#include "platform/core/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using lumbra::LBCAction;
using lumbra::SelectionHolder;
using platform::URL;

// Each test drives a real RecentsModel over stores kept under a temporary home. A drop goes in
// through recordDroppedFiles, and its effects are read back from the displayed list, the
// selection, the gate, the stores and two recorders: `actions` for the signals sent to the grid,
// `replaced` for list replacements. Later members are built from earlier ones, so their order
// matters.
class RecentsDropsTest : public ::testing::Test {
protected:
    RecentsDropsTest() {
        // The kind lists of the list state collapse the process's grouped folders, brought up as
        // the start-up does.
        lumbra::startEngineServices();
        gate.holder = &selection;
        // The immediate executor records an action while it is being sent, so a count of 0 means
        // nothing was sent yet, not that delivery is waiting on the main queue.
        channel.onUpdate(platform::Executor::immediate(),
                         [this](const lumbra::LBSignal::Recents::Action& a) { actions.push_back(a.action); });
        // The publisher is static, not tied to one model, and is subscribed before the model
        // exists. Tests therefore compare with a count taken beforehand, not with a fixed number.
        replacedToken = lumbra::RecentsModel::displayedReplaced().sink([this](const std::vector<URL>&) { ++replaced; });
        lumbra::RecentsModel::Services services{
            &store, refresher.publisher(), lumbra::RecentsModel::Search{[](const std::string&) {}, [] {}, &results, &searching},
            [] { return std::vector<std::string>(); }, [](const URL&) { return std::optional<platform::Date>(); },
            &signals, nullptr};
        services.selection = &selection;
        services.gate = &gate;
        services.tileCache = &tileCache;
        services.activity = &activity;
        services.folderSeen = &folderSeen;
        services.groupOverrides = &groupOverrides;
        services.drives = &drives;
        model = std::make_unique<lumbra::RecentsModel>(std::move(services));
        // Runs whatever construction left on the main queue, so a test starts from a settled
        // model.
        platform::test::drainMainQueue();
    }
    ~RecentsDropsTest() override {
        // The model goes first, while the stores and the gate it points to are still alive; the
        // drain then keeps leftover main-queue work from running in the next test.
        model.reset();
        platform::test::drainMainQueue();
    }
    URL file(const std::string& name) { return URL::fileURLWithPath(platform::test::writeFile(name, "x"), false); }
    URL folder(const std::string& name) {
        std::filesystem::create_directories(home + "/" + name);
        return URL::fileURLWithPath(home + "/" + name, true);
    }

    // The first member, so manual time is in place before the stores and the model are built and
    // until they are gone.
    platform::ScopedManualClock clock;
    // Must stay above the stores below, whose initialisers build their file paths from it.
    std::string home = platform::test::tempHome();
    lumbra::RecentsStore store{[] { return false; }};
    platform::Published<bool> refresher{false};
    platform::Published<lumbra::SharedList<URL>> results;
    platform::Published<bool> searching{false};
    basalt::SignalsService signals;
    SelectionHolder selection;
    lumbra::RefreshGate gate;
    lumbra::LBCollectionCache tileCache;
    platform::UserDefaults defaults{home + "/defaults.json"};
    lumbra::FileActivityStore activity{home + "/activity.json"};
    lumbra::FolderSeenStore folderSeen{defaults};
    lumbra::GroupOverrideStore groupOverrides{defaults, activity};
    // A mount table path under the temporary home, no mount watching and no volume roots keep the
    // machine's own drives out of the tests.
    lumbra::ExternalDrivesWatcher drives{{.mountInfoPath = home + "/mountinfo", .watchMounts = false,
                                          .volumeRoots = std::vector<std::string>{}, .defaults = &defaults,
                                          .signals = &signals}};
    platform::Channel<lumbra::LBSignal::Recents::Action> channel = signals.subscribeFor<lumbra::LBSignal::Recents::Action>();
    std::vector<LBCAction> actions;
    int replaced = 0;
    platform::AnyCancellable replacedToken;
    std::unique_ptr<lumbra::RecentsModel> model;
};

TEST_F(RecentsDropsTest, AMoveIntoADisplayedFolderSelectsItAndScrollsToIt) {
    const URL dest = folder("Dest");
    const URL a = file("a.txt"), b = file("b.txt"), c = file("c.txt");
    model->setRecentsDisplayed({a, b, dest, c});
    selection.setSelection({a, b});
    // Setting the list above may already have counted as a replacement, so only the difference
    // from here on is checked.
    const int before = replaced;
    // Pairs of old and new place; the last argument is false for a move and true for a copy.
    // Nothing is moved on disk here, yet the activity is recorded under the new path.
    model->recordDroppedFiles(dest, {{a, URL::fileURLWithPath(dest.path() + "/a.txt", false)},
                                     {b, URL::fileURLWithPath(dest.path() + "/b.txt", false)}},
                              false);
    // [a, b, dest, c] loses both moved files in a single replacement, not one for each file.
    EXPECT_EQ(model->recentsDisplayed(), (std::vector<URL>{dest, c}));
    EXPECT_EQ(replaced, before + 1);
    EXPECT_EQ(selection.selection.get(), std::set<URL>{dest});
    const auto scrolled = [&] { return std::count(actions.begin(), actions.end(), LBCAction::ScrollToItem(dest)); };
    EXPECT_EQ(scrolled(), 0);
    // Manual time makes the delay exact: the scroll is absent before this step and sent once the
    // queue is drained after it.
    clock->advanceSeconds(0.05);
    platform::test::drainMainQueue();
    EXPECT_EQ(scrolled(), 1) << "0.05 s later";
    EXPECT_TRUE(activity.hasActivity(URL::fileURLWithPath(dest.path() + "/a.txt", false)));
}

TEST_F(RecentsDropsTest, ACopyKeepsTheListAndALockedGateParksTheTarget) {
    const URL dest = folder("Dest");
    const URL a = file("a.txt");
    model->setRecentsDisplayed({a, dest});
    model->recordDroppedFiles(dest, {{a, URL::fileURLWithPath(dest.path() + "/a.txt", false)}}, true);
    EXPECT_EQ(model->recentsDisplayed(), (std::vector<URL>{a, dest}));
    EXPECT_EQ(selection.selection.get(), std::set<URL>{dest});

        gate.lock(lumbra::RefreshGate::LockReason::drag);
    // The first drop left dest selected; choosing another item shows that a drop under the lock
    // leaves the selection alone.
    selection.setSelection({a});
    model->recordDroppedFiles(dest, {{a, URL::fileURLWithPath(dest.path() + "/a2.txt", false)}}, true);
    EXPECT_EQ(gate.pendingDropTargetURL, dest);
    EXPECT_EQ(selection.selection.get(), std::set<URL>{a});
    // The parked target is cleared by hand, URL and ID together, so the unlock finds none to act
    // on and the last part starts from a known state.
    gate.pendingDropTargetURL.reset();
    gate.pendingDropTargetID.reset();
    gate.unlock(lumbra::RefreshGate::LockReason::drag);

    // A folder that is not displayed: activities only.
    const URL hidden = folder("Hidden");
    model->recordDroppedFiles(hidden, {{a, URL::fileURLWithPath(hidden.path() + "/a.txt", false)}}, true);
    EXPECT_EQ(model->recentsDisplayed(), (std::vector<URL>{a, dest}));
}

TEST_F(RecentsDropsTest, AMovedFolderIsSeenAtBothEndsAndAnAlwaysCollapsedDestinationGetsAnActivity) {
    const URL dest = folder("Dest");
    const URL sub = folder("Sub");
    const URL moved = URL::fileURLWithPath(dest.path() + "/Sub", true);
    std::filesystem::rename(sub.path(), moved.path());  // the grid reports a move once it is done
    // The mode is stored under the destination's path and has to be set before the drop, which
    // looks it up.
    groupOverrides.state().access([&](auto& map) {
        lumbra::GroupOverrideStore::setMode(map, lumbra::GroupOverride::Mode::alwaysCollapse, dest.path());
    });
    model->recordDroppedFiles(dest, {{sub, moved}}, false);

    EXPECT_TRUE(activity.hasActivity(dest)) << "an always-collapsed destination is raised";
    EXPECT_TRUE(activity.hasActivity(moved));
    // Looks the folder up by its path key, so it also works for the old place, which is no longer
    // on disk.
    const auto seen = [&](const URL& url) {
        return folderSeen.state().read(
            [&](const auto& map) { return lumbra::FolderSeenStore::lastSeen(map, lumbra::pathKey(url)).has_value(); });
    };
    EXPECT_TRUE(seen(moved));
    EXPECT_TRUE(seen(sub)) << "a move marks the folder's old place too";
}

TEST_F(RecentsDropsTest, TopItemsAndProtectedPaths) {
    EXPECT_TRUE(model->protectedTilePaths().empty());
    const URL dir = folder("Folder"), zip = file("a.ZIP"), txt = file("b.txt");
    // The refresher is not flipped and the queue not drained, so the answers below come from the
    // store's current state without waiting for the displayed list to update.
    store.apply(lumbra::RecentsStore::SetAll{{txt, dir, zip}});
    EXPECT_EQ(model->topItems(lumbra::FileFilterMode::folders, 5), std::vector<URL>{dir});
    // The upper-case ZIP extension still counts as an archive.
    EXPECT_EQ(model->topItems(lumbra::FileFilterMode::archives, 5), std::vector<URL>{zip});
    // The limit cuts in store order: of txt, dir and zip, the first two remain.
    EXPECT_EQ(model->topItems(lumbra::FileFilterMode::allRecents, 2), (std::vector<URL>{txt, dir}));
    EXPECT_EQ(model->protectedTilePaths(), (std::unordered_set<std::string>{txt.path(), dir.path(), zip.path()}));
}

}  // namespace
