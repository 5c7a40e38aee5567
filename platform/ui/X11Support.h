#pragma once

// Small X11 helpers over Qt's own xcb connection (internal to the library).

#include <QPoint>
#include <QtGlobal>
#include <QWindow>

#include "platform_ui_export.h"

#include <cstdint>
#include <functional>
#include <vector>

struct xcb_connection_t;

namespace platform::x11 {

// Whether Qt runs on X11 (the "xcb" platform).
bool isX11();
// Whether Qt runs on a Wayland compositor.
bool isWayland();

// Adds or removes _NET_WM_STATE_SKIP_TASKBAR and _NET_WM_STATE_SKIP_PAGER on a window that is not
// mapped yet (window managers read the property when the window is mapped). No-op off X11.
void setSkipTaskbar(WId window, bool skip);

// Puts a window on every virtual desktop (_NET_WM_DESKTOP 0xFFFFFFFF and _NET_WM_STATE_STICKY) or
// back on the current one. An unmapped window gets the properties, which the window manager reads
// when it maps the window; for a mapped one it changes them only on request, so the window also
// sends the requests as client messages to the root window. No-op off X11.
void setOnAllDesktops(WId window, bool all, bool mapped);

// Makes a window transient for another (WM_TRANSIENT_FOR), or for none when `parent` is 0. Window
// managers read the property when they map a window and follow its changes on a mapped one. No-op
// off X11.
void setTransientFor(WId window, WId parent);

// Whether the window manager keeps a window of the application out of sight although the application
// has mapped it: WM_STATE IconicState, or _NET_WM_STATE_HIDDEN on a window that is not viewable
// (minimised, or a utility window KWin hides while the active window is not one of its
// application's). False off X11 and for a window the manager has not taken (no WM_STATE).
bool isIconic(WId window);
// Whether an xcb event Qt was handed (a native event of type "xcb_generic_event_t") tells that the
// window manager wrote the window's WM_STATE: it took the window, or changed its state.
bool isWmStateChange(const void* xcbEvent, WId window);

// The window a window's WM_TRANSIENT_FOR names, 0 when it names none. 0 off X11.
WId transientFor(WId window);
// Whether the window manager stacks `window` above any of `others` (_NET_CLIENT_LIST_STACKING);
// false when it stacks none of them, or off X11.
bool isStackedAboveAny(WId window, const std::vector<WId>& others);

// Gives a mapped, viewable window of the application the keyboard (the X input focus) at once,
// without asking the window manager: meant for the moment a window of the application that has the
// keyboard is about to close, so that the window manager never sees the keyboard without an owner.
// No-op off X11.
void giveInputFocus(WId window);

// Whether a key with the keysym (XK_Return: 0xff0d) is down on the keyboard now. False off X11.
bool isKeyDown(std::uint32_t keysym);
// Puts a keyboard of the caller's in place of the X server's for isKeyDown (an empty function: the
// server's again). For tests, which run without an X server.
PLATFORM_UI_EXPORT void setKeyboardForTesting(std::function<bool(std::uint32_t keysym)> isDown);

// Whether a pointer button (1 to 5) is down now, as the X server has it. False off X11.
bool isPointerButtonDown();

// Qt's own connection to the X server, or nullptr when Qt runs on another platform.
xcb_connection_t* qtConnection();

// Asks the window manager to move a window of the connection interactively (_NET_WM_MOVERESIZE)
// as if button 1 had gone down at the root position `start`: the manager moves the window by the
// pointer's way from there. The pointer grab a press gave the client is given up first, so the
// manager can take the pointer. False, asking nothing, when no window manager runs that announces
// such moves (one that ended may leave its list of them on the root window).
bool beginWindowMove(xcb_connection_t* connection, std::uint32_t window, QPoint start);
// Cancels a move asked for so (_NET_WM_MOVERESIZE_CANCEL); a manager with no move running ignores it.
void cancelWindowMove(xcb_connection_t* connection, std::uint32_t window);

// Whether a compositing manager runs on the display (it owns _NET_WM_CM_S<screen>), so that a
// window's transparent pixels show what lies behind it. False off X11.
bool hasCompositingManager();

// The root window of screen `screenNumber` of an xcb connection (as xcb_connect reports it), 0 when
// the display has no such screen.
std::uint32_t rootWindow(xcb_connection_t* connection, int screenNumber);

}  // namespace platform::x11
