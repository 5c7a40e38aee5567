/*
 * Fills a rounded rectangle with a named colour that is looked up again at each paint, so a
 * repaint picks up the widget's current appearance.
 */
#include "app/mainwindow/RRect2.h"

#include "Pavane/foundation/NamedColors.h"

#include <QPainter>
#include <QPainterPath>

namespace lumbra {

RRect2::RRect2(double cornerRadius, QWidget* parent) : QWidget(parent), cornerRadius_(cornerRadius) {}

QColor RRect2::fillColor(const QWidget* widget) {
    return pavane::namedColor(QStringLiteral("Filler")).resolved(pavane::Appearance::of(widget));
}

void RRect2::paint(QPainter& painter, const QRectF& rect, double cornerRadius, const QColor& fill) {
    // The save and restore pair gives the caller its render hints back, so one painter can draw
    // several rectangles in turn.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath path;
    path.addRoundedRect(rect, cornerRadius, cornerRadius);
    painter.fillPath(path, fill);
    painter.restore();
}

void RRect2::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QRectF(rect()), cornerRadius_, fillColor(this));
}

}  // namespace lumbra
