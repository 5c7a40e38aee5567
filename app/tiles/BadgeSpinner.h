#pragma once

// The rotating arc that a tile's eject button shows while the volume is ejected, and its rename
// badge while the item is renamed: a white arc of 0.7 of a circle, 11 points across, with round
// caps. While it spins it turns once every 0.8 s, repainting its tile; stopped, or with reduced
// motion (the tile does not start it then), it stands still at angle 0. Main thread.

#include <QPointF>

class QPainter;
class QTimer;
class QWidget;

namespace lumbra {

class BadgeSpinner {
public:
    static constexpr double turnSeconds = 0.8;
    static constexpr double diameter = 11.0;

    // `tile` is the widget that paints the spinner and is repainted as it turns.
    explicit BadgeSpinner(QWidget* tile) : tile_(tile) {}
    BadgeSpinner(const BadgeSpinner&) = delete;
    BadgeSpinner& operator=(const BadgeSpinner&) = delete;

    // The current rotation, in degrees.
    double angle() const { return angle_; }
    bool isSpinning() const { return timer_ != nullptr; }
    // Starts turning, or stops and goes back to angle 0.
    void setSpinning(bool spinning);

    // Draws the arc centred on `centre`, rotated by the angle.
    void paint(QPainter& painter, const QPointF& centre) const;

private:
    QWidget* tile_;
    QTimer* timer_ = nullptr;  // a child of the tile while spinning
    double angle_ = 0;
};

}  // namespace lumbra
