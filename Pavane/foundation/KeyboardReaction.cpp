/*
 * Attaches keyboard and double-click reactions to existing widgets through helper objects that are
 * their children and so end with them. The keyboard helper watches its view's show and hide events
 * and keeps an event monitor only in between; the monitor asks the action whether an event goes
 * on. The double-click helper filters events of the view and its descendants and calls one
 * handler.
 */
#include "Pavane/foundation/KeyboardReaction.h"

#include <QEvent>
#include <QInputEvent>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace pavane {

namespace {

class KeyboardReactionModifier : public QObject {
public:
    KeyboardReactionModifier(QWidget* view, platform::EventMask mask, bool onlyWhenActive, KeyboardAction action)
        : QObject(view), view_(view), mask_(mask), onlyWhenActive_(onlyWhenActive), action_(std::move(action)) {
        setObjectName(QStringLiteral("pavane.keyboardReaction"));
        view->installEventFilter(this);
        // A view already on screen sends no Show event for this appearance.
        if (view->isVisible()) install();
    }

    bool installed() const { return static_cast<bool>(monitor_); }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Show) install();
        if (e->type() == QEvent::Hide) monitor_.reset();
        return false;
    }

private:
    void install() {
        if (monitor_) return;  // one monitor per appearance, never more
        // The monitor's closure holds copies and a weak pointer instead of this, so it does not
        // depend on the helper's members.
        QPointer<QWidget> view = view_;
        const bool onlyActive = onlyWhenActive_;
        KeyboardAction action = action_;
        monitor_ = platform::EventMonitor::addLocalMonitor(mask_, [view, onlyActive, action](const platform::Event& event) {
            if (!view) return platform::EventDisposition::pass;
            if (onlyActive && !view->isActiveWindow()) return platform::EventDisposition::pass;
            // An action returning true lets the event continue; false stops it here.
            return action(event) ? platform::EventDisposition::pass : platform::EventDisposition::swallow;
        });
    }

    QWidget* view_;
    platform::EventMask mask_;
    bool onlyWhenActive_;
    KeyboardAction action_;
    std::unique_ptr<platform::EventMonitor> monitor_;
};

class DoubleClickHandler : public QObject {
public:
    DoubleClickHandler(QWidget* view, std::function<void()> handler) : QObject(view), handler_(std::move(handler)) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        // Qt marks the second press of a double click as its own event; a third press is a plain
        // press again. An ignored double click travels up to the parents as new events with the
        // same timestamp: it counts once.
        if (e->type() == QEvent::MouseButtonDblClick) {
            const auto stamp = static_cast<QInputEvent*>(e)->timestamp();
            if (!lastStamp_ || *lastStamp_ != stamp) {
                // Stored before the handler runs, so an event with the same stamp arriving
                // meanwhile is not counted again.
                lastStamp_ = stamp;
                handler_();
            }
        }
        return false;
    }

private:
    std::function<void()> handler_;
    std::optional<quint64> lastStamp_;
};

}  // namespace

QWidget* keyboardReaction(QWidget* view, KeyboardAction action) {
    new KeyboardReactionModifier(view, platform::EventType::keyDown, true, std::move(action));
    return view;
}

QWidget* keyboardReaction2(QWidget* view, KeyboardAction action) {
    new KeyboardReactionModifier(view, platform::EventType::keyDown, false, std::move(action));
    return view;
}

QWidget* keyboardReaction3(QWidget* view, platform::EventMask filter, KeyboardAction action) {
    new KeyboardReactionModifier(view, filter, false, std::move(action));
    return view;
}

int keyboardMonitorCount(const QWidget* view) {
    int n = 0;
    // Looks at direct children only, which is where the helpers are attached; hidden views count
    // 0.
    for (QObject* child : view->children())
        if (auto* m = dynamic_cast<KeyboardReactionModifier*>(child)) n += m->installed() ? 1 : 0;
    return n;
}

QWidget* onDoubleClick(QWidget* view, std::function<void()> handler) {
    auto* filter = new DoubleClickHandler(view, std::move(handler));
    view->installEventFilter(filter);
    // Covers the descendants that exist now; widgets added later are not filtered themselves, but
    // a double click they ignore still reaches a filtered parent.
    for (QWidget* child : view->findChildren<QWidget*>()) child->installEventFilter(filter);
    return view;
}

}  // namespace pavane
