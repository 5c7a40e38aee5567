/*
 * Paints three button styles that have no plate: a symbol, a label between two bars, and a themed
 * label. Each works out its value for the previous and for the present interaction state and moves
 * between them by the clamped transition. Plain opacities are interpolated and drawn once, while
 * themed levels go through themedCrossfade, which draws the old and the new level over each other.
 */
#include "Pavane/controls/buttons/LabelButtonStyles.h"

#include "Pavane/controls/buttons/ButtonPaint.h"
#include "Pavane/controls/theming/SystemColors.h"
#include "platform/ui/SymbolIcons.h"

namespace pavane {

namespace {

InteractionState nowOf(const ButtonState& s) { return {s.enabled, s.hover, s.pressed}; }

// The two 1-point bars at the sides of `rect`, 3 points from top and bottom.
void paintBars(QPainter& painter, const QRectF& rect) {
    // A 24-point high button gets bars 18 points high. The fill is the painter's brush, which
    // themedCrossfade has set to the level's grey by the time this runs.
    const QRectF r = rect.adjusted(0, 3, 0, -3);
    painter.fillRect(QRectF(r.left(), r.top(), 1, r.height()), painter.brush());
    painter.fillRect(QRectF(r.right() - 1, r.top(), 1, r.height()), painter.brush());
}

}  // namespace

// ---- Icon ----

ButtStyle::Icon::Icon(QString id, std::optional<Color> color) : id_(std::move(id)), color_(std::move(color)) {}

// Each side is raised to at least 16 on its own: a 10 × 20 label gives a 16 × 20 body.
QSizeF ButtStyle::Icon::bodySize(const QSizeF& label) const { return label.expandedTo(QSizeF(16, 16)); }

// Pressed counts only together with hover, so a button held down with the pointer moved away looks
// as it does at rest. The enabled flag is not read.
double ButtStyle::Icon::opacity(const InteractionState& s) { return !s.hover ? 0.8 : s.pressed ? 0.7 : 1.0; }

Blender ButtStyle::Icon::level(const InteractionState& s) {
    return !s.hover ? Blender::lvl_5 : s.pressed ? Blender::lvl_7 : Blender::lvl_8;
}

void ButtStyle::Icon::paint(QPainter& painter, const ButtonState& state) const {
    paintScaledLabel(painter, state, 1.0);  // behind the image
    const double t = std::clamp(state.transition, 0.0, 1.0);
    const InteractionState now = nowOf(state);
    // With a colour there is no blend mode to change, so one drawing with a mixed opacity is
    // enough: from 0.8 to 1.0 at t = 0.5 it is 0.9.
    if (color_) {
        painter.save();
        painter.setOpacity(painter.opacity() * mixValue(opacity(state.previous), opacity(now), t));
        platform::SymbolIcons::paint(painter, state.rect, id_, resolvedIn(*color_, state.colorScheme));
        painter.restore();
        return;
    }
    // Without a colour the grey depends on the level, so the symbol may be drawn twice, each time
    // in the brush colour of its pass.
    themedCrossfade(painter, state.colorScheme, level(state.previous), level(now), t, 1.0,
                    [&](QPainter& p) { platform::SymbolIcons::paint(p, state.rect, id_, p.brush().color()); });
}

// ---- InBetween ----

ButtStyle::InBetween::InBetween(std::optional<Color> color, double defaultAlpha)
    : color_(std::move(color)), defaultAlpha_(defaultAlpha) {}

QSizeF ButtStyle::InBetween::bodySize(const QSizeF& label) const { return label + QSizeF(10, 0); }

// Pressed is tested first and does not need hover here, unlike in Icon and Label.
double ButtStyle::InBetween::labelOpacity(const InteractionState& s) const {
    return s.pressed ? 0.7 : s.hover ? 1.0 : defaultAlpha_;
}

void ButtStyle::InBetween::paint(QPainter& painter, const ButtonState& state) const {
    const double t = std::clamp(state.transition, 0.0, 1.0);
    const InteractionState now = nowOf(state);
    // The bars follow hover alone: entering the button at t = 0.3 shows them at 0.3, leaving it at
    // t = 0.3 shows them at 0.7.
    const double bars = mixValue(state.previous.hover ? 1.0 : 0.0, now.hover ? 1.0 : 0.0, t);
    // Equal levels and t = 1 make this a single pass whose alpha is the bars' visibility; at 0 the
    // pass returns without drawing.
    themedCrossfade(painter, state.colorScheme, Blender::lvl_5, Blender::lvl_5, 1.0, bars,
                    [&](QPainter& p) { paintBars(p, state.rect); });
    painter.save();
    painter.setOpacity(painter.opacity() * mixValue(labelOpacity(state.previous), labelOpacity(now), t));
    // Set between save and restore, as is the opacity, so neither reaches what is painted after
    // the button.
    painter.setPen(color_ ? resolvedIn(*color_, state.colorScheme) : state.foreground);
    paintScaledLabel(painter, state, 1.0);
    painter.restore();
}

// ---- Label ----

ButtStyle::Label::Label(std::optional<Color> color, std::optional<int> decrement) : color_(std::move(color)), dec_(decrement) {}

// Disabled is tested first, then missing hover, so pressed matters only on an enabled, hovered
// button. The decrement comes last and applies to all four levels: a hovered label with a
// decrement of 2 goes from level 8 to 6.
Blender ButtStyle::Label::level(const InteractionState& s, std::optional<int> decrement) {
    const Blender base = !s.enabled ? Blender::lvl_4 : !s.hover ? Blender::lvl_7 : s.pressed ? Blender::lvl_9 : Blender::lvl_8;
    return base.decrement(decrement);
}

void ButtStyle::Label::paintThemedLabel(QPainter& painter, const ButtonState& state, const QRectF& rect,
                                        const std::optional<Color>& color, std::optional<int> decrement) {
    const double t = std::clamp(state.transition, 0.0, 1.0);
    themedCrossfade(painter, state.colorScheme, level(state.previous, decrement), level(nowOf(state), decrement), t, 1.0,
                    [&](QPainter& p) {
                        // The label callback gets the pass's grey as its pen, taken from the
                        // brush, so the label takes the tint of the level being drawn.
                        p.setPen(p.brush().color());
                        if (state.paintLabelIn) state.paintLabelIn(p, rect);
                    });
    // The colour copy has to follow the themed label to lie on top of it. Its 0.3 stays the same
    // through a transition; only the themed label beneath it fades between levels.
    if (color && state.paintLabelIn) {
        painter.save();
        painter.setOpacity(painter.opacity() * 0.3);
        painter.setPen(resolvedIn(*color, state.colorScheme));
        state.paintLabelIn(painter, rect);
        painter.restore();
    }
}

void ButtStyle::Label::paint(QPainter& painter, const ButtonState& state) const {
    paintThemedLabel(painter, state, state.rect, color_, dec_);
}

}  // namespace pavane
