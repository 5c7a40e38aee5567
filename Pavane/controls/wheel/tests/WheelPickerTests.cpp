#include "Pavane/controls/wheel/WheelPicker.h"

#include "platform/core/Clock.h"
#include "platform/dispatch/DispatchTesting.h"

#include <QPainter>
#include <QTest>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

using pavane::StickyMiddlePosition;
using pavane::WheelPicker;
using pavane::ZelWheelConfig;

void paintNumber(QPainter& p, const int& v, const QRectF& r) { p.drawText(r, Qt::AlignCenter, QString::number(v)); }

struct WheelFixture {
    std::optional<int> selected;
    std::vector<int> items;
    std::unique_ptr<WheelPicker<int>> wheel;
    explicit WheelFixture(int count, std::optional<int> start = std::nullopt, ZelWheelConfig config = {20, true, std::nullopt, false}) {
        selected = start;
        for (int i = 0; i < count; ++i) items.push_back(i * 10);
        wheel = std::make_unique<WheelPicker<int>>(
            pavane::Binding<std::optional<int>>{[this] { return selected; }, [this](std::optional<int> v) { selected = v; }}, items,
            config, paintNumber);
        wheel->resize(100, 140);
    }
};

TEST(PavaneWheelPickerTest, StickyMiddleRoundsHalvesAwayFromTheFirstItem) {
    const StickyMiddlePosition sticky{20, 0, 60};
    struct Case {
        double y, settled;
    } cases[] = {{0, 0}, {9, 0}, {10, 20}, {11, 20}, {29.9, 20}, {30, 40}, {-10, -20}, {-9, 0}};
    // Top-anchored in a 140-point column: the middle offset is 60, the padding cancels it.
    for (auto c : cases) EXPECT_DOUBLE_EQ(sticky.updateTarget(c.y, 140, true), c.settled) << c.y;
    // Not top-anchored: no middle offset.
    EXPECT_DOUBLE_EQ(sticky.updateTarget(65, 140, false), 60);
    const StickyMiddlePosition flat{0, 0, 0};
    EXPECT_DOUBLE_EQ(flat.updateTarget(7, 140, true), 7) << "no step: unchanged";
}

TEST(PavaneWheelPickerTest, TapsAndScrollsSettleOnARow) {
    platform::ScopedManualClock clock;
    WheelFixture f(10000, 30);
    auto& w = *f.wheel;
    w.show();
    // On appearance the selected row comes to the middle 0.1 s later, animated.
    EXPECT_EQ(w.offset(), 0);
    clock.clock().advanceSeconds(0.1);
    platform::test::drainMainQueue();
    ASSERT_EQ(w.scrollAnimation()->state(), QAbstractAnimation::Running);
    w.scrollAnimation()->setCurrentTime(350);
    EXPECT_EQ(w.middleRow(), 3);

    // A tap on the row just below the middle selects it and brings it to the middle.
    QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(50, 4 * 20 + 10));
    EXPECT_EQ(f.selected, 40);
    w.scrollAnimation()->setCurrentTime(350);
    EXPECT_EQ(w.middleRow(), 4);
    EXPECT_EQ(w.hapticCount(), 1);

    // A scroll released between rows settles on the nearer one 150 ms after the last event.
    QWheelEvent scroll(QPointF(50, 70), QPointF(50, 70), QPoint(0, -27), QPoint(0, 0), Qt::NoButton, {}, Qt::ScrollUpdate, false);
    QApplication::sendEvent(&w, &scroll);
    EXPECT_DOUBLE_EQ(w.offset(), 107);
    EXPECT_EQ(f.selected, 50) << "written while scrolling";
    clock.clock().advanceSeconds(0.15);
    platform::test::drainMainQueue();
    w.scrollAnimation()->setCurrentTime(350);
    EXPECT_DOUBLE_EQ(w.offset(), 100);
    EXPECT_EQ(f.selected, 50);
    // Exactly half-way: the row farther from the first item.
    QWheelEvent half(QPointF(50, 70), QPointF(50, 70), QPoint(0, -10), QPoint(0, 0), Qt::NoButton, {}, Qt::ScrollEnd, false);
    QApplication::sendEvent(&w, &half);
    w.scrollAnimation()->setCurrentTime(350);
    EXPECT_DOUBLE_EQ(w.offset(), 120);
    EXPECT_EQ(f.selected, 60);
    w.grab();
}

TEST(PavaneWheelPickerTest, EdgesEmptyAndHighlight) {
    WheelFixture empty(0);
    EXPECT_EQ(empty.wheel->sizeHint().height(), 140);
    EXPECT_EQ(empty.wheel->middleRow(), -1);
    empty.wheel->tapAt({50, 70});
    empty.wheel->endScroll();
    empty.wheel->grab();
    EXPECT_FALSE(empty.selected);

    // The first and the last item can reach the middle; nothing scrolls past them.
    WheelFixture few(5);
    few.wheel->scrollToRow(4, false);
    EXPECT_EQ(few.wheel->middleRow(), 4);
    QWheelEvent far(QPointF(50, 70), QPointF(50, 70), QPoint(0, -500), QPoint(0, 0), Qt::NoButton, {}, Qt::ScrollEnd, false);
    QApplication::sendEvent(few.wheel.get(), &far);
    EXPECT_EQ(few.wheel->middleRow(), 4);

    // A nil selection on appearance scrolls nothing.
    platform::ScopedManualClock clock;
    WheelFixture none(5);
    none.wheel->show();
    clock.clock().advanceSeconds(0.2);
    platform::test::drainMainQueue();
    EXPECT_NE(none.wheel->scrollAnimation()->state(), QAbstractAnimation::Running);

    const pavane::ZelWheelPickerSelectBg system(23, std::nullopt);
    EXPECT_NEAR(system.colour(QPalette()).alphaF(), 0.8, 0.01);
    const pavane::ZelWheelPickerSelectBg own(23, pavane::Color(1, 0, 0, 0.5));
    EXPECT_NEAR(own.colour(QPalette()).alphaF(), 0.5, 0.01);

    // An opaque overlay covers the middle row; the outermost rows are fully faded.
    WheelFixture overlay(20, std::nullopt, {20, true, pavane::Color(0, 1, 0), true});
    overlay.wheel->scrollToRow(10, false);
    const QImage img = overlay.wheel->grab().toImage();
    EXPECT_EQ(img.pixelColor(50, 70), QColor(0, 255, 0));
}

}  // namespace
