/*
 * Paints two toggle controls, a sliding switch and a small check box, from the ToggleState handed
 * in on each paint. The styles keep no state between paints: the rectangles give the geometry,
 * isOn picks colours and glyphs, and the progress values place or blend the moving parts. Layers
 * go down back to front, and a blend mode taken from the theme is set between save() and
 * restore(), so it does not carry over to the next layer.
 */
#include "Pavane/controls/toggles/ToggStyle.h"

#include "Pavane/controls/buttons/ButtonPaint.h"
#include "Pavane/controls/buttons/RectButtonStyles.h"
#include "Pavane/controls/theming/SystemColors.h"
#include "platform/ui/SymbolIcons.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace pavane {

namespace {
constexpr double sliderWidth = 48.0;
constexpr double oruGlyph = 7.0;
constexpr double oruPadding = 5.0;
}  // namespace

ToggStyle::Slider::Slider(Color color, double height) : color_(std::move(color)), height_(sanePadding(height)) {}

QSizeF ToggStyle::Slider::controlSize(const QFont&) const { return {sliderWidth, height_}; }

// Linear between the two ends, so 0.5 gives 0, the centre. The clamp keeps the knob within 11
// points of it even for a progress outside 0 to 1.
double ToggStyle::Slider::knobOffset(double onProgress) { return mixValue(-11.0, 11.0, std::clamp(onProgress, 0.0, 1.0)); }

// The smaller side less 3 points all round: a height of 26 gives 20 and 10 gives 4. Heights under
// 6 give 0 rather than a negative size.
double ToggStyle::Slider::knobDiameter() const { return std::max(0.0, std::min(sliderWidth, height_) - 6.0); }

void ToggStyle::Slider::paint(QPainter& painter, const ToggleState& state) const {
    if (state.paintLabel) state.paintLabel(painter);
    const QRectF frame = state.controlRect;
    const QPainterPath track = roundedRect(frame, 20);
    painter.save();
    const ThemeTint tint = resolve(Theme::normal(Blender::lvl_4), state.colorScheme);
    painter.setCompositionMode(tint.mode);
    painter.fillPath(track, tint.color);
    painter.restore();
    const QColor color = resolvedIn(color_, state.colorScheme);
    // The tint follows isOn, not onProgress, so the colour changes at once while the knob is still
    // sliding. Multiplying the opacity keeps any the painter already had.
    if (state.isOn) {
        painter.save();
        painter.setOpacity(painter.opacity() * 0.7);
        painter.fillPath(track, color);
        painter.restore();
    }
    const double d = knobDiameter();
    // In a 48 × 26 frame at progress 1 the centre is x = 24 + 11 = 35, so the 20-point knob covers
    // 25 to 45, 3 points from the edge.
    const QPointF centre = frame.center() + QPointF(knobOffset(state.onProgress), 0);
    const QRectF knob(centre - QPointF(d / 2, d / 2), QSizeF(d, d));
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(knob);
    painter.restore();
    // Built on the knob's centre, so the glyph travels with it.
    const QRectF glyph(centre - QPointF(4, 4), QSizeF(8, 8));
    platform::SymbolIcons::paint(painter, glyph, state.isOn ? "checkmark" : "xmark",
                                 state.isOn ? color : resolvedIn(systemGray(), state.colorScheme));
}

QSizeF ToggStyle::Oru::controlSize(const QFont&) const {
    // 7 + 2 × 5 = 17, so the control is 17 wide and 18 high.
    const double side = oruGlyph + 2 * oruPadding;
    // One point lower than the row's centre: the extra point keeps the box inside the widget.
    return {side, side + 1.0};
}

void ToggStyle::Oru::paint(QPainter& painter, const ToggleState& state) const {
    // Drops the extra top point again, which leaves a 17 × 17 box at the bottom of the control.
    const QRectF box = state.controlRect.adjusted(0, 1, 0, 0);
    ButtStyle::RectTheme(4).paintPlate(painter, box, state.interaction(), state.colorScheme, state.previous, state.transition);
    painter.save();
    const ThemeTint outline = resolve(Theme::normal(Blender::lvl_3), state.colorScheme);
    painter.setCompositionMode(outline.mode);
    // A 1-point line is centred on its path, so the half-point inset keeps it wholly inside the
    // box.
    painter.strokePath(roundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 4), outlinePen(outline.color, 1.0));
    painter.restore();
    if (state.isOn) {
        painter.save();
        const ThemeTint mark = resolve(Theme::normal(Blender::lvl_6), state.colorScheme);
        painter.setCompositionMode(mark.mode);
        platform::SymbolIcons::paint(painter, box.adjusted(oruPadding, oruPadding, -oruPadding, -oruPadding), "checkmark", mark.color);
        painter.restore();
    }
    if (state.paintLabel) state.paintLabel(painter);
}

}  // namespace pavane
