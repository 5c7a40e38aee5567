/*
 * Starts and cancels moves run by the window manager, choosing on each call between a direct X11
 * request and Qt's own system move.
 */
#include "platform/ui/WindowMove.h"

#include "platform/ui/X11Support.h"

#include <QWindow>

namespace platform {

bool beginWindowMove(QWindow* window, QPoint pointerGlobal) {
    if (!window) return false;
    // The X server's coordinates are Qt's only when Qt does not scale the display.
    if (xcb_connection_t* c = x11::qtConnection(); c && window->devicePixelRatio() == 1.0)
        return x11::beginWindowMove(c, static_cast<std::uint32_t>(window->winId()), pointerGlobal);
    // Reached without an X11 connection or at a ratio such as 2; a false from the X11 request is
    // returned as it is, without trying this.
    return window->startSystemMove();
}

void cancelWindowMove(QWindow* window) {
    // A cancel passes no coordinates, so it needs no ratio check and also goes out on a scaled
    // display.
    if (xcb_connection_t* c = x11::qtConnection(); c && window)
        x11::cancelWindowMove(c, static_cast<std::uint32_t>(window->winId()));
}

bool beginX11WindowMove(xcb_connection_t* connection, std::uint32_t window, QPoint rootPoint) {
    return x11::beginWindowMove(connection, window, rootPoint);
}

void cancelX11WindowMove(xcb_connection_t* connection, std::uint32_t window) { x11::cancelWindowMove(connection, window); }

}  // namespace platform
