/*
 * Drives DotsTabView by steps, swipes, dot clicks and arrow clicks, and checks which page, arrow
 * opacity and bound value result. The view keeps its selection in a value owned by DotsFixture,
 * reached through a Binding: the view's own moves write it, while a test that sets it from outside
 * calls refresh() before looking. Animations are moved by hand with setCurrentTime, so no test
 * waits for real time.
 */
#include "Pavane/controls/views/DotsTabView.h"

#include "Pavane/foundation/SceneModifiers.h"

#include <QLabel>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace {

// `unknown` is never put in a list of values; it serves as the selection that the view cannot
// find.
enum class Step { a, b, c, unknown };

// The binding and the finish callback capture `this`, so a fixture must stay where it was built
// and not be moved. `view` is declared last and so is destroyed first, while the value and counter
// it refers to still exist.
struct DotsFixture {
    Step value = Step::a;
    int finishes = 0;
    std::vector<QWidget*> pages;
    std::unique_ptr<pavane::DotsTabView<Step>> view;

    // The number of pages may differ from the number of values. Without withFinish the view gets
    // an empty function, which changes how the forward arrow looks on the last page.
    DotsFixture(int pageCount, std::vector<Step> values, bool withFinish) {
        for (int i = 0; i < pageCount; ++i) pages.push_back(new QLabel(QString::number(i)));
        view = std::make_unique<pavane::DotsTabView<Step>>(
            pavane::Binding<Step>{[this] { return value; }, [this](Step s) { value = s; }}, std::move(values),
            withFinish ? std::function<void()>([this] { ++finishes; }) : std::function<void()>(), pages);
        view->resize(300, 200);
    }
};

TEST(PavaneDotsTabViewTest, StepsStopAtTheEndsAndFinishOnTheLastPage) {
    DotsFixture f(3, {Step::a, Step::b, Step::c}, true);
    auto& v = *f.view;
    EXPECT_EQ(v.currentPage(), f.pages[0]);
    EXPECT_EQ(v.backArrowOpacity(), 0.5);
    EXPECT_EQ(v.forwardArrowOpacity(), 1.0);

    v.backStep();
    EXPECT_EQ(f.value, Step::a);
    EXPECT_FALSE(v.animationRight()) << "a step that does not move still sets the direction";

    v.swipe(pavane::SwipeEvent(-3, 0, {}));  // to the right: forward
    EXPECT_EQ(f.value, Step::b);
    EXPECT_TRUE(v.animationRight());
    v.swipe(pavane::SwipeEvent(0, 5, {}));  // vertical: nothing
    EXPECT_EQ(f.value, Step::b);
    v.forwardStep();
    EXPECT_EQ(f.value, Step::c);
    EXPECT_EQ(v.currentPage(), f.pages[2]);
    // On the last page the forward arrow stays at full opacity because there is a finish action to
    // run; without one it drops to 0.5.
    EXPECT_EQ(v.forwardArrowOpacity(), 1.0);
    v.forwardStep();
    v.swipe(pavane::SwipeEvent(-3, 0, {}));
    // The step and the swipe each ran the finish action, and neither moved the value past the last
    // page.
    EXPECT_EQ(f.finishes, 2);
    EXPECT_EQ(f.value, Step::c);

    // A click on the first dot jumps straight back.
    QTest::mouseClick(&v, Qt::LeftButton, {}, v.dotRect(0).center().toPoint());
    EXPECT_EQ(f.value, Step::a);
    QTest::mouseClick(&v, Qt::LeftButton, {}, v.forwardArrowRect().center().toPoint());
    EXPECT_EQ(f.value, Step::b);
}

TEST(PavaneDotsTabViewTest, PageCountIsTheSmallerAndMissingPagesShowNothing) {
    {
        DotsFixture f(5, {Step::a, Step::b, Step::c}, false);
        // The smaller of 5 pages and 3 values. The three steps below go a, b, c and then stay at
        // c, since there is no finish action either.
        EXPECT_EQ(f.view->pageCount(), 3);
        f.view->forwardStep();
        f.view->forwardStep();
        f.view->forwardStep();
        EXPECT_EQ(f.value, Step::c);
        EXPECT_EQ(f.view->forwardArrowOpacity(), 0.5);
        EXPECT_EQ(f.finishes, 0);
    }
    {
        // A value the list does not hold counts as the first.
        DotsFixture f(3, {Step::a, Step::b, Step::c}, false);
        f.value = Step::unknown;
        f.view->refresh();
        EXPECT_EQ(f.view->currentPosition(), 0);
        EXPECT_EQ(f.view->currentPage(), f.pages[0]);
    }
    {
        // More values than pages: the third value has no page; the page area is empty.
        DotsFixture f(2, {Step::a, Step::b, Step::c}, false);
        f.value = Step::c;
        f.view->refresh();
        EXPECT_EQ(f.view->currentPage(), nullptr);
        // The view itself is never shown here, so isVisible() would be false in any case;
        // isVisibleTo() tells whether the page itself is hidden.
        EXPECT_FALSE(f.pages[0]->isVisibleTo(f.view.get()));
        EXPECT_FALSE(f.pages[1]->isVisibleTo(f.view.get()));
        f.view->grab();  // paints without reading past the pages
    }
    {
        // With no pages the count is min(0, 2) = 0, and stepping and painting must still work with
        // no current page.
        DotsFixture f(0, {Step::a, Step::b}, false);
        EXPECT_EQ(f.view->pageCount(), 0);
        EXPECT_EQ(f.view->currentPage(), nullptr);
        f.view->forwardStep();
        f.view->grab();
    }
}

TEST(PavaneDotsTabViewTest, TheHighlightSlidesAndThePagePushes) {
    DotsFixture f(3, {Step::a, Step::b, Step::c}, false);
    auto& v = *f.view;
    // Shown so that isVisible() below says something about the page and not about a hidden window.
    v.show();
    const QPointF first = v.dotRect(0).center(), second = v.dotRect(1).center();
    EXPECT_EQ(v.highlightCentre(), first);
    v.forwardStep();
    ASSERT_EQ(v.highlightAnimation()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(v.highlightAnimation()->duration(), 100);
    ASSERT_EQ(v.pushAnimation()->state(), QAbstractAnimation::Running);
    // Sets the push back to its first frame, where the new page's x equals the view's width,
    // whatever time has passed since the step.
    v.pushAnimation()->setCurrentTime(0);
    EXPECT_EQ(f.pages[1]->x(), v.width()) << "the new page enters from the trailing edge";
    // Reaching the full duration ends the push: the new page rests at x 0 and the old one is
    // hidden.
    v.pushAnimation()->setCurrentTime(v.pushAnimation()->duration());
    v.highlightAnimation()->setCurrentTime(100);
    EXPECT_EQ(v.highlightCentre(), second);
    EXPECT_EQ(f.pages[1]->x(), 0);
    EXPECT_FALSE(f.pages[0]->isVisible());

    // A dot click jumps without a push.
    v.dotClicked(2);
    EXPECT_NE(v.pushAnimation()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(f.pages[2]->x(), 0);
}

}  // namespace
