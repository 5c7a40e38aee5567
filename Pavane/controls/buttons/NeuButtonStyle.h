#pragma once

// The neumorphic button style: the label on a soft plate in the bundle's "mainColor" that looks
// raised at rest (a "lightShadow" up and to the left, a "darkShadow" down and to the right) and
// pressed in while held (outer shadows gone, a dark inner edge at the top and a light one at the
// bottom, fading towards the middle).
//
//   auto style = std::make_shared<ButtStyle::Fancy>(1, 0, 3, 1.0, 160, 12);  // the rest look
//
// Each button keeps four values of its own, seeded from the style: the outer shadows' opacity,
// the inner edges' opacity, the shadows' blur radius and offset, and the scale of the whole
// button. Pressing moves them to (0, 1, 0, 0.95), releasing to the rest look (1, 0, 3, 1.0),
// whatever was seeded, along a spring (response 0.5 s, damping 0.5, double speed).
//
// The plate is exactly `width` wide and as tall as the label with the default padding; the widget
// adds room around it for the shadows. Colours are looked up at every paint (namedColor).

#include "pavane_export.h"

#include "Pavane/controls/buttons/ButtStyle.h"

namespace pavane {

class PAVANE_EXPORT ButtStyle::Fancy : public ButtonStyle {
public:
    Fancy(double opacity, double opacityOp, double shadowRadiusXY, double scale, double width, double cornerRadius);

    void paint(QPainter& painter, const ButtonState& state) const override;
    void pressedChanged(StyledButton& button, bool pressed) const override;
    QSizeF bodySize(const QSizeF& labelSize) const override;

    // The four per-button values.
    struct Look {
        double opacity, opacityOp, shadowRadiusXY, scale;
    };
    static constexpr Look pressedLook{0, 1, 0, 0.95};
    static constexpr Look restLook{1, 0, 3, 1.0};
    // The look a button shows now (the seeded one before its first press).
    Look lookOf(const QWidget* button) const;
    // The plate's rectangle in a button's rectangle.
    QRectF plateRect(const QRectF& buttonRect) const;

    static constexpr double shadowRoom = 8.0;
    static constexpr double padding = 8.0;

private:
    Look seed_;
    double width_;
    double cornerRadius_;
};

}  // namespace pavane
