#pragma once

// Three button styles that put a rounded rectangle behind the label:
//
//   RectSolid(padding, color)  the label padded on every edge over a plate of `color` (radius 7):
//                              opacity 0.75 at rest, 1.0 hovered, 0.6 pressed (pressed wins);
//                              disabled: a grey plate at 0.5 and the label at 0.5
//   RectStroke(padding)        the padded label inside a 1 px outline (radius 7) themed at level 5,
//                              shown only while hovered; pressing and disabling change nothing
//   RectTheme(cornerRadius)    a themed plate exactly the label's size: level 2 at rest, one level
//                              up for hover and one for pressed (4 for both), level 1 disabled;
//                              the label at 0.5 when disabled
//
// Every change of the state the look depends on animates with the ease-in-out 0.35 s transition.

#include "pavane_export.h"

#include "Pavane/controls/buttons/ButtStyle.h"

namespace pavane {

class PAVANE_EXPORT ButtStyle::RectSolid : public ButtonStyle {
public:
    RectSolid(double padding, Color color);
    void paint(QPainter& painter, const ButtonState& state) const override;
    int stateAnimationMs() const override { return 350; }
    QSizeF bodySize(const QSizeF& labelSize) const override;

    // The plate's opacity in a state (disabled: the grey plate's).
    static double plateOpacity(const InteractionState& state);

private:
    double padding_;
    Color color_;
};

class PAVANE_EXPORT ButtStyle::RectStroke : public ButtonStyle {
public:
    explicit RectStroke(double padding);
    void paint(QPainter& painter, const ButtonState& state) const override;
    int hoverAnimationMs() const override { return 350; }
    QSizeF bodySize(const QSizeF& labelSize) const override;

private:
    double padding_;
};

class PAVANE_EXPORT ButtStyle::RectTheme : public ButtonStyle {
public:
    explicit RectTheme(double cornerRadius);
    void paint(QPainter& painter, const ButtonState& state) const override;
    int stateAnimationMs() const override { return 350; }

    // The plate's level in a state.
    static Blender level(const InteractionState& state);
    // Paints the plate of a state in `rect` (the check box of a toggle style uses it).
    void paintPlate(QPainter& painter, const QRectF& rect, const InteractionState& state, ColorScheme scheme,
                    const InteractionState& previous, double transition) const;

private:
    double cornerRadius_;
};

}  // namespace pavane
