/*
 * Checks the toggle widget, its styles, the tri-state control and the checked-item model through
 * their public behaviour. Widget tests send real mouse clicks to computed rectangles and then read
 * the state, the count of signals or the owner's variable. Animations are moved by hand with
 * setCurrentTime(), so those results do not hang on the clock; whether a widget is shown matters,
 * because hidden ones jump to the end. Style tests skip the widget, painting a hand-made
 * ToggleState into an image and sampling pixels away from edges and glyphs.
 */
#include "Pavane/controls/toggles/CheckboxToggleStyle.h"
#include "Pavane/controls/toggles/NoLblIosToggleStyleCustom.h"
#include "Pavane/controls/toggles/RadioBtnToggleStyle.h"
#include "Pavane/controls/toggles/StyledToggle.h"
#include "Pavane/controls/toggles/ToggStyle.h"
#include "Pavane/controls/toggles/ToggleMixed.h"
#include "Pavane/controls/toggles/ToggleModel.h"
#include "Pavane/foundation/ViewModifiers.h"

#include <QImage>
#include <QPainter>
#include <QSet>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

namespace {

using pavane::StyledToggle;
using pavane::ToggleStyle;
using pavane::ToggStyle;

// Takes the state by value, so the rectangles filled in here do not reach the caller's copy.
QImage paintToggle(const ToggleStyle& style, pavane::ToggleState state, QSize size, QColor background = Qt::white) {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(background);
    state.rect = QRectF(QPointF(0, 0), QSizeF(size));
    // A case that leaves the control rectangle empty gets one of the style's own size at the
    // origin.
    if (state.controlRect.isEmpty()) state.controlRect = QRectF(QPointF(0, 0), style.controlSize(QFont()));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    style.paint(p, state);
    return img;
}

TEST(PavaneStyledToggleTest, OnlyATapOnTheControlFlipsItOnce) {
    const auto styles = {std::shared_ptr<const ToggleStyle>(std::make_shared<ToggStyle::Slider>(pavane::Color(0, 0, 1), 26)),
                         std::shared_ptr<const ToggleStyle>(std::make_shared<ToggStyle::Oru>()), ToggleStyle::checkboxCust(),
                         ToggleStyle::radioBtnCust(), ToggleStyle::nolblIosStyle()};
    for (const auto& style : styles) {
        StyledToggle toggle("Label", style);
        // The control and label rectangles are laid out in the widget, so it needs its proper size
        // before they are read.
        toggle.resize(toggle.sizeHint());
        int toggles = 0;
        // Counting the signal catches a click that flips twice, which would end in the old state
        // and look like no change.
        QObject::connect(&toggle, &StyledToggle::toggled, [&] { ++toggles; });
        const QRectF control = toggle.controlRect();
        QTest::mouseClick(&toggle, Qt::LeftButton, {}, control.center().toPoint());
        EXPECT_TRUE(toggle.isOn());
        EXPECT_EQ(toggles, 1);
        EXPECT_EQ(toggle.onProgress(), 1.0);  // hidden: no animation to wait for
        const QRectF label = toggle.labelRect();
        // The style without a label has no second area to click, so this part is skipped for it.
        if (!label.isEmpty()) {
            EXPECT_FALSE(control.intersects(label));
            QTest::mouseClick(&toggle, Qt::LeftButton, {}, label.center().toPoint());
            EXPECT_TRUE(toggle.isOn()) << "a tap on the label changes nothing";
        }
        QTest::mouseClick(&toggle, Qt::LeftButton, {}, control.center().toPoint());
        EXPECT_FALSE(toggle.isOn());
        // Two control clicks give 2, so the label click in between emitted nothing either.
        EXPECT_EQ(toggles, 2);
    }
}

TEST(PavaneStyledToggleTest, ABoundToggleWritesTheNegationAndShowsWhatTheOwnerKeeps) {
    // Declared before the toggle, so the variables its binding refers to outlive it.
    bool value = true;
    int writes = 0;
    bool refuse = false;
    StyledToggle toggle("x", ToggleStyle::checkboxCust());
    // The setter counts every write but can decline to store it, which tells apart what the toggle
    // asked for and what the owner kept.
    toggle.setBinding({[&] { return value; }, [&](bool v) {
                           ++writes;
                           if (!refuse) value = v;
                       }});
    toggle.resize(toggle.sizeHint());
    EXPECT_TRUE(toggle.isOn());
    const QPoint box = toggle.controlRect().center().toPoint();
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, box);
    EXPECT_FALSE(value);
    EXPECT_FALSE(toggle.isOn());
    refuse = true;
    // The value is false here, so this click writes true. The owner drops it, and the toggle must
    // read false back instead of showing what it wrote.
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, box);
    EXPECT_EQ(writes, 2);
    EXPECT_FALSE(toggle.isOn()) << "the owner kept false";
    // Changed without the toggle's knowledge; the refresh() that follows is what makes it read the
    // value.
    value = true;
    toggle.refresh();
    EXPECT_TRUE(toggle.isOn());
}

TEST(PavaneStyledToggleTest, LabelsAreShownVerbatim) {
    // "&" is text, not a mnemonic: the label is as wide as the plain string.
    for (const QString& text : {QString("Save & quit"), QString("&&"), QString("%1 items")}) {
        // With mnemonic handling "&" would vanish and "&&" would shrink to one character, so
        // either label would measure narrower than its plain text.
        StyledToggle toggle(text, ToggleStyle::checkboxCust());
        const QFontMetricsF fm(toggle.font());
        EXPECT_NEAR(toggle.labelRect().width(), fm.size(Qt::TextSingleLine, text).width(), 0.01) << text.toStdString();
    }
    StyledToggle unlabelled("ignored", ToggleStyle::nolblIosStyle());
    EXPECT_TRUE(unlabelled.labelRect().isEmpty());
    // Exactly the control's size: without a label, no room for the gap is added either.
    EXPECT_EQ(unlabelled.sizeHint(), QSize(29, 15));
}

TEST(PavaneStyledToggleTest, KnobOffsetsAndAnimationEnds) {
    EXPECT_DOUBLE_EQ(ToggStyle::Slider::knobOffset(0), -11);
    EXPECT_DOUBLE_EQ(ToggStyle::Slider::knobOffset(1), 11);
    // The knob is the smaller of 48 and the height, less 6: 26 gives 20 and 10 gives 4. A negative
    // height must end at 0.
    EXPECT_DOUBLE_EQ(ToggStyle::Slider(pavane::Color(), 26).knobDiameter(), 20);
    EXPECT_DOUBLE_EQ(ToggStyle::Slider(pavane::Color(), 10).knobDiameter(), 4);
    EXPECT_DOUBLE_EQ(ToggStyle::Slider(pavane::Color(), -5).knobDiameter(), 0);
    // A width of 45 makes the travel a whole number, 45 / 4.5 = 10.
    const pavane::NoLblIosToggleStyleCustom ios(45, 15, 20, pavane::Color(0, 1, 0));
    EXPECT_DOUBLE_EQ(ios.knobOffset(0), -10);
    EXPECT_DOUBLE_EQ(ios.knobOffset(1), 10);

    // A visible toggle animates the knob; driven to its end it rests on the other side.
    StyledToggle toggle("", std::make_shared<ToggStyle::Slider>(pavane::Color(0, 0, 1), 26));
    toggle.resize(toggle.sizeHint());
    // Has to come before setOn(), since a hidden toggle would jump to the end and start no
    // animation.
    toggle.show();
    toggle.setOn(true);
    ASSERT_EQ(toggle.onAnimation()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(toggle.onAnimation()->duration(), 100);
    // Half of the 100 ms on a linear curve gives 0.5, whatever time has really passed.
    toggle.onAnimation()->setCurrentTime(50);
    EXPECT_NEAR(toggle.onProgress(), 0.5, 1e-9);  // linear
    toggle.onAnimation()->setCurrentTime(100);
    EXPECT_DOUBLE_EQ(toggle.onProgress(), 1.0);
}

TEST(PavaneStyledToggleTest, SampledPixelsOfTheSwitches) {
    // Slider, 48 × 26 on white: the knob is white at +11 from the centre when on, −11 when off;
    // the on track carries the colour.
    const ToggStyle::Slider slider(pavane::Color(0, 0, 1), 26);
    for (bool on : {false, true}) {
        SCOPED_TRACE(on ? "on" : "off");
        pavane::ToggleState s;
        s.isOn = on;
        s.onProgress = on ? 1 : 0;
        s.controlRect = QRectF(0, 0, 48, 26);
        // The grey background keeps the white knob distinct from whatever lies behind the switch.
        const QImage img = paintToggle(slider, s, QSize(48, 26), QColor(200, 200, 200));
        // On, x = 28 lies in the knob (25 to 45) and left of the glyph (31 to 39). Off, x = 20
        // lies in the knob (3 to 23) and right of the glyph (9 to 17).
        const int knobX = on ? 24 + 11 - 7 : 24 - 11 + 7;  // inside the knob, clear of the glyph
        EXPECT_EQ(img.pixelColor(knobX, 13), QColor(Qt::white));
        // Samples the end the knob has left: x = 4 when on and x = 44 when off.
        const QColor track = img.pixelColor(on ? 4 : 44, 13);
        // The theme's tint lies under the colour, so the test asks for a clear lead of blue rather
        // than an exact value. The off track has to stay neutral, with blue and red nearly equal.
        if (on) EXPECT_GT(track.blue(), track.red() + 40);
        else EXPECT_NEAR(track.blue(), track.red(), 3);
    }
    // The label-less switch: green track while on, grey off, at 0.9 unless hovered.
    const auto ios = ToggleStyle::nolblIosStyle();
    pavane::ToggleState on;
    on.isOn = true;
    on.onProgress = 1;
    // Full hover brings the opacity to 1.0, so the pixel can be compared with the exact green.
    on.hoverProgress = 1;
    // The on knob covers roughly x = 14 to 27, so x = 4 shows bare track.
    const QColor green = paintToggle(*ios, on, QSize(29, 15)).pixelColor(4, 7);
    EXPECT_EQ(green, QColor(52, 199, 89));
    pavane::ToggleState off;
    // Over black, an opacity of 0.9 simply scales the grey: 142 × 0.9 is about 127. The off knob
    // ends near x = 15, well clear of x = 27.
    const QColor grey = paintToggle(*ios, off, QSize(29, 15), Qt::black).pixelColor(27, 7);
    EXPECT_NEAR(grey.red(), int(142 * 0.9), 2) << "drawn at 0.9 at rest";
}

TEST(PavaneToggleModelTest, EqualByItemWhateverTheFlagOrTheHash) {
    using Model = pavane::ToggleModel<std::string>;
    EXPECT_EQ(Model("a", true), Model("a", false));
    EXPECT_NE(Model("a", true), Model("b", true));
    EXPECT_EQ(std::hash<Model>{}(Model("a", true)), std::hash<Model>{}(Model("a", false)));
    // Equal items with different flags collapse into one entry, which needs equal hashes as well
    // as equality.
    std::unordered_set<Model> set{Model("a", true), Model("a", false)};
    EXPECT_EQ(set.size(), 1u);

    // Different items that hash alike stay different.
    struct Colliding {
        int id;
        bool operator==(const Colliding&) const = default;
    };
    // A constant hash puts every model in one bucket, so equality alone has to keep them apart. If
    // equality compared hashes, the set below would hold one entry instead of two.
    struct SameHash {
        size_t operator()(const pavane::ToggleModel<Colliding>&) const { return 7; }
    };
    using Odd = pavane::ToggleModel<Colliding>;
    EXPECT_NE(Odd({1}, false), Odd({2}, false));
    std::unordered_set<Odd, SameHash> odd{Odd({1}, false), Odd({2}, true)};
    EXPECT_EQ(odd.size(), 2u);

    // QSet goes through qHash rather than std::hash, so this covers the other hash function.
    QSet<pavane::ToggleModel<QString>> qset{{QString("x"), true}, {QString("x"), false}};
    EXPECT_EQ(qset.size(), 1);
}

TEST(PavaneToggleMixedTest, ATapCallsTheActionAndLeavesTheStateToTheOwner) {
    using S = pavane::ToggleMixed::CheckState;
    int taps = 0;
    pavane::ToggleMixed mixed(S::off, 30, 20, [&] { ++taps; });
    // The same size as the control, so the click at (15, 10) hits its centre.
    mixed.resize(30, 20);
    QTest::mouseClick(&mixed, Qt::LeftButton, {}, QPoint(15, 10));
    EXPECT_EQ(taps, 1);
    // The action only counts, so an unchanged state shows that the control does not flip itself.
    EXPECT_EQ(mixed.state(), S::off);
    EXPECT_EQ(pavane::ToggleMixed::str(S::off), " ");

    // Covers all three states, with mixed going to on.
    struct Case {
        S from, to;
    } cases[] = {{S::on, S::off}, {S::off, S::on}, {S::mixed, S::on}};
    for (auto c : cases) {
        S s = c.from;
        pavane::ToggleMixed::toggle(s);
        EXPECT_EQ(s, c.to);
    }
    // The glyph changes with the owner's new state, cross-fading when shown.
    mixed.show();
    mixed.setState(S::mixed);
    ASSERT_EQ(mixed.stateAnimation()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(mixed.stateAnimation()->duration(), 300);
    mixed.stateAnimation()->setCurrentTime(300);
    // Grabbing runs paintEvent() in the settled state. It checks that painting yields an image,
    // not what the image shows.
    const QImage img = mixed.grab().toImage();
    EXPECT_FALSE(img.isNull());
}

}  // namespace

// Inside a widget marked to never animate, the controls jump to their end value; a card's content
// is marked so.
TEST(PavaneStyledToggleTest, MarkedContainersNeverAnimate) {
    using S = pavane::ToggleMixed::CheckState;
    // Both ways of marking have to stop the animations checked here.
    for (auto mark : {pavane::animationDisable, pavane::animationMovementDisable}) {
        QWidget outer;
        auto* inner = new QWidget(&outer);
        // The mark goes on the outermost widget, two levels above the controls and before they
        // exist, so they have to find it through their parents.
        mark(&outer);
        auto* toggle = new StyledToggle("", std::make_shared<ToggStyle::Slider>(pavane::Color(0, 0, 1), 26), inner);
        toggle->resize(toggle->sizeHint());
        auto* mixed = new pavane::ToggleMixed(S::off, 30, 20, [] {}, inner);
        // Shown first, because hidden controls jump to the end anyway and the checks on setOn()
        // and setState() would then prove nothing about the mark.
        outer.show();
        toggle->setOn(true);
        EXPECT_NE(toggle->onAnimation()->state(), QAbstractAnimation::Running);
        EXPECT_DOUBLE_EQ(toggle->onProgress(), 1.0);
        toggle->setEnabled(false);
        EXPECT_NE(toggle->stateAnimation()->state(), QAbstractAnimation::Running);
        mixed->setState(S::on);
        EXPECT_NE(mixed->stateAnimation()->state(), QAbstractAnimation::Running);
        EXPECT_TRUE(pavane::animationsDisabled(toggle));
    }
    QWidget plain;
    EXPECT_FALSE(pavane::animationsDisabled(&plain));
    // A null widget is a valid argument and counts as not marked.
    EXPECT_FALSE(pavane::animationsDisabled(nullptr));
    auto* content = new QWidget;
    std::unique_ptr<QWidget> card(pavane::applyVisionStyle(content));
    EXPECT_TRUE(pavane::animationsDisabled(content));
    EXPECT_FALSE(pavane::animationsDisabled(card.get()));  // the card itself still fades in
}
