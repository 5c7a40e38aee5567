#pragma once

// Application-wide operations that belong to no window: where the application shows its icon
// (tray, taskbar or both), and re-placing the main window when the screen configuration changes.
// Main thread only.

#include "app/base/AppIconLocation.h"

#include "platform/core/Date.h"
#include "platform/ui/Application.h"

#include <optional>
#include <string>

namespace lumbra {

// What an icon location means on this desktop: the activation policy (regular gives the taskbar
// entry) and whether the tray icon is shown.
struct IconLocationPlan {
    platform::ActivationPolicy policy = platform::ActivationPolicy::regular;
    bool showsTrayIcon = true;
    friend bool operator==(const IconLocationPlan&, const IconLocationPlan&) = default;
};

class TheApp {
public:
    TheApp() = delete;

    // Tray only: no taskbar entry. Taskbar only: no tray icon. Both: both. Without a tray on the
    // desktop, tray-only keeps the taskbar entry too (the tray icon is still made, so it appears
    // when a tray host starts later), since a tray-only application would otherwise be out of reach.
    static IconLocationPlan plan(AppIconLocation location, bool trayAvailable);

    static AppIconLocation appIconLocation();
    // Switches the icon location now and stores it; picking the stored one changes nothing. The
    // tray's availability is the application delegate's answer (the platform's without one).
    static void setAppIconLocation(AppIconLocation location);

    // "tray", "dock", "trayAndDock".
    static std::string caseName(AppIconLocation location);

    // Screen changes closer than this to the last handled one are ignored: one configuration
    // change arrives as a burst of notifications.
    static constexpr double screenChangeQuietSeconds = 7.0;

    // Re-places the main window on its screen after a screen-configuration change, unless the last
    // handled change was less than 7 s ago (measured on the injectable clock).
    static void handleScreenParametersChange();
    // When the last screen change was handled; nothing before the first.
    static std::optional<platform::Date> lastScreenChange();
    // Forgets the last handled change (tests).
    static void resetScreenChangeRecord();
    // Follows the platform's screen notifications from now on (once; later calls do nothing).
    static void observeScreenChanges();

    // Whether the platform reports a tray host on the desktop. The application delegate asks
    // through the probe it was given, which is this by default.
    static bool trayAvailable();
};

}  // namespace lumbra
