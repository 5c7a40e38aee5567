/*
 * Draws a button as one rounded rectangle, filled or stroked, with its label on top. paint picks a
 * shape and a modifier from the two tables by the button's state, and paintShape turns the
 * modifier into a colour, a blend mode and an opacity before it draws the shape's path. The shape
 * is painted between save and restore, so its blend mode and opacity do not carry over to the
 * label, which comes last.
 */
#include "Pavane/controls/ButtStyle.h"

#include <QPainterPath>

namespace pavane {

// The 1 px pen is centred on the path, so the inset keeps the whole line inside the rectangle: for
// a width of 100 the path runs from 0.5 to 99.5 and the line covers 0 to 100.
QPainterPath ButtStyle::Shape::path(const QRectF& rect) const {
    QPainterPath p;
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

void ButtStyle::paintShape(QPainter& painter, const Shape& shape, const Modifier& modifier, const ButtonState& state) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The colour is settled by overwriting: the foreground first, then the modifier's colour, then
    // the theme's tint, so a theme wins when both are set.
    QColor color = state.foreground;
    if (modifier.color()) color = modifier.color()->resolved(Appearance(state.colorScheme == ColorScheme::dark ? Appearance::darkAqua : Appearance::aqua));
    if (modifier.theme()) {
        const ThemeTint tint = resolve(*modifier.theme(), state.colorScheme);
        color = tint.color;
        painter.setCompositionMode(tint.mode);
    }
    // Multiplied into the painter's opacity so that a fade set by the caller survives: 0.5 outside
    // and 0.4 here draw at 0.2.
    if (modifier.opacity()) painter.setOpacity(painter.opacity() * *modifier.opacity());
    const QPainterPath path = shape.path(state.rect);
    if (shape.isStroke()) {
        QPen pen(color, 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.strokePath(path, pen);
    } else {
        painter.fillPath(path, color);
    }
    painter.restore();
}

void ButtStyle::paint(QPainter& painter, const ButtonState& state) const {
    if (!state.enabled)
        paintShape(painter, shapes_.normal(), modifiers_.disabled, state);
    else if (state.pressed)
        paintShape(painter, shapes_.pressed(), modifiers_.pressed, state);
    else if (state.hover)
        paintShape(painter, shapes_.hover(), modifiers_.hover, state);
    else
        paintShape(painter, shapes_.normal(), modifiers_.normal, state);
    paintScaledLabel(painter, state, 1.0);
}

}  // namespace pavane
