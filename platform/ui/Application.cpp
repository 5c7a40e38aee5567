#include "platform/ui/Application.h"

#include "platform/ui/UiLogger.h"

#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/Window.h"
#include "platform/ui/X11Support.h"

#include "platform/dispatch/Dispatch.h"

#include <QAbstractNativeEventFilter>
#include <QAbstractScrollArea>
#include <QAccessibleWidget>
#include <QApplication>
#include <QGuiApplication>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QWindow>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace platform {

ApplicationDelegate::~ApplicationDelegate() = default;

namespace {

Application* g_current = nullptr;

// Self-pipe for SIGTERM/SIGINT: the handler only writes a byte; the main thread reads it.
int g_signalPipe[2] = {-1, -1};

void onTerminationSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

bool ensureSignalPipe() {
    if (g_signalPipe[0] >= 0) return true;
    return ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) == 0;
}

// Qt's own interface for scroll areas answers a child index past the end of its list by reading
// beyond it, and an assistive client asks with the count it read a moment earlier: a scroll bar
// hidden in between (the grid's list shrank, the theme changed) crashed the process. This one
// lists the same children (the viewport, the visible scroll bars' containers, the corner) and
// answers an index out of range with nothing.
class ScrollAreaAccessible final : public QAccessibleWidget {
public:
    explicit ScrollAreaAccessible(QAbstractScrollArea* area) : QAccessibleWidget(area, QAccessible::Client) {}

    int childCount() const override { return static_cast<int>(children().size()); }
    QAccessibleInterface* child(int index) const override {
        const QWidgetList list = children();
        if (index < 0 || index >= list.size()) return nullptr;
        return QAccessible::queryAccessibleInterface(list.at(index));
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child || !child->object()) return -1;
        return static_cast<int>(children().indexOf(qobject_cast<QWidget*>(child->object())));
    }

private:
    QWidgetList children() const {
        QWidgetList list;
        auto* area = static_cast<QAbstractScrollArea*>(widget());
        if (QWidget* viewport = area->viewport()) list.append(viewport);
        for (QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()})
            if (bar && bar->isVisible() && bar->parentWidget()) list.append(bar->parentWidget());
        if (QWidget* corner = area->cornerWidget(); corner && corner->isVisible()) list.append(corner);
        return list;
    }
};

// Only the classes Qt gives its scroll-area interface; item views, text editors and the like keep
// their own, which are matched first as more derived classes.
QAccessibleInterface* scrollAreaAccessibleFactory(const QString& className, QObject* object) {
    if (className != QLatin1String("QAbstractScrollArea") && className != QLatin1String("QScrollArea")) return nullptr;
    auto* area = qobject_cast<QAbstractScrollArea*>(object);
    return area ? new ScrollAreaAccessible(area) : nullptr;
}

}  // namespace

void installAccessibilityGuards() {
    // Installed after QApplication's own factory, so asked before it.
    static const bool installed = (QAccessible::installFactory(scrollAreaAccessibleFactory), true);
    (void)installed;
}

struct Application::AskedKeyboard {
    QPointer<QWidget> window;
    DispatchTime until;
};

struct Application::SignalState {
    QSocketNotifier* notifier = nullptr;
    struct sigaction previousTerm {};
    struct sigaction previousInt {};
};

// A keyboard grab, such as the one a window manager takes for the interactive move of a window,
// sends the focused window a focus-out of mode "grab" although the X focus stays where it was, and
// the grab's end a focus-in of mode "ungrab". Qt takes the first for the focus leaving once the
// grab outlasts its short wait, so dragging the panel by its top bar made the application
// inactive. This filter reads the focus events before Qt does (it never consumes them) and keeps
// whether the latest one was such a grab; a focus-out of another mode means the focus really left
// (to another window, also during a grab: mode "while grabbed").
class Application::FocusGrabWatch final : public QAbstractNativeEventFilter {
public:
    explicit FocusGrabWatch(Application& app) : app_(app) { QCoreApplication::instance()->installNativeEventFilter(this); }
    ~FocusGrabWatch() override {
        if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    bool focusAwayForGrab() const { return awayForGrab_; }
    // Whether the latest focus event the X server sent gave a window of ours the keyboard.
    bool focusCameToUs() const { return cameToUs_; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t" || !message) return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const std::uint8_t type = event->response_type & 0x7f;
        if (type != XCB_FOCUS_IN && type != XCB_FOCUS_OUT) return false;
        // Focus-in and focus-out events share one layout.
        const auto* focus = static_cast<const xcb_focus_in_event_t*>(message);
        // Sent only because the pointer is over the window (Qt ignores them too).
        if (focus->detail == XCB_NOTIFY_DETAIL_POINTER) return false;
        if (type == XCB_FOCUS_IN) {
            awayForGrab_ = false;
            cameToUs_ = true;
            // "Ungrab" gives back the focus a window already had; any other focus-in is a window of
            // ours getting the keyboard.
            if (focus->mode != XCB_NOTIFY_MODE_UNGRAB) app_.keyboardCame();
        } else if (focus->mode == XCB_NOTIFY_MODE_GRAB) {
            awayForGrab_ = true;
        } else {
            // The end of a grab of ours (a menu's) goes back to wherever the focus is, maybe nowhere.
            cameToUs_ = false;
            if (focus->mode != XCB_NOTIFY_MODE_UNGRAB) {
                // "Ungrab" only ends a grab's own focus; any other mode moves the focus itself.
                awayForGrab_ = false;
                app_.focusLeftDuringHeldDeactivation();
            }
        }
        return false;
    }

private:
    Application& app_;
    bool awayForGrab_ = false;
    bool cameToUs_ = false;
};

Application& Application::shared() {
    if (g_current) return *g_current;
    return *new Application();  // becomes current; never destroyed
}

Application* Application::current() { return g_current; }

Application::Application(QObject* parent) : QObject(parent), previous_(g_current) {
    g_current = this;
    installAccessibilityGuards();
    // A tray application keeps running with no window open.
    QApplication::setQuitOnLastWindowClosed(false);
    active_ = platformActive_ = QGuiApplication::applicationState() == Qt::ApplicationActive;
    grabWatch_ = std::make_unique<FocusGrabWatch>(*this);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { onPlatformStateChanged(state == Qt::ApplicationActive); });
    // Off X11 the window that asked for the keyboard has it once Qt makes it the focus window. On
    // X11 only the server's focus-in tells (FocusGrabWatch): Qt makes a window its focus window
    // when it asks for it while a menu of ours is open, before the window manager has answered.
    if (!x11::isX11()) {
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focus) {
            if (focus && askedKeyboard_ && askedKeyboard_->window && askedKeyboard_->window->windowHandle() == focus)
                keyboardCame();
        });
    }
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { sendWillTerminate(); });
}

Application::~Application() {
    removeSignalHandlers();
    if (g_current == this) g_current = previous_.data();
}

void Application::finishLaunching() {
    if (launched_) return;
    if (delegate_) delegate_->applicationWillFinishLaunching(*this);
    launched_ = true;
    if (delegate_) delegate_->applicationDidFinishLaunching(*this);
    // A window made active during launch: report it like any later activation.
    if (active_) {
        active_ = false;
        onApplicationStateChanged(true);
    }
}

int Application::run() {
    // Before the launch: a SIGTERM while the delegate finishes launching (a session ending, a
    // script stopping a fresh start) must end the run as every later one does, with the
    // termination callbacks, not kill the process with the default action. Its byte waits in the
    // pipe until the event loop runs.
    installSignalHandlers();
    finishLaunching();
    if (terminated_) return 0;
    running_ = true;
    const int code = QApplication::exec();
    running_ = false;
    removeSignalHandlers();
    sendWillTerminate();
    return code;
}

void Application::terminate() {
    sendWillTerminate();
    if (running_) QCoreApplication::exit(0);
}

void Application::sendWillTerminate() {
    if (terminated_) return;
    terminated_ = true;
    if (delegate_) delegate_->applicationWillTerminate(*this);
}

void Application::installSignalHandlers() {
    if (signals_) return;
    if (!ensureSignalPipe()) {
        uiLogger().error("Cannot create the termination signal pipe: %{public}s", {std::string(std::strerror(errno))});
        return;
    }
    signals_ = std::make_unique<SignalState>();
    signals_->notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
    connect(signals_->notifier, &QSocketNotifier::activated, this, [this] {
        char buffer[64];
        while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
        }
        uiLogger().notice("Termination signal received");
        terminate();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &signals_->previousTerm);
    ::sigaction(SIGINT, &action, &signals_->previousInt);
}

void Application::removeSignalHandlers() {
    if (!signals_) return;
    ::sigaction(SIGTERM, &signals_->previousTerm, nullptr);
    ::sigaction(SIGINT, &signals_->previousInt, nullptr);
    delete signals_->notifier;
    signals_.reset();
}

void Application::onPlatformStateChanged(bool active) {
    platformActive_ = active;
    if (active) {
        deactivationHeld_ = false;
        askedKeyboard_.reset();
    } else if (grabWatch_->focusAwayForGrab()) {
        // The focus is still ours, only grabbed: wait for the grab to end or the focus to leave.
        if (!deactivationHeld_) uiLogger().info("Deactivation held while a keyboard grab lasts");
        deactivationHeld_ = true;
        return;
    } else if (grabWatch_->focusCameToUs()) {
        // Qt concludes the focus left when no focus-in follows a focus-out within its short wait,
        // and a main thread busy for longer (building the window the focus goes to) reads that
        // conclusion and the focus-in that came meanwhile in one go, the conclusion first: the
        // tray menu closing and the settings window its item opened getting the keyboard became a
        // switch to another application for a moment, which hid every window. The activation Qt
        // reports next follows; look once the events queued with this one are handled.
        deactivationHeld_ = true;
        DispatchQueue::main()->async([self = QPointer<Application>(this)] {
            if (self) self->endHeldDeactivationWhenNothingHoldsIt();
        });
        return;
    } else if (waitingForAskedKeyboard()) {
        // A window of ours was shown and asked for the keyboard, and the window manager has not
        // answered yet: a menu of ours that closed (the tray's, whose item opened the window) or a
        // window of ours that went away left nothing of ours focused meanwhile. That is no switch
        // to another application, and taking it for one hid the window just opened. Wait for the
        // keyboard to come, for the focus to leave, or for the wait to end.
        if (!deactivationHeld_) uiLogger().info("Deactivation held while a window of ours waits for the keyboard");
        deactivationHeld_ = true;
        endHeldDeactivationWhenNothingHoldsIt();
        return;
    }
    onApplicationStateChanged(active);
}

void Application::endHeldDeactivationWhenNothingHoldsIt() {
    // Ended meanwhile by an activation, or still held by a keyboard grab (which ends it itself).
    if (!deactivationHeld_ || platformActive_ || grabWatch_->focusAwayForGrab()) return;
    // A window of ours waiting for the keyboard (maybe one that asked meanwhile): after its wait.
    if (waitingForAskedKeyboard()) {
        DispatchQueue::main()->asyncAfter(askedKeyboard_->until, [self = QPointer<Application>(this)] {
            if (self) self->endHeldDeactivationWhenNothingHoldsIt();
        });
        return;
    }
    deactivationHeld_ = false;
    onApplicationStateChanged(false);
}

// How long a window of ours that asked for the keyboard waits for the window manager's answer
// before the application counts as inactive. A manager answers in milliseconds; one that is busy
// (or a machine that is) can take most of a second, past Qt's own short wait for the focus.
constexpr double askedKeyboardWait = 3.0;

void Application::keyboardAsked(QWidget* window) {
    if (!window || window->isActiveWindow()) return;
    askedKeyboard_ = std::make_unique<AskedKeyboard>(AskedKeyboard{window, DispatchTime::now() + askedKeyboardWait});
}

bool Application::waitingForAskedKeyboard() const {
    return askedKeyboard_ && askedKeyboard_->window && askedKeyboard_->window->isVisible() &&
           DispatchTime::now() < askedKeyboard_->until;
}

void Application::keyboardCame() { askedKeyboard_.reset(); }

void Application::focusLeftDuringHeldDeactivation() {
    if (!deactivationHeld_) return;
    // Qt handles a focus-in to another window of ours that comes with this focus-out right after
    // it; look once the events queued with it are handled.
    DispatchQueue::main()->async([self = QPointer<Application>(this)] {
        if (!self || !self->deactivationHeld_) return;
        self->deactivationHeld_ = false;
        if (!self->platformActive_) self->onApplicationStateChanged(false);
    });
}

void Application::onApplicationStateChanged(bool active) {
    if (active == active_) return;
    active_ = active;
    if (terminated_) return;

    if (g_current == this) {
        // Windows that hide while the application is inactive, and come back with it.
        changingWindows_ = true;
        if (!active) {
            for (Window* w : Window::allWindows()) {
                if (w->hidesOnDeactivate() && w->QWidget::isVisible()) {
                    hiddenByDeactivation_.emplace_back(w);
                    w->QWidget::setVisible(false);
                }
            }
        } else if (!hidden_) {
            auto restore = std::move(hiddenByDeactivation_);
            hiddenByDeactivation_.clear();
            for (const auto& w : restore)
                if (w) w->QWidget::setVisible(true);
        }
        changingWindows_ = false;
    }

    Q_EMIT activeChanged(active);
    if (!launched_ || !delegate_) return;
    if (active)
        delegate_->applicationDidBecomeActive(*this);
    else
        delegate_->applicationDidResignActive(*this);
}

void Application::hide() {
    if (hidden_) return;
    hidden_ = true;
    changingWindows_ = true;
    for (Window* w : Window::allWindows()) {
        if (w->QWidget::isVisible()) {
            hiddenByHide_.emplace_back(w);
            w->QWidget::setVisible(false);
        }
    }
    // Windows hidden for the deactivation stay hidden until unhide() brings the rest back.
    for (const auto& w : hiddenByDeactivation_)
        if (w) hiddenByHide_.push_back(w);
    hiddenByDeactivation_.clear();
    changingWindows_ = false;
    Q_EMIT hiddenChanged(true);
    if (delegate_) delegate_->applicationDidHide(*this);
}

void Application::unhide() {
    if (!hidden_) return;
    hidden_ = false;
    auto restore = std::move(hiddenByHide_);
    hiddenByHide_.clear();
    changingWindows_ = true;
    for (const auto& w : restore)
        if (w) w->QWidget::setVisible(true);
    changingWindows_ = false;
    Q_EMIT hiddenChanged(false);
    if (delegate_) delegate_->applicationDidUnhide(*this);
}

void Application::windowVisibilityRequested(Window* window, bool visible) {
    // An explicit show or hide overrides what hide() or a deactivation would restore.
    auto drop = [window](std::vector<QPointer<Window>>& list) {
        std::erase_if(list, [window](const QPointer<Window>& w) { return !w || w == window; });
    };
    drop(hiddenByHide_);
    drop(hiddenByDeactivation_);
    // Bringing a window up un-hides the application, as activating it does.
    if (visible && hidden_) unhide();
}

void Application::activate() {
    if (policy_ == ActivationPolicy::prohibited) return;
    unhide();
    if (QWidget* modal = QApplication::activeModalWidget()) {
        // A running alert stays in front of everything else of the application.
        modal->raise();
        keyboardAsked(modal);
        modal->activateWindow();
        return;
    }
    Window* target = keyWindow();
    if (!target) {
        const auto all = Window::allWindows();
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            if ((*it)->QWidget::isVisible() && (*it)->canBecomeKeyWindow()) {
                target = *it;
                break;
            }
        }
    }
    if (target) {
        target->raise();
        keyboardAsked(target);
        target->activateWindow();
    }
}

void Application::setActivationPolicy(ActivationPolicy policy) {
    if (policy == policy_) return;
    policy_ = policy;
    for (Window* w : Window::allWindows()) w->applyWindowFlags();
    Q_EMIT activationPolicyChanged(policy);
}

std::vector<Window*> Application::windows() const { return Window::allWindows(); }

Window* Application::keyWindow() const { return qobject_cast<Window*>(QApplication::activeWindow()); }

void Application::handleReopen() {
    bool hasVisibleWindows = false;
    for (Window* w : Window::allWindows())
        if (w->QWidget::isVisible()) hasVisibleWindows = true;
    const bool handleDefault = delegate_ ? delegate_->applicationShouldHandleReopen(*this, hasVisibleWindows) : true;
    if (handleDefault) activate();
}

bool Application::isRunningModal() const { return QApplication::activeModalWidget() != nullptr; }

QWidget* Application::modalWindow() const { return QApplication::activeModalWidget(); }

bool Application::raiseModalWindow() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return false;
    unhide();
    modal->show();
    modal->raise();
    modal->activateWindow();
    return true;
}

}  // namespace platform
