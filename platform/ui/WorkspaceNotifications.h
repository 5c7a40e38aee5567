#pragma once

// The shared workspace's notification centre: desktop-wide events, kept apart from the default
// centre that the application's own subsystems post on.
//
// The active-space notification is posted on the main thread when the user switches to another
// virtual desktop. Under X11 that is a change of the root window's _NET_CURRENT_DESKTOP, which an
// EWMH window manager keeps (see DesktopSwitchListener). Wayland has no protocol that tells a
// client about workspace switches, so there, and without a display, the notification is never
// posted.

#include "platform_ui_export.h"

namespace platform {

class NotificationCenter;

class PLATFORM_UI_EXPORT WorkspaceNotifications {
public:
    // Posted without an object or user info.
    static constexpr const char* activeSpaceDidChangeNotification = "activeSpaceDidChangeNotification";

    // Made on first use and never destroyed. Desktop switches are watched from the first call made
    // while a Qt GUI application exists (a call from another thread starts the watch on the main
    // queue); observers registered before that simply hear nothing yet.
    static NotificationCenter& notificationCenter();

private:
    WorkspaceNotifications() = delete;
};

}  // namespace platform
