#include "Pavane/foundation/WindowAccess.h"

#include "Pavane/foundation/Color.h"
#include "Pavane/foundation/HitTransparency.h"
#include "platform/dispatch/Dispatch.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleHints>
#include <QWindow>

#include <memory>

namespace pavane {

namespace {

QWidget* hostingWindow(QWidget* view) {
    QWidget* w = view->window();
    return (w == view && !view->isVisible()) ? nullptr : w;
}

// Looks the window up one main-queue turn after it was made and after every change of parent.
class WindowAccessor : public QObject {
public:
    WindowAccessor(QWidget* view, std::function<void(QWidget*)> write) : QObject(view), view_(view), write_(std::move(write)) {
        view->installEventFilter(this);
        queueLookup();
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::ParentChange) queueLookup();
        return false;
    }

private:
    void queueLookup() {
        QPointer<QWidget> view = view_;
        auto write = write_;
        platform::DispatchQueue::main()->async([view, write] {
            if (view) write(hostingWindow(view));
        });
    }

    QWidget* view_;
    std::function<void(QWidget*)> write_;
};

}  // namespace

QWidget* wndAccessory(QWidget* view, Binding<QWidget*> window) {
    new WindowAccessor(view, [window](QWidget* w) { window.set(w); });
    return view;
}

QWidget* wndAccessory(QWidget* view, std::function<void(QWidget*)> act) {
    auto last = std::make_shared<QPointer<QWidget>>();
    auto known = std::make_shared<bool>(false);
    new WindowAccessor(view, [act, last, known](QWidget* w) {
        // Called only when the found window differs from the one before (absent at first).
        if (*known ? (last->data() == w) : (w == nullptr)) return;
        *known = true;
        *last = w;
        act(w);
    });
    return view;
}

bool takesHits(const QWidget* view, double alphaValue) {
    const QWidget* win = view->window();
    if (!win || win == view) return false;
    if (!view->isVisible() || alphaValue <= 0.01) return false;
    const QWidget* parent = view->parentWidget();
    if (!parent) return false;
    const QRect r(parent->mapTo(win, QPoint(0, 0)), parent->size());
    const int contentHeight = win->contentsRect().height() > 0 ? win->contentsRect().height() : win->height();
    return !(r.bottom() + 1 < 0 || r.top() > contentHeight);
}

DragWndView::DragWndView(bool test, QWidget* parent) : QWidget(parent), test_(test) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    hits_ = new HitTransparency(this, [this] { return alpha_; });
}

// Stops following before the widget's parts are gone (the widget's own teardown still sends events).
DragWndView::~DragWndView() { delete hits_; }

void DragWndView::setAlphaValue(double alpha) {
    alpha_ = alpha;
    hits_->update();
    update();
}

bool DragWndView::hitTest(const QPoint& pointInParent) const {
    return takesHits(this, alpha_) && rect().contains(mapFromParent(pointInParent));
}

void DragWndView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setOpacity(std::clamp(alpha_, 0.0, 1.0));
    p.fillRect(rect(), test_ ? QColor(Qt::green) : Color::clickableAlpha().ns());
}

void DragWndView::mousePressEvent(QMouseEvent* event) {
    // The press is for moving the window and does nothing else underneath.
    event->accept();
    if (event->button() == Qt::LeftButton) armMove(event->globalPosition());
}

void DragWndView::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (event->buttons() & Qt::LeftButton) followPointer(event->globalPosition());
}

void DragWndView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    endMove();
}

void DragWndView::armMove(const QPointF& globalPosition) {
    pressPoint_ = globalPosition.toPoint();
    grabOffset_.reset();
}

void DragWndView::followPointer(const QPointF& globalPosition) {
    const QPoint at = globalPosition.toPoint();
    QWidget* win = window();
    if (grabOffset_) {
        win->move(at - *grabOffset_);
        return;
    }
    if (!pressPoint_ || (at - *pressPoint_).manhattanLength() < QGuiApplication::styleHints()->startDragDistance())
        return;
    const QPoint offset = *pressPoint_ - win->pos();
    pressPoint_.reset();
    ++drags_;
    // The window catches up with the distance the pointer went before the move began; the window
    // manager's move then starts from here and keeps the pressed point under the pointer.
    win->move(at - offset);
    QWindow* handle = win->windowHandle();
    if (handle && handle->startSystemMove()) return;
    // No window manager to take the move: follow the pointer ourselves.
    grabOffset_ = offset;
}

void DragWndView::endMove() {
    pressPoint_.reset();
    grabOffset_.reset();
}

namespace {

// Keeps an overlay covering its host.
class CoverHost : public QObject {
public:
    CoverHost(QWidget* host, QWidget* overlay) : QObject(overlay), overlay_(overlay) {
        host->installEventFilter(this);
        overlay->setGeometry(host->rect());
        overlay->raise();
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Resize) overlay_->setGeometry(static_cast<QWidget*>(o)->rect());
        if (e->type() == QEvent::ChildAdded) overlay_->raise();
        return false;
    }

private:
    QWidget* overlay_;
};

}  // namespace

DragWndView* dragWndWithClick(QWidget* view) {
    auto* drag = new DragWndView(false, view);
    new CoverHost(view, drag);
    drag->show();
    return drag;
}

}  // namespace pavane
