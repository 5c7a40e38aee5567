#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include "platform/core/Clock.h"
#include "platform/dispatch/DispatchTesting.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include <gtest/gtest.h>

namespace platform {
namespace {

bool has(const QWidget& w, Qt::WindowType flag) { return (w.windowFlags() & flag) == flag; }

TEST(WindowTests, MainPanelIsAFramelessFloatingToolThatCanTakeFocus) {
    Panel panel(QSize(1210, 475), WindowStyle::nonactivatingPanel);
    panel.setCanBecomeKeyWindow(true);
    panel.setLevel(WindowLevel::floating);
    panel.setIdentifier("wnd_Main");

    EXPECT_TRUE(panel.isPanel());
    EXPECT_EQ(panel.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(has(panel, Qt::FramelessWindowHint));
    EXPECT_TRUE(has(panel, Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(has(panel, Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(panel.canBecomeKeyWindow());
    EXPECT_TRUE(panel.hidesOnDeactivate());
    EXPECT_EQ(panel.identifier(), "wnd_Main");
    EXPECT_EQ(panel.contentSize(), QSize(1210, 475));
    // No larger than the screen's available area (the offscreen screen may be smaller).
    EXPECT_EQ(panel.size(), QSize(1210, 475).boundedTo(QGuiApplication::primaryScreen()->availableGeometry().size()));
    // Not resizable: the size stays put.
    EXPECT_EQ(panel.minimumSize(), panel.maximumSize());

    // A borderless panel that may not become key refuses the focus.
    Panel plain(QSize(100, 100));
    EXPECT_FALSE(plain.canBecomeKeyWindow());
    EXPECT_TRUE(has(plain, Qt::WindowDoesNotAcceptFocus));

    panel.setLevel(WindowLevel::normal);
    EXPECT_FALSE(has(panel, Qt::WindowStaysOnTopHint));
}

TEST(WindowTests, TitledWindowsGetTheButtonsOfTheirStyle) {
    Window onboarding(QSize(880, 544), WindowStyle::fullSizeContentView);
    EXPECT_EQ(onboarding.windowFlags() & Qt::WindowType_Mask, Qt::Window);
    EXPECT_TRUE(has(onboarding, Qt::FramelessWindowHint));
    EXPECT_FALSE(onboarding.hidesOnDeactivate());

    // The About panel: titled, closable, miniaturizable, not resizable.
    Panel about(QSize(200, 200), WindowStyle::titled | WindowStyle::closable | WindowStyle::miniaturizable |
                                     WindowStyle::fullSizeContentView);
    EXPECT_EQ(about.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_FALSE(has(about, Qt::FramelessWindowHint));
    EXPECT_TRUE(has(about, Qt::WindowTitleHint));
    EXPECT_TRUE(has(about, Qt::WindowCloseButtonHint));
    EXPECT_TRUE(has(about, Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(has(about, Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(about.canBecomeKeyWindow());

    Window settings(QSize(600, 400));
    EXPECT_TRUE(has(settings, Qt::WindowMaximizeButtonHint));
    settings.resize(700, 500);
    EXPECT_EQ(settings.size(), QSize(700, 500));
}

TEST(WindowTests, ContentViewFillsTheWindowAndIsReplaced) {
    Window window(QSize(300, 200));
    QPointer<QLabel> first = new QLabel("first");
    window.setContentView(first);
    EXPECT_EQ(window.contentView(), first);
    EXPECT_EQ(first->parentWidget(), &window);
    window.setContentView(new QLabel("second"));
    EXPECT_TRUE(first.isNull());
}

TEST(WindowTests, AllWindowsInCreationOrder) {
    const auto before = Window::allWindows().size();
    Window a;
    Panel b;
    {
        Window c;
        auto all = Window::allWindows();
        ASSERT_EQ(all.size(), before + 3);
        EXPECT_EQ(all[before], &a);
        EXPECT_EQ(all[before + 1], &b);
        EXPECT_EQ(all[before + 2], &c);
    }
    EXPECT_EQ(Window::allWindows().size(), before + 2);
}

TEST(WindowTests, PlaceOnScreenUsesTheVisibleFrame) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect visible = screen->availableGeometry();
    Panel panel(QSize(300, 200));
    panel.placeOnScreen(130, VAlign::top, 0, HAlign::center, true);
    EXPECT_EQ(panel.frame().topLeft(), QPoint(visible.x() + (visible.width() - 300) / 2, visible.y() + 130));

    panel.placeOnScreen(0, VAlign::bottom, 0, HAlign::right, true, screen);
    EXPECT_EQ(panel.frame().bottomRight(), visible.bottomRight());

    panel.setFrameOrigin({5, 6});
    EXPECT_EQ(panel.frame().topLeft(), QPoint(5, 6));
}

// A panel dragged past its screen's corner ends whole on the screen once the move ends, and shows
// whole after being hidden there; one put inside stays where it was put.
TEST(WindowTests, APanelIsWholeOnItsScreenWhenShownAndWhenAMoveEnds) {
    ScopedManualClock clock;
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect visible = screen->availableGeometry();
    Panel panel(QSize(300, 200));
    const QPoint pastCorner(visible.right() - 100, visible.top() - 25);
    const QPoint whole(visible.right() + 1 - 300, visible.top());
    const auto moveEnds = [&] {
        QCoreApplication::processEvents();
        test::drainMainQueue();
        clock->advanceSeconds(0.3);
        test::drainMainQueue();
    };

    panel.setFrameOrigin(pastCorner);
    panel.setVisible(true);
    EXPECT_EQ(panel.frame().topLeft(), whole) << "shown";

    panel.setFrameOrigin(pastCorner);
    QCoreApplication::processEvents();
    test::drainMainQueue();
    EXPECT_EQ(panel.frame().topLeft(), pastCorner) << "left alone while it may still be moving";
    moveEnds();
    EXPECT_EQ(panel.frame().topLeft(), whole) << "once the move ended";

    panel.setVisible(false);
    panel.setFrameOrigin(pastCorner);
    moveEnds();
    panel.setVisible(true);
    EXPECT_EQ(panel.frame().topLeft(), whole) << "hidden past the corner and shown again";

    const QPoint inside = visible.topLeft() + QPoint(40, 50);
    panel.setFrameOrigin(inside);
    moveEnds();
    EXPECT_EQ(panel.frame().topLeft(), inside);
    panel.setVisible(false);
}

// A panel asked to be larger than its screen's available area (a small screen, a large scale
// factor) is as large as the area, whole on it when placed, shown and resized; it keeps the size
// asked for, and a smaller panel and a window keep theirs.
TEST(WindowTests, APanelIsNeverLargerThanItsScreensAvailableArea) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect visible = screen->availableGeometry();
    const QSize oversized(visible.width() + 410, visible.height() + 100);

    Panel panel(oversized);
    EXPECT_EQ(panel.size(), visible.size());
    EXPECT_EQ(panel.contentSize(), oversized);
    panel.placeOnScreen(130, VAlign::top, 0, HAlign::center, true);
    EXPECT_TRUE(visible.contains(panel.frame())) << "placed";
    panel.setVisible(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(visible.contains(panel.frame())) << "shown";
    panel.setContentSize(QSize(oversized.width(), 270));
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.size(), QSize(visible.width(), 270)) << "a new height, the width still the area's";
    EXPECT_TRUE(visible.contains(panel.frame()));
    panel.setVisible(false);

    Panel small(QSize(300, 200));
    EXPECT_EQ(small.size(), QSize(300, 200));
    Window window(oversized, WindowStyle::titled);
    EXPECT_EQ(window.size(), oversized) << "a window's size is its own to fit";
}

// A titled window bounded by its screen (a settings window on a small screen at 2) takes the
// panel's bound: as large as the area at most, keeping the size asked for, whole on the area as it
// shows and once a move past the corner ends; its content scrolls the rest. Until the window is
// framed it leaves room for a frame: mapped as large as the area, a window manager would find it and
// its frame larger than the area (xfwm4 then draws it maximized, past the area, for good). Framed,
// it takes the area's height with its frame, but for a pixel that keeps it from looking maximized.
TEST(WindowTests, AWindowBoundedByItsScreenIsWholeOnItLikeAPanel) {
    ScopedManualClock clock;
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect visible = screen->availableGeometry();
    const QSize oversized(visible.width() + 200, visible.height() + 300);
    Window window(QSize(300, 200), WindowStyle::titled | WindowStyle::closable);
    window.setBoundedByScreen(true);
    window.setContentSize(oversized);
    EXPECT_LT(window.width(), visible.width()) << "room for a frame's borders";
    EXPECT_LE(window.height(), visible.height() - 24) << "room for a title bar";
    EXPECT_EQ(window.contentSize(), oversized);
    window.setContentSize(QSize(300, oversized.height()));
    EXPECT_EQ(window.width(), 300) << "bounded where it is too large only";
    EXPECT_LT(window.height(), visible.height());

    const QPoint pastCorner(visible.right() - 100, visible.top() + 40);
    window.setFrameOrigin(pastCorner);
    window.setVisible(true);
    QCoreApplication::processEvents();
    test::drainMainQueue();
    EXPECT_EQ(window.width(), 300);
    EXPECT_EQ(window.frame().height(), visible.height() - 1) << "framed: with its frame the area's height but a pixel";
    EXPECT_TRUE(visible.contains(window.frame())) << "shown";
    window.setFrameOrigin(pastCorner);
    QCoreApplication::processEvents();
    test::drainMainQueue();
    clock->advanceSeconds(0.3);
    test::drainMainQueue();
    EXPECT_TRUE(visible.contains(window.frame())) << "once a move ended";
    window.setVisible(false);
}

TEST(WindowTests, ScreensInTopLeftCoordinates) {
    QScreen* primary = Screen::primary();
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(Screen::main(), primary);
    EXPECT_EQ(Screen::containing(primary->geometry().topLeft()), primary);
    EXPECT_EQ(Screen::containing(primary->geometry().bottomRight() + QPoint(5000, 5000)), nullptr);
    EXPECT_TRUE(Screen::frame(primary).contains(Screen::visibleFrame(primary)));
    EXPECT_EQ(Screen::visibleFrame(nullptr), QRect());
}

TEST(WindowTests, ShowingAndKeyState) {
    Panel panel(QSize(200, 100));
    panel.setCanBecomeKeyWindow(true);
    int becameKey = 0;
    QObject::connect(&panel, &Window::didBecomeKey, [&] { ++becameKey; });

    panel.orderFront();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_FALSE(panel.isKeyWindow());

    panel.makeKeyAndOrderFront();
    EXPECT_TRUE(test::runMainUntil([&] { return panel.isKeyWindow(); }));
    EXPECT_EQ(becameKey, 1);

    bool closing = false;
    QObject::connect(&panel, &Window::willClose, [&] { closing = true; });
    panel.close();
    EXPECT_TRUE(closing);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_TRUE(test::runMainUntil([&] { return !panel.isKeyWindow(); }));
}

}  // namespace
}  // namespace platform
