#pragma once

// The general shape button style, and the type the ready-made styles of the library and the
// application's own styles derive from (it is open: subclass it and override paint, or build one
// from its two tables).
//
// Built from tables, it draws the label over a rounded rectangle, filled or stroked (1 px), chosen
// per state, tinted per state:
//   enabled and pressed    shapes.pressed with modifiers.pressed (pressed wins over hover)
//   enabled and hovered    shapes.hover   with modifiers.hover
//   enabled                shapes.normal  with modifiers.normal
//   disabled               shapes.normal  with modifiers.disabled
// A modifier tints the shape with a theme (drawn through shape theming, its grey winning over a
// colour), else with a colour, else the inherited foreground; its opacity applies on top. The
// background is exactly the label's size. The label itself is drawn unchanged.
//
// A change of enabled, hover or pressed is animated (ease in and out, 0.35 s): corner radius,
// colour and opacity move from the old entry's to the new one's; where the shape changes between
// filled and stroked, or a theme is involved, the old look fades out as the new one fades in.

#include "pavane_export.h"

#include "Pavane/controls/theming/Blender.h"
#include "Pavane/controls/buttons/StyledButton.h"
#include "Pavane/foundation/Color.h"

#include <optional>

namespace pavane {

class PAVANE_EXPORT ButtStyle : public ButtonStyle {
public:
    class PAVANE_EXPORT Shape {
    public:
        static Shape rect(double rounded) { return Shape(false, rounded); }
        static Shape strokeRect(double rounded) { return Shape(true, rounded); }
        bool isStroke() const { return stroke_; }
        double radius() const { return radius_; }
        // The shape's outline in a rectangle (a stroke is inset by half its 1 px line).
        QPainterPath path(const QRectF& rect) const;
        bool operator==(const Shape&) const = default;

    private:
        Shape(bool stroke, double radius) : stroke_(stroke), radius_(radius) {}
        bool stroke_;
        double radius_;
    };

    class PAVANE_EXPORT Shapes {
    public:
        static Shapes rectRadius(double normal, double hover, double pressed);
        static Shapes rect(double radius);
        static Shapes strokeRect(double radius);
        const Shape& normal() const { return normal_; }
        const Shape& hover() const { return hover_; }
        const Shape& pressed() const { return pressed_; }

    private:
        Shapes(Shape n, Shape h, Shape p) : normal_(n), hover_(h), pressed_(p) {}
        Shape normal_, hover_, pressed_;
    };

    class PAVANE_EXPORT Modifier {
    public:
        static Modifier opacity(double value);
        static Modifier theme(Theme value);
        static Modifier color(Color value);
        const std::optional<double>& opacity() const { return opacity_; }
        const std::optional<Theme>& theme() const { return theme_; }
        const std::optional<Color>& color() const { return color_; }
        // No field set: the shape drawn bare.
        Modifier() = default;

    private:
        std::optional<double> opacity_;
        std::optional<Theme> theme_;
        std::optional<Color> color_;
    };

    struct PAVANE_EXPORT Modifiers {
        Modifier normal, hover, pressed, disabled;
        // Four theme modifiers; the receiver is not read.
        Modifiers theme(Theme normal, Theme hover, Theme press, Theme disabled) const;
    };

    // The ready-made styles declared in this type, each in its own header of buttons/:
    // RectSolid, RectStroke, RectTheme (RectButtonStyles.h), Tab (TabButtonStyle.h), Fancy
    // (NeuButtonStyle.h), Icon, InBetween, Label (LabelButtonStyles.h), PopOver
    // (PopOverButtonStyles.h).
    class RectSolid;
    class RectStroke;
    class RectTheme;
    class Tab;
    class Fancy;
    class Icon;
    class InBetween;
    class Label;
    struct PopOver;

    ButtStyle(Shapes shapes, Modifiers modifiers);

    void paint(QPainter& painter, const ButtonState& state) const override;
    int stateAnimationMs() const override { return 350; }

    // Draws one shape with one modifier (for styles built on this one).
    static void paintShape(QPainter& painter, const Shape& shape, const Modifier& modifier, const ButtonState& state);

    const Shapes& shapes() const { return shapes_; }
    const Modifiers& modifiers() const { return modifiers_; }

private:
    struct Entry {
        const Shape& shape;
        const Modifier& modifier;
    };
    Entry entry(const InteractionState& state) const;

    Shapes shapes_;
    Modifiers modifiers_;
};

}  // namespace pavane
