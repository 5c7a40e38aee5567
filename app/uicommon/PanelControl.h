#pragma once

// What the UI folders below the shell ask of the running application: the panel (the main window)
// and the onboarding window, hiding and toggling the panel, the settings window, the menus' rebuild
// command and the icon location. The shell's application delegate implements it and installs
// itself as the first launch step; before that (and in tests that install none) there is none, and
// callers do nothing, as they would without a delegate.
//
//   if (PanelControl* panel = PanelControl::current()) panel->hidePanel("dragging");
//
// Main thread only.

#include "app/base/AppIconLocation.h"
#include "app/base/PrefTab.h"

#include <optional>
#include <string>

class QMenuBar;
class QWidget;

namespace lumbra {

class PanelControl {
public:
    // The installed one; nullptr before the application's launch.
    static PanelControl* current();
    // Installs `control` (nullptr: none); the application delegate, for its lifetime.
    static void install(PanelControl* control);

    // The panel, shown or not; nullptr before it is built.
    virtual QWidget* panelWindow() = 0;
    // The onboarding window while there is one.
    virtual QWidget* onboardingWindow() = 0;
    // Hides the panel for a reason (logged), as a click outside it would.
    virtual void hidePanel(const std::string& reason) = 0;
    // Hides the panel because a window of the application's own comes up in front of it.
    virtual void hidePanelForOwnWindow(const std::string& reason) = 0;
    // Shows the panel when hidden, hides it when shown (the global shortcut).
    virtual void togglePanel(const std::string& reason) = 0;

    // Opens the settings window on a tab (none: its current one) or brings it forward.
    virtual void openSettings(std::optional<PrefTab> tab) = 0;
    // The menus' rebuild of the recents index: confirmed first, unless the user chose otherwise.
    virtual void confirmRebuildIndex() = 0;
    // The settings' automatic rebuild: now when none runs, else once more after the running one.
    virtual void requestAutomaticRebuild() = 0;
    // Moves the application's icon to the tray, the taskbar or both.
    virtual void setAppIconLocation(AppIconLocation location) = 0;
    // A menu bar for a window, made from the application's command table; owned by the caller.
    virtual QMenuBar* makeMenuBar() = 0;
    // Pops up the gear button's short menu of the application's commands.
    virtual void showGearMenu() = 0;

protected:
    ~PanelControl() = default;
};

}  // namespace lumbra
