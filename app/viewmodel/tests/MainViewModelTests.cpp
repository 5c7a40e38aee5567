// The main window's model: forwarded grid commands, progress while an action refresh shows, the
// action refresh's time-out, error pushes and the banner's equality, the display-mode mirror.

#include "app/base/Config.h"
#include "app/base/DiagLog.h"
#include "app/base/LBSignal.h"
#include "app/pipeline/RecentsStore.h"
#include "app/viewmodel/MainViewModel.h"
#include "app/viewmodel/RecentsModel.h"
#include "app/viewmodel/ViewModelAlerts.h"
#include "app/viewmodel/ViewModelHost.h"

#include "platform/basalt/ConfigUserDefaults.h"
#include "platform/basalt/SignalsService.h"
#include "platform/core/Clock.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

namespace {

using lumbra::LBCAction;
using lumbra::LBErrorBanner;
using lumbra::MainViewModel;
using lumbra::ProgressStage;

// Records the alerts instead of showing them.
class MvmAlertHost : public lumbra::ViewModelHost {
public:
    // Title and message are joined into one string, so a test compares a whole alert with a single
    // literal; the style is dropped and no test can check it.
    void showAlert(const std::string& title, const std::string& message, AlertStyle) override {
        alerts.push_back(title + " | " + message);
    }
    std::vector<std::string> alerts;
};

class MainViewModelTest : public ::testing::Test {
protected:
    // The members are constructed before this body runs, so the addresses handed to the recents
    // model already point at live objects. The alert host is installed first, ahead of both view
    // models.
    MainViewModelTest() {
        lumbra::ViewModelHost::install(&host);
        recents = std::make_unique<lumbra::RecentsModel>(lumbra::RecentsModel::Services{
            &store, std::nullopt, lumbra::RecentsModel::Search{[](const std::string&) {}, [] {}, &results, &searching},
            [] { return std::vector<std::string>(); }, [](const platform::URL&) { return std::optional<platform::Date>(); },
            &signals});
    }
    // Order matters: the main model goes first because it was given a raw pointer to the recents
    // model. The drain then runs what is still queued while the signals, store and published
    // values exist, and the host is uninstalled before the member it points to is destroyed.
    ~MainViewModelTest() override {
        model.reset();
        recents.reset();
        platform::test::drainMainQueue();
        lumbra::ViewModelHost::install(nullptr);
    }
    // Builds the model under test on the fixture's config, recents, signals and log. A second call
    // reuses the same config, which is how a test checks what a new model reads back.
    MainViewModel& make() {
        model = std::make_unique<MainViewModel>(
            MainViewModel::Services{.config = config.get(), .recents = recents.get(), .signals = &signals, .diagLog = &diagLog});
        // Actions pile up in `sent` across the whole test; a test that counts from zero has to
        // clear it.
        token = model->lbAction.sink([this](const LBCAction& a) { sent.push_back(a); });
        platform::test::drainMainQueue();
        return *model;
    }
    void settle() { platform::test::drainMainQueue(); }

    // Time moves only when a test advances it. Being declared first, the clock is in place before
    // the other members are built and outlives them.
    platform::ScopedManualClock clock;
    MvmAlertHost host;
    lumbra::DiagLog diagLog;
    // Has to stay above `config`, whose initialiser wraps it.
    std::shared_ptr<platform::UserDefaults> defaults =
        std::make_shared<platform::UserDefaults>(platform::test::tempHome() + "/.config/test/defaults.json");
    std::unique_ptr<lumbra::Config> config =
        std::make_unique<lumbra::Config>(std::make_shared<basalt::ConfigUserDefaults>(defaults));
    lumbra::RecentsStore store{[] { return false; }};
    platform::Published<lumbra::SharedList<platform::URL>> results;
    platform::Published<bool> searching{false};
    basalt::SignalsService signals;
    std::unique_ptr<lumbra::RecentsModel> recents;
    std::unique_ptr<MainViewModel> model;
    platform::AnyCancellable token;
    std::vector<LBCAction> sent;
};

TEST_F(MainViewModelTest, ActionsAreForwardedAndClearTheSearchWhenAsked) {
    make();
    clock->advanceSeconds(0.31);  // the start-up ScrollToTop of the settled (empty) search text
    settle();
    sent.clear();

    signals.send(lumbra::LBSignal::Recents::Action{LBCAction::RevealItem(platform::URL::fileURLWithPath("/p/a", false)), true});
    settle();
    ASSERT_EQ(sent.size(), 1u) << "an empty search text is not written again";
    EXPECT_EQ(sent[0].kind, LBCAction::Kind::RevealItem);

    // Two writes here and the clearing by the action below happen with no clock time between them,
    // so they count as one burst.
    recents->filterStr.set("report");
    recents->filterStr.set("repo");
    signals.send(lumbra::LBSignal::Recents::Action{LBCAction::ScrollToTop(), true});
    settle();
    EXPECT_EQ(recents->filterStr.get(), "");
    clock->advanceSeconds(0.31);
    settle();
    // `sent` still holds the RevealItem from the first half. The second entry is the forwarded
    // action, the third comes from the search text once 0.31 s have passed.
    EXPECT_EQ(sent, (std::vector<LBCAction>{LBCAction::RevealItem(platform::URL::fileURLWithPath("/p/a", false)),
                                            LBCAction::ScrollToTop(), LBCAction::ScrollToTop()}))
        << "the burst of text changes gives one ScrollToTop after it settles";
}

TEST_F(MainViewModelTest, ProgressAndTheActionRefresh) {
    auto& m = make();
    m.beginActionRefresh();
    EXPECT_EQ(m.progressStage.get(), (ProgressStage{true, 0.1, "_"}));
    m.applyProgress(ProgressStage{});  // would hide: dropped while the refresh shows
    EXPECT_EQ(m.progressStage.get(), (ProgressStage{true, 0.1, "_"}));
    // A stage that still shows is let through during the refresh, unlike the hiding one above. It
    // travels as a signal, so the queue must be drained before the check.
    signals.send(lumbra::LBSignal::ProgressChange{ProgressStage{true, 0.5, "_"}});
    settle();
    EXPECT_EQ(m.progressStage.get(), (ProgressStage{true, 0.5, "_"}));

    // Two refreshes 3 s apart: the indication ends 6 s after the second.
    clock->advanceSeconds(3);
    settle();
    // Starts at 3 s, so its time-out is due at 9 s, while the first one's stays due at 6 s.
    m.beginActionRefresh();
    // Now at 6.5 s: past the first time-out, short of the second.
    clock->advanceSeconds(3.5);
    settle();
    EXPECT_TRUE(m.actionRefreshing.get()) << "the first time-out found a newer token";
    // Reaches exactly 9 s, where the second time-out ends the refresh and puts the stage back to
    // its default.
    clock->advanceSeconds(2.5);
    settle();
    EXPECT_FALSE(m.actionRefreshing.get());
    EXPECT_EQ(m.progressStage.get(), ProgressStage{});
}

TEST_F(MainViewModelTest, ErrorPushes) {
    auto& m = make();
    const platform::Error busy("NSOSStatusErrorDomain", -47, "busy");
    // The outer domain and code do not say busy; only the underlying error does, so the alert
    // expected below depends on looking inside the wrapper.
    const platform::Error wrapped = platform::Error("NSCocoaErrorDomain", 256, "could not eject").withUnderlying(busy);
    const platform::Error other(std::string(platform::ErrorDomain::posix), EACCES, "denied");

    m.pushError(other, "copy", "/p/a");
    ASSERT_TRUE(m.errorBanner.get());
    EXPECT_EQ(m.errorBanner.get()->context, "/p/a");

    m.pushError(wrapped, "eject", "Stick");
    // Comparing the whole list also shows that the earlier copy error raised no alert.
    EXPECT_EQ(host.alerts, std::vector<std::string>{"eject_busy_title Stick | eject_busy_body"});
    EXPECT_EQ(m.errorBanner.get()->context, "/p/a") << "the busy alert leaves the banner as it was";
    // Busy given directly as a POSIX code this time; the empty context selects the generic title,
    // without a name.
    m.pushError(platform::Error(std::string(platform::ErrorDomain::posix), EBUSY, "busy"), "eject", "");
    EXPECT_EQ(host.alerts.back(), "eject_busy_title_generic | eject_busy_body");

    // A push without an error clears the banner.
    m.pushError(std::nullopt, std::nullopt, std::nullopt);
    EXPECT_FALSE(m.errorBanner.get());

    const auto lines = diagLog.entries();
    ASSERT_FALSE(lines.empty());
    // The first entry belongs to the first push, the denied copy; 13 is the value of EACCES.
    EXPECT_NE(lines.front().find("[error] NSPOSIXErrorDomain 13 op=copy"), std::string::npos);
    EXPECT_EQ(lines.front().find("/p/a"), std::string::npos) << "the context is not logged";

    // Banners compare by message, domain and code only.
    EXPECT_EQ((LBErrorBanner{"m", "copy", "/a", "D", 1}), (LBErrorBanner{"m", "move", "/b", "D", 1}));
    EXPECT_NE((LBErrorBanner{"m", "copy", "/a", "D", 1}), (LBErrorBanner{"m", "copy", "/a", "D", 2}));
}

TEST_F(MainViewModelTest, TheDisplayModeIsMirroredIntoTheSetting) {
    auto& m = make();
    EXPECT_EQ(m.wndDisplayMode.get(), lumbra::MainWndMode::large);
    m.wndDisplayMode.set(lumbra::MainWndMode::compact);
    // Read without draining the queue: the setting must be written by the time `set` returns.
    EXPECT_EQ(config->mainWndMode.value(), lumbra::MainWndMode::compact);
    // Dropped before `make()`, since assigning over it would build the new model while the old one
    // is still alive.
    model.reset();
    EXPECT_EQ(make().wndDisplayMode.get(), lumbra::MainWndMode::compact);
}

// The queue is drained after each offset change, so the divider may follow later than the write
// itself: 12 shows it, 0 hides it again.
TEST_F(MainViewModelTest, TheTopDividerFollowsTheScrollOffset) {
    auto& m = make();
    m.scrollOffset.set(12);
    settle();
    EXPECT_TRUE(m.topDividerShown.get());
    m.scrollOffset.set(0);
    settle();
    EXPECT_FALSE(m.topDividerShown.get());
}

}  // namespace
