/*
 * Computes where the items of a flow grid lie and which items a point, rectangle or vertical span
 * meets. Everything derives from columns() and the row step (item height plus line spacing), so
 * drawing and hit testing agree. Nothing is cached, so the public fields may change between calls.
 */
#include "platform/ui/CollectionLayout.h"

#include <algorithm>
#include <cmath>

namespace platform {

// n items need n widths but n - 1 gaps, so one spacing is added before dividing. Width 1210 with
// the defaults leaves 1170, and 1171 / 131 gives 8.
int CollectionLayout::columns() const {
    const int available = width_ - sectionInsets.left() - sectionInsets.right();
    const int step = itemSize.width() + minimumInteritemSpacing;
    if (step <= 0) return 1;
    return std::max(1, (available + minimumInteritemSpacing) / step);
}

int CollectionLayout::rows() const {
    const int cols = columns();
    return (count_ + cols - 1) / cols;
}

double CollectionLayout::interitemSpacing() const {
    const int cols = columns();
    if (cols <= 1) return minimumInteritemSpacing;
    const int available = width_ - sectionInsets.left() - sectionInsets.right();
    const double spare = available - double(cols) * itemSize.width();
    return std::max<double>(minimumInteritemSpacing, spare / (cols - 1));
}

int CollectionLayout::contentHeight() const {
    const int r = rows();
    const int body = r == 0 ? 0 : r * itemSize.height() + (r - 1) * minimumLineSpacing;
    return sectionInsets.top() + body + sectionInsets.bottom();
}

QRect CollectionLayout::itemRect(int index) const {
    if (index < 0 || index >= count_) return {};
    const int cols = columns();
    const int row = index / cols;
    const int column = index % cols;
    // Rounds the whole offset, not the step, so that rounding errors do not add up across a row.
    const int x = sectionInsets.left() + int(std::lround(column * (itemSize.width() + interitemSpacing())));
    const int y = sectionInsets.top() + row * (itemSize.height() + minimumLineSpacing);
    return {QPoint(x, y), itemSize};
}

int CollectionLayout::indexAt(QPoint point) const {
    if (count_ == 0) return -1;
    const int y = point.y() - sectionInsets.top();
    if (y < 0) return -1;
    const int rowStep = itemSize.height() + minimumLineSpacing;
    const int row = y / rowStep;
    if (y - row * rowStep >= itemSize.height()) return -1;
    const double columnStep = itemSize.width() + interitemSpacing();
    const double x = point.x() - sectionInsets.left();
    if (x < 0) return -1;
    const int column = int(x / columnStep);
    if (column >= columns()) return -1;
    const int index = row * columns() + column;
    if (index >= count_) return -1;
    // The column was found with the unrounded step, so the real rectangle decides whether the
    // point is on the item or in the gap beside it.
    return itemRect(index).contains(point) ? index : -1;
}

// The gap under a row counts with that row; indexesIn() filters such items out. With the defaults,
// the span [0, 204) gives rows 0 and 1, as (203 - 8) / 195 is 1. A span below the last row gives
// first == last == count.
std::pair<int, int> CollectionLayout::rangeInRows(int top, int bottom) const {
    if (count_ == 0 || bottom <= top) return {0, 0};
    const int rowStep = itemSize.height() + minimumLineSpacing;
    const int firstRow = std::max(0, (top - sectionInsets.top()) / rowStep);
    const int lastRow = std::max(0, (bottom - 1 - sectionInsets.top()) / rowStep);
    const int cols = columns();
    const int first = std::min(count_, firstRow * cols);
    const int last = std::min(count_, (lastRow + 1) * cols);
    return {first, std::max(first, last)};
}

std::vector<int> CollectionLayout::indexesIn(const QRect& rect) const {
    std::vector<int> out;
    if (rect.isEmpty()) return out;
    const auto [first, last] = rangeInRows(rect.top(), rect.bottom() + 1);
    for (int i = first; i < last; ++i)
        if (itemRect(i).intersects(rect)) out.push_back(i);
    return out;
}

}  // namespace platform
