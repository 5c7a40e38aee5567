// The main-window controller offscreen: show, hide and toggle with their reasons, the auto-hide
// grace on the manual clock, the outside-click and rebuild-shortcut handlers, and a running alert
// that a show must not end.

#include "app/shell/tests/ShellTestSupport.h"

#include "app/grid/AutomaticScroller.h"
#include "app/gridstate/BatchUpdateController.h"
#include "app/gridstate/RefreshGate.h"
#include "app/gridstate/SelectionHolder.h"
#include "app/base/MainWndMode.h"
#include "app/mainwindow/MainView.h"
#include "app/mainwindow/MainWndScene.h"
#include "app/base/LBSignal.h"
#include "app/shell/MainWndController.h"
#include "app/uicommon/WndKind.h"

#include "platform/basalt/Basalt.h"
#include "platform/core/Clock.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/WorkspaceNotifications.h"

#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <any>

namespace {

using lumbra::Config;
using lumbra::MainWndController;
using lumbra::test::LaunchRecorder;

// The fixture runs the controller inside a real AppDelegate with quiet subsystems and watches it
// through Basalt's signals, the default notification centre, the recorded log lines and the panel
// itself. Time stands still until a test advances the manual clock, and queued work runs when the
// main queue is drained, so delayed effects need both, in that order. Each test gets a new
// delegate, while the settings, the selection holder and the signal hook are shared by the process
// and are put in a known state around each test.
class MainWndControllerTests : public ::testing::Test {
protected:
    void SetUp() override {
        lumbra::test::resetShellSettings();
        // With this flag false, showMainWnd() opens the onboarding window and builds no panel, so
        // the other tests depend on it being true.
        Config::shared().preludePassed.setValue(true);
        // A rename left over from an earlier test would keep the panel open when the application
        // resigns active.
        lumbra::SelectionHolder::shared().renamingURL.set(std::nullopt);
        // The pointer form of any_cast gives null for another type, so signals of no interest here
        // pass by without an exception.
        basalt::Basalt::signals().setHook([this](const std::any& value) {
            if (std::any_cast<lumbra::LBSignal::MainWndShown>(&value)) signals.push_back("MainWndShown");
            if (std::any_cast<lumbra::LBSignal::SheetClose>(&value)) signals.push_back("SheetClose");
            if (auto* a = std::any_cast<lumbra::LBSignal::Recents::Action>(&value)) {
                // A focus request that also asks for a clean filter is not recorded. If a show
                // began to send that kind, the expected list would lack its entry and the toggle
                // test would fail.
                if (a->action == lumbra::LBCAction::MakeFirstResponder() && !a->filterStrClean)
                    signals.push_back("MakeFirstResponder");
            }
        });
        shownToken = center().addObserver("mainWndShown", nullptr, [this](const auto&) { notes.push_back("shown"); });
        closingToken = center().addObserver("mainWndClosing", nullptr, [this](const auto&) { notes.push_back("closing"); });
    }
    // The observers and the hook hold a pointer to the fixture, and the centre and Basalt outlive
    // it, so they are removed here. The delegate goes next, and the drain then runs what it left
    // queued while the application and the clock still exist. A test may already have reset the
    // delegate; doing it again has no effect.
    void TearDown() override {
        center().removeObserver(shownToken);
        center().removeObserver(closingToken);
        basalt::Basalt::signals().setHook(nullptr);
        delegate.reset();
        platform::test::drainMainQueue();
    }
    static platform::NotificationCenter& center() { return platform::NotificationCenter::defaultCenter(); }
    // Dereferences the delegate, so it must not be called after a test has reset it.
    MainWndController& controller() { return delegate->mainWnddd(); }
    // False both when no panel has been built and when it is hidden.
    bool panelVisible() const { return delegate->mainWnd && delegate->mainWnd->isVisible(); }

    // Members are constructed in this order: the clock is in force and the application exists
    // before the delegate is made. Keep the delegate below them.
    platform::ScopedManualClock clock;
    LaunchRecorder recorder;
    platform::Application app;
    std::unique_ptr<lumbra::AppDelegate> delegate =
        std::make_unique<lumbra::AppDelegate>(std::make_unique<lumbra::test::QuietSubsystems>());
    std::vector<std::string> signals;
    std::vector<std::string> notes;
    platform::NotificationCenter::ObserverToken shownToken;
    platform::NotificationCenter::ObserverToken closingToken;
};

TEST_F(MainWndControllerTests, ToggleBuildsShowsAndHidesWithItsReasons) {
    Config::shared().mainWndMode.setValue(lumbra::MainWndMode::compact);
    // The panel's view follows its model's mode, which the running application reads from the
    // setting as it starts.
    delegate->subsystems().mainViewModel().wndDisplayMode.set(lumbra::MainWndMode::compact);
    // A burst waiting for its debounce: the show flushes it at once.
    auto& batch = lumbra::BatchUpdateController::shared();
    batch.beginBatch();
    batch.scheduleFlush();
    // Keeps its own hold on the work item, because the show clears the controller's field, and the
    // cancellation can then be read only from here.
    const auto pending = batch.debounceWorkItem;
    ASSERT_TRUE(pending);

    // The string is the reason for the call. It comes back in brackets in the log lines checked at
    // the end.
    controller().toggleMainWnd("menuBarIconClicksAction(_:)");
    ASSERT_TRUE(delegate->mainWnd) << "the first show builds the panel";
    EXPECT_TRUE(panelVisible());
    // 1210 x 270 (compact), within the screen's available area (the offscreen screen may be
    // narrower: the top bar's extra lines are added to the height then).
    auto* scene = qobject_cast<lumbra::MainWndScene*>(delegate->mainWnd->contentView());
    ASSERT_TRUE(scene);
    // On a screen 800 wide the expected width is min(1210, 800) = 800, and the height is then
    // asked for that width.
    const int width = std::min(1210, delegate->mainWnd->screen()->availableGeometry().width());
    EXPECT_EQ(delegate->mainWnd->size(), QSize(width, scene->mainView()->panelHeight(lumbra::MainWndMode::compact, width)));
    EXPECT_EQ(lumbra::firstWindow(lumbra::WndKind::main), delegate->mainWnd.data());
    EXPECT_TRUE(controller().appShown());
    EXPECT_TRUE(pending->isCancelled());
    EXPECT_FALSE(batch.debounceWorkItem);
    EXPECT_FALSE(batch.isBatchUpdate) << "the burst ended";
    EXPECT_EQ(lumbra::RefreshGate::shared().lockCount(lumbra::RefreshGate::LockReason::restoreSelection), 0);
    EXPECT_TRUE(controller().localKeyMonitor) << "monitors are installed while shown";
    EXPECT_TRUE(delegate->mainWnd->contentView()->findChild<QObject*>("ReviewPromptCaptureModifier"))
        << "the scene's content captures the review action";

    // The focus signal follows 0.1 s after the show.
    EXPECT_EQ(signals, (std::vector<std::string>{"MainWndShown"}));
    clock->advanceSeconds(0.1);
    platform::test::drainMainQueue();
    EXPECT_EQ(signals, (std::vector<std::string>{"MainWndShown", "MakeFirstResponder"}));

    controller().toggleMainWnd("menuBarIconClicksAction(_:)");
    EXPECT_FALSE(panelVisible());
    EXPECT_TRUE(app.isHidden()) << "any reason but a reopen hides the application";
    EXPECT_FALSE(controller().appShown());
    EXPECT_FALSE(controller().localKeyMonitor);
    EXPECT_TRUE(controller().automaticScroller.timerCall) << "the scroll-back is armed at a hide";
    EXPECT_EQ(signals.back(), "SheetClose");
    EXPECT_EQ(notes, (std::vector<std::string>{"shown", "closing"}));

    const std::vector<std::string> lines = {
        "log: toggleMainWnd[menuBarIconClicksAction(_:)]: visible=false, appShown=false",
        "log: showMainWnd[menuBarIconClicksAction(_:)]",
        "log: showMainWnd done",
        "log: toggleMainWnd[menuBarIconClicksAction(_:)]: visible=true, appShown=true",
        "log: hideMainWnd[menuBarIconClicksAction(_:)]",
        "log: hideMainWnd done",
    };
    // Each line has to stand at a higher index than the one before, which checks order as well as
    // presence. Starting at -1 lets the first line be at index 0. The six texts all differ, so the
    // lookup cannot confuse the showing toggle with the hiding one.
    int last = -1;
    for (const auto& line : lines) {
        const int at = recorder.indexOf(line);
        EXPECT_GT(at, last) << line;
        last = at;
    }
}

TEST_F(MainWndControllerTests, TheReviewPromptServiceIsMadeEightTenthsOfASecondAfterAShow) {
    int made = 0;
    // A counter takes the place of the real maker, so the test sees when the service would be made
    // without making one.
    controller().makeReviewPromptService = [&made] { ++made; };
    controller().showMainWnd("test");
    platform::test::drainMainQueue();
    clock->advanceSeconds(0.79);
    platform::test::drainMainQueue();
    EXPECT_EQ(made, 0) << "not before 0.8 s";
    // 0.79 + 0.01 brings the clock to 0.80 s after the show, and the delay counts as over at that
    // moment.
    clock->advanceSeconds(0.01);
    platform::test::drainMainQueue();
    EXPECT_EQ(made, 1);

    // A controller gone before the delay ends is not reached.
    controller().showMainWnd("again");
    // The second show's delay is still pending when the controller goes. The next advance of 1 s
    // passes its 0.8 s, and the count has to stay at 1.
    delegate.reset();
    clock->advanceSeconds(1);
    platform::test::drainMainQueue();
    EXPECT_EQ(made, 1);
}

TEST_F(MainWndControllerTests, AReopenHideKeepsTheApplicationUnhidden) {
    controller().showMainWnd("test");
    // The reason changes what a hide does: "dockReopen" takes the panel away but leaves the
    // application unhidden, unlike the menu bar reason in the toggle test.
    controller().hideMainWnd("dockReopen");
    EXPECT_FALSE(panelVisible());
    EXPECT_FALSE(app.isHidden());

    // A toggle goes by the panel's visibility, not by appShown.
    controller().showMainWnd("test");
    // Sets the controller's own state apart from the panel, which is still on screen. A toggle
    // that followed appShown would show again and leave the panel visible.
    controller().applicationHidden();
    controller().toggleMainWnd("registerFromConfig()");
    EXPECT_FALSE(panelVisible());
}

TEST_F(MainWndControllerTests, BeforeTheOnboardingShowAndHideOpenTheOnboardingWindow) {
    Config::shared().preludePassed.setValue(false);
    controller().showMainWnd("test");
    EXPECT_FALSE(delegate->mainWnd);
    ASSERT_TRUE(delegate->preludeWndController);
    EXPECT_TRUE(delegate->preludeWndController->window()->isVisible());
    EXPECT_FALSE(controller().appShown());
    EXPECT_FALSE(controller().localKeyMonitor);
    EXPECT_EQ(notes, (std::vector<std::string>{"shown"})) << "sent before the onboarding check";

    // Closed first, so that the window being visible after hideMainWnd() proves that the hide
    // request opened it again.
    delegate->preludeWndController->close();
    controller().hideMainWnd("test");
    EXPECT_TRUE(delegate->preludeWndController->window()->isVisible());
    EXPECT_EQ(notes, (std::vector<std::string>{"shown"})) << "no closing notification";
    EXPECT_FALSE(app.isHidden());
}

TEST_F(MainWndControllerTests, AutoHideWaitsOutTheGraceAndAnInlineRename) {
    controller().showMainWnd("test");
    clock->advanceSeconds(0.5);
    controller().handleResignActive("applicationDidResignActive(_:)");
    EXPECT_TRUE(panelVisible());
    EXPECT_TRUE(recorder.contains("log: resignActive within show grace — ignoring auto-hide"));
    controller().activeSpaceDidChange();
    EXPECT_TRUE(panelVisible());

    // 0.5 + 0.2 puts the clock 0.7 s after the show, past the grace. From here the rename alone
    // keeps the panel open.
    clock->advanceSeconds(0.2);
    lumbra::SelectionHolder::shared().renamingURL.set(platform::URL::fileURLWithPath("/tmp/a.txt"));
    controller().handleResignActive("applicationDidResignActive(_:)");
    controller().activeSpaceDidChange();
    EXPECT_TRUE(panelVisible()) << "never during an inline rename";
    EXPECT_TRUE(recorder.contains("log: resignActive during inline rename — keeping the window"));

    // The clock does not move between the refused hide and this one, so the end of the rename is
    // the only difference.
    lumbra::SelectionHolder::shared().renamingURL.set(std::nullopt);
    controller().handleResignActive("applicationDidResignActive(_:)");
    EXPECT_FALSE(panelVisible());
    EXPECT_TRUE(recorder.contains("log: hideMainWnd[applicationDidResignActive(_:)]"));

    // A space change after the grace hides as well.
    controller().showMainWnd("test");
    clock->advanceSeconds(0.7);
    controller().activeSpaceDidChange();
    EXPECT_FALSE(panelVisible());
    EXPECT_TRUE(recorder.contains("log: activeSpaceDidChange -> hide"));
}

TEST_F(MainWndControllerTests, ADesktopSwitchNotificationReachesTheControllerWhileItLives) {
    // Posts on the workspace's own centre, which is separate from the default one. The lambda
    // captures nothing, so it can still be used after the delegate is gone.
    auto postSwitch = [] {
        platform::WorkspaceNotifications::notificationCenter().post(
            platform::WorkspaceNotifications::activeSpaceDidChangeNotification);
    };
    controller().showMainWnd("test");
    clock->advanceSeconds(0.7);
    postSwitch();
    EXPECT_FALSE(panelVisible());
    EXPECT_TRUE(recorder.contains("log: activeSpaceDidChange -> hide"));
    EXPECT_TRUE(recorder.contains("log: hideMainWnd[activeSpaceDidChange(_:)]"));

    // Posted on the default centre it is somebody else's notification.
    controller().showMainWnd("test");
    // Waiting past the grace matters here too: otherwise the panel could stay up because of the
    // grace, and the test would say nothing about the centre.
    clock->advanceSeconds(0.7);
    center().post(platform::WorkspaceNotifications::activeSpaceDidChangeNotification);
    EXPECT_TRUE(panelVisible());

    // Once the controller is gone, a switch reaches nobody.
    delegate.reset();
    // The first switch already recorded this same line, so the log has to be emptied before its
    // absence can mean anything.
    recorder.clear();
    postSwitch();
    EXPECT_FALSE(recorder.contains("log: activeSpaceDidChange -> hide"));
}

TEST_F(MainWndControllerTests, OutsideClicksHideUnlessTheyLandOnOwnWindows) {
    controller().showMainWnd("test");
    ASSERT_TRUE(panelVisible());
    const QRect panel = delegate->mainWnd->frame();

    platform::Window other(QSize(100, 80), platform::WindowStyle::titled);
    // Placed 40 below the panel, so a click on its centre lies outside the panel and is spared
    // only because the window is the application's own.
    other.move(panel.left(), panel.bottom() + 40);
    other.show();
    const QRect otherFrame = other.frame();

    auto click = [](QPoint at) {
        platform::Event e;
        e.type = platform::EventType::leftMouseDown;
        e.locationInScreen = at;
        e.button = 1;
        return e;
    };
    controller().handleGlobalMouseDown(click(panel.center()));
    EXPECT_TRUE(panelVisible());
    controller().handleGlobalMouseDown(click(otherFrame.center()));
    EXPECT_TRUE(panelVisible());

    // The point misses both windows. With a frame 80 high, the other window ends about 120 below
    // the panel's bottom edge, while the click lands 5 + 80 + 60 = 145 below it and 5 to the right
    // of the panel.
    controller().handleGlobalMouseDown(click(QPoint(panel.right() + 5, panel.bottom() + 5 + otherFrame.height() + 60)));
    EXPECT_FALSE(panelVisible());
    EXPECT_TRUE(recorder.contains("log: hideMainWnd[setupGlobalMouseMonitor()]"));

    // With the window hidden the handler does nothing.
    recorder.clear();
    controller().handleGlobalMouseDown(click(QPoint(1, 1)));
    EXPECT_FALSE(recorder.contains("log: hideMainWnd[setupGlobalMouseMonitor()]"));
}

TEST_F(MainWndControllerTests, CtrlRRunsTheRebuildCommandAndIsSwallowed) {
    int rebuilds = 0;
    controller().rebuildIndexCommand = [&] { ++rebuilds; };
    auto key = [](platform::KeyModifiers modifiers, std::uint16_t code) {
        platform::Event e;
        e.modifierFlags = modifiers;
        e.keyCode = code;
        return e;
    };
    using platform::EventDisposition;
    using platform::KeyModifier;
    struct Case {
        platform::KeyModifiers modifiers;
        std::uint16_t keyCode;
        EventDisposition expected;
    };
    // The command modifier and key code 15 are both required, and shift or option may be held as
    // well. Without the modifier, or with another code, the key passes on to the rest of the
    // program.
    const Case cases[] = {
        {KeyModifier::command, 15, EventDisposition::swallow},
        {KeyModifier::command | KeyModifier::shift, 15, EventDisposition::swallow},
        {KeyModifier::command | KeyModifier::option, 15, EventDisposition::swallow},
        {{}, 15, EventDisposition::pass},
        {KeyModifier::command, 3, EventDisposition::pass},
    };
    // Counted from the rows that expect a swallow, three at present, so a new row needs no other
    // change.
    int expectedRebuilds = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(controller().handleLocalKeyDown(key(c.modifiers, c.keyCode)), c.expected) << c.keyCode;
        if (c.expected == EventDisposition::swallow) ++expectedRebuilds;
    }
    EXPECT_EQ(rebuilds, expectedRebuilds);

    // Through the installed monitor: while shown, the key never reaches the focused widget.
    controller().showMainWnd("test");
    // The direct calls above have already raised the count. From zero, the 1 below can only come
    // from the installed monitor.
    rebuilds = 0;
    QTest::keyClick(delegate->mainWnd.data(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(rebuilds, 1);
    controller().hideMainWnd("test");
    QTest::keyClick(delegate->mainWnd.data(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(rebuilds, 1) << "the monitor goes with the hide";
}

TEST_F(MainWndControllerTests, ShowingDuringARunningAlertKeepsTheAlertAndItsAnswer) {
    platform::Alert alert;
    alert.setMessageText(QStringLiteral("Rebuild?"));
    alert.addButton(QStringLiteral("Rebuild"));
    alert.addButton(QStringLiteral("Cancel"));
    bool alertStillRunning = false;
    bool panelUp = false;
    // runModal() blocks in its own event loop, so the show has to be queued beforehand and runs
    // once that loop turns. The observations are stored before the button is clicked, because the
    // click ends the alert.
    QTimer::singleShot(0, [&] {
        controller().showMainWnd("registerFromConfig()");
        panelUp = panelVisible();
        alertStillRunning = app.isRunningModal() && alert.messageBox()->isVisible();
        // The user answers the alert after the window came up.
        for (auto* button : alert.messageBox()->buttons())
            if (button->text() == QStringLiteral("Rebuild")) button->click();
    });
    const int answer = alert.runModal();
    EXPECT_TRUE(panelUp);
    EXPECT_TRUE(alertStillRunning);
    // "Rebuild" was added first, so clicking it gives firstButtonReturn.
    EXPECT_EQ(answer, platform::Alert::firstButtonReturn) << "the user's choice, not an aborted alert";
}

TEST_F(MainWndControllerTests, HidingForAnOwnWindowLeavesTheApplicationAlone) {
    controller().hideMainWndForOwnWindow("whatsNew");
    EXPECT_FALSE(recorder.contains("log: hideMainWndForOwnWindow[whatsNew]")) << "nothing without a visible panel";

    controller().showMainWnd("test");
    // hideMainWnd() with an ordinary reason would hide the whole application, and with it the
    // window this hide makes room for. Here the panel, its monitor and appShown go, and the
    // application stays unhidden.
    controller().hideMainWndForOwnWindow("whatsNew");
    EXPECT_FALSE(panelVisible());
    EXPECT_FALSE(app.isHidden());
    EXPECT_FALSE(controller().appShown());
    EXPECT_FALSE(controller().localKeyMonitor);
    EXPECT_TRUE(recorder.contains("log: hideMainWndForOwnWindow[whatsNew]"));
    EXPECT_EQ(notes.back(), "closing");
}

TEST(WndKindTests, KindsReadBackFromTheIdentifier) {
    platform::Window untagged;
    EXPECT_EQ(lumbra::kind(untagged), lumbra::WndKind::any);
    // Reading the identifier of an untagged window creates one. That text must not be taken for a
    // kind, and later reads return the same text.
    const QString generated = untagged.identifier();
    EXPECT_FALSE(generated.isEmpty());
    EXPECT_EQ(lumbra::kind(untagged), lumbra::WndKind::any);
    EXPECT_EQ(untagged.identifier(), generated) << "generated once";

    platform::Window w;
    // One window takes all the kinds in turn, so each call has to replace the previous tag. Ending
    // with any checks that a tagged window can go back to having no particular kind.
    for (auto k : {lumbra::WndKind::main, lumbra::WndKind::about, lumbra::WndKind::preferences,
                   lumbra::WndKind::whatsNew, lumbra::WndKind::any}) {
        lumbra::setKind(w, k);
        EXPECT_EQ(lumbra::kind(w), k) << lumbra::rawValue(k);
    }
    w.setIdentifier(QStringLiteral("wnd_main"));  // exact match only
    EXPECT_EQ(lumbra::kind(w), lumbra::WndKind::any);
}

}  // namespace
