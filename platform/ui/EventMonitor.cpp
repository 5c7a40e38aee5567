#include "platform/ui/EventMonitor.h"

#include "platform/ui/KeyCode.h"
#include "platform/ui/OwnPointerEvents.h"
#include "platform/ui/RawButtonListener.h"
#include "platform/ui/X11Support.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace platform {

struct EventMonitor::Impl {
    EventMask mask;
    LocalHandler local;
    GlobalHandler global;
    bool removed = false;
};

namespace {

using ImplPtr = std::shared_ptr<EventMonitor::Impl>;

int buttonNumber(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton: return 1;
    case Qt::MiddleButton: return 2;
    case Qt::RightButton: return 3;
    case Qt::BackButton: return 8;
    case Qt::ForwardButton: return 9;
    default: return 10;
    }
}

EventType mouseType(int button, bool pressed) {
    if (button == 1) return pressed ? EventType::leftMouseDown : EventType::leftMouseUp;
    if (button == 3) return pressed ? EventType::rightMouseDown : EventType::rightMouseUp;
    return pressed ? EventType::otherMouseDown : EventType::otherMouseUp;
}

bool isModifierKey(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock: return true;
    default: return false;
    }
}

bool isKey(const QEvent* event) { return event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease; }

QWidget* topLevelFor(QObject* receiver) {
    if (auto* widget = qobject_cast<QWidget*>(receiver)) return widget->window();
    if (receiver->isWindowType()) {
        const auto* window = static_cast<QWindow*>(receiver);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowHandle() == window) return w;
    }
    return nullptr;
}

// Sees the application's input events for the local monitors. One Qt event is offered to
// application event filters once per receiver it passes: first the QWindow, then the widget with the
// focus (or under the mouse), then that widget's parents while nobody accepts it. Monitors must see
// it once, at the first receiver.
class LocalHub : public QObject {
public:
    static LocalHub& shared() {
        static auto* hub = new LocalHub();  // never destroyed
        return *hub;
    }

    void add(const ImplPtr& monitor) {
        if (monitors_.empty()) qApp->installEventFilter(this);
        monitors_.push_back(monitor);
    }
    void remove(const ImplPtr& monitor) {
        std::erase(monitors_, monitor);
        if (monitors_.empty() && qApp) qApp->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease: break;
        default: return false;
        }
        if (!receiver->isWidgetType() && !receiver->isWindowType()) return false;
        if (isSameDelivery(receiver, event)) return false;
        remember(receiver, event);
        if (isKey(event) && isMenusKey(static_cast<const QKeyEvent&>(*event))) return false;
        std::optional<Event> converted = convert(event, receiver);
        if (!converted) return false;

        const auto snapshot = monitors_;
        for (const ImplPtr& monitor : snapshot) {
            if (monitor->removed || !(monitor->mask & converted->type) || !monitor->local) continue;
            if (monitor->local(*converted) == EventDisposition::swallow) {
                event->accept();
                return true;
            }
        }
        return false;
    }

private:
    // An open popup (a menu, and the submenus it opens) holds the keyboard, as a menu being tracked
    // does: its Return, Enter, Esc and arrows are its own, never a window's shortcut. So is the rest
    // of a key pressed while it was open: the release, and the repeats of a key held down, arrive
    // after the press has closed the menu, and must not start a rename behind it.
    bool isMenusKey(const QKeyEvent& key) {
        if (QApplication::activePopupWidget()) {
            if (key.type() == QEvent::KeyPress) menusKey_ = key.key();
            return true;
        }
        if (!menusKey_) return false;
        if (key.key() != *menusKey_ || (key.type() == QEvent::KeyPress && !key.isAutoRepeat())) {
            menusKey_.reset();  // another key, or the same one pressed anew: the window's again
            return false;
        }
        if (key.type() == QEvent::KeyRelease && !key.isAutoRepeat()) menusKey_.reset();
        return true;
    }

    struct Identity {
        QEvent::Type type = QEvent::None;
        quint64 timestamp = 0;
        int code = 0;  // key or button
        Qt::KeyboardModifiers modifiers;
        QPointF globalPosition;
        bool operator==(const Identity&) const = default;
    };

    static Identity identityOf(QEvent* event) {
        Identity id;
        id.type = event->type();
        auto* input = static_cast<QInputEvent*>(event);
        id.timestamp = input->timestamp();
        id.modifiers = input->modifiers();
        if (auto* key = dynamic_cast<QKeyEvent*>(event)) {
            id.code = key->key();
        } else if (auto* mouse = dynamic_cast<QMouseEvent*>(event)) {
            id.code = mouse->button();
            id.globalPosition = mouse->globalPosition();
        }
        return id;
    }

    // Whether the event is the one last seen, travelling on to its next receiver.
    bool isSameDelivery(QObject* receiver, QEvent* event) const {
        QObject* last = lastReceiver_;
        if (!last || receiver == last || identityOf(event) != lastIdentity_) return false;
        auto* widget = qobject_cast<QWidget*>(receiver);
        if (!widget) return false;
        if (last->isWindowType()) return widget->window()->windowHandle() == last;
        auto* lastWidget = qobject_cast<QWidget*>(last);
        return lastWidget && widget->isAncestorOf(lastWidget);
    }

    void remember(QObject* receiver, QEvent* event) {
        lastReceiver_ = receiver;
        lastIdentity_ = identityOf(event);
    }

    static std::optional<Event> convert(QEvent* event, QObject* receiver) {
        Event e;
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* key = static_cast<QKeyEvent*>(event);
            // Modifier keys alone change the modifier flags; they are no key presses of their own.
            if (isModifierKey(key->key())) return std::nullopt;
            e.type = event->type() == QEvent::KeyPress ? EventType::keyDown : EventType::keyUp;
            e.keyCode = KeyCode::fromEvent(*key);
            e.qtKey = key->key();
            e.characters = key->text();
            e.isARepeat = key->isAutoRepeat();
            e.modifierFlags = keyModifiers(key->modifiers());
            e.locationInScreen = QCursor::pos();
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            e.button = buttonNumber(mouse->button());
            e.type = mouseType(e.button, event->type() != QEvent::MouseButtonRelease);
            e.modifierFlags = keyModifiers(mouse->modifiers());
            e.locationInScreen = mouse->globalPosition().toPoint();
            break;
        }
        default: return std::nullopt;
        }
        e.window = topLevelFor(receiver);
        return e;
    }

    std::vector<ImplPtr> monitors_;
    std::optional<int> menusKey_;  // the Qt key last pressed while a popup was open
    QPointer<QObject> lastReceiver_;
    Identity lastIdentity_;
};

// Feeds the global monitors from the raw button events of the X display.
class GlobalHub : public QObject {
public:
    static GlobalHub& shared() {
        static auto* hub = new GlobalHub();  // never destroyed
        return *hub;
    }

    bool available() {
        if (!x11::isX11()) return false;
        if (!probed_) {
            probed_ = true;
            RawButtonListener probe;
            works_ = probe.isOpen();
        }
        return works_;
    }

    bool add(const ImplPtr& monitor) {
        if (!x11::isX11() || (probed_ && !works_)) return false;
        if (!listener_) {
            // The first listener is also the probe: opening the display once, not twice, when the
            // panel first shows.
            auto listener = std::make_unique<RawButtonListener>();
            if (!probed_) {
                probed_ = true;
                works_ = listener->isOpen();
            }
            if (!listener->isOpen()) return false;
            listener_ = std::move(listener);
            connect(listener_.get(), &RawButtonListener::buttonEvent, this,
                    [this](bool pressed, int button, quint32 time) { deliver(pressed, button, time); });
            OwnPointerEvents::shared().start();
        }
        monitors_.push_back(monitor);
        return true;
    }

    void remove(const ImplPtr& monitor) {
        std::erase(monitors_, monitor);
        if (!monitors_.empty()) return;
        listener_.reset();
        OwnPointerEvents::shared().stop();
    }

private:
    void deliver(bool pressed, int button, quint32 time) {
        if (button >= 4 && button <= 7) return;  // wheel steps are not clicks
        // A click Qt already gave one of our windows, read here late: the menu it chose from, say,
        // has closed since, and nothing of ours is left under the pointer.
        if (OwnPointerEvents::shared().contains(time)) return;
        Event e;
        e.button = button;
        e.type = mouseType(button, pressed);
        e.locationInScreen = QCursor::pos();
        e.modifierFlags = keyModifiers(QGuiApplication::queryKeyboardModifiers());
        // Clicks on the application's own windows reach it as ordinary events; a global monitor
        // reports only those meant for other applications.
        if (QWidget* own = QApplication::topLevelAt(e.locationInScreen); own && own->isVisible()) return;
        const auto snapshot = monitors_;
        for (const ImplPtr& monitor : snapshot)
            if (!monitor->removed && (monitor->mask & e.type) && monitor->global) monitor->global(e);
    }

    bool probed_ = false;
    bool works_ = false;
    std::unique_ptr<RawButtonListener> listener_;
    std::vector<ImplPtr> monitors_;
};

}  // namespace

EventMonitor::EventMonitor(bool local, EventMask mask)
    : local_(local), mask_(mask), impl_(std::make_shared<Impl>()) {
    impl_->mask = mask;
}

EventMonitor::~EventMonitor() { remove(); }

void EventMonitor::remove() {
    if (!impl_ || impl_->removed) return;
    impl_->removed = true;
    if (local_)
        LocalHub::shared().remove(impl_);
    else
        GlobalHub::shared().remove(impl_);
}

std::unique_ptr<EventMonitor> EventMonitor::addLocalMonitor(EventMask mask, LocalHandler handler) {
    std::unique_ptr<EventMonitor> monitor(new EventMonitor(true, mask));
    monitor->impl_->local = std::move(handler);
    LocalHub::shared().add(monitor->impl_);
    return monitor;
}

std::unique_ptr<EventMonitor> EventMonitor::addGlobalMonitor(EventMask mask, GlobalHandler handler) {
    std::unique_ptr<EventMonitor> monitor(new EventMonitor(false, mask));
    monitor->impl_->global = std::move(handler);
    if (!GlobalHub::shared().add(monitor->impl_)) {
        monitor->impl_->removed = true;
        return nullptr;
    }
    return monitor;
}

bool EventMonitor::globalMonitorsAvailable() { return GlobalHub::shared().available(); }

}  // namespace platform
