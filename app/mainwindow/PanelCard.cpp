#include "app/mainwindow/PanelCard.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace lumbra {

void PanelCard::paint(QPainter& painter, const QRectF& rect, bool dark) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF card = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(card, cornerRadius, cornerRadius);

    // A faint vertical sheen over a nearly opaque base reads as a frosted material without needing
    // a compositor's blur.
    QLinearGradient fill(card.topLeft(), card.bottomLeft());
    if (dark) {
        fill.setColorAt(0.0, QColor(44, 45, 52, 246));
        fill.setColorAt(1.0, QColor(30, 31, 36, 246));
    } else {
        fill.setColorAt(0.0, QColor(252, 252, 253, 246));
        fill.setColorAt(1.0, QColor(238, 239, 242, 246));
    }
    painter.fillPath(path, fill);

    painter.setPen(QPen(dark ? QColor(255, 255, 255, 30) : QColor(0, 0, 0, 38), 1.0));
    painter.drawPath(path);
    painter.restore();
}

}  // namespace lumbra
