#pragma once

// The strip of the main window a drag out of it may move in without the window getting out of the
// way: the panel as it is shown, in global (screen) coordinates with the top-left origin. That is
// its mode's height (475 in the large mode, 270 in the compact one) and 1210 wide on a screen with
// room for it; on a smaller screen or at a large scale factor the panel's own width and height,
// which the screen's available area bounds and the top bar's extra lines add to, so a drag over
// the panel's last rows keeps the panel and one just past its edge hides it.
// Containment is half-open (QRect::contains on the right and bottom edges is false here).
//
// The grid's drags and the path bar's breadcrumb drag share it: a drag whose pointer leaves the
// strip hides the main window so the drop target behind it becomes reachable (X11 only; on
// Wayland unmapping the window the drag started in may end the drag, so the window stays and hides
// on deactivation instead).
//
// Threads: main thread. Cost: a few reads.

#include <QPoint>
#include <QRect>

#include <optional>

namespace lumbra {

// The main window's frame; none when there is no main window or it is not visible.
std::optional<QRect> dragExitFrame();
// Half-open containment of a point in the rectangle.
bool dragExitFrameContains(const QRect& frame, QPoint point);
// Whether a drag leaving the strip may hide the window on this display server.
bool dragOutHidesWindow();

}  // namespace lumbra
