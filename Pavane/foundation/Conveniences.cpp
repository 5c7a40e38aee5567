/*
 * Small helpers over Qt widgets, actions and scroll areas. openSettings() triggers a menu action
 * when it finds one and otherwise asks the application delegate what it supports through
 * dynamic_cast. The click and cursor helpers attach a child object that filters the given widget's
 * events; the widget owns that child, so the caller keeps nothing and gets the same widget back
 * for chaining. The scroll helpers work purely on the values of the two scroll bars.
 */
#include "Pavane/foundation/Conveniences.h"

#include "Pavane/foundation/Color.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationDelegate.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QVariantAnimation>

#include <cmath>

namespace pavane {

// Defined here and not in the header, so that the vtable and type information used by the
// dynamic_cast in openSettings() have one home in this library.
SettingsWindowShowing::~SettingsWindowShowing() = default;
PreferencesWindowShowing::~PreferencesWindowShowing() = default;

namespace {

QAction* settingsAction() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        const auto bars = top->findChildren<QMenuBar*>();
        for (QMenuBar* bar : bars) {
            for (QAction* item : bar->actions()) {
                // An action without an identifier gives an empty optional, which is unequal to
                // "app", so it is skipped as well.
                if (internalIdentifier(item) != "app" || !item->menu()) continue;
                const auto subItems = item->menu()->actions();
                // Walked backwards so the last matching item is met first. Submenus are not
                // searched.
                for (auto it = subItems.rbegin(); it != subItems.rend(); ++it)
                    if ((*it)->menuRole() == QAction::PreferencesRole) return *it;
                return nullptr;  // only the first "app" menu is looked at
            }
        }
    }
    return nullptr;
}

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
int roundPx(double v) { return static_cast<int>(std::lround(v)); }

// Child widget that paints the clickable colour over its host's whole area. It is in no layout, so
// it follows the host's size and stacking changes through an event filter.
class ClickableFill : public QWidget {
public:
    ClickableFill(QWidget* host, bool over) : QWidget(host), over_(over) {
        host->installEventFilter(this);
        setGeometry(host->rect());
        if (over)
            raise();
        else
            lower();
        // A child added to a widget that is already visible stays hidden until it is shown
        // explicitly.
        show();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Color::clickableAlpha().ns());
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        // The filter is installed only on the host, so the cast holds. The host's rect() already
        // has the new size when Resize arrives.
        if (e->type() == QEvent::Resize) setGeometry(static_cast<QWidget*>(o)->rect());
        // A new child goes on top of its siblings, so an overlay has to move above it again.
        if (e->type() == QEvent::ChildAdded) over_ ? raise() : lower();
        return false;
    }

private:
    bool over_;
};

class CursorOnHover : public QObject {
public:
    CursorOnHover(QWidget* view, QCursor cursor) : QObject(view), cursor_(std::move(cursor)) { view->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Enter) {
            // The queued closure gets its own copy of the cursor, because this object may be
            // deleted before the closure runs.
            QCursor c = cursor_;
            platform::DispatchQueue::main()->async([c] { QGuiApplication::setOverrideCursor(c); });
        } else if (e->type() == QEvent::Leave) {
            platform::DispatchQueue::main()->async([] { QGuiApplication::restoreOverrideCursor(); });
        }
        return false;
    }

private:
    QCursor cursor_;
};

}  // namespace

void openSettings() {
    if (QAction* item = settingsAction()) {
        internalItemAction(item)();
        return;
    }
    platform::ApplicationDelegate* delegate = platform::Application::shared().delegate();
    if (!delegate) return;
    // Settings are tried first: a delegate that offers both interfaces gets only
    // showSettingsWindow().
    if (auto* s = dynamic_cast<SettingsWindowShowing*>(delegate)) {
        s->showSettingsWindow();
    } else if (auto* p = dynamic_cast<PreferencesWindowShowing*>(delegate)) {
        p->showPreferencesWindow();
    }
}

std::optional<std::string> internalIdentifier(const QAction* item) {
    if (!item || item->objectName().isEmpty()) return std::nullopt;
    return item->objectName().toStdString();
}

std::function<void()> internalItemAction(QAction* item) {
    // A null item gives an empty std::function, which throws when called, so callers must test it.
    if (!item) return nullptr;
    // The closure may outlive the action; it then does nothing.
    QPointer<QAction> weak(item);
    return [weak] {
        if (weak) weak->trigger();
    };
}

QPoint contentOffset(const QAbstractScrollArea* s) {
    return QPoint(s->horizontalScrollBar()->value(), s->verticalScrollBar()->value());
}

void setContentOffset(QAbstractScrollArea* s, QPoint offset, bool animated) {
    if (!animated) {
        // A scroll bar limits the value to its own range, so an offset beyond the content stops at
        // the edge.
        s->horizontalScrollBar()->setValue(offset.x());
        s->verticalScrollBar()->setValue(offset.y());
        return;
    }
    auto* anim = new QVariantAnimation(s);
    anim->setDuration(300);
    anim->setStartValue(QPointF(contentOffset(s)));
    anim->setEndValue(QPointF(offset));
    QObject::connect(anim, &QVariantAnimation::valueChanged, s, [s](const QVariant& v) {
        const QPointF p = v.toPointF();
        s->horizontalScrollBar()->setValue(roundPx(p.x()));
        s->verticalScrollBar()->setValue(roundPx(p.y()));
    });
    // The animation deletes itself when it stops; as a child of the scroll area it also goes if
    // the area is destroyed first.
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

QSize contentSizeFixed(const QAbstractScrollArea* s) {
    const QPoint o = contentOffset(s);
    // This is not the full content size: at offset (0, 120) with a 300 × 200 viewport the result
    // is 300 × 320.
    return QSize(o.x() + s->viewport()->width(), o.y() + s->viewport()->height());
}

EdgeInsets EdgeInsets::horizontalVertical(std::optional<double> h, std::optional<double> v) {
    // The field order is top, leading, bottom, trailing, so h = 8 without v gives {0, 8, 0, 8}.
    return {v.value_or(0), h.value_or(0), v.value_or(0), h.value_or(0)};
}

EdgeInsets EdgeInsets::horizontalTopBottom(std::optional<double> h, std::optional<double> top, std::optional<double> bottom) {
    return {top.value_or(0), h.value_or(0), bottom.value_or(0), h.value_or(0)};
}

EdgeInsets EdgeInsets::verticalLeadingTrailing(std::optional<double> v, std::optional<double> leading,
                                               std::optional<double> trailing) {
    return {v.value_or(0), leading.value_or(0), v.value_or(0), trailing.value_or(0)};
}

// QMargins takes left, top, right, bottom. Leading becomes left whatever the layout direction.
QMargins EdgeInsets::margins() const { return QMargins(roundPx(leading), roundPx(top), roundPx(trailing), roundPx(bottom)); }

QWidget* makeFullyIntaractable(QWidget* view) {
    new ClickableFill(view, false);
    return view;
}

QWidget* makeFullyIntaractableOverlay(QWidget* view) {
    // The fill lies above the view's other children, so presses land on it instead of them;
    // QWidget ignores a press by default, and Qt then offers it to the view.
    new ClickableFill(view, true);
    return view;
}

QWidget* cursor(QWidget* view, const QCursor& c) {
    new CursorOnHover(view, c);
    return view;
}

QWidget* cursorPointHand(QWidget* view) { return cursor(view, QCursor(Qt::PointingHandCursor)); }

}  // namespace pavane
