#pragma once

// Where a window goes on a screen, in Qt's global coordinates: the origin is the top-left corner
// and y grows downwards. `visible` is a screen's available geometry (without panels and docks).

#include "platform_ui_export.h"

#include <QPoint>
#include <QRect>
#include <QSize>

namespace platform {

enum class VAlign { top, center, bottom };
enum class HAlign { left, center, right };

class PLATFORM_UI_EXPORT Placement {
public:
    // The top-left corner of a window aligned inside `visible`.
    // Vertically: top puts the window's top edge vOffset below the top of `visible`; center puts
    // it vOffset below the centred position; bottom puts its bottom edge vOffset above the bottom
    // of `visible`. So a positive vOffset moves the window down from the top or centre and up from
    // the bottom. Horizontally: left, center or right, then hOffset is added (positive moves right).
    // With keepInside the result is clamped by clampedInside().
    static QPoint aligned(const QRect& visible, const QSize& window, double vOffset, VAlign vAlign,
                          double hOffset, HAlign hAlign, bool keepInside);

    // The window centred in `visible`.
    static QPoint centered(const QRect& visible, const QSize& window);

    // A window centred over its owner's frame (a dialog over the window it is for), clamped inside
    // `visible`, the owner's screen.
    static QPoint centeredOver(const QRect& owner, const QSize& window, const QRect& visible);

    // Clamps a window's top-left corner so the window lies inside `visible`. A window larger than
    // `visible` ends with its right edge on the right edge of `visible` and its top edge on the top.
    static QPoint clampedInside(const QPoint& origin, const QSize& window, const QRect& visible);

    // The size a window may have inside `visible`: its own, bounded by the size of `visible`
    // (`frame` is what the window's frame adds around its content; the result is the content's).
    static QSize fittedInside(const QSize& content, const QRect& visible, const QSize& frame = QSize(0, 0));

    // A window dropped from an anchor such as the tray icon: its right edge on the anchor's right
    // edge and its top `gap` below the anchor; when the anchor sits in the lower half of `visible`
    // (a bottom panel) the window goes `gap` above it instead. Clamped inside `visible`.
    static QPoint nextToAnchor(const QRect& anchor, const QSize& window, const QRect& visible, int gap = 4);
};

}  // namespace platform
