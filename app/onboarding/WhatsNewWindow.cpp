/*
 * Keeps at most one release-notes window through a single state record holding a guarded window
 * pointer, the key monitor and the language observer. show() either raises the recorded window or
 * builds one, records it and then installs the observer and the monitor, whose callbacks look the
 * window up again instead of capturing it. The close paths here meet in the window's willClose
 * signal, which runs tearDown() and empties the record, so the next show() builds anew.
 */
#include "app/onboarding/WhatsNewWindow.h"

#include "app/base/Log.h"
#include "app/onboarding/WhatsNewView.h"
#include "app/uicommon/AppLanguage.h"
#include "app/uicommon/PanelControl.h"
#include "app/uicommon/ObservesAppLanguage.h"
#include "app/uicommon/WndKind.h"

#include "Pavane/foundation/Localization.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/EventMonitor.h"
#include "platform/ui/KeyCode.h"
#include "platform/ui/Window.h"

#include <QPointer>

#include <algorithm>
#include <memory>

namespace lumbra {

namespace {

struct State {
    QPointer<platform::Window> window;
    std::unique_ptr<platform::EventMonitor> keyMonitor;
    platform::NotificationCenter::ObserverToken languageObserver;
};

// Allocated on first use and never deleted, so no destructor of the monitor or the token runs at
// process exit.
State& state() {
    static auto* s = new State();
    return *s;
}

void hideMainWindow() {
    if (PanelControl* panel = PanelControl::current()) panel->hidePanelForOwnWindow("whatsNew");
}

void bringForward(platform::Window& window, platform::Application& app) {
    window.makeKeyAndOrderFront();
    app.activate();
}

// Runs from the window's own willClose signal, so the window is deleted later rather than under
// the signal it is still emitting.
void tearDown() {
    State& s = state();
    if (s.keyMonitor) {
        s.keyMonitor->remove();
        s.keyMonitor.reset();
    }
    if (s.languageObserver) s.languageObserver.remove();
    if (s.window) s.window->deleteLater();
    // Cleared by hand because the QPointer turns null only once the deferred deletion runs; until
    // then show() would raise the closing window.
    s.window = nullptr;
}

}  // namespace

// The proposed width is ignored: 800 × 400 gives 500 × 560, and 300 × 1200 gives 500 × 1000.
QSize WhatsNewWindow::constrainedSize(const QSize& proposed) {
    return {width, std::clamp(proposed.height(), minHeight, maxHeight)};
}

platform::Window* WhatsNewWindow::window() { return state().window.data(); }
bool WhatsNewWindow::hasKeyMonitor() { return state().keyMonitor != nullptr; }
bool WhatsNewWindow::hasLanguageObserver() { return static_cast<bool>(state().languageObserver); }

void WhatsNewWindow::close() {
    if (platform::Window* w = window()) w->close();
}

void WhatsNewWindow::show(const std::vector<Release>& releases, AppLanguage& language, platform::Application& app) {
    State& s = state();
    // Tested before the empty list, so an open window comes forward even when the new list has no
    // releases.
    if (s.window) {
        hideMainWindow();
        bringForward(*s.window, app);
        return;
    }
    if (releases.empty()) {
        Log::whatsnew().info("No releases to display, skipping window");
        return;
    }
    hideMainWindow();

    auto* window = new platform::Window(QSize(width, minHeight),
                                        platform::WindowStyle::titled | platform::WindowStyle::closable |
                                            platform::WindowStyle::resizable);
    window->setTitle(pavane::localizedQString("whatsnew_window_title"));
    window->setLevel(platform::WindowLevel::floating);
    setKind(*window, WndKind::whatsNew);
    // Only the close button stays.
    window->setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    window->setWindowFlag(Qt::WindowMaximizeButtonHint, false);

    // The factory holds its own copy of the releases, so it can run after the caller's vector is
    // gone.
    auto makeView = [releases] {
        return new WhatsNewView(
            releases, [] { WhatsNewWindow::close(); },
            [] { Log::whatsnew().info("No store page to rate the application in"); });
    };
    window->setContentView(new ObservesAppLanguage(language, makeView));
    window->setContentSize(QSize(width, minHeight));
    // After the content size, which would lift them: the width never changes.
    window->setMinimumSize(width, minHeight);
    window->setMaximumSize(width, maxHeight);
    s.window = window;
    window->center();
    QObject::connect(window, &platform::Window::willClose, [] { tearDown(); });

    s.languageObserver = platform::NotificationCenter::defaultCenter().addObserver(
        "lbLanguageDidChange", platform::DispatchQueue::main(), [](const platform::Notification&) {
            if (platform::Window* w = WhatsNewWindow::window()) w->setTitle(pavane::localizedQString("whatsnew_window_title"));
        });
    s.keyMonitor = platform::EventMonitor::addLocalMonitor(platform::EventType::keyDown, [](const platform::Event& event) {
        // Either code is enough to count as Esc. The close is queued because tearDown() destroys
        // this very monitor, which must not happen while its handler runs.
        const bool escape = event.keyCode == std::uint16_t(53) || event.qtKey == Qt::Key_Escape;
        platform::Window* w = WhatsNewWindow::window();
        if (!escape || !w || !w->isKeyWindow()) return platform::EventDisposition::pass;
        // Closed after the monitor has returned.
        platform::DispatchQueue::main()->async([] { WhatsNewWindow::close(); });
        return platform::EventDisposition::swallow;
    });

    bringForward(*window, app);
    Log::whatsnew().info("Window shown with %ld releases", static_cast<long>(releases.size()));
}

}  // namespace lumbra
