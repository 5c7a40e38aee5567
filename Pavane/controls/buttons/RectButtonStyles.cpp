/*
 * Draws three button looks built on a rounded rectangle. RectSolid and RectTheme work out the look
 * of the previous and the current interaction state and blend them by the transition; RectStroke
 * follows the hover progress alone. Plain colours and opacities are mixed as values, while themed
 * plates are cross-faded as two fills. Each themed tint brings its own composition mode, set
 * inside a save and restore pair so that the label painted afterwards is not blended with it.
 */
#include "Pavane/controls/buttons/RectButtonStyles.h"

#include "Pavane/controls/buttons/ButtonPaint.h"
#include "Pavane/controls/theming/SystemColors.h"

#include <QPainterPath>

#include <algorithm>

namespace pavane {

// ---- RectSolid ----

ButtStyle::RectSolid::RectSolid(double padding, Color color) : padding_(sanePadding(padding)), color_(std::move(color)) {}

QSizeF ButtStyle::RectSolid::bodySize(const QSizeF& label) const { return label.grownBy({padding_, padding_, padding_, padding_}); }

// The order of the tests is the priority: a disabled button gives 0.5 even when its hover flag is
// still set, and a pressed one gives 0.6 whether hovered or not.
double ButtStyle::RectSolid::plateOpacity(const InteractionState& s) {
    if (!s.enabled) return 0.5;
    if (s.pressed) return 0.6;
    return s.hover ? 1.0 : 0.75;
}

void ButtStyle::RectSolid::paint(QPainter& painter, const ButtonState& state) const {
    // Grey replaces the colour in a disabled state, so disabling blends the hue as well as the
    // opacity.
    auto plate = [&](const InteractionState& s) {
        return s.enabled ? resolvedIn(color_, state.colorScheme) : resolvedIn(systemGray(), state.colorScheme);
    };
    const InteractionState now{state.enabled, state.hover, state.pressed};
    const double t = std::clamp(state.transition, 0.0, 1.0);
    const QColor from = plate(state.previous), to = plate(now);
    QColor c = mix(from, to, t);
    const double opacity = mixValue(plateOpacity(state.previous), plateOpacity(now), t);
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    painter.fillPath(roundedRect(state.rect, 7), c);
    painter.restore();
    painter.save();
    // The label has its own opacity, which depends on enabled only. Pressing a hovered button
    // takes the plate from 1.0 to 0.6 and leaves the label at full strength.
    painter.setOpacity(painter.opacity() * mixValue(state.previous.enabled ? 1.0 : 0.5, state.enabled ? 1.0 : 0.5, t));
    paintScaledLabel(painter, state, 1.0);
    painter.restore();
}

// ---- RectStroke ----

ButtStyle::RectStroke::RectStroke(double padding) : padding_(sanePadding(padding)) {}

QSizeF ButtStyle::RectStroke::bodySize(const QSizeF& label) const { return label.grownBy({padding_, padding_, padding_, padding_}); }

void ButtStyle::RectStroke::paint(QPainter& painter, const ButtonState& state) const {
    if (state.hoverProgress > 0) {
        painter.save();
        painter.setOpacity(painter.opacity() * state.hoverProgress);
        const ThemeTint tint = resolve(Theme::normal(Blender::lvl_5), state.colorScheme);
        painter.setCompositionMode(tint.mode);
        // Half a pixel of inset keeps the 1 wide line inside the bounds: at a left edge of 0 the
        // pen is centred on 0.5 and covers 0 to 1.
        painter.strokePath(roundedRect(state.rect.adjusted(0.5, 0.5, -0.5, -0.5), 7), outlinePen(tint.color, 1.0));
        painter.restore();
    }
    paintScaledLabel(painter, state, 1.0);
}

// ---- RectTheme ----

ButtStyle::RectTheme::RectTheme(double cornerRadius) : cornerRadius_(sanePadding(cornerRadius)) {}

Blender ButtStyle::RectTheme::level(const InteractionState& s) {
    if (!s.enabled) return Blender::lvl_1;
    // The sum is 2, 3 or 4, and the result is dereferenced unchecked, so these raw values must
    // exist in Blender.
    return *Blender::fromRawValue(2 + (s.hover ? 1 : 0) + (s.pressed ? 1 : 0));
}

void ButtStyle::RectTheme::paintPlate(QPainter& painter, const QRectF& rect, const InteractionState& now, ColorScheme scheme,
                                      const InteractionState& previous, double transition) const {
    const QPainterPath path = roundedRect(rect, cornerRadius_);
    const double t = std::clamp(transition, 0.0, 1.0);
    auto fill = [&](Blender level, double alpha) {
        if (alpha <= 0) return;
        painter.save();
        painter.setOpacity(painter.opacity() * alpha);
        const ThemeTint tint = resolve(Theme::normal(level), scheme);
        painter.setCompositionMode(tint.mode);
        painter.fillPath(path, tint.color);
        painter.restore();
    };
    // Blend modes do not interpolate: the old level fades out as the new one fades in.
    if (t < 1.0 && !(level(previous) == level(now))) fill(level(previous), 1.0 - t);
    // Different states can share a level: hovered only and pressed only both give 3. Then there is
    // nothing to fade, and the plate is filled once at full strength.
    fill(level(now), t < 1.0 && !(level(previous) == level(now)) ? t : 1.0);
}

void ButtStyle::RectTheme::paint(QPainter& painter, const ButtonState& state) const {
    const InteractionState now{state.enabled, state.hover, state.pressed};
    paintPlate(painter, state.rect, now, state.colorScheme, state.previous, state.transition);
    const double t = std::clamp(state.transition, 0.0, 1.0);
    painter.save();
    painter.setOpacity(painter.opacity() * mixValue(state.previous.enabled ? 1.0 : 0.5, state.enabled ? 1.0 : 0.5, t));
    paintScaledLabel(painter, state, 1.0);
    painter.restore();
}

}  // namespace pavane
