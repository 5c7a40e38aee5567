/*
 * Checks the wheel's geometry, the palette's cell lookup, the picker widgets and the screen
 * sampler by sending them synthetic events. The widgets write through bindings into local Color
 * variables, which the tests then compare. The sampler is one shared object, so its fixture gives
 * it a fixed picture before each test and ends what is still open afterwards. The last test opens
 * the real popover and follows a tab change through to a press on the ring.
 */
#include "Pavane/controls/colour/ColorWheel.h"
#include "Pavane/controls/colour/PaletteConfig.h"
#include "Pavane/controls/colour/ScreenColorSampler.h"
#include "Pavane/controls/colour/ZelColorPicker.h"

#include "platform/futures/Executor.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using pavane::ColorWheel;
using pavane::PaletteConfig;
using pavane::ScreenColorSampler;

TEST(PavaneColourWheelTest, FourPressHuesAndTheHandle) {
    const QRectF frame(0, 0, 200, 200);
    // Hue is the fraction of a turn counter-clockwise on screen, starting at the right. The
    // right-hand point itself reads as just under 1, not as 0.
    struct Case {
        QPointF at;
        float hue;
    } cases[] = {
        {{190, 100}, 0.99999995f},  // right
        {{100, 10}, 0.24999999f},   // above
        {{10, 100}, 0.49999998f},   // left
        {{100, 190}, 0.75000000f},  // below
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(float(ColorWheel::hueAt(frame, c.at)), c.hue);
    // Just below the right-hand point: just under 1, never negative.
    const double below = ColorWheel::hueAt(frame, {190, 100.5});
    // Half a pixel down at a radius of 90 is about 0.32 degrees, or 0.0009 of a turn, so the hue
    // is near 0.9991. An angle left negative would fail here.
    EXPECT_GT(below, 0.99);
    EXPECT_LT(below, 1.0);

    const QPointF left = ColorWheel::handleCentre(frame, 30, 0.5);
    // A band 30 wide in a frame of 200 has its centre line at radius 100 − 15 = 85, so hue 0.5
    // puts the handle at x = 100 − 85 = 15.
    EXPECT_NEAR(left.x(), 15, 1e-9);
    EXPECT_NEAR(left.y(), 100, 1e-9);
    EXPECT_EQ(ColorWheel::hueOf(pavane::Color(0.5, 0.5, 0.5)), 0.0) << "no hue: 0";
    EXPECT_NEAR(ColorWheel::hueOf(pavane::Color(0, 1, 1)), 0.5, 1e-3);

    // The colour starts grey and at opacity 0.4, so the checks after the click show that neither
    // its saturation nor its opacity survives a pick.
    pavane::Color bound(0.5, 0.5, 0.5, 0.4);
    ColorWheel wheel({[&] { return bound; }, [&](pavane::Color c) { bound = c; }}, std::nullopt, 30);
    wheel.resize(200, 200);
    // This point is 90 from the centre, inside the band that runs from 70 to 100; the later click
    // at the centre is at distance 0.
    QTest::mouseClick(&wheel, Qt::LeftButton, {}, QPoint(100, 10));
    EXPECT_NEAR(ColorWheel::hueOf(bound), 0.25, 1e-3);
    EXPECT_NEAR(bound.opacity(), 1.0, 1e-6) << "a pick is opaque and fully saturated";
    pavane::Color before = bound;
    QTest::mouseClick(&wheel, Qt::LeftButton, {}, QPoint(100, 100));  // the middle is not the band
    EXPECT_EQ(bound, before);
    // This ring has no setter, as the test looks just at where the wheel is placed.
    pavane::ColorPickerRing ring({[&] { return bound; }, {}}, 20);
    ring.resize(300, 100);
    // Qt puts off resize and layout work for a widget that has not been shown, so the wheel has
    // its final place after this call.
    ring.show();
    // The wheel is a square of the shorter side, centred: (300 − 100) / 2 = 100 from the left.
    EXPECT_EQ(ring.wheel()->geometry(), QRect(100, 0, 100, 100));
}

TEST(PavanePaletteTest, SizesAndPointsIncludingJustOutside) {
    const PaletteConfig two({{0xFF0000, 0x00FF00}}, std::nullopt);
    // Without a cell size the cells are 18 × 18, so two columns make 36. The point at x = 20 falls
    // in column 1, the green one.
    EXPECT_EQ(two.paletteW(), 36);
    EXPECT_EQ(two.paletteH(), 18);
    EXPECT_EQ(*two.colorAt({20, 5}), QColor(0, 255, 0));
    EXPECT_EQ(two.colorAt({20, 5})->greenF(), 1.0f) << "bytes / 255: white is exactly 1";

    const PaletteConfig ragged({{1, 2, 3}, {4}}, QSizeF(10, 20));
    // The longest row sets the width, 3 × 10 = 30, so a shorter row leaves places inside the
    // palette that have no cell.
    EXPECT_EQ(ragged.paletteW(), 30);
    EXPECT_EQ(ragged.paletteH(), 40);
    EXPECT_FALSE(ragged.colorAt({25, 30})) << "row 1 has no column 2";
    // A fractional cell width is cut to whole points: 3 × 10 = 30, not 3 × 10.7 = 32.1.
    EXPECT_EQ(PaletteConfig({{1, 2, 3}}, QSizeF(10.7, 10)).paletteW(), 30);

    // Points just above or left of the palette pick nothing (row or column −1).
    for (QPointF out : {QPointF(-0.5, 5), QPointF(5, -0.5), QPointF(-9, -9), QPointF(36, 5), QPointF(5, 18)})
        EXPECT_FALSE(two.colorAt(out)) << out.x() << "," << out.y();

    const PaletteConfig empty({}, std::nullopt);
    EXPECT_EQ(empty.paletteW(), 0);
    EXPECT_EQ(empty.paletteH(), 0);
    EXPECT_FALSE(empty.colorAt({0, 0}));
    EXPECT_TRUE(empty.image().isNull());
    // Zero, negative, NaN and infinite sizes all fall back to the default cell, since a lookup
    // cannot divide the palette by them.
    for (double bad : {0.0, -4.0, std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_EQ(PaletteConfig({{1}}, QSizeF(bad, bad)).cellSize(), QSizeF(18, 18));

    const PaletteConfig def = PaletteConfig::defaultPalette();
    // Twelve columns and nine rows of 18.
    EXPECT_EQ(def.paletteW(), 216);
    EXPECT_EQ(def.paletteH(), 162);
    // The image is drawn top-down: row 0 at the top.
    const QImage img = def.image();
    EXPECT_EQ(img.pixelColor(1, 1), QColor(0xFF, 0xFF, 0xCD));
    // Row 161 is the last of the 162 rows of pixels, so this reads the bottom left cell.
    EXPECT_EQ(img.pixelColor(1, 161), QColor(0x00, 0x8B, 0x49));
}

TEST(PavanePaletteTest, PickingWritesOnlyANewColour) {
    pavane::Color bound(0, 0, 0);
    int writes = 0;
    // The picker is made without a parent, so the test owns it.
    std::unique_ptr<QWidget> picker(pavane::ZelColorPicker::makePalettePicker(
        {[&] { return bound; }, [&](pavane::Color c) {
             ++writes;
             bound = c;
         }},
        PaletteConfig({{0xFF0000, 0x0000FF}}, std::nullopt)));
    QTest::mousePress(picker.get(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(bound.ns(), QColor(255, 0, 0));
    QTest::mouseMove(picker.get(), QPoint(6, 6));
    // This event is built by hand to state that the left button is held, which mouseMoveEvent()
    // asks for. The point (6, 6) is in the same cell as the press.
    QMouseEvent drag(QEvent::MouseMove, QPointF(6, 6), QPointF(6, 6), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(picker.get(), &drag);
    EXPECT_EQ(writes, 1) << "the bound colour again writes nothing";
    // x = 25 lies in the second cell, which runs from 18 to 36, so the drag writes blue.
    QMouseEvent across(QEvent::MouseMove, QPointF(25, 5), QPointF(25, 5), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(picker.get(), &across);
    EXPECT_EQ(bound.ns(), QColor(0, 0, 255));
    QTest::mouseRelease(picker.get(), Qt::LeftButton, {}, QPoint(25, 5));

    pavane::ZelColorPicker field({[&] { return bound; }, [&](pavane::Color c) { bound = c; }}, pavane::Edge::bottom);
    EXPECT_EQ(field.pickerType(), pavane::ZelColorPicker::PickerType::palette);
    std::unique_ptr<QWidget> content(field.makeContent());
    // Grabbing renders the widget and so runs the paint code of the tabs and palettes without a
    // window on the screen.
    content->grab();
    // The first content is still alive, so this also swaps its body in place, here with the
    // content being its own window. The content built next starts on the circle tab.
    field.setPickerType(pavane::ZelColorPicker::PickerType::circle);
    std::unique_ptr<QWidget> circle(field.makeContent());
    circle->grab();
}

class PavaneSamplerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // One red pixel in a blue picture: a capture or pick that is off by a single pixel reads
        // blue and fails.
        QImage shot(400, 300, QImage::Format_RGB32);
        shot.fill(Qt::blue);
        shot.setPixelColor(100, 100, Qt::red);
        ScreenColorSampler::setSnapshotProvider([shot] { return shot; });
    }
    void TearDown() override {
        ScreenColorSampler::setSnapshotProvider(nullptr);
        // The shared sampler outlives the test. A sampling left open by a failed check may hold a
        // handler that refers to locals already gone; replacing it drops that handler without a
        // call, and Escape then ends the replacement if it has a loupe.
        ScreenColorSampler::shared().show(nullptr);
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, {});
        if (QWidget* l = ScreenColorSampler::shared().loupe()) QApplication::sendEvent(l, &esc);
    }
    static void moveTo(QPointF global) {
        // The local position stays at (1, 1) while the global one varies: the sampler has to
        // follow the global one for the tests to find the red pixel.
        QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), global, Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(ScreenColorSampler::shared().loupe(), &move);
    }
    static void wheel(double dy) {
        // dy goes into the pixel delta and the angle delta is zero, so these events exercise the
        // sampler's handling of pixel deltas.
        QWheelEvent w(QPointF(1, 1), QPointF(100, 100), QPoint(0, int(dy)), QPoint(0, 0), Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(ScreenColorSampler::shared().loupe(), &w);
    }
};

TEST_F(PavaneSamplerTest, ZoomClampsAndAClickPicksTheCentrePixel) {
    std::vector<std::optional<QColor>> picks;
    int moves = 0;
    ScreenColorSampler::show([&](const QImage& img, const QColor&) {
        ++moves;
        // The capture shrinks as the zoom grows: at zoom 7 its side is 125 / 7 cut to 17 pixels,
        // at zoom 8 it is 15.
        EXPECT_EQ(img.size(), QSize(int(125 / ScreenColorSampler::shared().pixelZoom()), int(125 / ScreenColorSampler::shared().pixelZoom())));
    }, [&](std::optional<QColor> c) { picks.push_back(c); });
    auto& s = ScreenColorSampler::shared();
    ASSERT_TRUE(s.isOpen());
    EXPECT_EQ(s.pixelZoom(), 7);
    // The position is cut to pixel (100, 100), and 17 pixels have 8 on each side of the middle
    // one: 100 − 8 = 92. Rounding 100.7 up would give 93.
    EXPECT_EQ(s.captureRect({100.4, 100.7}), QRect(92, 92, 17, 17));
    moveTo({100.4, 100.3});  // (events carry whole global pixels)
    EXPECT_GT(moves, 0);
    EXPECT_EQ(ScreenColorSampler::centreColour(s.lastCapture()), QColor(Qt::red));
    {
        // The loupe shows the capture enlarged seven times, round: the red centre pixel inside its
        // outline, blue around it inside the circle, nothing in the corners.
        const QImage shown = s.loupe()->grab().toImage();
        // The grabbed image is in device pixels, so the points below are scaled by its ratio.
        const double dpr = shown.devicePixelRatio();
        auto shownAt = [&](int x, int y) { return shown.pixelColor(int(x * dpr), int(y * dpr)); };
        EXPECT_EQ(shownAt(62, 62), QColor(Qt::red));
        EXPECT_EQ(shownAt(62, 20), QColor(Qt::blue));
        // The corner point is about 84 from the middle of the loupe, well outside a circle of
        // radius 62.5.
        EXPECT_EQ(shownAt(3, 3).alpha(), 0);
    }
    wheel(120);
    EXPECT_EQ(s.pixelZoom(), 8);
    // Thirty steps up from 8 would reach 38, so this runs into the upper limit; thirty down from
    // 24 run into the lower one.
    for (int i = 0; i < 30; ++i) wheel(120);
    EXPECT_EQ(s.pixelZoom(), 24);
    for (int i = 0; i < 30; ++i) wheel(-120);
    EXPECT_EQ(s.pixelZoom(), 2);
    // 125 / 2 is cut to 62, and 100 − 31 = 69. With an even side there is no exact middle; pixel
    // 31 counts as the centre, 69 + 31 = 100, and the click below still has to find red there.
    EXPECT_EQ(s.captureRect({100, 100}), QRect(69, 69, 62, 62));
    // A key other than Escape does nothing.
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, {});
    QApplication::sendEvent(s.loupe(), &other);
    EXPECT_TRUE(s.isOpen());
    moveTo({100, 100});
    QWidget* loupe = s.loupe();
    // The loupe covers the pointer, so the click lands on the loupe itself; the colour comes from
    // the capture's centre.
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(62, 62), loupe->mapToGlobal(QPointF(62, 62)), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(loupe, &click);
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0], QColor(Qt::red));
    EXPECT_FALSE(s.isOpen());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the pointer is back";
}

// On a desktop the loupe is the active window: hiding it deactivates it, which must not end the
// sampling before the click or Escape is reported.
TEST_F(PavaneSamplerTest, AnActiveLoupeStillReportsItsPickAndEscape) {
    for (const bool escape : {false, true}) {
        std::vector<std::optional<QColor>> picks;
        ScreenColorSampler::shared().show([&](std::optional<QColor> c) { picks.push_back(c); });
        QWidget* loupe = ScreenColorSampler::shared().loupe();
        ASSERT_TRUE(loupe);
        // Activating the loupe explicitly makes its closing also a deactivation, the situation
        // this test is about.
        QApplication::setActiveWindow(loupe);
        ASSERT_TRUE(loupe->isActiveWindow());
        moveTo({100, 100});
        if (escape) {
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, {});
            QApplication::sendEvent(loupe, &esc);
        } else {
            QMouseEvent click(QEvent::MouseButtonPress, QPointF(62, 62), loupe->mapToGlobal(QPointF(62, 62)), Qt::LeftButton,
                              Qt::LeftButton, {});
            QApplication::sendEvent(loupe, &click);
        }
        ASSERT_EQ(picks.size(), 1u) << (escape ? "Escape" : "click");
        // Both endings report exactly once: a click with the centre colour, Escape with no value.
        EXPECT_EQ(picks[0], escape ? std::nullopt : std::optional<QColor>(QColor(Qt::red)));
        EXPECT_FALSE(ScreenColorSampler::shared().isOpen());
    }
}

TEST_F(PavaneSamplerTest, EscapeReplacementAndTheFuture) {
    int firstCalls = 0;
    std::vector<std::optional<QColor>> second;
    ScreenColorSampler::shared().show([&](std::optional<QColor>) { ++firstCalls; });
    ScreenColorSampler::shared().show([&](std::optional<QColor> c) { second.push_back(c); });
    EXPECT_EQ(firstCalls, 0) << "a replaced sampling is not told";
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, {});
    QApplication::sendEvent(ScreenColorSampler::shared().loupe(), &esc);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_FALSE(second[0]);
    EXPECT_FALSE(ScreenColorSampler::shared().isOpen());

    // sample() completes on every end: replaced -> none; picked -> the colour.
    auto replaced = ScreenColorSampler::sample();
    // The second call replaces the first sampling. Its future has to complete at once, without any
    // events being run, while a handler given to show() hears nothing in the same case.
    auto picked = ScreenColorSampler::sample();
    ASSERT_TRUE(replaced.isCompleted());
    // The completed result is itself an optional; an empty one means that no colour was picked.
    EXPECT_FALSE(replaced.result()->value());
    moveTo({100, 100});
    QWidget* loupe = ScreenColorSampler::shared().loupe();
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(62, 62), loupe->mapToGlobal(QPointF(62, 62)), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(loupe, &click);
    ASSERT_TRUE(picked.isCompleted());
    EXPECT_EQ(*picked.result()->value(), QColor(Qt::red));

    // Without a picture of the screens a sampling ends at once with none.
    ScreenColorSampler::setSnapshotProvider([] { return QImage(); });
    auto nothing = ScreenColorSampler::sample();
    // With a null picture the future is already completed when sample() returns.
    ASSERT_TRUE(nothing.isCompleted());
    EXPECT_FALSE(nothing.result()->value());
}

}  // namespace

// The colour field's popover: a tab switch swaps the picker inside the open popover, and on the
// circle tab a press on the ring picks a hue (only the pipette's square lies over it).
TEST(PavanePaletteTest, ATabSwitchKeepsThePopoverOpenAndTheRingTakesPresses) {
    pavane::Color bound(0.5, 0.5, 0.5);
    pavane::ZelColorPicker field({[&] { return bound; }, [&](pavane::Color c) { bound = c; }}, pavane::Edge::bottom);
    int changes = 0;
    QObject::connect(&field, &pavane::ZelColorPicker::colorChanged, [&] { ++changes; });
    field.show();
    // Opening goes through the presented flag and the popover button, which asks the field for its
    // content.
    field.setPresented(true);
    auto* button = field.findChild<pavane::PopoverButt*>();
    ASSERT_TRUE(button);
    QPointer<pavane::SystemPopover> popover = button->popover();
    ASSERT_TRUE(popover);
    ASSERT_TRUE(popover->isVisible());
    const auto clickOtherTab = [&] {
        // The tabs are found by their size and state: the chosen tab is disabled and the pipette
        // is 24 × 24, so the first match is the other tab. The loop is left right after the click,
        // because the click hides these tabs and schedules their deletion.
        for (auto* tab : popover->findChildren<QAbstractButton*>())
            if (tab->isVisible() && tab->isEnabled() && tab->size() == QSize(40, 40)) return tab->click(), true;
        return false;
    };

    ASSERT_TRUE(clickOtherTab());
    QCoreApplication::sendPostedEvents();
    // No event loop runs here, so the deletions asked for by deleteLater() have to be delivered
    // explicitly before the old body is really gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(field.pickerType(), pavane::ZelColorPicker::PickerType::circle);
    ASSERT_TRUE(popover) << "the popover stays open";
    EXPECT_EQ(button->popover(), popover.data());
    EXPECT_TRUE(popover->isVisible());
    EXPECT_TRUE(field.isPresented());
    auto* ring = popover->findChild<pavane::ColorPickerRing*>();
    ASSERT_TRUE(ring);
    ASSERT_TRUE(ring->isVisible());

    QWidget* host = ring->parentWidget();
    pavane::ColorWheel* wheel = ring->wheel();
    // childAt() expects the host's coordinates, so the point 5 below the wheel's top edge is
    // mapped to them.
    const QPoint onBand = wheel->mapTo(host, QPoint(wheel->width() / 2, 5));  // the top of the ring
    // Asking for the child at the point finds the widget that a real press would reach; a pipette
    // host spread over the ring would be found here instead.
    QWidget* target = host->childAt(onBand);
    ASSERT_TRUE(target);
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(host, onBand));
    // The top of the ring is a quarter turn. The tolerance is wider than in the wheel test, as the
    // middle is rounded to whole pixels.
    EXPECT_NEAR(ColorWheel::hueOf(bound), 0.25, 1e-2);
    EXPECT_GT(changes, 0);
    // The middle is the pipette's.
    EXPECT_TRUE(qobject_cast<QAbstractButton*>(host->childAt(wheel->mapTo(host, wheel->rect().center()))));

    ASSERT_TRUE(clickOtherTab());  // and back
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(field.pickerType(), pavane::ZelColorPicker::PickerType::palette);
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->isVisible());
    // The ring belonged to the body that was swapped out, so finding none shows that the old body
    // was deleted and not just hidden.
    EXPECT_FALSE(popover->findChild<pavane::ColorPickerRing*>());
    field.setPresented(false);
}
