// The panel's top bar as a person uses it, on the panel the application delegate builds: presses
// through the panel's window as the window system gives them, and the focus events the X server
// sends while a window manager moves the panel. A click on a bare part of the bar leaves the panel
// where it was and shown; a drag moves it; the keyboard grab of the manager's move is not the
// application going inactive, while a real switch to another application still hides the panel.
// And the panel's stay through a deactivation the controller lets pass (just after a show, during
// an inline rename).

#include "app/shell/tests/ShellTestSupport.h"

#include "app/gridstate/SelectionHolder.h"
#include "app/mainwindow/RecentsWndView.h"
#include "app/shell/MainWndController.h"

#include "Pavane/foundation/WindowAccess.h"
#include "platform/core/Clock.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/testsupport/FocusReports.h"
#include "platform/ui/Application.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using lumbra::Config;

using platform::test::platformReportsState;
using platform::test::xServerSendsFocus;

class PanelTopBar : public ::testing::Test {
protected:
    void SetUp() override {
        lumbra::test::resetShellSettings();
        Config::shared().preludePassed.setValue(true);
        delegate = std::make_unique<lumbra::test::RecordingAppDelegate>(recorder);
        app.setDelegate(delegate.get());
        platformReportsState(Qt::ApplicationActive);
        xServerSendsFocus(XCB_FOCUS_IN, XCB_NOTIFY_MODE_NORMAL);
        app.finishLaunching();
        ASSERT_TRUE(panel());
        QApplication::setActiveWindow(panel());
        platform::test::drainMainQueue();
        ASSERT_TRUE(panel()->isVisible());
        // Past the grace after the show, in which no deactivation hides the panel anyway.
        clock->advanceSeconds(1);
        platform::test::drainMainQueue();
        recorder.clear();
    }
    void TearDown() override {
        app.setDelegate(nullptr);
        delegate.reset();
        platform::test::drainMainQueue();
    }
    QWidget* panel() const { return delegate->mainWnd.data(); }
    std::vector<std::string> hides() const { return recorder.hides(); }

    platform::ScopedManualClock clock;
    lumbra::test::LaunchRecorder recorder;
    platform::Application app;
    std::unique_ptr<lumbra::test::RecordingAppDelegate> delegate;
};

}  // namespace

// Before, the press itself handed the move to the window manager, whose pointer and keyboard grab
// (kept by some managers until the next click) made the application inactive and hid the panel.
TEST_F(PanelTopBar, AClickOnTheBareBarLeavesThePanelAndADragMovesIt) {
    auto* view = panel()->findChild<lumbra::RecentsWndView*>();
    ASSERT_TRUE(view);
    pavane::DragWndView* drag = view->topBarDrag();
    ASSERT_TRUE(drag);
    QWindow* window = panel()->windowHandle();
    ASSERT_TRUE(window);
    // The bar's leading margin: no control stands there.
    const QPoint bare = drag->parentWidget()->mapTo(panel(), QPoint(5, 5));
    const QPoint start = panel()->pos();

    QTest::mouseClick(window, Qt::LeftButton, {}, bare);
    platform::test::drainMainQueue();
    EXPECT_EQ(drag->dragsStarted(), 0) << "a click starts no move";
    EXPECT_EQ(panel()->pos(), start);
    EXPECT_TRUE(panel()->isVisible());

    // Held and dragged 200 points: with no window manager to take the move (offscreen), the panel
    // follows the pointer itself, the point pressed staying under it.
    QTest::mousePress(window, Qt::LeftButton, {}, bare);
    QTest::mouseMove(window, bare + QPoint(200, 0));
    QApplication::processEvents();  // the window system's report of the new position
    EXPECT_EQ(drag->dragsStarted(), 1);
    EXPECT_EQ(panel()->pos(), start + QPoint(200, 0));
    QTest::mouseRelease(window, Qt::LeftButton, {}, bare);
    platform::test::drainMainQueue();
    EXPECT_EQ(panel()->pos(), start + QPoint(200, 0));
    EXPECT_TRUE(panel()->isVisible());
    EXPECT_TRUE(hides().empty());
    EXPECT_FALSE(recorder.contains("log: didResignActive"));
}

// The window manager's move grabs the keyboard: the panel's window gets a focus-out of mode "grab"
// and, when the grab ends, a focus-in of mode "ungrab", and Qt reports the application inactive
// in between once the move lasts. Before, that hid the panel under the pointer moving it.
TEST_F(PanelTopBar, TheWindowManagersMoveGrabIsNoSwitchToAnotherApplication) {
    xServerSendsFocus(XCB_FOCUS_OUT, XCB_NOTIFY_MODE_GRAB);
    platformReportsState(Qt::ApplicationInactive);
    platform::test::drainMainQueue();
    EXPECT_TRUE(panel()->isVisible());
    xServerSendsFocus(XCB_FOCUS_IN, XCB_NOTIFY_MODE_UNGRAB);
    platformReportsState(Qt::ApplicationActive);
    platform::test::drainMainQueue();
    EXPECT_TRUE(panel()->isVisible());
    EXPECT_FALSE(recorder.contains("log: didResignActive"));
    EXPECT_TRUE(hides().empty());

    // A real switch to another application (also one made while the keyboard is grabbed) hides it.
    for (bool duringGrab : {false, true}) {
        SCOPED_TRACE(duringGrab ? "the focus leaves during a grab" : "the focus leaves");
        if (!panel()->isVisible()) {
            delegate->mainWnddd().showMainWnd("test");
            platformReportsState(Qt::ApplicationActive);
            xServerSendsFocus(XCB_FOCUS_IN, XCB_NOTIFY_MODE_NORMAL);
            clock->advanceSeconds(1);
            platform::test::drainMainQueue();
        }
        recorder.clear();
        if (duringGrab) {
            xServerSendsFocus(XCB_FOCUS_OUT, XCB_NOTIFY_MODE_GRAB);
            platformReportsState(Qt::ApplicationInactive);
            xServerSendsFocus(XCB_FOCUS_OUT, XCB_NOTIFY_MODE_WHILE_GRABBED);
        } else {
            xServerSendsFocus(XCB_FOCUS_OUT, XCB_NOTIFY_MODE_NORMAL);
            platformReportsState(Qt::ApplicationInactive);
        }
        platform::test::drainMainQueue();
        EXPECT_TRUE(recorder.contains("log: didResignActive"));
        EXPECT_EQ(hides(), (std::vector<std::string>{"hideMainWnd[applicationDidResignActive(_:)]"}));
        EXPECT_FALSE(panel()->isVisible());
    }
}

// The application goes inactive just after the panel was shown (a busy main thread reads the focus
// leaving the window hidden a moment before only now), or while a name is edited in place: the
// controller keeps the panel then. Before, the platform's hiding of an inactive application's
// panels took it away all the same, and the next activation brought it back without asking for
// the keyboard: the window manager had meanwhile given the keyboard to another application's
// window, and the panel stood in front without it.
TEST_F(PanelTopBar, ADeactivationTheControllerLetsPassLeavesThePanelShown) {
    auto& controller = delegate->mainWnddd();
    auto focusLeaves = [] {
        xServerSendsFocus(XCB_FOCUS_OUT, XCB_NOTIFY_MODE_NORMAL);
        platformReportsState(Qt::ApplicationInactive);
        platform::test::drainMainQueue();
    };
    auto focusComes = [] {
        platformReportsState(Qt::ApplicationActive);
        xServerSendsFocus(XCB_FOCUS_IN, XCB_NOTIFY_MODE_NORMAL);
        platform::test::drainMainQueue();
    };
    controller.hideMainWnd("test");
    controller.showMainWnd("test");
    focusComes();
    recorder.clear();

    focusLeaves();
    EXPECT_TRUE(recorder.contains("log: resignActive within show grace — ignoring auto-hide"));
    EXPECT_TRUE(panel()->isVisible()) << "within the grace after a show";
    focusComes();
    EXPECT_TRUE(panel()->isVisible());

    clock->advanceSeconds(1);
    lumbra::SelectionHolder& selection = delegate->subsystems().selection();
    selection.renamingURL.set(platform::URL::fileURLWithPath("/tmp/a.txt"));
    focusLeaves();
    EXPECT_TRUE(recorder.contains("log: resignActive during inline rename — keeping the window"));
    EXPECT_TRUE(panel()->isVisible()) << "during an inline rename";
    focusComes();
    selection.renamingURL.set(std::nullopt);
    EXPECT_TRUE(hides().empty());

    // Past the grace and with no rename, a switch away hides it.
    focusLeaves();
    EXPECT_EQ(hides(), (std::vector<std::string>{"hideMainWnd[applicationDidResignActive(_:)]"}));
    EXPECT_FALSE(panel()->isVisible());
}
