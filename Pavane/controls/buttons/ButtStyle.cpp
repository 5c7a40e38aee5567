/*
 * Draws a rounded shape behind the button's label and animates it between interaction states.
 * paint looks up the table entries for the previous and the present state and turns each modifier
 * into a Look. It then either draws one interpolated shape or crossfades the two looks, depending
 * on whether they can be mixed. Once the transition has reached 1 the previous state is not
 * consulted. The label is painted last, at scale 1, over whatever the shape left.
 */
#include "Pavane/controls/buttons/ButtStyle.h"

#include <QPainterPath>

#include <algorithm>

namespace pavane {

QPainterPath ButtStyle::Shape::path(const QRectF& rect) const {
    QPainterPath p;
    // Half a pixel on each side keeps the centred 1 px line within the rectangle; a 40 px high
    // button gets a path from 0.5 to 39.5.
    const QRectF r = stroke_ ? rect.adjusted(0.5, 0.5, -0.5, -0.5) : rect;
    p.addRoundedRect(r, radius_, radius_);
    return p;
}

ButtStyle::Shapes ButtStyle::Shapes::rectRadius(double normal, double hover, double pressed) {
    return Shapes(Shape::rect(normal), Shape::rect(hover), Shape::rect(pressed));
}
ButtStyle::Shapes ButtStyle::Shapes::rect(double radius) { return rectRadius(radius, radius, radius); }
ButtStyle::Shapes ButtStyle::Shapes::strokeRect(double radius) {
    return Shapes(Shape::strokeRect(radius), Shape::strokeRect(radius), Shape::strokeRect(radius));
}

ButtStyle::Modifier ButtStyle::Modifier::opacity(double value) {
    Modifier m;
    m.opacity_ = value;
    return m;
}
ButtStyle::Modifier ButtStyle::Modifier::theme(Theme value) {
    Modifier m;
    m.theme_ = std::move(value);
    return m;
}
ButtStyle::Modifier ButtStyle::Modifier::color(Color value) {
    Modifier m;
    m.color_ = std::move(value);
    return m;
}

ButtStyle::Modifiers ButtStyle::Modifiers::theme(Theme normal, Theme hover, Theme press, Theme disabled) const {
    return Modifiers{Modifier::theme(normal), Modifier::theme(hover), Modifier::theme(press), Modifier::theme(disabled)};
}

ButtStyle::ButtStyle(Shapes shapes, Modifiers modifiers) : shapes_(std::move(shapes)), modifiers_(std::move(modifiers)) {}

namespace {

// What a modifier makes of a shape: its colour, blend mode and opacity.
struct Look {
    QColor color;
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    // Set when the look comes from a theme, whose tint brings its own blend mode; paint then
    // crossfades instead of interpolating.
    bool themed = false;
    double opacity = 1.0;
};

// Later sources overwrite earlier ones: foreground, then colour, then theme. The opacity is kept
// apart from the colour so that it can be interpolated on its own and applies to themed looks too.
Look lookOf(const ButtStyle::Modifier& modifier, const ButtonState& state) {
    Look look;
    look.color = state.foreground;
    if (modifier.color())
        look.color = modifier.color()->resolved(
            Appearance(state.colorScheme == ColorScheme::dark ? Appearance::darkAqua : Appearance::aqua));
    if (modifier.theme()) {
        const ThemeTint tint = resolve(*modifier.theme(), state.colorScheme);
        look.color = tint.color;
        look.mode = tint.mode;
        look.themed = true;
    }
    if (modifier.opacity()) look.opacity = *modifier.opacity();
    return look;
}

// `alpha` is the look's share in a crossfade and multiplies with the look's own opacity and the
// painter's: 1.0 × 0.5 × 0.5 draws at 0.25. The save and restore confine the blend mode and the
// opacity to this one shape, which matters when two looks are drawn in a row.
void draw(QPainter& painter, const ButtStyle::Shape& shape, const Look& look, const QRectF& rect, double alpha) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(look.mode);
    painter.setOpacity(painter.opacity() * look.opacity * alpha);
    const QPainterPath path = shape.path(rect);
    if (shape.isStroke()) {
        QPen pen(look.color, 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.strokePath(path, pen);
    } else {
        painter.fillPath(path, look.color);
    }
    painter.restore();
}

double lerp(double a, double b, double t) { return a + (b - a) * t; }

// Mixes the four channels separately, alpha included and without premultiplying: halfway from
// transparent black to opaque white is a half-transparent mid grey.
QColor lerp(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(static_cast<float>(lerp(a.redF(), b.redF(), t)),
                            static_cast<float>(lerp(a.greenF(), b.greenF(), t)),
                            static_cast<float>(lerp(a.blueF(), b.blueF(), t)),
                            static_cast<float>(lerp(a.alphaF(), b.alphaF(), t)));
}

}  // namespace

// Draws the settled look at full strength; state.previous and state.transition play no part here.
void ButtStyle::paintShape(QPainter& painter, const Shape& shape, const Modifier& modifier, const ButtonState& state) {
    draw(painter, shape, lookOf(modifier, state), state.rect, 1.0);
}

// The order of the tests is the precedence: disabled beats pressed, and pressed beats hover. The
// entry holds references into this style's tables, so it must not outlive the style.
ButtStyle::Entry ButtStyle::entry(const InteractionState& s) const {
    if (!s.enabled) return {shapes_.normal(), modifiers_.disabled};
    if (s.pressed) return {shapes_.pressed(), modifiers_.pressed};
    if (s.hover) return {shapes_.hover(), modifiers_.hover};
    return {shapes_.normal(), modifiers_.normal};
}

void ButtStyle::paint(QPainter& painter, const ButtonState& state) const {
    const Entry to = entry({state.enabled, state.hover, state.pressed});
    // Clamped so that a progress outside 0 to 1 can neither extrapolate a radius or colour nor
    // give a negative opacity.
    const double t = std::clamp(state.transition, 0.0, 1.0);
    if (t >= 1.0) {
        paintShape(painter, to.shape, to.modifier, state);
    } else {
        const Entry from = entry(state.previous);
        // Both looks are resolved against the present foreground and colour scheme; only the table
        // entry comes from the previous state.
        const Look a = lookOf(from.modifier, state);
        const Look b = lookOf(to.modifier, state);
        if (from.shape.isStroke() == to.shape.isStroke() && !a.themed && !b.themed) {
            // Same kind of shape, plain colours: radius, colour and opacity move together.
            const double radius = lerp(from.shape.radius(), to.shape.radius(), t);
            // Both ends are of the same kind here, so the old shape's kind decides for the mix.
            // Radius 4 going to 8 at t = 0.25 gives 5.
            const Shape shape = from.shape.isStroke() ? Shape::strokeRect(radius) : Shape::rect(radius);
            Look look;
            look.color = lerp(a.color, b.color, t);
            // An entry without an opacity counts as 1.0, so going from none to 0.4 passes 0.7
            // halfway.
            look.opacity = lerp(a.opacity, b.opacity, t);
            draw(painter, shape, look, state.rect, 1.0);
        } else {
            // A change of kind or of blend mode cannot be interpolated: the old look fades out
            // while the new one fades in.
            draw(painter, from.shape, a, state.rect, 1.0 - t);
            // The shares add up to 1: at t = 0.25 the old look is drawn at 0.75 and the new one
            // over it at 0.25.
            draw(painter, to.shape, b, state.rect, t);
        }
    }
    paintScaledLabel(painter, state, 1.0);
}

}  // namespace pavane
