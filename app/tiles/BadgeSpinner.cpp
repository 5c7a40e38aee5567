/*
 * A timer that exists only while the arc turns advances the angle and asks the tile to repaint, so
 * the timer pointer is also the spinning state.
 */
#include "app/tiles/BadgeSpinner.h"

#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cmath>

namespace lumbra {

namespace {
constexpr int frameMs = 33;
}

void BadgeSpinner::setSpinning(bool spinning) {
    if (spinning && !timer_) {
        timer_ = new QTimer(tile_);
        timer_->setInterval(frameMs);
        QObject::connect(timer_, &QTimer::timeout, tile_, [this] {
            // A tick adds 360 * 33 / 800 = 14.85 degrees, wrapped below 360.
            angle_ = std::fmod(angle_ + 360.0 * frameMs / (turnSeconds * 1000), 360.0);
            tile_->update();
        });
        timer_->start();
    } else if (!spinning && timer_) {
        timer_->deleteLater();
        timer_ = nullptr;
        angle_ = 0;
    }
}

// Leaves the painter's transform, pen and brush changed, so a caller that draws on must save and
// restore them.
void BadgeSpinner::paint(QPainter& p, const QPointF& centre) const {
    QRectF arc(0, 0, diameter, diameter);
    arc.moveCenter(centre);
    p.translate(centre);
    p.rotate(angle_);
    p.translate(-centre);
    p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    // Qt counts in sixteenths of a degree: from the top, 252 degrees clockwise.
    p.drawArc(arc, 90 * 16, -static_cast<int>(0.7 * 360 * 16));
}

}  // namespace lumbra
