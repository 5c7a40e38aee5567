#include "platform/ui/Application.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/Window.h"

#include "platform/core/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/testsupport/FocusReports.h"

#include <QAccessible>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <utility>
#include <vector>

namespace platform {
namespace {

using Calls = std::vector<std::string>;

class RecordingDelegate : public ApplicationDelegate {
public:
    Calls calls;
    bool answerReopen = false;
    std::vector<bool> reopenVisible;
    std::function<void(Application&)> afterDidFinish;

    void applicationWillFinishLaunching(Application& app) override {
        // The application is not launched yet while the will-finish step runs.
        calls.push_back(app.isFinishedLaunching() ? "willFinish(after launch!)" : "willFinish");
    }
    void applicationDidFinishLaunching(Application& app) override {
        calls.push_back("didFinish");
        if (afterDidFinish) afterDidFinish(app);
    }
    void applicationDidBecomeActive(Application&) override { calls.push_back("didBecomeActive"); }
    void applicationDidResignActive(Application&) override { calls.push_back("didResignActive"); }
    void applicationDidHide(Application&) override { calls.push_back("didHide"); }
    void applicationDidUnhide(Application&) override { calls.push_back("didUnhide"); }
    bool applicationShouldHandleReopen(Application&, bool hasVisibleWindows) override {
        calls.push_back("shouldHandleReopen");
        reopenVisible.push_back(hasVisibleWindows);
        return answerReopen;
    }
    void applicationWillTerminate(Application&) override { calls.push_back("willTerminate"); }

    long count(const std::string& call) const { return std::count(calls.begin(), calls.end(), call); }
};

using test::platformReportsState;
using test::xServerSendsFocus;

// Ends a run() that would otherwise never return, so a broken termination fails instead of hanging.
class RunGuard {
public:
    RunGuard() {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        timer_.start(10000);
    }

private:
    QTimer timer_;
};

// An application with its panel, for the tables of focus events below: launched once the focus
// stands as a case begins, then what the delegate heard and whether the panel stayed.
struct ShownPanel {
    Application app;
    RecordingDelegate delegate;
    Panel panel{QSize(100, 100)};
    ShownPanel() { app.setDelegate(&delegate); }
    ~ShownPanel() { app.setDelegate(nullptr); }
    void launch() {
        app.finishLaunching();
        panel.orderFront();
        delegate.calls.clear();
    }
    void expectOutcome(const Calls& calls, bool activeAfter) {
        EXPECT_EQ(delegate.calls, calls);
        EXPECT_EQ(app.isActive(), activeAfter);
        EXPECT_EQ(panel.isVisible(), activeAfter) << "a panel hides with the deactivation only";
    }
};

TEST(ApplicationTests, LaunchThenTerminateOnce) {
    Application app;
    platformReportsState(Qt::ApplicationInactive);  // whatever earlier tests left focused
    RecordingDelegate delegate;
    app.setDelegate(&delegate);
    EXPECT_EQ(&Application::shared(), &app);

    app.finishLaunching();
    app.finishLaunching();
    EXPECT_EQ(delegate.calls, (Calls{"willFinish", "didFinish"}));
    EXPECT_TRUE(app.isFinishedLaunching());

    app.terminate();
    app.terminate();
    EXPECT_EQ(delegate.calls, (Calls{"willFinish", "didFinish", "willTerminate"}));
    EXPECT_TRUE(app.isTerminating());
}

TEST(ApplicationTests, RunEndsOnTerminateOrQuitWithOneWillTerminate) {
    struct Case {
        const char* name;
        std::function<void(Application&)> end;
    };
    const Case cases[] = {
        {"terminate", [](Application& app) { app.terminate(); }},
        {"terminate twice", [](Application& app) { app.terminate(); app.terminate(); }},
        {"quit of the event loop", [](Application&) { QCoreApplication::quit(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Application app;
        platformReportsState(Qt::ApplicationInactive);
        RecordingDelegate delegate;
        delegate.afterDidFinish = [&](Application& a) {
            DispatchQueue::main()->async([&a, &c] { c.end(a); });
        };
        app.setDelegate(&delegate);
        RunGuard guard;
        EXPECT_EQ(app.run(), 0);
        EXPECT_FALSE(app.isRunning());
        EXPECT_EQ(delegate.calls, (Calls{"willFinish", "didFinish", "willTerminate"}));
    }
}

// Raised from inside the event loop, or while the delegate still finishes launching (a script
// stopping a fresh start at once): both end the run with 0 and the termination callback.
TEST(ApplicationTests, TerminationSignalsEndTheRunOnTheMainThread) {
    for (const auto& [signalNumber, duringLaunch] :
         {std::pair{SIGTERM, false}, std::pair{SIGINT, false}, std::pair{SIGTERM, true}}) {
        SCOPED_TRACE(testing::Message() << signalNumber << (duringLaunch ? " during launch" : " in the loop"));
        Application app;
        RecordingDelegate delegate;
        delegate.afterDidFinish = [&, signalNumber = signalNumber, duringLaunch = duringLaunch](Application&) {
            if (duringLaunch)
                ::raise(signalNumber);
            else
                DispatchQueue::main()->async([signalNumber] { ::raise(signalNumber); });
        };
        app.setDelegate(&delegate);
        RunGuard guard;
        EXPECT_EQ(app.run(), 0);
        EXPECT_EQ(delegate.count("willTerminate"), 1);

        // The handlers are gone again after run().
        struct sigaction current {};
        ::sigaction(signalNumber, nullptr, &current);
        EXPECT_EQ(current.sa_handler, SIG_DFL);
    }
}

TEST(ApplicationTests, HideRemembersWindowsAndUnhideBringsThemBack) {
    Application app;
    RecordingDelegate delegate;
    app.setDelegate(&delegate);
    Window a(QSize(100, 100)), b(QSize(100, 100)), c(QSize(100, 100));
    a.orderFront();
    b.orderFront();

    app.hide();
    EXPECT_TRUE(app.isHidden());
    EXPECT_FALSE(a.isVisible());
    EXPECT_FALSE(b.isVisible());
    // Ordered out while hidden: it stays out when the application comes back.
    b.orderOut();
    app.unhide();
    EXPECT_FALSE(app.isHidden());
    EXPECT_TRUE(a.isVisible());
    EXPECT_FALSE(b.isVisible());
    EXPECT_FALSE(c.isVisible());
    EXPECT_EQ(delegate.calls, (Calls{"didHide", "didUnhide"}));

    // Bringing a window up while hidden un-hides the application and its other windows.
    app.hide();
    c.orderFront();
    EXPECT_FALSE(app.isHidden());
    EXPECT_TRUE(a.isVisible());
    EXPECT_TRUE(c.isVisible());
    EXPECT_EQ(delegate.count("didUnhide"), 2);
}

TEST(ApplicationTests, ActivityFollowsThePlatformAndPanelsHideWhileInactive) {
    Application app;
    RecordingDelegate delegate;
    app.setDelegate(&delegate);
    Window window(QSize(200, 200));
    Panel panel(QSize(100, 100));
    Panel sticky(QSize(100, 100));
    sticky.setHidesOnDeactivate(false);

    // Before the launch is finished nothing is reported to the delegate.
    platformReportsState(Qt::ApplicationInactive);
    platformReportsState(Qt::ApplicationActive);
    EXPECT_TRUE(app.isActive());
    app.finishLaunching();
    EXPECT_EQ(delegate.calls, (Calls{"willFinish", "didFinish", "didBecomeActive"}));
    delegate.calls.clear();

    panel.orderFront();
    sticky.orderFront();
    window.makeKeyAndOrderFront();
    ASSERT_TRUE(test::runMainUntil([&] { return app.keyWindow() == &window; }));

    platformReportsState(Qt::ApplicationInactive);
    platformReportsState(Qt::ApplicationHidden);  // still inactive: reported once
    EXPECT_FALSE(app.isActive());
    EXPECT_EQ(delegate.calls, (Calls{"didResignActive"}));
    EXPECT_FALSE(panel.isVisible());
    EXPECT_TRUE(sticky.isVisible());
    EXPECT_TRUE(window.isVisible());

    platformReportsState(Qt::ApplicationActive);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(delegate.calls, (Calls{"didResignActive", "didBecomeActive"}));

    // A panel ordered out while the application is inactive stays out when it comes back.
    platformReportsState(Qt::ApplicationInactive);
    panel.orderOut();
    platformReportsState(Qt::ApplicationActive);
    EXPECT_FALSE(panel.isVisible());
}

// A keyboard grab sends the focused window a focus-out of mode "grab" while the focus stays: the
// window manager's interactive move of the panel does (on openbox and xfwm4), and Qt reports the
// application inactive when the grab lasts. Before, that was a resign like any other and the
// panel hid as the person dragged it by its top bar.
TEST(ApplicationTests, AKeyboardGrabIsNoDeactivationUntilTheFocusReallyLeaves) {
    enum Step { grabbed, ungrabbed, leftDuringGrab, cameToOtherWindow, leftPlainly, pointerOnly, inactive, active, drain };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        Calls calls;
        bool activeAfter;
    } cases[] = {
        {"a move that ends", {grabbed, inactive, drain, ungrabbed, active, drain}, {}, true},
        {"a grab held long", {grabbed, inactive, drain, drain}, {}, true},
        {"the focus leaves during the grab", {grabbed, inactive, leftDuringGrab, drain}, {"didResignActive"}, false},
        {"... and comes back", {grabbed, inactive, leftDuringGrab, drain, active}, {"didResignActive", "didBecomeActive"}, true},
        {"another window of ours takes it during the grab", {grabbed, inactive, leftDuringGrab, cameToOtherWindow, active, drain}, {}, true},
        {"a plain focus-out", {leftPlainly, inactive}, {"didResignActive"}, false},
        {"a switch away after a move", {grabbed, inactive, ungrabbed, active, leftPlainly, inactive}, {"didResignActive"}, false},
        {"a pointer-only focus-out does not end the grab's hold", {grabbed, pointerOnly, inactive, drain}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShownPanel shown;
        platformReportsState(Qt::ApplicationActive);
        xServerSendsFocus(XCB_FOCUS_IN, XCB_NOTIFY_MODE_NORMAL);
        shown.launch();
        for (Step step : c.steps) {
            switch (step) {
            case grabbed: xServerSendsFocus(XCB_FOCUS_OUT, XCB_NOTIFY_MODE_GRAB); break;
            case ungrabbed: xServerSendsFocus(XCB_FOCUS_IN, XCB_NOTIFY_MODE_UNGRAB); break;
            case leftDuringGrab: xServerSendsFocus(XCB_FOCUS_OUT, XCB_NOTIFY_MODE_WHILE_GRABBED); break;
            case cameToOtherWindow: xServerSendsFocus(XCB_FOCUS_IN, XCB_NOTIFY_MODE_WHILE_GRABBED); break;
            case leftPlainly: xServerSendsFocus(XCB_FOCUS_OUT, XCB_NOTIFY_MODE_NORMAL); break;
            case pointerOnly: xServerSendsFocus(XCB_FOCUS_OUT, XCB_NOTIFY_MODE_NORMAL, XCB_NOTIFY_DETAIL_POINTER); break;
            case inactive: platformReportsState(Qt::ApplicationInactive); break;
            case active: platformReportsState(Qt::ApplicationActive); break;
            case drain: test::drainMainQueue(); break;
            }
        }
        shown.expectOutcome(c.calls, c.activeAfter);
    }
}

// A window of ours shown to take the keyboard (the settings window, chosen in the tray's menu) gets
// it only once the window manager has mapped and focused it. Meanwhile the menu closed, and Qt
// reports the application inactive when the manager takes longer than its own short wait (KWin on a
// busy machine): before, that was a switch to another application, and the application hid every
// window, the one just opened too. The deactivation now waits for the keyboard to come, and counts
// when it does not come in time or when it comes and leaves again.
TEST(ApplicationTests, AWindowWaitingForTheKeyboardIsNoDeactivationUntilTheWaitEnds) {
    enum Step { inactive, managerAnswers, keyboardLeaves, seconds1, seconds3, drain };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        Calls calls;
        bool activeAfter;
    } cases[] = {
        {"the manager answers late", {inactive, drain, seconds1, drain, managerAnswers}, {}, true},
        {"the manager never answers", {inactive, drain, seconds1, drain, seconds3, drain}, {"didResignActive"}, false},
        {"the keyboard came and left", {managerAnswers, keyboardLeaves, inactive, drain}, {"didResignActive"}, false},
        {"a deactivation after the wait", {seconds3, drain, inactive, drain}, {"didResignActive"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedManualClock clock;
        ShownPanel shown;
        // The tray's menu is open: Qt counts its popup as the application's focus.
        platformReportsState(Qt::ApplicationActive);
        shown.launch();

        // Its item opens a window. Qt hands the activation to the window manager; until the
        // events are read the window does not have the keyboard.
        Window window(QSize(200, 200));
        window.makeKeyAndOrderFront();
        for (Step step : c.steps) {
            switch (step) {
            case inactive: platformReportsState(Qt::ApplicationInactive); break;
            case managerAnswers:
                xServerSendsFocus(XCB_FOCUS_IN, XCB_NOTIFY_MODE_NORMAL);
                platformReportsState(Qt::ApplicationActive);
                break;
            case keyboardLeaves: xServerSendsFocus(XCB_FOCUS_OUT, XCB_NOTIFY_MODE_NORMAL); break;
            case seconds1: clock->advanceSeconds(1); break;
            case seconds3: clock->advanceSeconds(3); break;
            case drain: test::drainMainQueue(); break;
            }
        }
        shown.expectOutcome(c.calls, c.activeAfter);
        EXPECT_TRUE(window.isVisible());
    }
}

// Qt concludes that the focus left when no focus-in follows a focus-out within a short wait. A main
// thread busy for longer (building the settings window the tray menu's item asked for) reads that
// conclusion and the focus-in that came meanwhile in one go, the conclusion first. Before, that
// was a switch to another application: every window hid, the one just opened too.
TEST(ApplicationTests, AFocusInBeforeQtsLateConclusionIsNoDeactivation) {
    enum Step { menuLetGo, keyboardCame, keyboardLeft, inactive, active, drain };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        Calls calls;
        bool activeAfter;
    } cases[] = {
        {"the conclusion, then the activation", {menuLetGo, keyboardCame, inactive, active, drain}, {}, true},
        {"the conclusion alone", {menuLetGo, keyboardCame, inactive, drain}, {"didResignActive"}, false},
        {"the menu let go, and nothing came", {menuLetGo, inactive}, {"didResignActive"}, false},
        {"the keyboard came and left", {menuLetGo, keyboardCame, keyboardLeft, inactive}, {"didResignActive"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShownPanel shown;
        // The tray's menu is open and grabs the keyboard.
        xServerSendsFocus(XCB_FOCUS_IN, XCB_NOTIFY_MODE_GRAB);
        platformReportsState(Qt::ApplicationActive);
        shown.launch();
        for (Step step : c.steps) {
            switch (step) {
            case menuLetGo: xServerSendsFocus(XCB_FOCUS_OUT, XCB_NOTIFY_MODE_UNGRAB); break;
            case keyboardCame: xServerSendsFocus(XCB_FOCUS_IN, XCB_NOTIFY_MODE_NORMAL); break;
            case keyboardLeft: xServerSendsFocus(XCB_FOCUS_OUT, XCB_NOTIFY_MODE_NORMAL); break;
            case inactive: platformReportsState(Qt::ApplicationInactive); break;
            case active: platformReportsState(Qt::ApplicationActive); break;
            case drain: test::drainMainQueue(); break;
            }
        }
        shown.expectOutcome(c.calls, c.activeAfter);
    }
}

TEST(ApplicationTests, AccessoryPolicyTakesEveryWindowOffTheTaskbar) {
    Application app;
    Window window(QSize(200, 200));
    window.orderFront();
    const QPoint where = window.pos();
    EXPECT_EQ(window.windowFlags() & Qt::WindowType_Mask, Qt::Window);

    app.setActivationPolicy(ActivationPolicy::accessory);
    EXPECT_EQ(window.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    // Re-created and shown again where it was.
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.pos(), where);
    Window later(QSize(50, 50));
    EXPECT_EQ(later.windowFlags() & Qt::WindowType_Mask, Qt::Tool);

    app.setActivationPolicy(ActivationPolicy::regular);
    EXPECT_EQ(window.windowFlags() & Qt::WindowType_Mask, Qt::Window);
    Panel panel;
    EXPECT_EQ(panel.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
}

TEST(ApplicationTests, ReopenAsksTheDelegateWithTheVisibleState) {
    Application app;
    RecordingDelegate delegate;
    app.setDelegate(&delegate);
    Window window(QSize(100, 100));

    app.handleReopen();
    window.orderFront();
    app.handleReopen();
    EXPECT_EQ(delegate.reopenVisible, (std::vector<bool>{false, true}));

    // Answering true lets the application un-hide and activate.
    delegate.answerReopen = true;
    app.hide();
    app.handleReopen();
    EXPECT_FALSE(app.isHidden());
    EXPECT_TRUE(window.isVisible());
}

// An assistive client reads a scroll area's child count, then asks for a child by index; a scroll
// bar hidden in between must make the late index answer nothing, not a pointer read past the list.
TEST(ApplicationTests, ScrollAreaAccessibilityAnswersAStaleIndexWithNothing) {
    Application app;
    QScrollArea area;
    area.resize(200, 120);
    auto* content = new QWidget;
    content->resize(100, 1000);
    area.setWidget(content);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area.show();

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&area);
    ASSERT_NE(iface, nullptr);
    const int before = iface->childCount();
    ASSERT_EQ(before, 2);  // the viewport and the vertical bar's container
    EXPECT_EQ(iface->child(0)->object(), area.viewport());
    EXPECT_EQ(iface->indexOfChild(iface->child(1)), 1);

    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(iface->childCount(), 1);
    for (int stale : {before - 1, before, 50, -1}) EXPECT_EQ(iface->child(stale), nullptr) << stale;
}

}  // namespace
}  // namespace platform
