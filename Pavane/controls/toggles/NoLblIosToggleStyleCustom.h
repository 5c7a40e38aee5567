#pragma once

// A switch without its label: a width × height track in `color` while on and grey while off,
// clipped to `cornerRadius`, with a white knob inset 1 point that sits ±width / 4.5 from the
// centre and moves linearly in 0.1 s; drawn at 0.9 opacity unless the pointer is over it (1.0,
// fading with the usual 0.35 s). ToggleStyle::nolblIosStyle() is 29 × 15, radius 20, green.

#include "pavane_export.h"

#include "Pavane/controls/toggles/StyledToggle.h"
#include "Pavane/foundation/Color.h"

namespace pavane {

class PAVANE_EXPORT NoLblIosToggleStyleCustom : public ToggleStyle {
public:
    NoLblIosToggleStyleCustom(double width, double height, double cornerRadius, Color color);
    void paint(QPainter& painter, const ToggleState& state) const override;
    QSizeF controlSize(const QFont&) const override { return {width_, height_}; }
    LabelPlace labelPlace() const override { return LabelPlace::none; }
    int hoverAnimationMs() const override { return 350; }

    // The knob's horizontal offset from the centre at an on-progress.
    double knobOffset(double onProgress) const;

private:
    double width_;
    double height_;
    double cornerRadius_;
    Color color_;
};

}  // namespace pavane
