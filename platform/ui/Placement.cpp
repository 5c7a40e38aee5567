#include "platform/ui/Placement.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
// Exclusive right and bottom edges: QRect::right() is one less than x + width.
int rightEdge(const QRect& r) { return r.x() + r.width(); }
int bottomEdge(const QRect& r) { return r.y() + r.height(); }
int round(double v) { return static_cast<int>(std::lround(v)); }
}  // namespace

QPoint Placement::aligned(const QRect& visible, const QSize& window, double vOffset, VAlign vAlign,
                          double hOffset, HAlign hAlign, bool keepInside) {
    double x = 0;
    switch (hAlign) {
    case HAlign::left: x = visible.x(); break;
    case HAlign::center: x = visible.x() + visible.width() * 0.5 - window.width() * 0.5; break;
    case HAlign::right: x = rightEdge(visible) - window.width(); break;
    }
    x += hOffset;

    double y = 0;
    switch (vAlign) {
    case VAlign::top: y = visible.y() + vOffset; break;
    case VAlign::center: y = visible.y() + visible.height() * 0.5 - window.height() * 0.5 + vOffset; break;
    case VAlign::bottom: y = bottomEdge(visible) - window.height() - vOffset; break;
    }

    QPoint origin(round(x), round(y));
    return keepInside ? clampedInside(origin, window, visible) : origin;
}

QPoint Placement::centered(const QRect& visible, const QSize& window) {
    return aligned(visible, window, 0, VAlign::center, 0, HAlign::center, false);
}

QPoint Placement::centeredOver(const QRect& owner, const QSize& window, const QRect& visible) {
    return clampedInside(centered(owner, window), window, visible);
}

QSize Placement::fittedInside(const QSize& content, const QRect& visible, const QSize& frame) {
    if (visible.isEmpty()) return content;
    const int frameWidth = std::max(0, frame.width()), frameHeight = std::max(0, frame.height());
    return content.boundedTo(QSize(std::max(1, visible.width() - frameWidth), std::max(1, visible.height() - frameHeight)));
}

QPoint Placement::clampedInside(const QPoint& origin, const QSize& window, const QRect& visible) {
    // Horizontally the left bound is applied first and the right bound wins; vertically the bottom
    // bound first and the top bound wins, so an oversized window keeps its top edge (and title
    // bar) on screen and its right edge on the screen's right edge.
    const int x = std::min(std::max(visible.x(), origin.x()), rightEdge(visible) - window.width());
    const int y = std::max(visible.y(), std::min(origin.y(), bottomEdge(visible) - window.height()));
    return {x, y};
}

QPoint Placement::nextToAnchor(const QRect& anchor, const QSize& window, const QRect& visible, int gap) {
    const int x = rightEdge(anchor) - window.width();
    const bool anchorInLowerHalf = anchor.center().y() > visible.center().y();
    const int y = anchorInLowerHalf ? anchor.y() - gap - window.height() : bottomEdge(anchor) + gap;
    return clampedInside({x, y}, window, visible);
}

}  // namespace platform
