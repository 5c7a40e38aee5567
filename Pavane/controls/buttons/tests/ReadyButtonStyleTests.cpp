/*
 * Checks the ready-made button styles against tables of expected opacities and theme levels for
 * each interaction state. Most styles offer these values as functions of the state, which the
 * tests call directly; the painted result is then sampled for some of them. readyState() and
 * paintReady() build a settled state and an image without a widget. The InBetween and neumorphic
 * tests use a real StyledButton, because they check what a series of events leaves behind.
 */
#include "Pavane/controls/buttons/LabelButtonStyles.h"
#include "Pavane/controls/buttons/NeuButtonStyle.h"
#include "Pavane/controls/buttons/PopOverButtonStyles.h"
#include "Pavane/controls/buttons/RectButtonStyles.h"
#include "Pavane/controls/buttons/TabButtonStyle.h"

#include "Pavane/foundation/NamedColors.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using pavane::Blender;
using pavane::ButtonState;
using pavane::ButtStyle;
using pavane::ColorScheme;
using pavane::InteractionState;

// The flags are enabled, hover and pressed, in that order. "Away" means that the button is held
// down with the pointer outside it.
constexpr InteractionState rest{true, false, false}, hovered{true, true, false}, pressedAway{true, false, true},
    pressedHovered{true, true, true}, disabledHovered{false, true, true};

ButtonState readyState(InteractionState s, ColorScheme scheme = ColorScheme::light) {
    ButtonState b;
    b.enabled = s.enabled;
    b.hover = s.hover;
    b.pressed = s.pressed;
    // With previous equal to the current state, a style that blends from the previous look has the
    // same look at both ends.
    b.previous = s;
    // Matches the progress to the hover flag, as after a finished fade, for styles that read the
    // progress only.
    b.hoverProgress = s.hover ? 1 : 0;
    b.colorScheme = scheme;
    b.foreground = Qt::black;
    return b;
}

QImage paintReady(const pavane::ButtonStyle& style, ButtonState state, QColor background, QSize size = QSize(60, 30)) {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(background);
    state.rect = QRectF(QPointF(0, 0), QSizeF(size));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    style.paint(p, state);
    return img;
}

TEST(PavaneReadyButtonTest, RectangleStylesPerState) {
    struct Case {
        const char* name;
        InteractionState state;
        // The solid opacity takes one state's value: disabled before pressed before hovered. The
        // theme level adds up instead: 2 at rest, plus 1 for the pointer and 1 for the press, so 4
        // for both, while disabled is 1 whatever else is set.
        double solidOpacity;
        int themeLevel;
    } cases[] = {
        {"rest", rest, 0.75, 2},
        {"hovered", hovered, 1.0, 3},
        {"pressed away", pressedAway, 0.6, 3},
        {"pressed hovered", pressedHovered, 0.6, 4},
        {"disabled", disabledHovered, 0.5, 1},
    };
    const ButtStyle::RectSolid solid(4, pavane::Color(1, 0, 0));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(ButtStyle::RectSolid::plateOpacity(c.state), c.solidOpacity);
        EXPECT_EQ(ButtStyle::RectTheme::level(c.state).rawValue(), c.themeLevel);
        // Sampled: a red plate over white, or grey when disabled, at its opacity.
        const QColor px = paintReady(solid, readyState(c.state), Qt::white).pixelColor(30, 3);
        if (c.state.enabled) {
            EXPECT_NEAR(px.red(), 255, 1);
            // Red stays at 255 over white, so green carries the opacity: the rest plate at 0.75
            // leaves int(63.75), that is 63.
            EXPECT_NEAR(px.green(), int(255 * (1 - c.solidOpacity)), 2);
        } else {
            // The grey is slightly bluish: the check accepts a blue that is 2 to 8 above red.
            EXPECT_NEAR(px.red(), px.blue() - 5, 3) << "grey plate";
        }
    }
    // The padding counts on both sides: 20 + 2 * 4 = 28 and 10 + 2 * 4 = 18. A negative padding
    // counts as 0, so the body keeps the label's size.
    EXPECT_EQ(solid.bodySize(QSizeF(20, 10)), QSizeF(28, 18));
    EXPECT_EQ(ButtStyle::RectSolid(-3, pavane::Color()).bodySize(QSizeF(20, 10)), QSizeF(20, 10));

    // The outline shows only under the pointer, whatever pressing or disabling do.
    // (Colour burn leaves white unchanged, so the outline is sampled over grey.)
    const ButtStyle::RectStroke stroke(4);
    const QColor grey(128, 128, 128);
    EXPECT_EQ(paintReady(stroke, readyState(pressedAway), grey).pixelColor(30, 0), grey);
    // The state is disabled and pressed as well as hovered, yet the outline shows: only the hover
    // flag decides.
    EXPECT_LT(paintReady(stroke, readyState(disabledHovered), grey).pixelColor(30, 0).red(), 100);
    EXPECT_EQ(paintReady(stroke, readyState(disabledHovered), grey).pixelColor(30, 15), grey) << "inside stays empty";
}

TEST(PavaneReadyButtonTest, ThemedPlatesDarkenLightAndBrightenDark) {
    const ButtStyle::RectTheme theme(6);
    const QColor grey(128, 128, 128);
    const QColor light = paintReady(theme, readyState(rest, ColorScheme::light), grey).pixelColor(30, 15);
    const QColor dark = paintReady(theme, readyState(rest, ColorScheme::dark), grey).pixelColor(30, 15);
    EXPECT_LT(light.red(), 128);
    EXPECT_GT(dark.red(), 128);
    // Hovered and pressed is a stronger level than rest.
    const QColor strong = paintReady(theme, readyState(pressedHovered, ColorScheme::light), grey).pixelColor(30, 15);
    // Compares level 4 with level 2 in the light scheme, where a higher level darkens more.
    EXPECT_LT(strong.red(), light.red());
}

TEST(PavaneReadyButtonTest, LabelLevelsWithDecrements) {
    struct Case {
        // The decrement is taken from the level of the state and the result stops at 0: 7 - 2 = 5,
        // but 7 - 10 gives 0. A negative decrement raises the level, so -2 turns the hovered 8
        // into 10.
        std::optional<int> dec;
        int rest, hovered, pressedHovered, disabled;
    } cases[] = {
        {std::nullopt, 7, 8, 9, 4},
        {2, 5, 6, 7, 2},
        {10, 0, 0, 0, 0},
        {-2, 9, 10, 9, 6},  // 11 is no level: the undecremented 9
    };
    for (const auto& c : cases) {
        // 99 only marks the case without a decrement in a failure message.
        SCOPED_TRACE(c.dec ? *c.dec : 99);
        EXPECT_EQ(ButtStyle::Label::level(rest, c.dec).rawValue(), c.rest);
        EXPECT_EQ(ButtStyle::Label::level(hovered, c.dec).rawValue(), c.hovered);
        EXPECT_EQ(ButtStyle::Label::level(pressedHovered, c.dec).rawValue(), c.pressedHovered);
        EXPECT_EQ(ButtStyle::Label::level(disabledHovered, c.dec).rawValue(), c.disabled);
        // Pressed with the pointer away is the rest level.
        EXPECT_EQ(ButtStyle::Label::level(pressedAway, c.dec).rawValue(), c.rest);
    }
}

TEST(PavaneReadyButtonTest, IconAndTabLooks) {
    struct IconCase {
        InteractionState state;
        double opacity;
        // A press counts only with the pointer over the icon, so pressedAway has the same values
        // as rest.
        int level;
    } icons[] = {{rest, 0.8, 5}, {hovered, 1.0, 8}, {pressedHovered, 0.7, 7}, {pressedAway, 0.8, 5}};
    for (const auto& c : icons) {
        EXPECT_DOUBLE_EQ(ButtStyle::Icon::opacity(c.state), c.opacity);
        EXPECT_EQ(ButtStyle::Icon::level(c.state).rawValue(), c.level);
    }
    struct TabCase {
        // The table puts isNext before isOn, while the Tab constructor takes isOn first.
        bool isNext, isOn;
        int restLevel;
        double restOpacity, hoverOpacity;
        // The level is checked even where the opacity is 0, because paint() fades a single plate
        // when both levels are equal.
        int hoverLevel;
    } tabs[] = {
        {false, false, 2, 1, 1, 1},
        {false, true, 1, 1, 1, 1},
        {true, false, 1, 1, 0, 1},
        {true, true, 1, 0, 0, 1},
    };
    for (const auto& c : tabs) {
        const ButtStyle::Tab tab(c.isOn, c.isNext, false);
        EXPECT_EQ(tab.plate(false).level.rawValue(), c.restLevel);
        EXPECT_DOUBLE_EQ(tab.plate(false).opacity, c.restOpacity);
        EXPECT_EQ(tab.plate(true).level.rawValue(), c.hoverLevel);
        EXPECT_DOUBLE_EQ(tab.plate(true).opacity, c.hoverOpacity);
        EXPECT_DOUBLE_EQ(tab.labelOpacity(false), c.isOn ? 1.0 : 0.5);
    }
    // Separators of a popping tab show at its sides only while hovered (dark scheme: lighter).
    const ButtStyle::Tab pop(true, true, true);
    const QColor grey(100, 100, 100);
    EXPECT_EQ(paintReady(pop, readyState(rest, ColorScheme::dark), grey).pixelColor(5, 15), grey);
    EXPECT_GT(paintReady(pop, readyState(hovered, ColorScheme::dark), grey).pixelColor(5, 15).red(), 100);
}

TEST(PavaneReadyButtonTest, InBetweenKeepsHoverWhileDisabled) {
    pavane::StyledButton button("Go", std::make_shared<ButtStyle::InBetween>(std::nullopt, 0.4));
    button.resize(button.sizeHint());
    QEvent leave(QEvent::Leave);
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.isHovered());
    button.setEnabled(false);
    QApplication::sendEvent(&button, &leave);
    // Hover is therefore state that outlives the pointer: it stays set through the disabled time
    // until a leave event reaches the enabled button.
    EXPECT_TRUE(button.isHovered()) << "the exit is ignored while disabled";
    button.setEnabled(true);
    QApplication::sendEvent(&button, &leave);
    EXPECT_FALSE(button.isHovered());
    EXPECT_DOUBLE_EQ(ButtStyle::InBetween(std::nullopt, 0.4).labelOpacity(rest), 0.4);
    // Unlike the icon and label levels, this opacity does react to a press with the pointer away.
    EXPECT_DOUBLE_EQ(ButtStyle::InBetween(std::nullopt, 0.4).labelOpacity(pressedAway), 0.7);

    // The pop-over variant is as wide as padding, label and caret.
    const ButtStyle::PopOver::InBetween popover(pavane::Color(1, 0, 0), 0.4);
    const QSizeF caret = ButtStyle::PopOver::caretSize(QApplication::font());
    // The width is a padding of 5, the 40 of the label and the caret, whose size depends on the
    // font; so the test asks for it instead of fixing a number.
    EXPECT_DOUBLE_EQ(popover.bodySize(QSizeF(40, 12)).width(), 5 + 40 + caret.width());
}

TEST(PavaneReadyButtonTest, NeumorphicPressAndReleaseLooks) {
    const auto style = std::make_shared<ButtStyle::Fancy>(0.5, 0, 6, 1.0, 120, 10);
    pavane::StyledButton button("Press", style);
    button.resize(button.sizeHint());
    // The look is asked for by button, since one style object can serve several. Before any press
    // it comes from the constructor, here the 6.
    EXPECT_DOUBLE_EQ(style->lookOf(&button).shadowRadiusXY, 6) << "the seed shows until the first press";
    EXPECT_DOUBLE_EQ(style->plateRect(QRectF(QPointF(0, 0), button.sizeHint())).width(), 120);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(60, 10));
    auto look = style->lookOf(&button);
    // Press and release each set a whole look: the press takes opacity to 0 and scale to 0.95, the
    // release sets both to 1 and the shadow radius to 3, not back to the seed's 6.
    EXPECT_DOUBLE_EQ(look.opacity, 0);
    EXPECT_DOUBLE_EQ(look.opacityOp, 1);
    EXPECT_DOUBLE_EQ(look.scale, 0.95);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(60, 10));
    look = style->lookOf(&button);
    EXPECT_DOUBLE_EQ(look.opacity, 1);
    EXPECT_DOUBLE_EQ(look.shadowRadiusXY, 3);
    EXPECT_DOUBLE_EQ(look.scale, 1.0);

    // The plate is painted in the bundle's main colour, in both schemes.
    for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        ButtonState s = readyState(rest, scheme);
        // Names the button so that the style can find its look, which is the released one by now.
        s.widget = &button;
        const QImage img = paintReady(*style, s, Qt::white, button.sizeHint());
        // The named colour differs by appearance, so it is resolved for the same scheme as the
        // painted state.
        const QColor main = pavane::namedColor("mainColor").resolved(
            pavane::Appearance(scheme == ColorScheme::dark ? pavane::Appearance::darkAqua : pavane::Appearance::aqua));
        EXPECT_EQ(img.pixelColor(12, img.height() / 2), main);
    }
}

}  // namespace
