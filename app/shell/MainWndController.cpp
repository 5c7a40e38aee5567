/*
 * Moves the panel between shown and hidden and keeps the two event monitors in step with it. A
 * show announces itself, opens the window through the delegate, records appShown_ and lastShowAt,
 * and only then installs the monitors. A hide clears the inline rename and ends in tearDown(),
 * which undoes the shown state. Outside clicks, deactivation and workspace switches first pass
 * their own guards, then use the same hideMainWnd() as an explicit request.
 */
#include "app/shell/MainWndController.h"
#include "app/shell/ReviewPromptService.h"

#include "app/gridstate/BatchUpdateController.h"
#include "app/gridstate/SelectionHolder.h"
#include "app/shell/AppDelegate.h"
#include "app/base/Config.h"
#include "app/shell/DockIconController.h"
#include "app/base/LBSignal.h"
#include "app/base/Log.h"
#include "app/uicommon/WndKind.h"
#include "app/viewmodel/MainViewModel.h"

#include "Divodizara/core/DispatchHelpers.h"

#include "platform/basalt/Basalt.h"
#include "platform/core/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/ui/WorkspaceNotifications.h"

#include <QPointer>

namespace lumbra {

namespace {
constexpr std::uint16_t keyCodeR = 15;
}

MainWndController::MainWndController(AppDelegate& delegate, SelectionHolder& selection)
    : makeReviewPromptService([] { ReviewPromptService::shared(); }), appDelegate(delegate), selection_(selection) {
    // The token removes the observer with the controller, so a late switch never reaches it.
    activeSpaceObserver_ = platform::WorkspaceNotifications::notificationCenter().addObserver(
        platform::WorkspaceNotifications::activeSpaceDidChangeNotification, nullptr,
        [this](const platform::Notification&) { activeSpaceDidChange(); });
}

MainWndController::~MainWndController() { removeMonitors(); }

// The limit is inclusive: 0.5 s after a show this is true, 0.7 s after it false. Before the first
// show lastShowAt is the distant past, so no grace applies.
bool MainWndController::withinShowGrace() const {
    return platform::Clock::current().now() - lastShowAt <= showGraceSeconds;
}

void MainWndController::toggleMainWnd(const std::string& reason) {
    // Shown is what the screen shows: a panel the window manager keeps out of sight is shown again.
    const bool visible =
        appDelegate.mainWnd && appDelegate.mainWnd->isVisible() && !appDelegate.mainWnd->isMiniaturized();
    Log::lifecycle().notice("toggleMainWnd[%{public}s]: visible=%{bool}d, appShown=%{bool}d", reason, visible, appShown_);
    if (visible)
        hideMainWnd(reason);
    else
        showMainWnd(reason);
}

void MainWndController::showMainWnd(const std::string& reason) {
    Log::lifecycle().notice("showMainWnd[%{public}s]", reason);
    // Both announcements go out before the onboarding check, so their listeners hear them even
    // when the panel does not come up.
    basalt::Basalt::signals().send(LBSignal::MainWndShown{});
    platform::NotificationCenter::defaultCenter().post("mainWndShown");

    BatchUpdateController::shared().flushNow();

    auto& app = platform::Application::shared();
    app.unhide();

    appDelegate.preludeWnd();
    // Returning here leaves appShown_, lastShowAt and the monitors as they were, because the panel
    // was not shown by this call.
    if (!Config::shared().preludePassed.value()) {
        appDelegate.openOnboardingWindow();
        return;
    }

    // A tool window is shown on the current workspace by the window manager, so the panel needs no
    // workspace switch before or after showing.
    appDelegate.openMainWindow(true);
    // The pointer is read again after openMainWindow() and may still be null; the rest of the show
    // runs either way.
    if (LBPanel* panel = appDelegate.mainWnd) {
        panel->setVisible(true);
        if (panel->isMiniaturized()) {
            Log::lifecycle().notice("showMainWnd: the window manager keeps the panel out of sight; mapped anew");
            panel->deminiaturize();
        }
    }
    app.activate();

    appShown_ = true;
    // Taken once the panel is up, so the time spent opening the window does not use up the grace.
    lastShowAt = platform::Clock::current().now();
    Log::lifecycle().notice("showMainWnd done");

    // Reads the flag set above; moved before that assignment it would pass on the old state.
    automaticScroller.reset(appShown_);
    bringOwnWindowsToFront();
    setupGlobalMouseMonitor();
    setupLocalKeyMonitor();

    // This block captures nothing of the controller, so unlike the next one it needs no check that
    // the controller still exists.
    divodizara::asyncAfter(platform::DispatchQueue::main(), 0.1, [] {
        basalt::Basalt::signals().send(LBSignal::Recents::Action{LBCAction::MakeFirstResponder(), false});
    });
    // Held weakly: the controller may go before the delay ends.
    std::weak_ptr<bool> alive = alive_;
    // alive_ goes with the controller, after which lock() yields null and `this` is not touched. A
    // hide does not cancel the call and each show queues its own; with the default hook repeats
    // are harmless, as shared() makes its object once.
    divodizara::asyncAfter(platform::DispatchQueue::main(), reviewPromptDelaySeconds, [this, alive] {
        if (alive.lock() && makeReviewPromptService) makeReviewPromptService();
    });
}

// Raises the about, settings and release-notes windows that are already visible, since activating
// the panel may have covered them. Hidden ones stay hidden.
void MainWndController::bringOwnWindowsToFront() {
    for (platform::Window* window : platform::Application::shared().windows()) {
        const WndKind k = kind(*window);
        if (k != WndKind::about && k != WndKind::preferences && k != WndKind::whatsNew) continue;
        if (!window->isVisible()) continue;
        if (k == WndKind::preferences) {
            // After the panel has settled, so the settings window ends up in front of it.
            QPointer<platform::Window> later(window);
            // The QPointer turns null if the window is destroyed during the 0.3 s, and visibility
            // is asked again because the window may have been closed in that time.
            divodizara::asyncAfter(platform::DispatchQueue::main(), 0.3, [later] {
                if (later && later->isVisible()) later->makeKeyAndOrderFront();
            });
        } else {
            window->makeKeyAndOrderFront();
        }
    }
}

void MainWndController::setupGlobalMouseMonitor() {
    // A second show without a hide between finds a monitor here. Letting it go first keeps two
    // from being alive at once, which a plain assignment would allow for a moment.
    globalMouseMonitor.reset();
    // The monitor is owned here and removed with the controller, so the handler never outlives it.
    globalMouseMonitor = platform::EventMonitor::addGlobalMonitor(
        platform::EventType::leftMouseDown | platform::EventType::rightMouseDown,
        [this](const platform::Event& event) { handleGlobalMouseDown(event); });
}

void MainWndController::setupLocalKeyMonitor() {
    localKeyMonitor.reset();
    localKeyMonitor = platform::EventMonitor::addLocalMonitor(
        platform::EventType::keyDown, [this](const platform::Event& event) { return handleLocalKeyDown(event); });
}

// Can be called again at no cost, as null monitors are skipped; both tearDown() and the destructor
// rely on that.
void MainWndController::removeMonitors() {
    if (globalMouseMonitor) {
        globalMouseMonitor->remove();
        globalMouseMonitor.reset();
    }
    if (localKeyMonitor) {
        localKeyMonitor->remove();
        localKeyMonitor.reset();
    }
}

// Each early return is a reason to keep the panel, and only a press that passes them all hides it.
// The points and frames compared are all in screen coordinates.
void MainWndController::handleGlobalMouseDown(const platform::Event& event) {
    LBPanel* panel = appDelegate.mainWnd;
    if (!appShown_ || !panel || !panel->isVisible()) return;
    const QPoint point = event.locationInScreen;
    // A press on the desktop's panels or docks (outside the screen's available area) keeps it.
    if (QScreen* screen = platform::Screen::containing(point)) {
        // With an available area that starts at y = 32, a press at y = 10 returns here. A point on
        // no screen skips this test and is judged by the ones below.
        if (!platform::Screen::visibleFrame(screen).contains(point)) return;
    }
    if (panel->frame().contains(point)) return;
    // The tray icon is the application's own way in: its click toggles the panel by itself.
    if (appDelegate.dockIcon().statusItemGeometry().contains(point)) return;
    for (platform::Window* window : platform::Application::shared().windows())
        if (window->isVisible() && window->frame().contains(point)) return;
    hideMainWnd("setupGlobalMouseMonitor()");
}

platform::EventDisposition MainWndController::handleLocalKeyDown(const platform::Event& event) {
    if (!rebuildIndexCommand) return platform::EventDisposition::pass;
    // Ctrl only has to be among the modifiers, so Ctrl with Shift and R matches as well. The key
    // is compared by code, not by the character typed.
    if (!(event.modifierFlags & platform::KeyModifier::command) || event.keyCode != keyCodeR)
        return platform::EventDisposition::pass;
    rebuildIndexCommand();
    return platform::EventDisposition::swallow;
}

void MainWndController::hideMainWnd(const std::string& reason) {
    Log::lifecycle().notice("hideMainWnd[%{public}s]", reason);
    // The rename ends before anything else: while renamingURL is set, the automatic hides hold
    // back.
    selection_.renamingURL.set(std::nullopt);
    MainViewModel::focusCollectionView();

    appDelegate.preludeWnd();
    if (!Config::shared().preludePassed.value()) {
        appDelegate.openOnboardingWindow();
        return;
    }

    auto& app = platform::Application::shared();
    // The lambda may capture by reference because tearDown() runs it before returning. For
    // "dockReopen" the application is deactivated but not hidden; otherwise it is hidden first and
    // the panel after it.
    tearDown([&] {
        if (reason == "dockReopen") {
            if (platform::Window* panel = firstWindow(WndKind::main)) panel->setVisible(false);
            app.deactivate();
        } else {
            app.hide();
            if (platform::Window* panel = firstWindow(WndKind::main)) panel->setVisible(false);
        }
    });
    Log::lifecycle().notice("hideMainWnd done");
}

void MainWndController::hideMainWndForOwnWindow(const std::string& reason) {
    platform::Window* panel = firstWindow(WndKind::main);
    // Leaving here for a panel that is not visible keeps the closing notices in tearDown() from
    // going out when nothing closes.
    if (!panel || !panel->isVisible()) return;
    Log::lifecycle().notice("hideMainWndForOwnWindow[%{public}s]", reason);
    selection_.renamingURL.set(std::nullopt);
    MainViewModel::focusCollectionView();
    tearDown([panel] { panel->setVisible(false); });
}

// Only the flag changes. The monitors stay installed until the next teardown or show, and
// meanwhile handleGlobalMouseDown() ignores presses because the flag is false.
void MainWndController::applicationHidden() { appShown_ = false; }

// The order matters: listeners hear of the closing while the windows are still up, and the
// scroller is reset after the flag has changed so that it receives false.
void MainWndController::tearDown(const std::function<void()>& hideWindows) {
    platform::NotificationCenter::defaultCenter().post("mainWndClosing");
    basalt::Basalt::signals().send(LBSignal::SheetClose{});
    hideWindows();
    appShown_ = false;
    automaticScroller.reset(appShown_);
    removeMonitors();
}

void MainWndController::handleResignActive(const std::string& reason) {
    if (selection_.renamingURL.get()) {
        Log::lifecycle().notice("resignActive during inline rename — keeping the window");
        return;
    }
    // A deactivation that falls in the grace is dropped, not postponed: one at 0.4 s leaves the
    // panel up until some later event hides it.
    if (!withinShowGrace()) {
        hideMainWnd(reason);
        return;
    }
    Log::lifecycle().notice("resignActive within show grace — ignoring auto-hide");
}

void MainWndController::activeSpaceDidChange() {
    const bool visible = appDelegate.mainWnd && appDelegate.mainWnd->isVisible();
    // The same two exceptions as for deactivation, plus a visibility test, so a workspace switch
    // with the panel away sends no closing notices.
    if (!visible || withinShowGrace() || selection_.renamingURL.get()) return;
    Log::lifecycle().notice("activeSpaceDidChange -> hide");
    hideMainWnd("activeSpaceDidChange(_:)");
}

}  // namespace lumbra
