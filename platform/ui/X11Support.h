#pragma once

// Small X11 helpers over Qt's own xcb connection (internal to the library).

#include <QtGlobal>
#include <QWindow>

#include <cstdint>

struct xcb_connection_t;

namespace platform::x11 {

// Whether Qt runs on X11 (the "xcb" platform).
bool isX11();
// Whether Qt runs on a Wayland compositor.
bool isWayland();

// Adds or removes _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER on a window that is not
// mapped yet (window managers read the property when the window is mapped). No-op off X11.
void setSkipTaskbar(WId window, bool skip);

// The root window of screen `screenNumber` of an xcb connection (as xcb_connect reports it), 0 when
// the display has no such screen.
std::uint32_t rootWindow(xcb_connection_t* connection, int screenNumber);

}  // namespace platform::x11
