#pragma once

// Three button styles that animate the label itself and draw no frame of their own:
//   Fancy      the label shrinks to 0.95 while pressed and returns to 1.0 on release (spring 0.5 s,
//              damping 0.5, double speed); opacity 0.8 at rest, 1.0 under the pointer (0.2 s fade)
//   Highlight  a rounded plate (radius 5) in `color` behind the label while hovered (0.5 s fade);
//              the label reacts the other way round: 1.0 on press, 0.95 after release
//   Scale      the label grows × 1.1 under the pointer (0.5 s); on release it drops to 0.8 and
//              0.3 s later springs back to 1.0 (damping 0.2); pressing sets 1.0
// BtnZelStyle hands out ready-configured instances.

#include "pavane_export.h"

#include "Pavane/controls/buttons/StyledButton.h"
#include "Pavane/foundation/Color.h"

#include <memory>

namespace pavane {

struct PAVANE_EXPORT BtnZelStylesSet {
    class PAVANE_EXPORT Fancy : public ButtonStyle {
    public:
        explicit Fancy(double scale = 1.0) : scale_(scale) {}
        void paint(QPainter& painter, const ButtonState& state) const override;
        double initialLabelScale() const override { return scale_; }
        void pressedChanged(StyledButton& button, bool pressed) const override;
        int hoverAnimationMs() const override { return 200; }

    private:
        double scale_;
    };

    class PAVANE_EXPORT Highlight : public ButtonStyle {
    public:
        explicit Highlight(Color color) : color_(std::move(color)) {}
        void paint(QPainter& painter, const ButtonState& state) const override;
        void pressedChanged(StyledButton& button, bool pressed) const override;
        int hoverAnimationMs() const override { return 500; }
        const Color& color() const { return color_; }

    private:
        Color color_;
    };

    class PAVANE_EXPORT Scale : public ButtonStyle {
    public:
        void paint(QPainter& painter, const ButtonState& state) const override;
        void pressedChanged(StyledButton& button, bool pressed) const override;
        int hoverAnimationMs() const override { return 500; }

    private:
        friend struct BtnZelStyle;
        Scale() = default;
    };
};

struct PAVANE_EXPORT BtnZelStyle {
    static std::shared_ptr<const BtnZelStylesSet::Fancy> default_();
    // Highlight in the application's accent colour (the palette's highlight).
    static std::shared_ptr<const BtnZelStylesSet::Highlight> highlight();
    static std::shared_ptr<const BtnZelStylesSet::Scale> scale();
};

}  // namespace pavane
