/*
 * Turns Qt events into callbacks for a widget: its window reached a given phase, or a scroll
 * gesture began over it. Each registration creates a watcher that is a child of the widget, so the
 * widget's destruction also ends the watching. The watchers use event filters and let every event
 * travel on. A wheel event passes the duplicate check, then the timing and position checks, before
 * it is wrapped in a SwipeEvent for the callback.
 */
#include "Pavane/foundation/SceneModifiers.h"

#include "platform/core/Clock.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWheelEvent>

#include <chrono>
#include <cmath>
#include <limits>

namespace pavane {

namespace {

double nowSeconds() { return std::chrono::duration<double>(platform::Clock::current().uptime()).count(); }

class ScenePhaseWatcher : public QObject {
public:
    ScenePhaseWatcher(QWidget* view, ScenePhase phase, std::function<void()> action)
        : QObject(view), view_(view), phase_(phase), action_(std::move(action)), current_(scenePhaseOf(view)) {
        qApp->installEventFilter(this);
        connect(qApp, &QGuiApplication::applicationStateChanged, this, [this] { check(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        switch (e->type()) {
        case QEvent::ActivationChange:
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
            // The window is looked up again for each event, so a widget moved to another window
            // follows the new one.
            if (watched == view_ || watched == view_->window()) check();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void check() {
        const ScenePhase now = scenePhaseOf(view_);
        if (now == current_) return;
        // Every change is recorded, not just those to phase_, so leaving and coming back counts
        // again. Storing it before the action runs lets events raised by the action compare with
        // the new phase.
        current_ = now;
        if (now == phase_) action_();
    }

    QWidget* view_;
    ScenePhase phase_;
    std::function<void()> action_;
    ScenePhase current_;
};

class SwipeWatcher : public QObject {
public:
    // lastUse_ starts at the creation time, so a gesture in the first 0.6 s of the watcher's life
    // is not reported.
    SwipeWatcher(QWidget* view, std::function<void(const SwipeEvent&)> action)
        : QObject(view), view_(view), action_(std::move(action)), lastUse_(nowSeconds()) {
        // This filter stays installed, since it must catch Show while the application filter is
        // off. With both on, Show and Hide arrive twice and listen() ignores the repeat.
        view->installEventFilter(this);
        if (view->isVisible()) listen(true);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == view_) {
            if (e->type() == QEvent::Show) listen(true);
            if (e->type() == QEvent::Hide) listen(false);
        }
        if (e->type() == QEvent::Wheel && watched->isWidgetType() && !seen_.contains(e)) {
            seen_ = e;
            consider(*static_cast<QWheelEvent*>(e));
        }
        return false;
    }

private:
    void listen(bool on) {
        if (on == listening_) return;
        listening_ = on;
        if (on)
            qApp->installEventFilter(this);
        else
            qApp->removeEventFilter(this);
    }

    // Example without phases: events at 10.0, 10.1 and 10.35 s are one gesture. One at 10.7 s
    // comes 0.35 s after the last, so it starts another, and the 0.7 s since the start at 10.0 is
    // long enough to report it.
    void consider(const QWheelEvent& event) {
        const double now = nowSeconds();
        bool start = false;
        if (event.phase() == Qt::ScrollBegin) {
            start = true;
        } else if (event.phase() == Qt::NoScrollPhase) {
            // No phases from this device: a wheel event after 300 ms of silence starts a gesture.
            start = now - lastWheel_ > 0.3;
            lastWheel_ = now;
        }
        if (!start) return;
        const double elapsed = now - lastUse_;
        lastUse_ = now;
        const QPointF d = scrollingDelta(event);
        // Only geometry is tested, so an event delivered to a child or to another widget lying
        // over this one counts as well.
        const bool inside = view_->isVisible() && view_->rect().contains(view_->mapFromGlobal(event.globalPosition().toPoint()));
        if (inside && elapsed > minTimeDistance_ && (std::abs(d.x()) >= 1.0 || std::abs(d.y()) >= 1.0)) action_(SwipeEvent(event));
    }

    QWidget* view_;
    std::function<void(const SwipeEvent&)> action_;
    double minTimeDistance_ = 0.6;
    double lastUse_;
    // Minus infinity makes the first event without phases count as a start.
    double lastWheel_ = -std::numeric_limits<double>::infinity();
    bool listening_ = false;
    // The application filter sees a wheel event again at each parent it travels to: the same
    // event object with the same timestamp.
    struct Seen {
        const QEvent* last = nullptr;
        quint64 stamp = 0;
        // A later event can reuse the same address, so the timestamp must match too. The cast
        // needs an input event, hence the caller's Wheel test first.
        bool contains(const QEvent* e) const { return e == last && static_cast<const QInputEvent*>(e)->timestamp() == stamp; }
        Seen& operator=(const QEvent* e) {
            last = e;
            stamp = static_cast<const QInputEvent*>(e)->timestamp();
            return *this;
        }
    } seen_;
};

}  // namespace

// Background is decided first, so a minimised window is never active. The widget's own visibility
// is not looked at: hidden inside a visible window, it still gets that window's phase.
ScenePhase scenePhaseOf(const QWidget* view) {
    const QWidget* win = view->window();
    const auto state = QGuiApplication::applicationState();
    if (!win || !win->isVisible() || win->isMinimized() || state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended)
        return ScenePhase::background;
    return win->isActiveWindow() ? ScenePhase::active : ScenePhase::inactive;
}

QWidget* onScenePhaseChange(QWidget* view, ScenePhase phase, std::function<void()> action) {
    new ScenePhaseWatcher(view, phase, std::move(action));
    return view;
}

// Qt gives the angle in eighths of a degree, so a usual wheel notch of 120 becomes 15.
QPointF scrollingDelta(const QWheelEvent& event) {
    if (!event.pixelDelta().isNull()) return QPointF(event.pixelDelta());
    return QPointF(event.angleDelta()) / 8.0;
}

SwipeEvent::SwipeEvent(const QWheelEvent& event, bool hasWindow) : timestamp_(std::numeric_limits<double>::quiet_NaN()) {
    const QPointF d = scrollingDelta(event);
    eventDeltaX_ = d.x();
    eventDeltaY_ = d.y();
    eventModifiers_ = event.modifiers();
    if (!hasWindow) return;
    scrollingDeltaX_ = d.x();
    scrollingDeltaY_ = d.y();
    phase_ = event.phase();
    deltaX_ = event.angleDelta().x();
    deltaY_ = event.angleDelta().y();
    mouseLocation_ = event.position();
    location_ = event.globalPosition();
    timestamp_ = event.timestamp() / 1000.0;
}

SwipeEvent::SwipeEvent(double scrollingDeltaX, double scrollingDeltaY, Qt::KeyboardModifiers modifiers)
    : eventDeltaX_(scrollingDeltaX),
      eventDeltaY_(scrollingDeltaY),
      eventModifiers_(modifiers),
      timestamp_(std::numeric_limits<double>::quiet_NaN()),
      scrollingDeltaX_(scrollingDeltaX),
      scrollingDeltaY_(scrollingDeltaY) {}

// Any horizontal part decides before the vertical one is looked at: deltas (0, -20) give down, but
// (2, -20) give left.
SwipeEvent::SwipeDirection SwipeEvent::direction() const {
    if (eventDeltaX_ > 0) return SwipeDirection::left;
    if (eventDeltaX_ < 0) return SwipeDirection::right;
    if (eventDeltaY_ > 0) return SwipeDirection::up;
    if (eventDeltaY_ < 0) return SwipeDirection::down;
    return SwipeDirection::none;
}

// The four main points need the other axis to be exactly zero: (0, 20) is north, (0.1, 20) already
// northEast. The last return is reached only when a delta is NaN.
SwipeEvent::Compass SwipeEvent::compass() const {
    const double x = eventDeltaX_, y = eventDeltaY_;
    if (y == 0) return x < 0 ? Compass::west : x > 0 ? Compass::east : Compass::none;
    if (x == 0) return y > 0 ? Compass::north : y < 0 ? Compass::south : Compass::none;
    if (y > 0 && x > 0) return Compass::northEast;
    if (y < 0 && x > 0) return Compass::southEast;
    if (y > 0 && x < 0) return Compass::northWest;
    if (y < 0 && x < 0) return Compass::southWest;
    return Compass::none;
}

SwipeEvent::Modifier SwipeEvent::modifier() const {
    // Ctrl stands for Command in this application's key mapping; Meta is the physical Control key.
    if (eventModifiers_ & Qt::ShiftModifier) return Modifier::shift;
    if (eventModifiers_ & Qt::MetaModifier) return Modifier::control;
    if (eventModifiers_ & Qt::AltModifier) return Modifier::option;
    if (eventModifiers_ & Qt::ControlModifier) return Modifier::command;
    return Modifier::none;
}

QWidget* onSwipe(QWidget* view, std::function<void(const SwipeEvent&)> action) {
    new SwipeWatcher(view, std::move(action));
    return view;
}

}  // namespace pavane
