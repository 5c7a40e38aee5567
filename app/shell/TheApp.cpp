/*
 * Applies a new icon location and re-places the main window after screen changes. A location
 * switch compares the request with the stored setting, turns it into a policy and a tray flag
 * through plan(), then applies the policy, stores the setting and shows or removes the status
 * item. Screen notifications pass a quiet-time check against one shared record of the last handled
 * change.
 */
#include "app/shell/TheApp.h"

#include "app/shell/AppDelegate.h"
#include "app/base/Config.h"
#include "app/shell/DockIconController.h"

#include "Divodizara/core/Logger.h"

#include "platform/core/Clock.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StatusItem.h"
#include "platform/ui/Window.h"

#include <QObject>

#include <iostream>

namespace lumbra {

namespace {

// Empty until a change has been handled; callers write through the returned reference.
std::optional<platform::Date>& lastChange() {
    static std::optional<platform::Date> value;
    return value;
}

}  // namespace

IconLocationPlan TheApp::plan(AppIconLocation location, bool trayAvailable) {
    switch (location) {
        case AppIconLocation::tray:
            if (!trayAvailable) return {platform::ActivationPolicy::regular, true};
            return {platform::ActivationPolicy::accessory, true};
        case AppIconLocation::dock:
            return {platform::ActivationPolicy::regular, false};
        case AppIconLocation::trayAndDock:
            break;
    }
    // trayAndDock lands here, as would a value outside the enum, so the fallback shows both icons.
    return {platform::ActivationPolicy::regular, true};
}

std::string TheApp::caseName(AppIconLocation location) {
    switch (location) {
        case AppIconLocation::tray: return "tray";
        case AppIconLocation::dock: return "dock";
        case AppIconLocation::trayAndDock: break;
    }
    return "trayAndDock";
}

AppIconLocation TheApp::appIconLocation() { return Config::shared().appIconLocation.value(); }

bool TheApp::trayAvailable() { return platform::StatusItem::isSystemTrayAvailable(); }

void TheApp::setAppIconLocation(AppIconLocation location) {
    Config& config = Config::shared();
    const AppIconLocation current = config.appIconLocation.value();
    // Returns before the policy or the status item is touched, so calling this with the stored
    // location does not apply it again.
    if (current == location) {
        std::cout << "⚠️ [TheApp] appIconLocation change ignored - already set to: " << caseName(location)
                  << std::endl;
        return;
    }
    std::cout << "📍 [TheApp] appIconLocation changing: " << caseName(current) << " → " << caseName(location)
              << std::endl;

    AppDelegate* delegate = sharedAppDelegate();
    const IconLocationPlan p = plan(location, delegate ? delegate->trayAvailable() : trayAvailable());
    platform::Application::shared().setActivationPolicy(p.policy);
    config.appIconLocation.setValue(location);

    // Without a delegate the policy and the setting have still changed; only the status item is
    // left alone.
    if (delegate) {
        if (p.showsTrayIcon) {
            std::cout << "📍 [TheApp] Showing menubar icon (mode: " << caseName(location) << ")" << std::endl;
            delegate->dockIcon().showStatusItem();
        } else {
            std::cout << "📍 [TheApp] Hiding menubar icon (mode: " << caseName(location) << ")" << std::endl;
            delegate->dockIcon().removeStatusItem();
        }
    }
    divodizara::BasicLogger::log("TheApp", "appIconLocation: " + caseName(location), false);
}

void TheApp::handleScreenParametersChange() {
    const platform::Date now = platform::Clock::current().now();
    if (lastChange()) {
        // Only a change within the quiet time is dropped; one hours later is handled like any
        // other (a remainder of the elapsed time would drop one every minute's first 7 s).
        const double elapsed = now.timeIntervalSinceReferenceDate() - lastChange()->timeIntervalSinceReferenceDate();
        // After a change handled at 100 s, one at 106.9 s is dropped and one at 107 s is handled.
        // A negative elapsed time means the clock was set back; such a change is handled, or
        // changes would be ignored until the clock caught up.
        if (elapsed >= 0 && elapsed < screenChangeQuietSeconds) return;
    }
    if (AppDelegate* delegate = sharedAppDelegate(); delegate && delegate->mainWnd)
        delegate->mainWnd->placeOnScreen(130, platform::VAlign::top, 0, platform::HAlign::center, true);
    // Dropped changes never get here, so a long burst cannot keep extending the quiet time. A
    // handled change is recorded even when there was no window to place.
    lastChange() = now;
}

std::optional<platform::Date> TheApp::lastScreenChange() { return lastChange(); }

void TheApp::resetScreenChangeRecord() { lastChange().reset(); }

void TheApp::observeScreenChanges() {
    static bool observing = false;
    // Each further connect would add another call of the handler per notification.
    if (observing) return;
    observing = true;
    QObject::connect(&platform::ScreenObserver::shared(), &platform::ScreenObserver::screenParametersChanged,
                     [] { handleScreenParametersChange(); });
}

}  // namespace lumbra
