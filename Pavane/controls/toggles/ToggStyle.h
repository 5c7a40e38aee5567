#pragma once

// Two toggle styles (the namespace of the design's `ToggStyle`):
//
//   Slider(color, height)  the label, a 10-point space, then a 48 × height switch: a themed track
//                          (level 4, radius 20) tinted with `color` at 0.7 while on, and a white
//                          knob inset 3 carrying a "checkmark" in `color` (on) or a grey "xmark"
//                          (off), ±11 points from the centre, moving linearly in 0.1 s
//   Oru()                  a small themed check box (a RectTheme plate of radius 4 with a level-3
//                          outline and a level-6 check mark, hidden while off but keeping its
//                          room), 1 point low, then the label
//
// Only the switch (Slider) or the box (Oru) takes the tap. See StyledToggle for the widget.

#include "pavane_export.h"

#include "Pavane/controls/toggles/StyledToggle.h"
#include "Pavane/foundation/Color.h"

namespace pavane {

struct PAVANE_EXPORT ToggStyle {
    class PAVANE_EXPORT Slider : public ToggleStyle {
    public:
        Slider(Color color, double height);
        void paint(QPainter& painter, const ToggleState& state) const override;
        QSizeF controlSize(const QFont& font) const override;
        LabelPlace labelPlace() const override { return LabelPlace::before; }
        // The row's spacing on both sides of the 10-point space.
        double labelGap() const override { return 8.0 + 10.0 + 8.0; }

        // The knob's horizontal offset from the centre at an on-progress (−11 off ... +11 on).
        static double knobOffset(double onProgress);
        // The knob's diameter in a switch `height` tall.
        double knobDiameter() const;

    private:
        Color color_;
        double height_;
    };

    class PAVANE_EXPORT Oru : public ToggleStyle {
    public:
        Oru() = default;
        void paint(QPainter& painter, const ToggleState& state) const override;
        QSizeF controlSize(const QFont& font) const override;
        int onAnimationMs() const override { return 0; }
        int stateAnimationMs() const override { return 350; }
    };
};

}  // namespace pavane
