/*
 * Breaks the items into lines and stacks the lines from the top. lines() does the breaking and
 * arrange() the stacking; heightForWidth() runs them without moving anything and setGeometry()
 * runs them to place the items, so the height reported and the layout made follow the same rules.
 * Items that report themselves empty, such as hidden widgets, take no space or spacing.
 */
#include "app/mainwindow/WrappingRow.h"

#include <QWidget>

#include <algorithm>

namespace lumbra {

WrappingRow::WrappingRow(QWidget* parent, int spacing, int lineSpacing)
    : QLayout(parent), spacing_(spacing), lineSpacing_(lineSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

WrappingRow::~WrappingRow() {
    // The layout owns its items until takeAt() hands one over; deleting a widget's item does not
    // delete the widget.
    for (QLayoutItem* item : items_) delete item;
}

void WrappingRow::addItem(QLayoutItem* item) {
    items_.push_back(item);
    invalidate();
}

void WrappingRow::setSpacings(int spacing, int lineSpacing) {
    spacing_ = spacing;
    lineSpacing_ = lineSpacing;
    invalidate();
}

int WrappingRow::count() const { return int(items_.size()); }

QLayoutItem* WrappingRow::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[std::size_t(index)] : nullptr;
}

// The caller owns the returned item. An index out of range gives null, as QLayout requires.
QLayoutItem* WrappingRow::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = items_[std::size_t(index)];
    items_.erase(items_.begin() + index);
    invalidate();
    return item;
}

std::vector<std::vector<WrappingRow::Placed>> WrappingRow::lines(int innerWidth) const {
    std::vector<std::vector<Placed>> out;
    int x = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        // As wide as it asks, never narrower than it may be, nor wider than the line when it may
        // be narrower.
        const int width = std::max(item->minimumSize().width(), std::min(item->sizeHint().width(), innerWidth));
        const int height = item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
        // The x > 0 test lets an item too wide for the line stay on it when nothing stands before
        // it. With a width of 100 and spacing 10, a 60 and a 30 share a line (exactly 100), while
        // a 60 and a 31 do not.
        if (out.empty() || (x > 0 && x + spacing_ + width > innerWidth)) {
            out.emplace_back();
            x = 0;
        } else if (x > 0) {
            x += spacing_;
        }
        out.back().push_back({item, QSize(width, height)});
        x += width;
    }
    return out;
}

int WrappingRow::arrange(const QRect& rect, bool apply) const {
    const QMargins margins = contentsMargins();
    const QRect inner = rect.marginsRemoved(margins);
    int y = inner.top();
    bool first = true;
    for (const auto& line : lines(inner.width())) {
        if (!first) y += lineSpacing_;
        first = false;
        int lineHeight = 0;
        for (const Placed& placed : line) lineHeight = std::max(lineHeight, placed.size.height());
        if (apply) {
            int used = 0;
            for (const Placed& placed : line) used += placed.size.width();
            // A line is created together with its first item, so size() - 1 cannot wrap below
            // zero.
            used += spacing_ * int(line.size() - 1);
            int x = inner.left();
            bool pushed = false;
            for (const Placed& placed : line) {
                // The first right-aligned item takes all the spare width, once: with 200 inside
                // and 120 used, it and the items after it move 80 to the right. An overfull line
                // moves by 0.
                if (!pushed && (placed.item->alignment() & Qt::AlignRight)) {
                    pushed = true;
                    x += std::max(0, inner.width() - used);
                }
                const int top = y + (lineHeight - placed.size.height()) / 2;
                placed.item->setGeometry(QRect(QPoint(x, top), placed.size));
                x += placed.size.width() + spacing_;
            }
        }
        y += lineHeight;
    }
    // y began below the top margin, so the difference already includes it. Lines of 20 and 30 with
    // line spacing 4 and no margins give 54.
    return y - rect.top() + margins.bottom();
}

int WrappingRow::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

int WrappingRow::lineCount(int width) const {
    const QMargins margins = contentsMargins();
    return int(lines(width - margins.left() - margins.right()).size());
}

QSize WrappingRow::sizeHint() const {
    int width = 0, height = 0, shown = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        width += hint.width();
        height = std::max(height, hint.height());
        ++shown;
    }
    // Spacing counts only between shown items: three of width 40 with spacing 12 make 144.
    if (shown > 1) width += spacing_ * (shown - 1);
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

QSize WrappingRow::minimumSize() const {
    // The height is that of the tallest single item, not of the wrapped lines, which depend on the
    // width.
    int width = 0, height = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        width = std::max(width, item->minimumSize().width());
        height = std::max(height, item->minimumSize().height());
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void WrappingRow::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

}  // namespace lumbra
