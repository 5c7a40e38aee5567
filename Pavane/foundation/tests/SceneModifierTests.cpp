/*
 * Checks callbacks for scene phases and for swipe gestures, and the SwipeEvent that a gesture
 * delivers. Phase changes are provoked by activating or hiding real windows. Swipes are provoked
 * by wheel events sent by hand, while a manual clock decides how much time lies between them. The
 * swipe tests depend on event order, as each gesture start is judged by the wait since earlier
 * ones.
 */
#include "Pavane/foundation/SceneModifiers.h"

#include "platform/core/Clock.h"

#include <QApplication>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

using pavane::SwipeEvent;

TEST(PavaneScenePhaseTest, RunsOnEnteringThePhaseOnly) {
    QWidget window;
    auto* view = new QWidget(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    int inactive = 0;
    // Registered while the window is active, so the counter can move no earlier than the
    // activation of the other window.
    pavane::onScenePhaseChange(view, pavane::ScenePhase::inactive, [&] { ++inactive; });
    EXPECT_EQ(inactive, 0);  // the present phase runs nothing
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    EXPECT_EQ(pavane::scenePhaseOf(view), pavane::ScenePhase::inactive);
    EXPECT_EQ(inactive, 1);
    window.hide();  // background: another phase
    EXPECT_EQ(inactive, 1);
}

class PavaneSwipeTest : public ::testing::Test {
protected:
    // Time moves just when a test advances it, so the 0.6 s limit can be met exactly without
    // sleeping.
    platform::ScopedManualClock clock;
    QWidget window;
    QWidget* view = new QWidget(&window);
    std::vector<SwipeEvent::SwipeDirection> seen;
    quint64 stamp = 0;

    void SetUp() override {
        window.resize(300, 200);
        view->setGeometry(0, 0, 100, 100);
        window.show();
        pavane::onSwipe(view, [this](const SwipeEvent& e) { seen.push_back(e.direction()); });
    }
    // Takes a point in window coordinates and sends the event to the child found there, or to the
    // window itself where there is none. The same point serves as the local position, which holds
    // for the view because it sits at (0, 0). The stamp rises by one per event and is independent
    // of the manual clock.
    void wheel(QPoint at, QPoint pixelDelta, Qt::ScrollPhase phase) {
        const QPointF global = window.mapToGlobal(QPointF(at));
        QWheelEvent e(QPointF(at), global, pixelDelta, pixelDelta * 8, Qt::NoButton, Qt::NoModifier, phase, false);
        e.setTimestamp(++stamp);
        QApplication::sendEvent(window.childAt(at) ? window.childAt(at) : &window, &e);
    }
};

TEST_F(PavaneSwipeTest, OneReportPerGestureWithTheWait) {
    wheel({10, 10}, {-5, 0}, Qt::ScrollBegin);
    EXPECT_TRUE(seen.empty());  // within 0.6 s of the modifier's making
    clock->advanceSeconds(0.61);
    // This start is the one that reports. The update, end and momentum events after it belong to
    // the same gesture and must add nothing.
    wheel({10, 10}, {-5, 0}, Qt::ScrollBegin);
    wheel({10, 10}, {-9, 0}, Qt::ScrollUpdate);
    wheel({10, 10}, {0, 0}, Qt::ScrollEnd);
    wheel({10, 10}, {-3, 0}, Qt::ScrollMomentum);
    EXPECT_EQ(seen, (std::vector{SwipeEvent::SwipeDirection::right}));
    clock->advanceSeconds(0.6);  // exactly 0.6 is not enough
    wheel({10, 10}, {0, 4}, Qt::ScrollBegin);
    EXPECT_EQ(seen.size(), 1u);
    clock->advanceSeconds(0.7);
    wheel({200, 150}, {0, 4}, Qt::ScrollBegin);  // outside the view, yet it restarts the wait
    clock->advanceSeconds(0.5);
    // 1.8 s have passed since the last report (0.6 + 0.7 + 0.5), but just 0.5 s since the start
    // outside the view, and that is what refuses this one.
    wheel({10, 10}, {0, 4}, Qt::ScrollBegin);
    EXPECT_EQ(seen.size(), 1u);
    clock->advanceSeconds(0.7);
    wheel({10, 10}, {0, 1}, Qt::ScrollBegin);  // a delta of exactly 1 counts
    EXPECT_EQ(seen.back(), SwipeEvent::SwipeDirection::up);
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(PavaneSwipeTest, DevicesWithoutPhasesStartAfterSilence) {
    clock->advanceSeconds(1);
    // With no begin event to mark a gesture, the first event after a pause counts as its start, so
    // two events at the same instant give one report.
    wheel({10, 10}, {6, 0}, Qt::NoScrollPhase);
    wheel({10, 10}, {6, 0}, Qt::NoScrollPhase);
    EXPECT_EQ(seen, (std::vector{SwipeEvent::SwipeDirection::left}));
    clock->advanceSeconds(0.2);
    wheel({10, 10}, {6, 0}, Qt::NoScrollPhase);  // still the same burst
    // 0.7 s of silence ends the burst, so the next event reports again, now with its own
    // direction.
    clock->advanceSeconds(0.7);
    wheel({10, 10}, {0, -6}, Qt::NoScrollPhase);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen.back(), SwipeEvent::SwipeDirection::down);
}

TEST(PavaneSwipeEventTest, DirectionCompassAndModifier) {
    // The compass follows the sign of the delta while the direction names the opposite side
    // horizontally: x = 3 is east but left. On a diagonal such as (2, 2) the horizontal part
    // decides the direction, and the compass keeps both parts.
    struct Case {
        double x, y;
        SwipeEvent::SwipeDirection direction;
        SwipeEvent::Compass compass;
    } cases[] = {
        {3, 0, SwipeEvent::SwipeDirection::left, SwipeEvent::Compass::east},
        {-3, 0, SwipeEvent::SwipeDirection::right, SwipeEvent::Compass::west},
        {0, 2, SwipeEvent::SwipeDirection::up, SwipeEvent::Compass::north},
        {0, -2, SwipeEvent::SwipeDirection::down, SwipeEvent::Compass::south},
        {2, 2, SwipeEvent::SwipeDirection::left, SwipeEvent::Compass::northEast},
        {-2, -2, SwipeEvent::SwipeDirection::right, SwipeEvent::Compass::southWest},
        {0, 0, SwipeEvent::SwipeDirection::none, SwipeEvent::Compass::none},
        {NAN, NAN, SwipeEvent::SwipeDirection::none, SwipeEvent::Compass::none},
    };
    for (const Case& c : cases) {
        const SwipeEvent e(c.x, c.y, Qt::NoModifier);
        EXPECT_EQ(e.direction(), c.direction);
        EXPECT_EQ(e.compass(), c.compass);
    }
    // With two keys held, shift wins over control. Control alone is reported as command, and a
    // keypad flag as none.
    EXPECT_EQ(SwipeEvent(1, 0, Qt::ShiftModifier | Qt::ControlModifier).modifier(), SwipeEvent::Modifier::shift);
    EXPECT_EQ(SwipeEvent(1, 0, Qt::ControlModifier).modifier(), SwipeEvent::Modifier::command);
    EXPECT_EQ(SwipeEvent(1, 0, Qt::AltModifier).modifier(), SwipeEvent::Modifier::option);
    EXPECT_EQ(SwipeEvent(1, 0, Qt::KeypadModifier).modifier(), SwipeEvent::Modifier::none);

    QWheelEvent raw(QPointF(1, 2), QPointF(11, 12), QPoint(4, 0), QPoint(32, 0), Qt::NoButton, Qt::NoModifier, Qt::ScrollBegin, false);
    const SwipeEvent windowless(raw, false);
    // Built with false, the event's details are withheld: the delta reads 0 though the raw one is
    // 4, and the timestamp is NaN, which needs isnan because NaN equals nothing.
    EXPECT_EQ(windowless.scrollingDeltaX(), 0);
    EXPECT_TRUE(std::isnan(windowless.timestamp()));
    EXPECT_EQ(windowless.direction(), SwipeEvent::SwipeDirection::left);  // still reads the event
    const SwipeEvent full(raw);
    EXPECT_EQ(full.scrollingDeltaX(), 4);
    // The location is the global point (11, 12), not the local (1, 2).
    EXPECT_EQ(full.location(), QPointF(11, 12));
    EXPECT_EQ(full.phase(), Qt::ScrollBegin);
}

}  // namespace
