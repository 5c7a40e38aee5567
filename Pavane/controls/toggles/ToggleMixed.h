#pragma once

// A small tri-state control: a white glyph ("✓" on, a space off, "■" mixed) on a themed plate
// (level 2, radius 5), width × height. A tap calls the owner's action and nothing else: the owner
// decides the next state (for example with CheckState::toggle) and sets it; the glyph then
// cross-fades over 0.3 s (ease in and out).
//
// Main thread only.

#include "pavane_export.h"

#include "Pavane/foundation/Color.h"

#include <QColor>
#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace pavane {



class PAVANE_EXPORT ToggleMixed : public QWidget {
    Q_OBJECT
public:
    enum class CheckState { on, off, mixed };

    // The values of a state (the control itself only shows str).
    static QString str(CheckState state);
    static Color color(CheckState state);
    static double isOn(CheckState state);
    static double cornerRadius(CheckState state);
    static double rectangleSize(CheckState state);
    // Radians.
    static double rotationAngle(CheckState state);
    // on → off, off → on, mixed → on.
    static void toggle(CheckState& state);

    ToggleMixed(CheckState state, double width, double height, std::function<void()> action, QWidget* parent = nullptr);
    ~ToggleMixed() override;

    CheckState state() const { return state_; }
    void setState(CheckState state);
    void setAction(std::function<void()> action) { action_ = std::move(action); }
    double controlWidth() const { return width_; }
    double controlHeight() const { return height_; }
    void setControlSize(double width, double height);

    // The glyph change (exposed so it can be driven by hand).
    QVariantAnimation* stateAnimation() const { return anim_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CheckState state_;
    CheckState previous_;
    double progress_ = 1.0;
    double width_;
    double height_;
    bool pressedInside_ = false;
    std::function<void()> action_;
    QVariantAnimation* anim_;
};

}  // namespace pavane
