/*
 * Implements buttons that open their content in a popover, in two families. PopoverButtCust asks
 * its factory for content on each opening and gives it to a window controller, of which it keeps
 * the latest. PopoverButt and PopoverButtSimple create a SystemPopover anchored to their inner
 * push button. That popup deletes itself on close, and its dismissed() signal brings the binding
 * or the flag back to false.
 */
#include "Pavane/foundation/PopoverButtons.h"

#include "Pavane/foundation/Appearance.h"
#include "Pavane/foundation/CustomPopover.h"
#include "Pavane/foundation/ViewModifiers.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QEvent>

namespace pavane {

namespace {

// Installs the layout on `host`, and adding the child makes `host` its parent. The layout is
// returned so that a caller can still change the margins.
QGridLayout* hostLayout(QWidget* host, QWidget* child, int margin = 0) {
    auto* layout = new QGridLayout(host);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(0);
    if (child) layout->addWidget(child, 0, 0);
    return layout;
}

}  // namespace

// ---- PopoverButtCust

PopoverButtCust::PopoverButtCust(QWidget* lbl, QPoint offset, ContentFactory content, QWidget* parent)
    : QAbstractButton(parent), offset_(offset), content_(std::move(content)) {
    hostLayout(this, lbl);
    connect(this, &QAbstractButton::clicked, this, [this] { open(); });
}

PopoverButtCust::PopoverButtCust(Binding<bool> isPresented, QWidget* lbl, QPoint offset, ContentFactory content, QWidget* parent)
    : PopoverButtCust(lbl, offset, std::move(content), parent) {
    isPresented_ = std::move(isPresented);
}

// Defined here because the header only forward-declares the controller type, and unique_ptr needs
// the complete type to delete it.
PopoverButtCust::~PopoverButtCust() = default;

QSize PopoverButtCust::sizeHint() const { return layout() ? layout()->sizeHint() : QSize(); }

void PopoverButtCust::paintEvent(QPaintEvent*) {}  // plain: only the label shows

// The factory must be set: calling an empty std::function throws.
QWidget* PopoverButtCust::makeContent() { return content_(); }

QPoint PopoverButtCust::popoverTopLeft() const { return mapTo(window(), QPoint(0, 0)) + offset_; }

void PopoverButtCust::open() {
    QWidget* content = makeContent();
    auto controller = CustomPopoverWindowController::make(content, popoverTopLeft());
    if (!controller) {  // no active window to place it against: the content stays ours
        delete content;
        return;
    }
    controller->show();
    // Taking over the new controller destroys the previous one, so presentationChanged() can
    // dismiss only the latest popover.
    controller_ = std::move(controller);
}

// Does nothing without a binding. Each call while the value is true opens another popover, so call
// it once per change.
void PopoverButtCust::presentationChanged() {
    if (!isPresented_) return;
    if (isPresented_->get())
        open();
    else if (controller_)
        controller_->dismiss();
}

// open() gets its content through this virtual method, so overriding it is enough to change the
// look.
QWidget* PopoverVision::makeContent() { return applyVisionStyle(PopoverButtCust::makeContent()); }

// ---- SystemPopover

SystemPopover::SystemPopover(QWidget* anchor, Edge edge, QWidget* content, bool backdrop)
    : QWidget(anchor, Qt::Popup | Qt::FramelessWindowHint), edge_(edge), backdrop_(backdrop) {
    // The corners and the strip beside the arrow are left unpainted and must show what lies behind
    // the popup.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    const int a = arrowSize;
    QGridLayout* layout = hostLayout(this, content, 6);
    QMargins m = layout->contentsMargins();
    // The arrow's side gets extra room so that content stays inside the body. With Edge::top the
    // popup sits above the anchor and its arrow points down, so the bottom margin is 6 + 8 = 14.
    switch (edge) {
    case Edge::top: m.setBottom(m.bottom() + a); break;
    case Edge::bottom: m.setTop(m.top() + a); break;
    case Edge::leading: m.setRight(m.right() + a); break;
    case Edge::trailing: m.setLeft(m.left() + a); break;
    }
    layout->setContentsMargins(m);
    adjustSize();
    const QRect anchorGlobal(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    setGeometry(placement(anchorGlobal, sizeHint().expandedTo(minimumSizeHint()), edge));
}

// Centres the popup on the anchor along one axis and puts it flush against the named side on the
// other. For an anchor at x 100, 40 wide, and a popup 120 wide, midX is 100 + (40 - 120) / 2 = 60,
// and both centres fall at 120.
QRect SystemPopover::placement(const QRect& anchor, const QSize& size, Edge edge) {
    // The arrow points at the middle of the anchor's side named by `edge`.
    const int midX = anchor.x() + (anchor.width() - size.width()) / 2;
    const int midY = anchor.y() + (anchor.height() - size.height()) / 2;
    switch (edge) {
    case Edge::top: return QRect(QPoint(midX, anchor.y() - size.height()), size);
    // Uses y + height because QRect::bottom() is one pixel less for historical reasons.
    case Edge::bottom: return QRect(QPoint(midX, anchor.y() + anchor.height()), size);
    case Edge::leading: return QRect(QPoint(anchor.x() - size.width(), midY), size);
    case Edge::trailing: return QRect(QPoint(anchor.x() + anchor.width(), midY), size);
    }
    return QRect(anchor.bottomLeft(), size);
}

void SystemPopover::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int a = arrowSize;
    QRectF body = QRectF(rect());
    QPolygonF arrow;
    // Taken before the body shrinks. Each case moves only the side the arrow is on, so the
    // coordinate used to centre the arrow stays right.
    const QPointF c = body.center();
    switch (edge_) {
    case Edge::top:
        // In a popup 60 high the body ends at 52 and the arrow's tip reaches 60, the widget's
        // edge.
        body.adjust(0, 0, 0, -a);
        arrow << QPointF(c.x() - a, body.bottom()) << QPointF(c.x(), body.bottom() + a) << QPointF(c.x() + a, body.bottom());
        break;
    case Edge::bottom:
        body.adjust(0, a, 0, 0);
        arrow << QPointF(c.x() - a, body.top()) << QPointF(c.x(), body.top() - a) << QPointF(c.x() + a, body.top());
        break;
    case Edge::leading:
        body.adjust(0, 0, -a, 0);
        arrow << QPointF(body.right(), c.y() - a) << QPointF(body.right() + a, c.y()) << QPointF(body.right(), c.y() + a);
        break;
    case Edge::trailing:
        body.adjust(a, 0, 0, 0);
        arrow << QPointF(body.left(), c.y() - a) << QPointF(body.left() - a, c.y()) << QPointF(body.left(), c.y() + a);
        break;
    }
    QPainterPath shape;
    shape.addRoundedRect(body, 8, 8);
    QPainterPath tip;
    tip.addPolygon(arrow);
    // Uniting the two shapes keeps the outline from drawing a line across the arrow's base.
    shape = shape.united(tip);
    const bool dark = Appearance::of(this).isDarkMode();
    p.fillPath(shape, palette().color(QPalette::Window));
    if (backdrop_) {
        QColor gray(Qt::gray);
        gray.setAlphaF(0.25f);
        p.fillPath(shape, gray);
        // The alphas are out of 255: 77 is about 0.30 and 128 about 0.50. The order matters, as
        // this layer tints the gray beneath it.
        p.fillPath(shape, dark ? QColor(0, 0, 0, 77) : QColor(255, 255, 255, 128));
    }
    p.setPen(QPen(palette().color(QPalette::Mid), 1));
    p.drawPath(shape);
}

// Runs for every hide, a close() from code included, so receivers must cope with a state that is
// already false.
void SystemPopover::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    Q_EMIT dismissed();
}

// ---- PopoverButt

PopoverButt::PopoverButt(Edge edge, Binding<bool> isPresented, QWidget* label, ContentFactory content, QWidget* parent)
    : QWidget(parent), edge_(edge), isPresented_(std::move(isPresented)), content_(std::move(content)), button_(new QPushButton(this)) {
    hostLayout(this, button_);
    if (label) hostLayout(button_, label, 4);
    connect(button_, &QPushButton::clicked, this, [this] {
        // The binding is written first because presentationChanged() reads it to decide between
        // showing and closing.
        isPresented_.set(!isPresented_.get());
        presentationChanged();
    });
}

PopoverButt::PopoverButt(Edge edge, Binding<bool> isPresented, ContentFactory content, QWidget* parent)
    : PopoverButt(edge, std::move(isPresented), nullptr, std::move(content), parent) {}

void PopoverButt::presentationChanged() {
    const bool on = isPresented_.get();
    if (on && !popover_) {
        popover_ = new SystemPopover(button_, edge_, content_(), true);
        // Dismissed by the user (a click outside): the binding follows.
        connect(popover_, &SystemPopover::dismissed, this, [this] {
            if (isPresented_.get()) isPresented_.set(false);
        });
        popover_->show();
    } else if (!on && popover_) {
        // Closing hides the popup, which emits dismissed(). The handler finds the binding already
        // false and does not write it again.
        popover_->close();
    }
}

// ---- PopoverButtSimple

PopoverButtSimple::PopoverButtSimple(QWidget* label, ContentFactory content, QWidget* parent)
    : QWidget(parent), content_(std::move(content)), button_(new QPushButton(this)) {
    hostLayout(this, button_);
    if (label) hostLayout(button_, label, 4);
    connect(button_, &QPushButton::clicked, this, [this] {
        if (isEnabled()) setPresented(!presented_);
    });
}

void PopoverButtSimple::setPresented(bool on) {
    presented_ = on;
    if (on && !popover_) {
        popover_ = new SystemPopover(button_, Edge::bottom, content_(), false);
        // There is no binding to update here, so a dismissal only clears the flag, and the next
        // click opens again.
        connect(popover_, &SystemPopover::dismissed, this, [this] { presented_ = false; });
        popover_->show();
    } else if (!on && popover_) {
        popover_->close();
    }
}

void PopoverButtSimple::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        if (isEnabled()) {
            // Removing the effect also deletes it, since the widget owns the effect set on it.
            setGraphicsEffect(nullptr);
        } else {
            auto* dim = new QGraphicsOpacityEffect(this);
            dim->setOpacity(0.6);
            setGraphicsEffect(dim);
        }
    }
    QWidget::changeEvent(event);
}

}  // namespace pavane
