/*
 * Checks the button styles in two ways: by painting a style straight into an image with a
 * hand-made ButtonState, and by sending events to a real StyledButton and reading its scale, hover
 * and state. The image tests read opacity from the grey of black over white. The button tests run
 * on a manual clock, so delayed reactions happen only when a test moves time on and drains the
 * main queue. The last test covers the sizes of Space, alone and in a layout.
 */
#include "Pavane/controls/buttons/BtnZelStylesSet.h"
#include "Pavane/controls/buttons/ButtStyle.h"
#include "Pavane/controls/views/Space.h"

#include "platform/core/Clock.h"
#include "platform/dispatch/DispatchTesting.h"

#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using pavane::ButtonState;
using pavane::ButtStyle;

// No widget takes part: the style sees only the state passed in. Any rect the caller has set is
// replaced by the image's full 60 by 30 area.
QImage render(const pavane::ButtonStyle& style, ButtonState state, QColor background = Qt::white) {
    QImage img(60, 30, QImage::Format_ARGB32_Premultiplied);
    img.fill(background);
    state.rect = QRectF(0, 0, 60, 30);
    QPainter p(&img);
    style.paint(p, state);
    return img;
}

// Sets only the flags and the foreground. Hover progress is a separate field, so tests of styles
// that fade by it set it themselves.
ButtonState stateOf(bool enabled, bool hover, bool pressed) {
    ButtonState s;
    s.enabled = enabled;
    s.hover = hover;
    s.pressed = pressed;
    s.foreground = Qt::black;
    return s;
}

TEST(PavaneButtStyleTest, StatesPickTheirShapeAndOpacity) {
    const ButtStyle style(ButtStyle::Shapes::rect(6),
                          ButtStyle::Modifiers{ButtStyle::Modifier::opacity(0.5), ButtStyle::Modifier::opacity(0.8),
                                               ButtStyle::Modifier::opacity(1), ButtStyle::Modifier::opacity(0.2)});
    struct Case {
        const char* name;
        ButtonState state;
        // Expected grey is 255 * (1 - opacity): the hover opacity 0.8 gives 51 and the disabled
        // 0.2 gives 204. The last two cases fix the precedence: disabled beats pressed, and
        // pressed beats hover.
        int grey;
    } cases[] = {
        {"normal", stateOf(true, false, false), 128},
        {"hover", stateOf(true, true, false), 51},
        {"pressed", stateOf(true, false, true), 0},
        {"pressed wins over hover", stateOf(true, true, true), 0},
        {"disabled", stateOf(false, true, true), 204},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage img = render(style, c.state);
        EXPECT_NEAR(img.pixelColor(30, 15).red(), c.grey, 2);
        // Rounded corner: the very corner pixel stays background.
        EXPECT_EQ(img.pixelColor(0, 0), QColor(Qt::white));
    }
}

TEST(PavaneButtStyleTest, StrokeLeavesTheInsideEmptyAndThemeWinsOverColour) {
    const ButtStyle stroke(ButtStyle::Shapes::strokeRect(4), ButtStyle::Modifiers{});
    const QImage img = render(stroke, stateOf(true, false, false));
    EXPECT_EQ(img.pixelColor(30, 15), QColor(Qt::white));
    // The top edge only has to be darker than mid grey, while the centre must be untouched.
    EXPECT_LT(img.pixelColor(30, 0).red(), 128);

    // A theme of level one burns white to... white stays white under colour burn; use a grey base.
    const ButtStyle themed(ButtStyle::Shapes::rect(0),
                           ButtStyle::Modifiers{}.theme(pavane::Theme::normal(pavane::Blender::one),
                                                        pavane::Theme::normal(pavane::Blender::zero),
                                                        pavane::Theme::normal(pavane::Blender::one),
                                                        pavane::Theme::normal(pavane::Blender::zero)));
    EXPECT_EQ(render(themed, stateOf(true, false, false), QColor(128, 128, 128)).pixelColor(30, 15), QColor(Qt::black));
    // Hovering picks the second theme, level zero, which leaves the background as it was.
    EXPECT_EQ(render(themed, stateOf(true, true, false), QColor(128, 128, 128)).pixelColor(30, 15), QColor(128, 128, 128));
    const ButtStyle::Modifier c = ButtStyle::Modifier::color(pavane::Color(1, 0, 0));
    // A modifier made from a colour leaves its opacity and theme unset instead of filling in
    // defaults.
    EXPECT_FALSE(c.opacity());
    EXPECT_FALSE(c.theme());
}

TEST(PavaneZelStyleTest, FancyDimsAtRestAndHighlightPlatesOnHover) {
    const auto fancy = pavane::BtnZelStyle::default_();
    ButtonState s = stateOf(true, false, false);
    QImage labelOnly(60, 30, QImage::Format_ARGB32_Premultiplied);
    // The block stands in for the label and covers the centre (30, 15), so the sample there shows
    // the opacity at which the style paints its label.
    s.paintLabel = [](QPainter& p) { p.fillRect(QRectF(10, 5, 40, 20), Qt::black); };
    const QImage rest = render(*fancy, s);
    EXPECT_NEAR(rest.pixelColor(30, 15).red(), 51, 2);  // opacity 0.8
    // The hover flag stays false here: this style brightens by the progress alone.
    s.hoverProgress = 1;
    EXPECT_EQ(render(*fancy, s).pixelColor(30, 15), QColor(Qt::black));

    const pavane::BtnZelStylesSet::Highlight highlight(pavane::Color(0, 0, 1));
    ButtonState h = stateOf(true, false, false);
    // The sample lies near the left edge, where a plate that fills the button shows up.
    EXPECT_EQ(render(highlight, h).pixelColor(2, 15), QColor(Qt::white));  // no plate at all
    h.hoverProgress = 1;
    EXPECT_EQ(render(highlight, h).pixelColor(2, 15), QColor(Qt::blue));
}

class PavaneStyledButtonTest : public ::testing::Test {
protected:
    // Built anew for each test, so no time or pending delay carries over from one to the next.
    platform::ScopedManualClock clock;
};

TEST_F(PavaneStyledButtonTest, PressReactionsMoveTheLabelScale) {
    pavane::StyledButton fancy("Go", std::make_shared<pavane::BtnZelStylesSet::Fancy>(1.5));
    // The constructor's 1.5 is only a starting scale: a press sets 0.95 and the release sets 1.0,
    // so 1.5 does not come back.
    EXPECT_DOUBLE_EQ(fancy.labelScale(), 1.5);
    QTest::mousePress(&fancy, Qt::LeftButton);
    EXPECT_TRUE(fancy.currentState().pressed);
    EXPECT_DOUBLE_EQ(fancy.labelScale(), 0.95);
    QTest::mouseRelease(&fancy, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(fancy.labelScale(), 1.0);

    pavane::StyledButton highlight("Go", pavane::BtnZelStyle::highlight());
    QTest::mouseClick(&highlight, Qt::LeftButton);
    // Highlight reacts the other way round: the release leaves the label at 0.95 and the next
    // press sets it to 1.0.
    EXPECT_DOUBLE_EQ(highlight.labelScale(), 0.95);
    QTest::mousePress(&highlight, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(highlight.labelScale(), 1.0);
}

TEST_F(PavaneStyledButtonTest, ScaleBouncesBackAfterThreeTenthsOfASecond) {
    pavane::StyledButton button("Go", pavane::BtnZelStyle::scale());
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(button.labelScale(), 0.8);
    // The two steps straddle the 0.3 s delay: 0.29 s is too early and 0.31 s in total is late
    // enough. Draining after each step gives work that is due its chance to run.
    clock->advanceSeconds(0.29);
    platform::test::drainMainQueue();
    EXPECT_DOUBLE_EQ(button.labelScale(), 0.8);
    clock->advanceSeconds(0.02);
    platform::test::drainMainQueue();
    EXPECT_DOUBLE_EQ(button.labelScale(), 1.0);

    // A button destroyed before its bounce-back is left alone.
    auto* gone = new pavane::StyledButton("Go", pavane::BtnZelStyle::scale());
    QTest::mouseClick(gone, Qt::LeftButton);
    delete gone;
    clock->advanceSeconds(0.5);
    // There is nothing to compare here: the test passes if draining past the delay does not touch
    // the deleted button.
    platform::test::drainMainQueue();
}

TEST_F(PavaneStyledButtonTest, HoverFollowsEnterAndLeave) {
    pavane::StyledButton button("Go", pavane::BtnZelStyle::default_());
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    // The events are sent directly, so the test depends neither on the real pointer nor on a
    // visible window.
    QCoreApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.isHovered());
    EXPECT_DOUBLE_EQ(button.hoverProgress(), 1.0);  // hidden: no fade
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&button, &leave);
    EXPECT_FALSE(button.isHovered());
    button.setEnabled(false);
    EXPECT_FALSE(button.currentState().enabled);
}

TEST(PavaneSpaceTest, ExactAndFlexibleGaps) {
    EXPECT_EQ(pavane::Space(12.0, pavane::SpaceDirection::both).size(), QSize(12, 12));
    EXPECT_EQ(pavane::Space(12.0, pavane::SpaceDirection::v).size(), QSize(0, 12));
    EXPECT_EQ(pavane::Space(8.0, pavane::SpaceDirection::h).size(), QSize(8, 0));

    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    // With no margins or spacing, the whole 300 points of width go to the three gaps.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The arguments are minimum, maximum and direction. The widgets need no delete, since adding
    // them to the row's layout makes them children of the row.
    auto* capped = pavane::Space::flexible(std::nullopt, 20, pavane::SpaceDirection::h);
    auto* floor = pavane::Space::flexible(30, 20, pavane::SpaceDirection::h);
    auto* plain = new pavane::Space(std::nullopt, pavane::SpaceDirection::h);
    layout->addWidget(capped);
    layout->addWidget(floor);
    layout->addWidget(plain);
    row.resize(300, 40);
    // Showing the row makes the layout run, so the widths below are final.
    row.show();
    EXPECT_EQ(capped->width(), 20);
    EXPECT_EQ(floor->width(), 30);  // the minimum wins over the smaller cap
    // The plain gap takes what the other two leave: 300 - 20 - 30 = 250.
    EXPECT_EQ(plain->width(), 250);
    EXPECT_EQ(plain->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
}

}  // namespace
