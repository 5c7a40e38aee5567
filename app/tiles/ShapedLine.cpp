#include "app/tiles/ShapedLine.h"

#include <QPainter>
#include <QTextLayout>

namespace lumbra {

ShapedLine::ShapedLine(const QString& text, const QFont& font, Qt::LayoutDirection direction)
    : layout_(std::make_shared<QTextLayout>(text, font)) {
    layout_->setCacheEnabled(true);
    QTextOption option;
    option.setTextDirection(direction);
    option.setAlignment(Qt::AlignLeft);  // the alignment is applied when drawn, as drawText does
    option.setWrapMode(QTextOption::NoWrap);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout_->setTextOption(option);
    layout_->beginLayout();
    QTextLine line = layout_->createLine();
    if (line.isValid()) {
        line.setLineWidth(0x01000000);  // unbounded: one line
        line.setPosition(QPointF(0, 0));
        // Unrounded, as drawText measures a line (QTextLine::height() is rounded up).
        height_ = line.ascent() + line.descent();
        width_ = line.naturalTextWidth();
        advance_ = line.horizontalAdvance();
    }
    layout_->endLayout();
}

bool ShapedLine::isEmpty() const { return !layout_ || layout_->lineCount() == 0 || layout_->text().isEmpty(); }

void ShapedLine::draw(QPainter& p, const QRectF& r, int flags) const {
    if (isEmpty()) return;
    // Left and right as drawText reads them: none means left, and a right-to-left painter swaps
    // them unless they are absolute.
    if (!(flags & Qt::AlignHorizontal_Mask)) flags |= Qt::AlignLeft;
    if (!(flags & Qt::AlignAbsolute) && (flags & (Qt::AlignLeft | Qt::AlignRight)) && p.layoutDirection() == Qt::RightToLeft)
        flags ^= Qt::AlignLeft | Qt::AlignRight;
    double yoff = 0;
    if (flags & Qt::AlignBottom)
        yoff = r.height() - height_;
    else if (flags & Qt::AlignVCenter)
        yoff = (r.height() - height_) / 2;
    // The text's bounds are placed by its natural width, the line by its advance.
    double boundsX = 0, xoff = 0;
    if (flags & Qt::AlignRight) {
        boundsX = r.width() - width_;
        xoff = r.width() - advance_;
    } else if (flags & Qt::AlignHCenter) {
        boundsX = (r.width() - width_) / 2;
        xoff = (r.width() - advance_) / 2;
    }
    // Text that does not fit its rectangle is clipped to it.
    const bool clip = !(flags & Qt::TextDontClip) && !r.contains(QRectF(r.x() + boundsX, r.y() + yoff, width_, height_));
    if (clip) {
        p.save();
        p.setClipRect(r, Qt::IntersectClip);
    }
    layout_->draw(&p, QPointF(r.x() + xoff, r.y() + yoff));
    if (clip) p.restore();
}

}  // namespace lumbra
