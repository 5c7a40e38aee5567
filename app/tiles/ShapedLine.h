#pragma once

// One line of text shaped once and drawn as often as needed, exactly where and as
// QPainter::drawText(rect, flags, text) draws it: the same offsets for each alignment, the same
// clip to the rectangle when the text overflows it, pixel for pixel. A tile's caption is drawn on
// every frame of a scroll; shaping it on each paint cost more than the rest of the tile's paint.
//
//   ShapedLine name(elided, font, widget->layoutDirection());   // once per text, font, direction
//   name.draw(painter, rect, Qt::AlignCenter);                   // on every paint, with the pen set
//
// For a single line: the text holds no tabs nor line breaks (the tiles show names on one line).
// The painter's pen is used; its font is not (the line keeps its own).
//
// Threads: main thread (as the painter). Lifetime: a value; copies share the laid-out text.

#include <QFont>
#include <QRectF>
#include <QString>

#include <memory>

class QPainter;
class QTextLayout;

namespace lumbra {

class ShapedLine {
public:
    ShapedLine() = default;
    ShapedLine(const QString& text, const QFont& font, Qt::LayoutDirection direction = Qt::LeftToRight);

    bool isEmpty() const;
    // The advance of the line (QFontMetricsF::horizontalAdvance of the text in its font).
    double advance() const { return advance_; }
    void draw(QPainter& p, const QRectF& rect, int flags) const;

private:
    std::shared_ptr<QTextLayout> layout_;
    double width_ = 0, height_ = 0, advance_ = 0;
};

}  // namespace lumbra
