#include "app/mainwindow/FileTileEmpty.h"

#include <QPainter>

namespace lumbra {

FileTileEmpty::FileTileEmpty(int size, QWidget* parent) : QWidget(parent), size_(size) {
    setObjectName(QStringLiteral("FileTileEmpty"));
    setAccessibleName(QString());
    // Nothing to announce: the cell only keeps the grid's rhythm.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setFocusPolicy(Qt::NoFocus);
}

void FileTileEmpty::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    QColor filler = palette().color(QPalette::WindowText);
    filler.setAlphaF(0.04f);
    p.setPen(Qt::NoPen);
    p.setBrush(filler);
    const double side = std::min<double>(size_ - 20, width() - 20);
    p.drawRoundedRect(QRectF((width() - side) / 2, 10, side, side), 12, 12);
}

}  // namespace lumbra
