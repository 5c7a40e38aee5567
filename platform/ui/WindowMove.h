#pragma once

// The window manager's interactive move of a top-level window, begun once the pointer has been
// dragged from a press rather than at the press itself (a move begun by a click holds the pointer
// and the keyboard, and some managers keep both until the next click).
//
//   widget->window()->move(at - offset);              // caught up with the pointer's way so far
//   platform::beginWindowMove(handle, at);            // from a move of the held pointer
//   platform::cancelWindowMove(handle);               // the release came to the application
//
// beginWindowMove asks the manager to move the window by the pointer's way from `pointerGlobal`,
// where the pointer is as the move begins; a window the caller has just moved starts from its new
// place. On X11 the request names that point itself: Qt's QWindow::startSystemMove() derives it
// from the pointer's last position within the window and the window's newest geometry, which is
// off by as much as the window was just moved. Elsewhere (Wayland, a display Qt scales) it is
// QWindow::startSystemMove(), with that error where it applies. It returns false when no window
// manager takes the move: the caller then moves the window itself.
// cancelWindowMove ends a move the manager has not taken the pointer for: a release that reached
// the application first would otherwise leave the window following the pointer until the next
// click. After a move the manager ran, the application gets no release.
//
// The X11 requests are also there on a connection of the caller's (a display Qt does not run on).
//
// Threads: main thread only.

#include "platform_ui_export.h"

#include <QPoint>

#include <cstdint>

class QWindow;
struct xcb_connection_t;

namespace platform {

PLATFORM_UI_EXPORT bool beginWindowMove(QWindow* window, QPoint pointerGlobal);
PLATFORM_UI_EXPORT void cancelWindowMove(QWindow* window);

// _NET_WM_MOVERESIZE (move, button 1, from the root point) for a window of the connection, after
// giving up the connection's pointer grab; false, sending nothing, when no running window manager
// announces it. And its cancel.
PLATFORM_UI_EXPORT bool beginX11WindowMove(xcb_connection_t* connection, std::uint32_t window, QPoint rootPoint);
PLATFORM_UI_EXPORT void cancelX11WindowMove(xcb_connection_t* connection, std::uint32_t window);

}  // namespace platform
