#pragma once

// The application delegate: runs the launch, activation and termination order, owns the
// controllers of the main window, the onboarding window and the status item, and opens the
// application's windows (AppDelegate+OpenWnd.cpp). Everything runs on the main thread.
//
// Launch order (will finish): the process-wide delegate reference; the chosen language into the
// text lookup's forced locale; the signals service's hook to LBBus::send; public diagnostic logging
// from "PublicDiagnosticLogging"; the onboarding window when the onboarding has not been passed.
// Did finish: the icon location (status item and activation policy); the menu pruning, queued;
// the menus' language observers; the framework's daemon service; the main window's hot key; when the onboarding has been passed, the recents model and then
// the main window shown (once, "openMainWndOnStart") or the application hidden; 0.6 s later the
// release-notes check. Termination: the thumbnail loads are cancelled (their helper processes
// end), the recents queries and the metadata fixer stop, then the file-activity store is written.
//
// Without a tray on the desktop, a tray-only icon location is treated as tray and taskbar, and a
// second launch of the program always shows the main window, so the application can always be
// reached.
//
// The delegate is the PanelControl of the UI folders below the shell: installed with the
// process-wide reference, given up with it.

#include "app/base/AppIconLocation.h"
#include "app/shell/AppSubsystems.h"
#include "app/shell/LBPanel.h"
#include "app/uicommon/PanelControl.h"

#include "Pavane/foundation/Conveniences.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/Menu.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <string>

namespace platform {
class EventMonitor;
}

namespace lumbra {

class AccessViewModel;
class SettingsMenuActions;
class DockIconController;
class MainWndController;
class PreludeWndController;
class RebuildIndexCommand;

class AppDelegate : public platform::ApplicationDelegate, public pavane::SettingsWindowShowing, public PanelControl {
public:
    // Whether the desktop has a tray to show the status item in.
    using TrayProbe = std::function<bool()>;

    // `subsystems` is what the launch and the termination start and stop; `trayAvailable` answers
    // for the desktop's tray (none: TheApp::trayAvailable(), the platform's answer). Tests pass
    // fakes of both.
    explicit AppDelegate(std::unique_ptr<AppSubsystems> subsystems = std::make_unique<AppSubsystems>(),
                         TrayProbe trayAvailable = {});
    ~AppDelegate() override;
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // ---- Windows, filled by the openers and kept for the life of the process (the onboarding
    // controller is dropped when the onboarding ends).
    std::unique_ptr<WindowController> mainWndController;
    QPointer<LBPanel> mainWnd;
    std::unique_ptr<WindowController> preludeWndController;

    AccessViewModel& accessModel;

    // What the delegate was given to start and stop, and whose models its windows show.
    AppSubsystems& subsystems() { return *subsystems_; }

    // The application's commands, for every menu: the settings window, the release notes of the
    // subsystems, the desktop's alerts, sounds and menus, and this delegate's rebuild.
    SettingsMenuActions& commands() { return *commands_; }

    // Made on first use and kept.
    DockIconController& dockIcon();
    // The rebuild of the recents index the menus and the shortcut start.
    RebuildIndexCommand& rebuildIndex();
    MainWndController& mainWnddd();
    PreludeWndController& preludeWnd();

    // Top-level items of the main menu after the last pruning.
    int lastMainMenuItemCount = 0;

    // ---- Application delegate
    void applicationWillFinishLaunching(platform::Application& app) override;
    void applicationDidFinishLaunching(platform::Application& app) override;
    void applicationDidBecomeActive(platform::Application& app) override;
    void applicationDidResignActive(platform::Application& app) override;
    void applicationDidHide(platform::Application& app) override;
    void applicationDidUnhide(platform::Application& app) override;
    // A second launch of the program: shows the main window (never hides it) and answers false.
    bool applicationShouldHandleReopen(platform::Application& app, bool hasVisibleWindows) override;
    void applicationWillTerminate(platform::Application& app) override;
    // The application's settings command (pavane::openSettings): the settings window.
    void showSettingsWindow() override;

    // ---- Panel control (for the UI folders below the shell)
    QWidget* panelWindow() override;
    QWidget* onboardingWindow() override;
    void hidePanel(const std::string& reason) override;
    void hidePanelForOwnWindow(const std::string& reason) override;
    void togglePanel(const std::string& reason) override;
    void openSettings(std::optional<PrefTab> tab) override;
    void confirmRebuildIndex() override;
    void requestAutomaticRebuild() override;
    void setAppIconLocation(AppIconLocation location) override;
    QMenuBar* makeMenuBar() override;
    void showGearMenu() override;

    // ---- Icon location
    // Applies the stored icon location at launch as TheApp::plan decides it for the tray's
    // availability (trayAvailable()); the taskbar-only location leaves the policy as launched and
    // makes no status item.
    void applyActivationPolicy();
    // Whether the desktop has a tray, as the delegate was told to ask.
    bool trayAvailable() const;

    // ---- Menus
    // The application's main menu, when one is made (none by default). Changes of its number of
    // top-level items are followed by a pruning.
    platform::Menu* mainMenu() const { return mainMenu_; }
    void setMainMenu(platform::Menu* menu);
    void schedulePruneMenus();
    // Removes top-level menus that hold nothing visible, never the first one and never when there
    // are 4 top-level items or fewer.
    void pruneEmptyTopLevelMenus();
    // Prunes when the number of top-level items differs from the one after the last pruning.
    void applicationDidUpdate();

    // ---- Window openers
    // Builds the main panel on first use; with show, brings it up. A running modal alert is never
    // ended: it stays in front of the panel.
    void openMainWindow(bool show);
    // Builds the onboarding window when there is none, shows it and activates the application.
    void openOnboardingWindow();

private:
    // The onboarding's last step: closes its window, shows the main window with the reason
    // "finish()" and, on the next main-queue turn, drops the onboarding window's controller so a
    // later opening builds a new window.
    void onboardingFinished();

    std::unique_ptr<AppSubsystems> subsystems_;
    TrayProbe trayAvailable_;
    std::unique_ptr<SettingsMenuActions> commands_;
    // Ctrl+, and Ctrl+Q in every window (appWideShortcuts), from the end of the launch.
    std::unique_ptr<platform::EventMonitor> appShortcuts_;
    std::unique_ptr<DockIconController> dockIcon_;
    std::unique_ptr<RebuildIndexCommand> rebuildIndex_;
    std::unique_ptr<MainWndController> mainWnddd_;
    std::unique_ptr<PreludeWndController> preludeWnd_;
    QPointer<platform::Menu> mainMenu_;
    std::unique_ptr<QObject> menuWatcher_;
    // Alive as long as the delegate: what queued blocks hold weakly.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The one delegate, set as the first launch step and kept from then on (nullptr before).
AppDelegate* sharedAppDelegate();

}  // namespace lumbra
