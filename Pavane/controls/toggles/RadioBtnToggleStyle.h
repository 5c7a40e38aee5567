#pragma once

// A size × size circle outlined 2 points in the foreground colour with, while on, a filled dot
// inset by `paddingInside`, then the label; a tap on the circle flips the state, the dot fading
// over 0.1 s (ease in and out). ToggleStyle::radioBtnCust() is size 25, inset 4.

#include "pavane_export.h"

#include "Pavane/controls/toggles/StyledToggle.h"

namespace pavane {

class PAVANE_EXPORT RadioBtnToggleStyle : public ToggleStyle {
public:
    RadioBtnToggleStyle(double size, double paddingInside);
    void paint(QPainter& painter, const ToggleState& state) const override;
    QSizeF controlSize(const QFont&) const override { return {size_, size_}; }
    QEasingCurve onCurve() const override { return QEasingCurve::InOutQuad; }

private:
    double size_;
    double paddingInside_;
};

}  // namespace pavane
