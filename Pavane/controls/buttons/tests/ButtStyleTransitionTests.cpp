/*
 * Checks that a shown StyledButton moves from one state's look to the next over its 350 ms state
 * animation, and that a hidden button or an unchanged state starts no animation. The tests change
 * the state through events or setEnabled, then set the animation's time by hand and sample the
 * centre pixel. Black shapes over a white image turn opacity into a grey level, so each blend can
 * be checked as a number.
 */
#include "Pavane/controls/buttons/ButtStyle.h"

#include <QImage>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using pavane::ButtStyle;
using pavane::StyledButton;

// The button has to be shown, because a hidden one takes a new state at once. The black ButtonText
// colour is what the shape is filled with when no modifier sets a colour.
std::unique_ptr<StyledButton> shownButton(std::shared_ptr<ButtStyle> style) {
    auto button = std::make_unique<StyledButton>(QString(), std::move(style));
    QPalette pal = button->palette();
    pal.setColor(QPalette::ButtonText, Qt::black);
    button->setPalette(pal);
    button->setFixedSize(60, 30);
    button->show();
    return button;
}

// With DrawChildren alone the widget's window background is not drawn, so the given background
// stays under the shape. The sampled point is the middle of the fixed 60 by 30 size.
QColor centre(StyledButton& button, QColor background = Qt::white) {
    QImage img(button.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(background);
    button.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img.pixelColor(30, 15);
}

// The modifiers stand in the order normal, hover, pressed, disabled. Black at opacity o over white
// reads 255 * (1 - o), so the four looks give about 128, 51, 0 and 204.
std::shared_ptr<ButtStyle> opacityStyle() {
    return std::make_shared<ButtStyle>(
        ButtStyle::Shapes::rect(6),
        ButtStyle::Modifiers{ButtStyle::Modifier::opacity(0.5), ButtStyle::Modifier::opacity(0.8),
                             ButtStyle::Modifier::opacity(1), ButtStyle::Modifier::opacity(0.2)});
}

TEST(PavaneButtTransitionTest, StateChangesMoveToTheNewLookOverTheAnimation) {
    struct Case {
        const char* name;
        std::function<void(StyledButton&)> before, change;
        // The middle value is the grey of the mean opacity: pressing goes from 0.5 to 1, so half
        // way is 0.75 and the grey is 64. Hovering passes 0.65 (89) and disabling 0.35 (166).
        int from, middle, to;  // grey level of the centre
    } cases[] = {
        {"press", {}, [](StyledButton& b) { QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(30, 15)); }, 128, 64, 0},
        {"release",
         [](StyledButton& b) { QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(30, 15)); },
         [](StyledButton& b) { QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(30, 15)); }, 0, 64, 128},
        {"hover",
         {},
         [](StyledButton& b) {
             QEnterEvent enter(QPointF(30, 15), QPointF(30, 15), QPointF(30, 15));
             QCoreApplication::sendEvent(&b, &enter);
         },
         128, 89, 51},
        {"disable", {}, [](StyledButton& b) { b.setEnabled(false); }, 128, 166, 204},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto button = shownButton(opacityStyle());
        QVariantAnimation* anim = button->stateAnimation();
        if (c.before) {
            c.before(*button);
            // Runs the first transition to its end, so that the change under test starts from a
            // settled look.
            anim->setCurrentTime(anim->duration());
        }
        ASSERT_NEAR(centre(*button).red(), c.from, 2);
        c.change(*button);
        EXPECT_EQ(anim->state(), QAbstractAnimation::Running);
        EXPECT_EQ(anim->duration(), 350);
        // At time 0 the old look must still show: a new state may not cause a jump.
        anim->setCurrentTime(0);
        EXPECT_NEAR(centre(*button).red(), c.from, 2);
        anim->setCurrentTime(175);  // half way along a symmetric ease in and out
        EXPECT_NEAR(centre(*button).red(), c.middle, 3);
        // Reaching the full duration also ends the run, which the Stopped check below relies on.
        anim->setCurrentTime(350);
        EXPECT_NEAR(centre(*button).red(), c.to, 2);
        EXPECT_EQ(anim->state(), QAbstractAnimation::Stopped);
    }
}

TEST(PavaneButtTransitionTest, ColoursBlendAndThemesCrossFade) {
    auto coloured = shownButton(std::make_shared<ButtStyle>(
        ButtStyle::Shapes::rectRadius(4, 8, 2),
        ButtStyle::Modifiers{ButtStyle::Modifier::color(pavane::Color(1, 0, 0)), {},
                             ButtStyle::Modifier::color(pavane::Color(0, 0, 1)), {}}));
    QTest::mousePress(coloured.get(), Qt::LeftButton, {}, QPoint(30, 15));
    coloured->stateAnimation()->setCurrentTime(175);
    // Green tells a colour blend from two stacked plates. Blending red and blue gives one opaque
    // colour with no green, whereas red and blue plates at half opacity each would let a quarter
    // of the white through, a green of about 64.
    const QColor mid = centre(*coloured);
    EXPECT_NEAR(mid.red(), 128, 3);
    EXPECT_NEAR(mid.blue(), 128, 3);
    EXPECT_EQ(mid.green(), 0);
    coloured->stateAnimation()->setCurrentTime(350);
    EXPECT_EQ(centre(*coloured), QColor(Qt::blue));

    // Theme one burns grey to black, theme zero leaves it: disabling fades from one to the other.
    const QColor grey(128, 128, 128);
    auto themed = shownButton(std::make_shared<ButtStyle>(
        ButtStyle::Shapes::rect(0),
        ButtStyle::Modifiers{}.theme(pavane::Theme::normal(pavane::Blender::one),
                                     pavane::Theme::normal(pavane::Blender::one),
                                     pavane::Theme::normal(pavane::Blender::one),
                                     pavane::Theme::normal(pavane::Blender::zero))));
    EXPECT_EQ(centre(*themed, grey), QColor(Qt::black));
    themed->setEnabled(false);
    themed->stateAnimation()->setCurrentTime(175);
    const int between = centre(*themed, grey).red();
    // The bounds are wide on purpose: they only show that the result is neither of the end looks,
    // black or grey 128.
    EXPECT_GT(between, 10);
    EXPECT_LT(between, 120);
    themed->stateAnimation()->setCurrentTime(350);
    EXPECT_EQ(centre(*themed, grey), grey);
}

TEST(PavaneButtTransitionTest, HiddenButtonsAndSettledStatesDoNotAnimate) {
    StyledButton hidden(QString(), opacityStyle());
    hidden.setFixedSize(60, 30);
    QPalette pal = hidden.palette();
    pal.setColor(QPalette::ButtonText, Qt::black);
    hidden.setPalette(pal);
    hidden.setEnabled(false);
    EXPECT_EQ(hidden.stateAnimation()->state(), QAbstractAnimation::Stopped);
    // A transition of 1 means the new look applies in full, so the centre reads the disabled grey,
    // 204, with no time passing.
    EXPECT_DOUBLE_EQ(hidden.currentState().transition, 1.0);
    EXPECT_NEAR(centre(hidden).red(), 204, 2);

    // Setting the state it already has starts nothing.
    auto shown = shownButton(opacityStyle());
    shown->setEnabled(true);
    EXPECT_EQ(shown->stateAnimation()->state(), QAbstractAnimation::Stopped);
    EXPECT_NEAR(centre(*shown).red(), 128, 2);
}

}  // namespace
