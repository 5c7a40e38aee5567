#pragma once

// A button style for tabs side by side: a flat themed plate behind the label.
//
//   isNext  isOn   at rest                hovered
//   false   false  level 2                level 1
//   false   true   level 1                level 1
//   true    false  level 1                no plate
//   true    true   level 1 at opacity 0   no plate
//
// The label shows at 1 when on or hovered, else 0.5. With isPop and isOn, two 1-point themed
// separators (level 2, inset 5 from every edge) fade in at the sides while hovered. Pressing and
// the enabled flag change nothing; hover changes animate (ease in and out, 0.35 s).

#include "pavane_export.h"

#include "Pavane/controls/buttons/ButtStyle.h"

namespace pavane {

class PAVANE_EXPORT ButtStyle::Tab : public ButtonStyle {
public:
    Tab(bool isOn, bool isNext, bool isPop);
    void paint(QPainter& painter, const ButtonState& state) const override;
    int hoverAnimationMs() const override { return 350; }

    // The plate's level and opacity at rest and hovered (opacity 0: no plate).
    struct Plate {
        Blender level;
        double opacity;
    };
    Plate plate(bool hovered) const;
    double labelOpacity(bool hovered) const { return isOn_ || hovered ? 1.0 : 0.5; }

private:
    bool isOn_, isNext_, isPop_;
};

}  // namespace pavane
