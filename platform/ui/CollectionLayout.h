#pragma once

// The arithmetic of a flow grid with one section of equally sized items, the way a flow layout
// lays it out: rows from the top, items left to right, as many columns as fit between the insets
// with at least the minimum spacing, the spare width spread evenly between the columns.
//
//   CollectionLayout layout;                       // 130 x 173 items, insets 8/20/26/20, ...
//   layout.setWidth(1210); layout.setCount(5000);
//   layout.columns();                              // 8
//   layout.itemRect(9);                            // second row, second column
//   layout.indexAt({30, 10});                      // 0; -1 on the insets or a gap
//   layout.indexesIn(visibleRect);                 // what a viewport shows
//
// A plain value without widgets: every answer is computed from the six numbers, so it is cheap
// (a few integer operations) and testable without a display. Coordinates are the document's:
// top-left origin, y grows downwards. An invalid index gives an empty rectangle, a point on no
// item gives -1.

#include "platform_ui_export.h"

#include <QMargins>
#include <QRect>
#include <QSize>

#include <utility>
#include <vector>

namespace platform {

class PLATFORM_UI_EXPORT CollectionLayout {
public:
    QSize itemSize{130, 173};
    // left 20, top 8, right 20, bottom 26: the recents grid's section insets.
    QMargins sectionInsets{20, 8, 20, 26};
    int minimumInteritemSpacing = 1;
    int minimumLineSpacing = 22;

    void setWidth(int width) { width_ = width; }
    void setCount(int count) { count_ = count < 0 ? 0 : count; }
    int width() const { return width_; }
    int count() const { return count_; }

    // At least 1, even when the width is too small for one item.
    int columns() const;
    int rows() const;
    // The horizontal distance between two neighbouring items (the minimum spacing plus the
    // share of spare width); the minimum spacing with one column.
    double interitemSpacing() const;
    // The document's height: insets plus rows; only the insets when there are no items.
    int contentHeight() const;

    QRect itemRect(int index) const;
    int indexAt(QPoint point) const;
    // Items whose rectangles meet the rectangle, in ascending order.
    std::vector<int> indexesIn(const QRect& rect) const;
    // The half-open range [first, last) of items in the rows that meet the vertical span
    // [top, bottom); an empty range (first == last) when none does.
    std::pair<int, int> rangeInRows(int top, int bottom) const;
    int rowOf(int index) const { return index / columns(); }
    int columnOf(int index) const { return index % columns(); }

private:
    int width_ = 0;
    int count_ = 0;
};

}  // namespace platform
