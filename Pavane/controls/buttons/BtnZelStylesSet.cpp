/*
 * Implements three label-animating button styles and the factory functions that hand them out.
 * Each paint reads the hover progress and the label scale from the button state, while each
 * pressedChanged only starts a spring on the button. The styles keep no animation state of their
 * own: a press moves the button's label scale, and a later paint picks it up from the state.
 */
#include "Pavane/controls/buttons/BtnZelStylesSet.h"

#include "Divodizara/core/DispatchHelpers.h"
#include "platform/dispatch/Dispatch.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPointer>

namespace pavane {

namespace {
const Spring kPressSpring{0.5, 0.5, 0, 2};
const Spring kScaleSpring{0.5, 0.3, 0, 2};
const Spring kBounceSpring{0.5, 0.2, 0, 2};
}  // namespace

void BtnZelStylesSet::Fancy::paint(QPainter& painter, const ButtonState& state) const {
    painter.save();
    // Hover progress runs from 0 to 1, so the label goes from 0.8 to 1.0 of the inherited opacity;
    // halfway through the fade it stands at 0.9.
    painter.setOpacity(painter.opacity() * (0.8 + 0.2 * state.hoverProgress));
    paintScaledLabel(painter, state, state.labelScale);
    painter.restore();
}

void BtnZelStylesSet::Fancy::pressedChanged(StyledButton& button, bool pressed) const {
    button.animateLabelScale(pressed ? 0.95 : 1.0, kPressSpring);
}

void BtnZelStylesSet::Highlight::paint(QPainter& painter, const ButtonState& state) const {
    if (state.hoverProgress > 0) {
        // The plate keeps the label's size; only the label scales.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        // The plate fades with the hover progress inside its own save and restore, so the label
        // below is drawn at the painter's full inherited opacity.
        painter.setOpacity(painter.opacity() * state.hoverProgress);
        QPainterPath plate;
        plate.addRoundedRect(state.rect, 5, 5);
        painter.fillPath(plate, color_.resolved(Appearance(state.colorScheme == ColorScheme::dark ? Appearance::darkAqua : Appearance::aqua)));
        painter.restore();
    }
    paintScaledLabel(painter, state, state.labelScale);
}

void BtnZelStylesSet::Highlight::pressedChanged(StyledButton& button, bool pressed) const {
    button.animateLabelScale(pressed ? 1.0 : 0.95, kPressSpring);
}

void BtnZelStylesSet::Scale::paint(QPainter& painter, const ButtonState& state) const {
    // Press and hover scales multiply: a label dropped to 0.8 while fully hovered is drawn at 0.8
    // × 1.1 = 0.88.
    paintScaledLabel(painter, state, state.labelScale * (1.0 + 0.1 * state.hoverProgress));
}

void BtnZelStylesSet::Scale::pressedChanged(StyledButton& button, bool pressed) const {
    if (pressed) {
        button.animateLabelScale(1.0, kScaleSpring);
        return;
    }
    button.animateLabelScale(0.8, kScaleSpring);
    // Never cancelled: every release schedules its own bounce-back. The button may be gone by then.
    QPointer<StyledButton> weak(&button);
    // A new press within the 0.3 s already aims at 1.0, so the late call then changes the spring
    // but not the target.
    divodizara::asyncAfter(platform::DispatchQueue::main(), 0.3, [weak] {
        if (weak) weak->animateLabelScale(1.0, kBounceSpring);
    });
}

std::shared_ptr<const BtnZelStylesSet::Fancy> BtnZelStyle::default_() { return std::make_shared<BtnZelStylesSet::Fancy>(1.0); }

std::shared_ptr<const BtnZelStylesSet::Highlight> BtnZelStyle::highlight() {
    // The palette is read when the style is made; a later palette change needs a new style to
    // show.
    return std::make_shared<BtnZelStylesSet::Highlight>(Color::fromQColor(QGuiApplication::palette().color(QPalette::Highlight)));
}

std::shared_ptr<const BtnZelStylesSet::Scale> BtnZelStyle::scale() {
    // The constructor is private and only this struct is a friend, so the object is made with new
    // here; std::make_shared would construct it from library code that has no access.
    return std::shared_ptr<const BtnZelStylesSet::Scale>(new BtnZelStylesSet::Scale());
}

}  // namespace pavane
