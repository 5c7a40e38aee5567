#pragma once

// The strip of the main window a drag out of it may move in without the window getting out of the
// way: the window's top H points (475 in the large mode, 270 in the compact one), 1210 wide,
// whatever the window's own width, in global (screen) coordinates with the top-left origin.
// Containment is half-open (QRect::contains on the right and bottom edges is false here).
//
// The grid's drags and the path bar's breadcrumb drag share it: a drag whose pointer leaves the
// strip hides the main window so the drop target behind it becomes reachable (X11 only; on
// Wayland unmapping the window the drag started in may end the drag, so the window stays and hides
// on deactivation instead).
//
// Threads: main thread. Cost: a few reads.

#include "app/base/Config.h"
#include "app/base/MainWndMode.h"

#include <QPoint>
#include <QRect>

#include <optional>

namespace lumbra {

// None when there is no main window or it is not visible; the mode is the settings store's.
std::optional<QRect> dragExitFrame(Config& config = Config::shared());
// The rectangle for a window frame and mode.
QRect dragExitFrame(const QRect& windowFrame, MainWndMode mode);
// Half-open containment of a point in the rectangle.
bool dragExitFrameContains(const QRect& frame, QPoint point);
// Whether a drag leaving the strip may hide the window on this display server.
bool dragOutHidesWindow();

}  // namespace lumbra
