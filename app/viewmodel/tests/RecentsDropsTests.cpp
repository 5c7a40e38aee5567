// Drops and moves re-keyed in the displayed list; the first items of each kind and the protected
// tile paths.

#include "app/base/LBSignal.h"
#include "app/gridstate/RefreshGate.h"
#include "app/gridstate/SelectionHolder.h"
#include "app/model/FileActivityStore.h"
#include "app/model/RecentsStore.h"
#include "app/viewmodel/RecentsModel.h"

#include "platform/basalt/SignalsService.h"
#include "platform/core/Clock.h"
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

class RecentsDropsTest : public ::testing::Test {
protected:
    RecentsDropsTest() {
        SelectionHolder::shared().setSelection({});
        channel.onUpdate(platform::Executor::immediate(),
                         [this](const lumbra::LBSignal::Recents::Action& a) { actions.push_back(a.action); });
        replacedToken = lumbra::RecentsModel::displayedReplaced().sink([this](const std::vector<URL>&) { ++replaced; });
        model = std::make_unique<lumbra::RecentsModel>(lumbra::RecentsModel::Services{
            &store, refresher.publisher(), lumbra::RecentsModel::Search{[](const std::string&) {}, [] {}, &results, &searching},
            [] { return std::vector<std::string>(); }, [](const URL&) { return std::optional<platform::Date>(); },
            &signals, nullptr});
        platform::test::drainMainQueue();
    }
    ~RecentsDropsTest() override {
        model.reset();
        platform::test::drainMainQueue();
    }
    URL file(const std::string& name) { return URL::fileURLWithPath(platform::test::writeFile(name, "x"), false); }
    URL folder(const std::string& name) {
        std::filesystem::create_directories(home + "/" + name);
        return URL::fileURLWithPath(home + "/" + name, true);
    }

    platform::ScopedManualClock clock;
    std::string home = platform::test::tempHome();
    lumbra::RecentsStore store{[] { return false; }};
    platform::Published<bool> refresher{false};
    platform::Published<std::vector<URL>> results;
    platform::Published<bool> searching{false};
    basalt::SignalsService signals;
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
    SelectionHolder::shared().setSelection({a, b});
    const int before = replaced;
    model->recordDroppedFiles(dest, {{a, URL::fileURLWithPath(dest.path() + "/a.txt", false)},
                                     {b, URL::fileURLWithPath(dest.path() + "/b.txt", false)}},
                              false);
    EXPECT_EQ(model->recentsDisplayed(), (std::vector<URL>{dest, c}));
    EXPECT_EQ(replaced, before + 1);
    EXPECT_EQ(SelectionHolder::shared().selection.get(), std::set<URL>{dest});
    const auto scrolled = [&] { return std::count(actions.begin(), actions.end(), LBCAction::ScrollToItem(dest)); };
    EXPECT_EQ(scrolled(), 0);
    clock->advanceSeconds(0.05);
    platform::test::drainMainQueue();
    EXPECT_EQ(scrolled(), 1) << "0.05 s later";
    EXPECT_TRUE(lumbra::FileActivityStore::shared().hasActivity(URL::fileURLWithPath(dest.path() + "/a.txt", false)));
}

TEST_F(RecentsDropsTest, ACopyKeepsTheListAndALockedGateParksTheTarget) {
    const URL dest = folder("Dest");
    const URL a = file("a.txt");
    model->setRecentsDisplayed({a, dest});
    model->recordDroppedFiles(dest, {{a, URL::fileURLWithPath(dest.path() + "/a.txt", false)}}, true);
    EXPECT_EQ(model->recentsDisplayed(), (std::vector<URL>{a, dest}));
    EXPECT_EQ(SelectionHolder::shared().selection.get(), std::set<URL>{dest});

    auto& gate = lumbra::RefreshGate::shared();
    gate.lock(lumbra::RefreshGate::LockReason::drag);
    SelectionHolder::shared().setSelection({a});
    model->recordDroppedFiles(dest, {{a, URL::fileURLWithPath(dest.path() + "/a2.txt", false)}}, true);
    EXPECT_EQ(gate.pendingDropTargetURL, dest);
    EXPECT_EQ(SelectionHolder::shared().selection.get(), std::set<URL>{a});
    gate.pendingDropTargetURL.reset();
    gate.pendingDropTargetID.reset();
    gate.unlock(lumbra::RefreshGate::LockReason::drag);

    // A folder that is not displayed: activities only.
    const URL hidden = folder("Hidden");
    model->recordDroppedFiles(hidden, {{a, URL::fileURLWithPath(hidden.path() + "/a.txt", false)}}, true);
    EXPECT_EQ(model->recentsDisplayed(), (std::vector<URL>{a, dest}));
}

TEST_F(RecentsDropsTest, TopItemsAndProtectedPaths) {
    EXPECT_TRUE(model->protectedTilePaths().empty());
    const URL dir = folder("Folder"), zip = file("a.ZIP"), txt = file("b.txt");
    store.apply(lumbra::RecentsStore::SetAll{{txt, dir, zip}});
    EXPECT_EQ(model->topItems(lumbra::FileFilterMode::folders, 5), std::vector<URL>{dir});
    EXPECT_EQ(model->topItems(lumbra::FileFilterMode::archives, 5), std::vector<URL>{zip});
    EXPECT_EQ(model->topItems(lumbra::FileFilterMode::allRecents, 2), (std::vector<URL>{txt, dir}));
    EXPECT_EQ(model->protectedTilePaths(), (std::unordered_set<std::string>{txt.path(), dir.path(), zip.path()}));
}

}  // namespace
