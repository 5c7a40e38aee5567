/*
 * Recolours the widget's rendered pixmap in an image copy and paints that copy at the pixmap's
 * offset.
 */
#include "Pavane/controls/dropdown/MultiplyEffect.h"

#include <QPainter>

namespace pavane {

void MultiplyEffect::draw(QPainter* painter) {
    QPoint offset;
    const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
    if (source.isNull()) return;
    QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&image);
        // With an opaque colour each channel becomes source × colour / 255: 200 under 128 gives
        // about 100, and white changes nothing.
        p.setCompositionMode(QPainter::CompositionMode_Multiply);
        p.fillRect(image.rect(), color_);
        // Multiplying also fills transparent pixels; keep only what the widget drew.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawPixmap(0, 0, source);
    }
    painter->drawImage(offset, image);
}

}  // namespace pavane
