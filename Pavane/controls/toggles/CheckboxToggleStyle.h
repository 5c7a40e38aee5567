#pragma once

// A 25 × 25 box with a 1-point outline (radius 5) in the foreground colour, a "checkmark" at the
// font's size in it while on, then the label; a tap on the box flips the state, the mark fading
// in or out over 0.1 s (ease in and out). Made through ToggleStyle::checkboxCust().

#include "pavane_export.h"

#include "Pavane/controls/toggles/StyledToggle.h"

namespace pavane {

class PAVANE_EXPORT CheckboxToggleStyle : public ToggleStyle {
public:
    void paint(QPainter& painter, const ToggleState& state) const override;
    QSizeF controlSize(const QFont&) const override { return {25, 25}; }
    QEasingCurve onCurve() const override { return QEasingCurve::InOutQuad; }

private:
    friend class ToggleStyle;
    CheckboxToggleStyle() = default;
};

}  // namespace pavane
