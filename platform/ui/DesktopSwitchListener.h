#pragma once

// Virtual-desktop switches on an X11 display. An EWMH window manager keeps the number of the
// current desktop in the root window's _NET_CURRENT_DESKTOP property; this listener selects
// property changes on the root over an own xcb connection, reads them in a socket notifier on the
// main thread, and posts WorkspaceNotifications::activeSpaceDidChangeNotification on its centre
// each time the number differs from the last one read.
//
// Not a switch, so nothing is posted: the same number written again, the property removed (the
// window manager went away; the last number is kept for comparison), and any other root property.
// The first number read (at start, or when a window manager first sets one) is the starting point,
// not a change.
//
// X11 only: Wayland offers clients no way to learn about workspace switches.

#include "platform_ui_export.h"

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <optional>

namespace platform {

class NotificationCenter;

class PLATFORM_UI_EXPORT DesktopSwitchListener {
public:
    // `display` empty: $DISPLAY. The centre must outlive the listener. Main thread only.
    explicit DesktopSwitchListener(NotificationCenter& center, const QByteArray& display = {});
    ~DesktopSwitchListener();
    DesktopSwitchListener(const DesktopSwitchListener&) = delete;
    DesktopSwitchListener& operator=(const DesktopSwitchListener&) = delete;

    // Whether the display was opened and property changes on its root are selected.
    bool isOpen() const;
    // The desktop number last read; absent until a window manager has set one.
    std::optional<std::uint32_t> currentDesktop() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
