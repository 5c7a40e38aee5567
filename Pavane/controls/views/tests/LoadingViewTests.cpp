/*
 * Runs the loading indicators and locking widgets on controlled time: a manual clock drives the
 * made-up progress, and setCurrentTime moves the animations. A progress tick takes effect only
 * after the clock is advanced and the main queue drained, in that order. The other tests check
 * that a covered button gets no clicks and that the modifier's disabling, blur and spinner come
 * and go together.
 */
#include "Pavane/controls/views/LoadingViews.h"

#include "platform/core/Clock.h"
#include "platform/dispatch/DispatchTesting.h"

#include <QPushButton>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace {

TEST(PavaneLoadingViewTest, MadeUpProgressClimbsRestsAtAHundredAndFallsBackToFive) {
    // Declared before the view, so the manual clock is in place when the view is made and outlasts
    // it.
    platform::ScopedManualClock clock;
    double step = 24.9;
    pavane::LoadingView2 view(nullptr, [&] { return step; });
    view.show();
    // Four steps of 24.9 reach 99.6; the fifth would give 124.5 and is held at 100. The tick after
    // that restarts at 5, and 5 + 24.9 = 29.9.
    const std::vector<double> expected = {24.9, 49.8, 74.7, 99.6, 100, 5, 29.9};
    for (double want : expected) {
        clock.clock().advanceSeconds(0.3);
        platform::test::drainMainQueue();
        EXPECT_NEAR(view.value(), want, 1e-9);
        EXPECT_LE(view.value(), 100.0);
    }
    // Each change eases over 0.3 s towards the new value.
    EXPECT_EQ(view.valueAnimation()->duration(), 300);
    // value() is the target and shownValue() the eased figure, so they agree only once the
    // animation has run out.
    view.valueAnimation()->setCurrentTime(300);
    EXPECT_NEAR(view.shownValue(), 29.9, 1e-9);

    // A hidden indicator stops ticking.
    view.hide();
    // Three seconds would be ten ticks if the view still counted while hidden.
    clock.clock().advanceSeconds(3);
    platform::test::drainMainQueue();
    EXPECT_NEAR(view.value(), 29.9, 1e-9);
}

TEST(PavaneLoadingViewTest, TheLockPlateSwallowsClicksAndFadesIn) {
    QWidget host;
    host.resize(120, 60);
    auto* button = new QPushButton("Go", &host);
    button->setGeometry(10, 10, 100, 40);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    host.show();
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(50, 20));
    EXPECT_EQ(clicks, 1);

    pavane::LockedUIView* plate = pavane::loadingModLockUi(button);
    // The plate's geometry equals the button's own rect, in the button's coordinates, and must
    // follow its resizes or part of the button would be left open.
    EXPECT_EQ(plate->geometry(), button->rect());
    button->resize(80, 30);
    EXPECT_EQ(plate->size(), QSize(80, 30));
    // The click lands on the plate, which takes it; the button never sees it.
    QWidget* target = host.childAt(QPoint(30, 20));
    EXPECT_EQ(target, plate);
    // QTest delivers straight to the widget it is given, hence the childAt lookup first. Host
    // point (30, 20) is (20, 10) on the plate, as the button sits at (10, 10). Qt passes an
    // ignored click on to the parent, so the plate has to accept it.
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(clicks, 1);

    EXPECT_EQ(plate->plateOpacity(), 0);
    plate->fadeAnimation()->setCurrentTime(1000);
    EXPECT_DOUBLE_EQ(plate->plateOpacity(), 0.3);
    plate->spinner()->fadeAnimation()->setCurrentTime(1000);
    EXPECT_DOUBLE_EQ(plate->spinner()->fade(), 1.0);
    host.grab();
}

TEST(PavaneLoadingViewTest, LoadingModifierDisablesBlursAndAddsASpinner) {
    auto* content = new QPushButton("Work");
    std::unique_ptr<pavane::LoadingModifier> mod(pavane::loadingMod(content, false, 1));
    mod->resize(100, 40);
    EXPECT_TRUE(content->isEnabled());
    EXPECT_EQ(mod->blurRadius(), 0);
    EXPECT_EQ(mod->spinner(), nullptr);
    mod->setInProgress(true);
    EXPECT_FALSE(content->isEnabled());
    EXPECT_EQ(mod->blurRadius(), 5);
    ASSERT_NE(mod->spinner(), nullptr);
    // Integer rectangles round their centres, so a small offset is allowed.
    EXPECT_LE((mod->spinner()->geometry().center() - mod->rect().center()).manhattanLength(), 2);
    mod->setInProgress(false);
    EXPECT_TRUE(content->isEnabled());
    EXPECT_EQ(mod->spinner(), nullptr);

    int runs = 0;
    pavane::ExecuteCode run([&] { ++runs; });
    pavane::ExecuteCode none({});
    // The callback ran during construction, exactly once, and an empty one is accepted.
    EXPECT_EQ(runs, 1);
}

}  // namespace
