/*
 * Checks small helpers over Qt widgets and the shared application: edge insets, scroll offsets,
 * opening the settings, and the hand cursor. The settings and cursor tests work on process-wide
 * state, the application delegate and Qt's override cursor, and put it back before they end.
 * Cursor changes come through the main queue, so the test drains that queue before it looks.
 */
#include "Pavane/foundation/Conveniences.h"

#include "platform/dispatch/DispatchTesting.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationDelegate.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QScrollArea>

#include <gtest/gtest.h>

namespace {

TEST(PavaneConvenienceTest, EdgeInsetsFromOptionals) {
    // A missing value counts as 0. The braces read top, leading, bottom, trailing, so a horizontal
    // 8 alone fills the second and fourth places.
    EXPECT_EQ(pavane::EdgeInsets::horizontalVertical(8, std::nullopt), (pavane::EdgeInsets{0, 8, 0, 8}));
    EXPECT_EQ(pavane::EdgeInsets::verticalLeadingTrailing(4, std::nullopt, 2), (pavane::EdgeInsets{4, 0, 4, 2}));
    EXPECT_EQ(pavane::EdgeInsets::horizontalTopBottom(3, 1, std::nullopt), (pavane::EdgeInsets{1, 3, 0, 3}));
    // QMargins starts at the left, so the pairs swap places: the insets 2, 8, 2, 8 become 8, 2, 8,
    // 2.
    EXPECT_EQ(pavane::EdgeInsets::horizontalVertical(8, 2).margins(), QMargins(8, 2, 8, 2));
}

TEST(PavaneConvenienceTest, ScrollOffsets) {
    QScrollArea area;
    auto* content = new QWidget;
    content->setFixedSize(400, 1000);
    area.setWidget(content);
    area.resize(200, 300);
    area.show();
    pavane::setContentOffset(&area, QPoint(0, 100));
    EXPECT_EQ(pavane::contentOffset(&area), QPoint(0, 100));
    // The content is 1000 high, yet the height expected here is the scrolled 100 plus what the
    // viewport shows.
    EXPECT_EQ(pavane::contentSizeFixed(&area).height(), 100 + area.viewport()->height());
}

struct PavanePrefsDelegate : platform::ApplicationDelegate, pavane::PreferencesWindowShowing {
    int shown = 0;
    void showPreferencesWindow() override { ++shown; }
};

TEST(PavaneConvenienceTest, OpenSettingsPrefersTheMenuThenTheDelegate) {
    auto& app = platform::Application::shared();
    // The test's delegate lives on the stack, so the earlier one is kept and set again before it
    // goes out of scope.
    platform::ApplicationDelegate* before = app.delegate();
    PavanePrefsDelegate delegate;
    app.setDelegate(&delegate);
    pavane::openSettings();
    EXPECT_EQ(delegate.shown, 1);  // no menu: the delegate's preferences

    QMainWindow window;
    QMenu* appMenu = window.menuBar()->addMenu("Lumbra");
    appMenu->menuAction()->setObjectName("app");
    QAction* early = appMenu->addAction("Settings (old)");
    early->setMenuRole(QAction::PreferencesRole);
    QAction* settings = appMenu->addAction("Settings…");
    settings->setMenuRole(QAction::PreferencesRole);
    int earlyRuns = 0, runs = 0;
    QObject::connect(early, &QAction::triggered, [&] { ++earlyRuns; });
    QObject::connect(settings, &QAction::triggered, [&] { ++runs; });
    pavane::openSettings();
    EXPECT_EQ(runs, 1);  // the last matching item only
    EXPECT_EQ(earlyRuns, 0);
    EXPECT_EQ(delegate.shown, 1);
    EXPECT_EQ(pavane::internalIdentifier(appMenu->menuAction()), "app");
    EXPECT_FALSE(pavane::internalIdentifier(settings));
    app.setDelegate(before);
}

TEST(PavaneConvenienceTest, CursorPushAndPopBalance) {
    QWidget w;
    pavane::cursorPointHand(&w);
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    QApplication::sendEvent(&w, &enter);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);  // one main-queue turn later
    platform::test::drainMainQueue();
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
    QApplication::sendEvent(&w, &leave);
    platform::test::drainMainQueue();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
