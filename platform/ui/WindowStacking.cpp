#include "platform/ui/WindowStacking.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/ui/Window.h"
#include "platform/ui/X11Support.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <unordered_map>
#include <vector>

namespace platform {

namespace {

// Windows the window manager does not stack as windows of their own.
bool isLeftAlone(const QWidget* w) {
    switch (w->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop:
    case Qt::SubWindow:
    case Qt::ForeignWindow:
    case Qt::CoverWindow: return true;
    default: break;
    }
    return (w->windowFlags() & Qt::X11BypassWindowManagerHint) || w->testAttribute(Qt::WA_DontShowOnScreen);
}

// Qt writes WM_TRANSIENT_FOR itself for these types (the transient parent, else the application's
// leader window); for the others it removes the property when it maps the window.
bool qtMarksTransient(Qt::WindowType type) {
    return type == Qt::Dialog || type == Qt::Sheet || type == Qt::Tool || type == Qt::Drawer;
}

bool isFloatingPanel(const QWidget* w) {
    const auto* window = qobject_cast<const Window*>(w);
    return window && window->isPanel() && window->level() == WindowLevel::floating &&
           !(window->styleMask() & WindowStyle::titled);
}

bool staysOnTop(const QWidget* w) {
    const QWindow* handle = w->windowHandle();
    return ((handle ? handle->flags() : Qt::WindowFlags()) | w->windowFlags()) & Qt::WindowStaysOnTopHint;
}

// Whether `window` is `ancestor` or stands over it through its transient parents.
bool standsOver(const QWindow* window, const QWindow* ancestor) {
    for (const QWindow* w = window; w; w = w->transientParent())
        if (w == ancestor) return true;
    return false;
}

// The native window the X server knows the window by now. QWidget::winId() can still name one Qt has
// since replaced: a question's requests went to a window no longer there while its QWindow had a new
// one.
WId nativeId(const QWidget* w) {
    const QWindow* handle = w->windowHandle();
    return handle ? handle->winId() : w->internalWinId();
}

QWidget* shownFloatingPanel() {
    const auto all = Window::allWindows();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (isFloatingPanel(*it) && (*it)->QWidget::isVisible()) return *it;
    return nullptr;
}

class Stacking final : public QObject, public QAbstractNativeEventFilter {
public:
    static Stacking*& instance() {
        static Stacking* stacking = nullptr;
        return stacking;
    }

    // Closing with the keyboard (asked by the window manager, or a dialog answered): the window it
    // stands over gets the keyboard now, while this one is still mapped. Left until it unmaps, the
    // keyboard goes to whatever window the manager picks next: xfwm4 picks the last window of
    // another application, since the panel is no window of the task bar, and the application then
    // goes inactive as if the person had left it. A close that is refused gets the keyboard back
    // on the next turn.
    void closing(QWidget* w) {
        if (isFloatingPanel(w) || isLeftAlone(w) || !w->isWindow() || !x11::isX11() || !hasKeyboard(w) || !w->isVisible())
            return;
        QWidget* heir = keyboardHeirOf(w);
        if (!heir || !heir->isVisible() || !heir->windowHandle() || !heir->windowHandle()->isExposed()) return;
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != w && modal->isVisible()) return;
        x11::giveInputFocus(nativeId(heir));
        QPointer<QWidget> window(w);
        DispatchQueue::main()->async([window] {
            if (!window || !window->isVisible()) return;
            x11::giveInputFocus(nativeId(window));
            window->activateWindow();
        });
    }

    QWidget* openedOver(const QWidget* w) const {
        const auto it = opened_.find(w);
        return it == opened_.end() ? nullptr : it->second.over.data();
    }

    // The window manager took a panel that came up under windows already shown (it wrote the panel's
    // WM_STATE).
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (adoptingPanel_ && eventType == "xcb_generic_event_t" &&
            x11::isWmStateChange(message, nativeId(adoptingPanel_)))
            DispatchQueue::main()->async([self = QPointer<Stacking>(this)] {
                if (self) self->panelTaken();
            });
        return false;
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::Hide && type != QEvent::Close) return false;
        // A close the window manager asks for comes as a spontaneous event; shows and hides of our
        // own come as sent ones.
        if ((type != QEvent::Close && event->spontaneous()) || !receiver->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(receiver);
        if (!w->isWindow() || isLeftAlone(w) || !w->windowHandle()) return false;
        if (type == QEvent::Show)
            shown(w);
        else if (type == QEvent::Hide)
            hidden(w);
        else
            closing(w);
        return false;
    }

private:
    struct Opened {
        QPointer<QWidget> over;    // the window it was shown over, while that stays on top
        bool madeTransient = false;  // its transient parent is ours
        bool madeOnTop = false;      // its stays-on-top flag is ours
        bool madeDialog = false;     // shown as a dialog of the window it stands over
    };

    // The native window exists and is not mapped yet: Qt writes the transient parent and the
    // window state when it maps it, right after this event.
    void shown(QWidget* w) {
        ++shows_;
        if (isFloatingPanel(w)) {
            adoptFloatingWindows(w);
            return;
        }
        QWindow* handle = w->windowHandle();
        const bool parented = w->parentWidget() != nullptr;
        QWidget* over = parented ? w->parentWidget()->window() : nullptr;
        if (!parented) {
            QWidget* key = QApplication::activeWindow();
            // The key window as Qt last heard of it: a window just closed may still be named.
            if (key && key != w && key->isVisible() && !isLeftAlone(key) && key->windowHandle() &&
                !standsOver(key->windowHandle(), handle))
                over = key;
            else
                over = shownFloatingPanel();
        }
        if (over && (over == w || !over->isVisible() || !staysOnTop(over))) over = nullptr;

        Opened& record = recordOf(w);
        record.over = over;
        if (!parented && (over || record.madeTransient)) {
            handle->setTransientParent(over ? over->windowHandle() : nullptr);
            record.madeTransient = over != nullptr;
        }
        Qt::WindowFlags flags = handle->flags();
        const bool onTop = over || (w->windowFlags() & Qt::WindowStaysOnTopHint);
        if (onTop != bool(flags & Qt::WindowStaysOnTopHint) && (onTop || record.madeOnTop)) {
            flags ^= Qt::WindowStaysOnTopHint;
            record.madeOnTop = onTop;
        }
        // Qt writes WM_TRANSIENT_FOR as it maps a window only for the dialog-like types, and removes
        // it from the others: an ordinary window (settings, About) standing over ours maps as its
        // dialog, transient for it from the first moment. Window managers stack a window by the
        // transient parent it had when they mapped it; a later one they may not follow.
        if (over && !qtMarksTransient(handle->type())) {
            flags = (flags & ~Qt::WindowType_Mask) | Qt::Dialog;
            record.madeDialog = true;
        }
        if (flags != handle->flags()) handle->setFlags(flags);
    }

    // The application's other floating windows already shown (settings, About) stand over the panel
    // that comes up, as they would had they been opened from it.
    void adoptFloatingWindows(QWidget* panel) {
        std::vector<QPointer<QWidget>> adopted;
        for (QWidget* other : QApplication::topLevelWidgets()) {
            if (other == panel || !other->isVisible() || other->parentWidget() || isLeftAlone(other) ||
                isFloatingPanel(other) || !other->windowHandle() || !staysOnTop(other))
                continue;
            if (const QWindow* owner = other->windowHandle()->transientParent(); owner && owner->isVisible()) continue;
            Opened& record = recordOf(other);
            record.over = panel;
            record.madeTransient = true;
            other->windowHandle()->setTransientParent(panel->windowHandle());
            markTransientOnceMapped(other, panel);
            adopted.emplace_back(other);
        }
        adoptingPanel_ = adopted.empty() ? nullptr : panel;
        adoptedWindows_ = std::move(adopted);
    }

    // A panel that comes up under windows already shown is mapped after them; KWin then takes it for a
    // transient window of each of them (Qt makes it transient for the whole application), and, once
    // they are made transient for the panel, keeps it above them: the question asked from the panel
    // under it, although the question has the keyboard. A while after the manager has taken the panel,
    // when it still stacks the panel above one of those windows, the panel's own WM_TRANSIENT_FOR is
    // removed and, a while later, written back, which makes KWin read the relations anew. It reads a
    // property only when it comes to its change, so the two writes are a pause apart. Managers that
    // stack the windows over the panel are left alone.
    void panelTaken() {
        if (!adoptingPanel_ || stackingCheckPending_) return;
        stackingCheckPending_ = true;
        after(stackingPause, [](Stacking& self) {
            self.stackingCheckPending_ = false;
            self.checkPanelStacking();
        });
    }

    void checkPanelStacking() {
        QPointer<QWidget> panel = adoptingPanel_;
        std::vector<QPointer<QWidget>> windows = std::move(adoptedWindows_);
        adoptingPanel_ = nullptr;
        adoptedWindows_.clear();
        if (!panel || !panel->isVisible()) return;
        std::vector<WId> over;
        for (const QPointer<QWidget>& window : windows)
            if (window && window->isVisible() && openedOver(window) == panel) over.push_back(nativeId(window));
        const WId owner = x11::transientFor(nativeId(panel));
        if (over.empty() || owner == 0 || !x11::isStackedAboveAny(nativeId(panel), over)) return;
        x11::setTransientFor(nativeId(panel), 0);
        after(stackingPause, [panel, owner, windows = std::move(windows)](Stacking&) {
            if (!panel || !panel->isVisible()) return;
            x11::setTransientFor(nativeId(panel), owner);
            for (const QPointer<QWidget>& window : windows)
                if (window && window->isVisible()) window->raise();
        });
    }

    template <typename Block> void after(double seconds, Block block) {
        QPointer<Stacking> self(this);
        DispatchQueue::main()->asyncAfter(DispatchTime::now() + seconds, [self, block = std::move(block)]() mutable {
            if (self) block(*self);
        });
    }

    // Sets WM_TRANSIENT_FOR on the next turn, once Qt has mapped the windows: Qt writes it only as it
    // maps a window of a type it makes transient, and removes it from the others. A window manager
    // may stack the window anew only when asked to: it is raised after (Mutter left a settings
    // window transient for the panel under it).
    static void markTransientOnceMapped(QWidget* w, QWidget* over) {
        if (!x11::isX11()) return;
        QPointer<QWidget> window(w), parent(over);
        DispatchQueue::main()->async([window, parent] {
            if (!window || !parent || !window->isVisible() || !parent->isVisible()) return;
            x11::setTransientFor(nativeId(window), nativeId(parent));
            window->raise();
        });
    }

    static bool hasKeyboard(const QWidget* w) {
        return QApplication::activeWindow() == w ||
               (QGuiApplication::focusWindow() && QGuiApplication::focusWindow() == w->windowHandle());
    }
    // The window that gets the keyboard when `w` closes with it: the one it was opened over, else the
    // shown floating panel.
    QWidget* keyboardHeirOf(const QWidget* w) const {
        QWidget* over = openedOver(w);
        if (!over) over = shownFloatingPanel();
        return over == w ? nullptr : over;
    }

    void hidden(QWidget* w) {
        releaseWindowsOver(w);
        if (w == adoptingPanel_) {
            adoptingPanel_ = nullptr;
            adoptedWindows_.clear();
        }
        if (isFloatingPanel(w)) return;
        if (const auto it = opened_.find(w); it != opened_.end() && it->second.madeDialog) {
            // Shown again later as what it is, unless it then stands over a window of ours again.
            it->second.madeDialog = false;
            QWindow* handle = w->windowHandle();
            const Qt::WindowFlags own = w->windowFlags() & Qt::WindowType_Mask;
            handle->setFlags((handle->flags() & ~Qt::WindowType_Mask) | own);
        }
        if (!hasKeyboard(w)) return;
        QWidget* over = keyboardHeirOf(w);
        if (!over) return;
        QPointer<QWidget> target(over), closed(w);
        const quint64 shows = shows_;
        DispatchQueue::main()->async([target, closed, shows] {
            Stacking* self = instance();
            if (!self || !target || !target->isVisible() || self->shows_ != shows) return;
            if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != target && modal->isVisible()) return;
            // Another window of the application took the keyboard meanwhile.
            if (QWidget* key = QApplication::activeWindow(); key && key != closed && key != target && key->isVisible())
                return;
            if (auto* window = qobject_cast<Window*>(target.data()))
                window->makeKey();
            else
                target->activateWindow();
        });
    }

    // The windows made transient for a window that hides stand over none while it is hidden (the
    // panel coming up takes them over again). Mutter keeps the withdrawn window as their parent, and
    // aborts when one of them later gets a transient window of its own (a settings window left over
    // the hidden panel opening the release notes).
    void releaseWindowsOver(const QWidget* hidden) {
        for (auto& [window, record] : opened_) {
            if (record.over != hidden || !record.madeTransient) continue;
            record.over = nullptr;
            record.madeTransient = false;
            auto* other = const_cast<QWidget*>(window);
            if (QWindow* handle = other->windowHandle()) handle->setTransientParent(nullptr);
            if (other->isVisible() && x11::isX11()) x11::setTransientFor(nativeId(other), 0);
        }
    }

    Opened& recordOf(QWidget* w) {
        auto [it, added] = opened_.try_emplace(w);
        if (added) connect(w, &QObject::destroyed, this, [this, w] { opened_.erase(w); });
        return it->second;
    }

    std::unordered_map<const QWidget*, Opened> opened_;
    quint64 shows_ = 0;  // windows shown so far
    // The panel last shown under windows of the application already shown, and those windows, until
    // the panel hides or its stacking under them is checked (panelTaken).
    QPointer<QWidget> adoptingPanel_;
    std::vector<QPointer<QWidget>> adoptedWindows_;
    bool stackingCheckPending_ = false;
    static constexpr double stackingPause = 0.3;  // seconds
};

}  // namespace

void WindowStacking::install() {
    Stacking*& stacking = Stacking::instance();
    if (stacking || !qApp) return;
    // Ends with the application object; a later application installs anew.
    stacking = new Stacking();
    stacking->setParent(qApp);
    QObject::connect(stacking, &QObject::destroyed, [] { Stacking::instance() = nullptr; });
    qApp->installEventFilter(stacking);
    if (x11::isX11()) qApp->installNativeEventFilter(stacking);
}

void WindowStacking::willHide(QWidget* window) {
    if (Stacking* stacking = Stacking::instance(); stacking && window) stacking->closing(window);
}

QWidget* WindowStacking::openedOver(const QWidget* window) {
    const Stacking* stacking = Stacking::instance();
    return stacking && window ? stacking->openedOver(window) : nullptr;
}

}  // namespace platform
