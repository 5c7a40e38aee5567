/*
 * Breaks a list of layout items into rows and turns the rows into sizes and positions. Everything
 * but the minimum size passes through rows(): sizeThatFits() reduces its result to one size for
 * sizeHint() and heightForWidth(), and setGeometry() walks it to place the items. The size
 * calculations work without margins; the QLayout overrides take them off the offered rectangle or
 * width and add them to the reported sizes. The const methods share a mutable one-entry cache, so
 * whatever changes the rows must either be part of its key or clear it.
 */
#include "Pavane/foundation/WrappingHStack.h"

#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>

namespace pavane {

namespace {

// Stands for an absent width or height in the cache key, so two unspecified offers compare equal
// and no finite offer matches them.
constexpr double kInf = std::numeric_limits<double>::infinity();

// The maximum is applied last and wins a conflict: hint 50, minimum 80 and maximum 60 give 60. An
// invalid hint has negative sides, which count as 0.
QSizeF itemSize(const QLayoutItem* item) {
    QSize s = item->sizeHint().expandedTo(item->minimumSize()).boundedTo(item->maximumSize());
    return QSizeF(std::max(0, s.width()), std::max(0, s.height()));
}

// (x, y) unit point of the alignment: leading 0, trailing 1, top 0, bottom 1, otherwise centred.
QPointF unitPoint(Qt::Alignment a) {
    const Qt::Alignment h = a & Qt::AlignHorizontal_Mask;
    const Qt::Alignment v = a & Qt::AlignVertical_Mask;
    double x = 0.5, y = 0.5;
    if (h == Qt::AlignLeft || h == Qt::AlignLeading) x = 0;
    else if (h == Qt::AlignRight || h == Qt::AlignTrailing) x = 1;
    if (v == Qt::AlignTop) y = 0;
    else if (v == Qt::AlignBottom) y = 1;
    // A lone vertical edge centres horizontally; a lone horizontal edge centres vertically.
    return {x, y};
}

}  // namespace

WrappingHStack::WrappingHStack(QWidget* parent, Qt::Alignment alignment, std::optional<double> horizontalSpacing,
                               std::optional<double> verticalSpacing, bool fitContentWidth)
    : QLayout(parent),
      alignment_(alignment),
      horizontalSpacing_(horizontalSpacing),
      verticalSpacing_(verticalSpacing),
      fitContentWidth_(fitContentWidth) {
    // Replaces the margins the style would supply, so the rows use the full rectangle until a
    // caller sets margins.
    setContentsMargins(0, 0, 0, 0);
}

// QLayout does not delete the items of a subclass, so they are deleted here. Deleting a widget's
// item leaves the widget itself alive.
WrappingHStack::~WrappingHStack() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void WrappingHStack::setStackAlignment(Qt::Alignment alignment) {
    // Re-placing needs no new rows: the cache key stays the same.
    alignment_ = alignment;
    QLayout::invalidate();
}

void WrappingHStack::setHorizontalSpacing(std::optional<double> spacing) {
    horizontalSpacing_ = spacing;
    // Spacing is not in the cache key; without the reset, rows built with the old gaps would still
    // match.
    cache_.reset();
    QLayout::invalidate();
}

void WrappingHStack::setVerticalSpacing(std::optional<double> spacing) {
    verticalSpacing_ = spacing;
    cache_.reset();
    QLayout::invalidate();
}

// The flag only changes the width sizeThatFits() reports, never the rows, so the cache is kept.
void WrappingHStack::setFitContentWidth(bool fit) {
    fitContentWidth_ = fit;
    QLayout::invalidate();
}

void WrappingHStack::addItem(QLayoutItem* item) {
    items_.append(item);
    invalidate();
}

int WrappingHStack::count() const { return static_cast<int>(items_.size()); }

QLayoutItem* WrappingHStack::itemAt(int index) const { return (index >= 0 && index < items_.size()) ? items_.at(index) : nullptr; }

// The caller owns the returned item. An index out of range gives nullptr, which is what ends the
// destructor's loop.
QLayoutItem* WrappingHStack::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    QLayoutItem* item = items_.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations WrappingHStack::expandingDirections() const { return {}; }

bool WrappingHStack::hasHeightForWidth() const { return true; }

void WrappingHStack::invalidate() {
    // Sizes may have changed; the key compares them, so the cached rows stay until a miss.
    QLayout::invalidate();
}

// Runs on every rows() call, cache hit or not, because the sizes are part of the key. Position i
// here is also index i in items_.
std::vector<QSizeF> WrappingHStack::measure() const {
    std::vector<QSizeF> sizes;
    sizes.reserve(items_.size());
    for (const QLayoutItem* item : items_) sizes.push_back(itemSize(item));
    return sizes;
}

// Width and height may come from different items: minimums of 30x10 and 20x40 give 30x40. No items
// give 0x0.
QSizeF WrappingHStack::minSize() const {
    QSizeF m(0, 0);
    for (const QLayoutItem* item : items_) {
        const QSize s = item->minimumSize();
        m = QSizeF(std::max(m.width(), double(s.width())), std::max(m.height(), double(s.height())));
    }
    return m;
}

// An explicit spacing wins; otherwise the style decides from the control types of the two widgets.
// Items without a widget count as the default type.
double WrappingHStack::gapBetween(int left, int right, Qt::Orientation orientation) const {
    if (orientation == Qt::Horizontal && horizontalSpacing_) return *horizontalSpacing_;
    if (orientation == Qt::Vertical && verticalSpacing_) return *verticalSpacing_;
    const QWidget* a = items_.at(left)->widget();
    const QWidget* b = items_.at(right)->widget();
    const QWidget* host = parentWidget();
    const QStyle* style = host ? host->style() : (a ? a->style() : nullptr);
    if (!style) return 0;
    const QSizePolicy::ControlType ta = a ? a->sizePolicy().controlType() : QSizePolicy::DefaultType;
    const QSizePolicy::ControlType tb = b ? b->sizePolicy().controlType() : QSizePolicy::DefaultType;
    const int s = style->layoutSpacing(ta, tb, orientation, nullptr, host);
    // A negative answer means the style has no spacing for this pair, so its general layout metric
    // is used.
    if (s >= 0) return s;
    return style->pixelMetric(orientation == Qt::Horizontal ? QStyle::PM_LayoutHorizontalSpacing : QStyle::PM_LayoutVerticalSpacing,
                              nullptr, host);
}

std::vector<WrappingHStack::Row> WrappingHStack::rows(std::optional<double> width, std::optional<double> height) const {
    if (items_.isEmpty()) return {};
    const QSizeF minimum = minSize();
    // Gives up only when both sides are too small. If just one is, the rows are still built and
    // may overflow. Callers must expect an empty result.
    if (width && height && minimum.width() > *width && minimum.height() > *height) return {};

    std::vector<QSizeF> sizes = measure();
    const double keyW = width.value_or(kInf);
    const double keyH = height.value_or(kInf);
    if (cache_ && cache_->width == keyW && cache_->height == keyH && cache_->sizes == sizes) return cache_->rows;

    ++rowBuilds_;
    std::vector<Row> out;
    Row current;
    double x = 0;
    for (int i = 0; i < static_cast<int>(sizes.size()); ++i) {
        double gap = current.elements.empty() ? 0 : gapBetween(current.elements.back().index, i, Qt::Horizontal);
        // With width 100, gap 10 and items 40, 40 and 30, the second ends at 90 and the third
        // would end at 130, so it opens a new row. An exact fit stays. The emptiness check lets an
        // oversized item have its own row and prevents empty rows.
        if (width && !current.elements.empty() && x + gap + sizes[i].width() > *width) {
            current.width = x;
            out.push_back(std::move(current));
            current = Row();
            x = 0;
            gap = 0;
        }
        current.elements.push_back({i, sizes[i], x + gap});
        // x is the right edge of the last item, so the row width carries no trailing gap.
        x = x + gap + sizes[i].width();
    }
    current.width = x;
    out.push_back(std::move(current));

    // The gap between two rows is taken between their tallest items. The -1 is never used as an
    // index, since the first row asks for no gap.
    int previousTallest = -1;
    for (size_t r = 0; r < out.size(); ++r) {
        Row& row = out[r];
        int tallest = row.elements.front().index;
        // The strict comparison keeps the first of equally tall items, and the front item if all
        // heights are 0.
        for (const Element& e : row.elements)
            if (e.size.height() > row.height) {
                row.height = e.size.height();
                tallest = e.index;
            }
        if (r == 0) {
            row.yOffset = 0;
        } else {
            const Row& prev = out[r - 1];
            row.yOffset = prev.yOffset + prev.height + gapBetween(previousTallest, tallest, Qt::Vertical);
        }
        previousTallest = tallest;
    }

    // Replaces the single entry. The sizes can be moved because the loops are done with them; the
    // rows are copied, as they are also returned.
    cache_ = Cache{keyW, keyH, std::move(sizes), out};
    return out;
}

QSizeF WrappingHStack::sizeThatFits(std::optional<double> width, std::optional<double> height) const {
    const std::vector<Row> computed = rows(width, height);
    if (computed.empty()) return minSize();
    double widest = 0;
    for (const Row& r : computed) widest = std::max(widest, r.width);
    // With a widest row of 80 and an offer of 100 this gives 80 when fitting the content, else
    // 100. A row wider than the offer is reported at its full width.
    const double w = (fitContentWidth_ || !width) ? widest : std::max(widest, *width);
    return QSizeF(w, computed.back().yOffset + computed.back().height);
}

int WrappingHStack::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    // A width smaller than the margins becomes 0, which puts each item with a positive width on
    // its own row.
    const double inner = std::max(0, width - m.left() - m.right());
    return static_cast<int>(std::ceil(sizeThatFits(inner, std::nullopt).height())) + m.top() + m.bottom();
}

// With no width offered nothing wraps, so the preferred size is that of a single row.
QSize WrappingHStack::sizeHint() const {
    const QMargins m = contentsMargins();
    const QSizeF s = sizeThatFits(std::nullopt, std::nullopt);
    return QSize(static_cast<int>(std::ceil(s.width())) + m.left() + m.right(),
                 static_cast<int>(std::ceil(s.height())) + m.top() + m.bottom());
}

// Wide enough for the widest item's minimum, so the layout can shrink until it wraps heavily; the
// height that then needs comes from heightForWidth().
QSize WrappingHStack::minimumSize() const {
    const QMargins m = contentsMargins();
    const QSizeF s = minSize();
    return QSize(static_cast<int>(std::ceil(s.width())) + m.left() + m.right(),
                 static_cast<int>(std::ceil(s.height())) + m.top() + m.bottom());
}

void WrappingHStack::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect bounds = rect.marginsRemoved(contentsMargins());
    // An empty result leaves the items at their previous geometry.
    const std::vector<Row> computed = rows(double(bounds.width()), double(bounds.height()));
    const QPointF unit = unitPoint(alignment_);
    for (const Row& row : computed) {
        for (const Element& e : row.elements) {
            // The free width is shared out by the unit point: a row of 80 in 100, centred, starts
            // at 10. The vertical part acts inside the row only, so the rows as a block start at
            // the top.
            const double x = bounds.x() + (bounds.width() - row.width) * unit.x() + e.xOffset;
            const double y = bounds.y() + row.yOffset + (row.height - e.size.height()) * unit.y();
            items_.at(e.index)->setGeometry(QRect(QPoint(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))),
                                                  e.size.toSize()));
        }
    }
}

}  // namespace pavane
