#include "app/shell/AppDelegate.h"
#include "app/shell/ReplaceMenus.h"
#include "platform/ui/EventMonitor.h"
#include "app/mainwindow/Oru.h"
#include "platform/ui/Appearance.h"

#include "app/viewmodel/RecentsModel.h"

#include "app/shell/SettingsMenuActions.h"
#include "app/uicommon/AppLanguage.h"
#include "app/base/Config.h"
#include "app/shell/DockIconController.h"
#include "app/uicommon/GlobalHotkeys.h"
#include "app/uicommon/QtTranslations.h"
#include "app/settings/PreferencesView.h"
#include "app/base/SettingsNotice.h"
#include "app/base/ThemeViewModel.h"
#include "app/base/LBBus.h"
#include "app/base/Log.h"
#include "app/shell/MainWndController.h"
#include "app/viewmodel/RebuildIndexCommand.h"
#include "app/shell/TheApp.h"
#include "app/viewmodel/AccessViewModel.h"
#include "app/viewmodel/PreludeWndController.h"

#include "Divodizara/core/DispatchHelpers.h"
#include "Divodizara/core/Logger.h"
#include "Pavane/foundation/Localization.h"

#include "platform/basalt/Basalt.h"
#include "platform/core/Logger.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/StatusItem.h"

#include <QEvent>

#include <cassert>

namespace lumbra {

namespace {

AppDelegate* g_sharedAppDelegate = nullptr;

// Reports changes of the main menu's top-level items to the delegate, after the change is done.
class MenuWatcher : public QObject {
public:
    MenuWatcher(AppDelegate& delegate, std::weak_ptr<bool> alive) : delegate_(delegate), alive_(std::move(alive)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        if (type == QEvent::ActionAdded || type == QEvent::ActionRemoved) {
            // Pruning inside the menu's own add or remove would change it under Qt's feet.
            platform::DispatchQueue::main()->async([this, alive = alive_] {
                if (alive.lock()) delegate_.applicationDidUpdate();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    AppDelegate& delegate_;
    std::weak_ptr<bool> alive_;
};

int topLevelCount(const platform::Menu* menu) { return menu ? menu->numberOfItems() : 0; }

}  // namespace

AppDelegate* sharedAppDelegate() { return g_sharedAppDelegate; }

AppDelegate::AppDelegate(std::unique_ptr<AppSubsystems> subsystems, TrayProbe trayAvailable)
    : accessModel(AccessViewModel::shared()),
      subsystems_(std::move(subsystems)),
      trayAvailable_(trayAvailable ? std::move(trayAvailable) : TrayProbe(&TheApp::trayAvailable)) {
    SettingsMenuActions::Desktop desktop;
    desktop.openSettings = [](int tab) { openSettingsWindow(static_cast<PrefTab>(tab)); };
    desktop.showWhatsNew = [this] { subsystems_->showWhatsNewManually(); };
    desktop.rebuildIndex = [this] { return &rebuildIndex(); };
    commands_ = std::make_unique<SettingsMenuActions>(std::move(desktop), Config::shared());
}

bool AppDelegate::trayAvailable() const { return trayAvailable_(); }

AppDelegate::~AppDelegate() {
    // Monitors and windows go before the delegate they point back to.
    appShortcuts_.reset();
    mainWnddd_.reset();
    dockIcon_.reset();
    preludeWndController.reset();
    mainWndController.reset();
    if (mainMenu_ && menuWatcher_) mainMenu_->removeEventFilter(menuWatcher_.get());
    // Only a delegate that is going away while the process goes on (in tests) gives the
    // reference up; the application's own lives until exit.
    if (g_sharedAppDelegate == this) g_sharedAppDelegate = nullptr;
    if (PanelControl::current() == this) PanelControl::install(nullptr);
}

DockIconController& AppDelegate::dockIcon() {
    if (!dockIcon_) dockIcon_ = std::make_unique<DockIconController>(*this);
    return *dockIcon_;
}

RebuildIndexCommand& AppDelegate::rebuildIndex() {
    if (!rebuildIndex_)
        rebuildIndex_ = std::make_unique<RebuildIndexCommand>(subsystems_->caches(), subsystems_->recentsModel().recentsReady);
    return *rebuildIndex_;
}

MainWndController& AppDelegate::mainWnddd() {
    if (!mainWnddd_) {
        mainWnddd_ = std::make_unique<MainWndController>(*this, subsystems_->selection());
        mainWnddd_->rebuildIndexCommand = [this] { commands_->confirmRebuildIndex(); };
    }
    return *mainWnddd_;
}

PreludeWndController& AppDelegate::preludeWnd() {
    if (!preludeWnd_) preludeWnd_ = std::make_unique<PreludeWndController>(this);
    return *preludeWnd_;
}

void AppDelegate::showSettingsWindow() { openSettingsWindow(); }

// ---- Panel control

QWidget* AppDelegate::panelWindow() { return mainWnd.data(); }

QWidget* AppDelegate::onboardingWindow() { return preludeWndController ? preludeWndController->window() : nullptr; }

void AppDelegate::hidePanel(const std::string& reason) { mainWnddd().hideMainWnd(reason); }

void AppDelegate::hidePanelForOwnWindow(const std::string& reason) { mainWnddd().hideMainWndForOwnWindow(reason); }

void AppDelegate::togglePanel(const std::string& reason) { mainWnddd().toggleMainWnd(reason); }

void AppDelegate::openSettings(std::optional<PrefTab> tab) { openSettingsWindow(tab); }

void AppDelegate::confirmRebuildIndex() { commands_->confirmRebuildIndex(); }

void AppDelegate::requestAutomaticRebuild() { rebuildIndex().requestAutomatic(); }

void AppDelegate::setAppIconLocation(AppIconLocation location) { TheApp::setAppIconLocation(location); }

QMenuBar* AppDelegate::makeMenuBar() { return new ReplaceMenus(*commands_); }

void AppDelegate::showGearMenu() { commands_->showSettingsGearMenu(); }

// ---- Launch

void AppDelegate::applicationWillFinishLaunching(platform::Application&) {
    g_sharedAppDelegate = this;
    PanelControl::install(this);

    assert(platform::DispatchQueue::main()->isCurrent());
    pavane::setForceCurrentLocale(AppLanguage::shared().code.get());
    followInterfaceLanguage();

    basalt::Basalt::signals().setHook([](const std::any& value) { LBBus::send(value); });
    // The desktop's light/dark switches reach the palette as Basalt's colour-theme signal (once
    // per process: the connection lives with the shared appearance).
    static const bool themeAnnounced = (announceColorThemeChanges(platform::Appearance::shared()), true);
    (void)themeAnnounced;
    // The theme chosen on the Appearance page is the colour scheme of every window, not the panel's
    // alone (once per process, as the shared appearance and theme are).
    static const auto* themeFollowed =
        new platform::AnyCancellable(followColorTheme(ThemeViewModel::shared(), platform::Appearance::shared()));
    (void)themeFollowed;

    const bool publicLogging = platform::UserDefaults::standard().boolForKey("PublicDiagnosticLogging");
    divodizara::BasicLogger::setPublicReleaseLogging(publicLogging);
    platform::Logger::setPublicDiagnostics(publicLogging);

    Config& config = Config::shared();
    Log::lifecycle().notice("applicationWillFinishLaunching, preludePassed: %{bool}d", config.preludePassed.value());

    preludeWnd();
    if (!config.preludePassed.value()) openOnboardingWindow();
}

void AppDelegate::applicationDidFinishLaunching(platform::Application& app) {
    Log::lifecycle().notice("applicationDidFinishLaunching");
    applyActivationPolicy();
    TheApp::observeScreenChanges();
    schedulePruneMenus();
    assert(platform::DispatchQueue::main()->isCurrent());
    AppLanguage::installObservers(SettingsMenuActions::menuTitleKeys());
    appShortcuts_ = appWideShortcuts(*commands_);
    basalt::Basalt::initDaemonService(nullptr, nullptr);
    // A failure is logged there and leaves the application reachable through the tray and a
    // second launch.
    (void)GlobalHotkeys::registerFromConfig();
    preludeWnd();
    // A drive that cannot be read asks for access only while the panel is shown: an alert out of
    // nowhere, with no window of ours around it, would only puzzle.
    subsystems_->setNewDriveRequester([](const platform::URL& volume) {
        AppDelegate* delegate = sharedAppDelegate();
        if (delegate && delegate->mainWnddd().appShown()) delegate->accessModel.askAccessForNewDrive(volume);
    });

    Config& config = Config::shared();
    if (config.preludePassed.value()) {
        Log::recents().notice("Early indexing: initializing RecentsModel on main");
        subsystems_->createRecentsModel();
        Log::recents().notice("Early indexing: background indexing started");
        if (config.openMainWndOnStart.value()) {
            mainWnddd().showMainWnd("applicationDidFinishLaunching(_:)");
            config.openMainWndOnStart.setValue(false);
        } else {
            app.hide();
            mainWnddd().applicationHidden();
        }
    }

    // A settings file that could not be read is told once, for the banner and the settings window.
    SettingsNotice::shared().reportLoad(config);

    // Runs whether or not the onboarding has been passed; the coordinator waits for it itself.
    std::weak_ptr<bool> alive = alive_;
    divodizara::asyncAfter(platform::DispatchQueue::main(), 0.6, [this, alive] {
        if (alive.lock()) subsystems_->checkWhatsNew();
    });
}

void AppDelegate::applyActivationPolicy() {
    const AppIconLocation stored = Config::shared().appIconLocation.value();
    if (stored == AppIconLocation::dock) return;
    const bool tray = trayAvailable();
    const IconLocationPlan plan = TheApp::plan(stored, tray);
    if (!tray)
        Log::lifecycle().notice("No system tray: Lumbra stays in the taskbar; launching it again shows its window");
    // Shown also without a tray: the icon appears when a tray host starts later.
    if (plan.showsTrayIcon) dockIcon().showStatusItem();
    platform::Application::shared().setActivationPolicy(plan.policy);
}

// ---- Menus

void AppDelegate::setMainMenu(platform::Menu* menu) {
    if (mainMenu_ && menuWatcher_) mainMenu_->removeEventFilter(menuWatcher_.get());
    mainMenu_ = menu;
    if (!menu) return;
    if (!menuWatcher_) menuWatcher_ = std::make_unique<MenuWatcher>(*this, alive_);
    menu->installEventFilter(menuWatcher_.get());
}

void AppDelegate::schedulePruneMenus() {
    std::weak_ptr<bool> alive = alive_;
    platform::DispatchQueue::main()->async([this, alive] {
        if (!alive.lock()) return;
        pruneEmptyTopLevelMenus();
        lastMainMenuItemCount = topLevelCount(mainMenu_);
    });
}

void AppDelegate::pruneEmptyTopLevelMenus() {
    platform::Menu* menu = mainMenu_;
    if (!menu) return;
    if (menu->numberOfItems() < 5) return;
    const auto items = menu->items();
    for (std::size_t i = 1; i < items.size(); ++i) {
        const platform::MenuItem& item = items[i];
        platform::Menu* submenu = item.submenu();
        if (!submenu) continue;
        bool holdsSomething = false;
        for (const auto& inner : submenu->items())
            if (!inner.isSeparator() && !inner.isHidden()) holdsSomething = true;
        if (holdsSomething) continue;
        Log::lifecycle().notice("Pruning empty top-level menu: %s", item.title().toStdString());
        menu->removeItem(item);
    }
}

void AppDelegate::applicationDidUpdate() {
    if (!mainMenu_) return;
    if (topLevelCount(mainMenu_) == lastMainMenuItemCount) return;
    pruneEmptyTopLevelMenus();
    lastMainMenuItemCount = topLevelCount(mainMenu_);
}

// ---- Activation

void AppDelegate::applicationDidBecomeActive(platform::Application&) {
    Log::lifecycle().notice("didBecomeActive");
    schedulePruneMenus();
    accessModel.recheckOnActivate();
}

void AppDelegate::applicationDidResignActive(platform::Application&) {
    Log::lifecycle().notice("didResignActive");
    if (Config::shared().preludePassed.value()) mainWnddd().handleResignActive("applicationDidResignActive(_:)");
}

void AppDelegate::applicationDidHide(platform::Application&) {
    if (Config::shared().preludePassed.value()) mainWnddd().applicationHidden();
}

void AppDelegate::applicationDidUnhide(platform::Application&) { Log::lifecycle().notice("didUnhide"); }

bool AppDelegate::applicationShouldHandleReopen(platform::Application&, bool hasVisibleWindows) {
    Log::lifecycle().notice("reopen: hasVisibleWindows=%{bool}d, appShown=%{bool}d", hasVisibleWindows,
                            mainWnddd().appShown());
    // Launching the program again is the one way in that always exists (no tray, no hot key on
    // Wayland), so it always shows the window: a toggle would hide it when it was already up.
    mainWnddd().showMainWnd("dockReopen");
    return false;
}

// ---- Termination

void AppDelegate::applicationWillTerminate(platform::Application&) {
    Log::lifecycle().notice("applicationWillTerminate");
    subsystems_->cancelThumbnailLoads();
    subsystems_->stopRecentsQueries();
    subsystems_->stopSpotlightFixer();
    subsystems_->flushFileActivity();
}

}  // namespace lumbra
