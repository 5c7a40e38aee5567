/*
 * Draws progress indicators from animated numbers and lays them over other widgets. In each
 * indicator a QVariantAnimation writes a member (fade_, angle_ or shown_) and asks for a repaint,
 * and paintEvent draws from that member alone. Show and hide events start and stop the endless
 * work, namely the spin and the tick timer. The covering widgets use no layout: they centre the
 * spinner by hand whenever they are resized. LoadingModifier takes the view in as its child, while
 * loadingModLockUi makes the plate a child of the view.
 */
#include "Pavane/controls/views/LoadingViews.h"

#include "Divodizara/core/TimerPublisher.h"
#include "Pavane/controls/buttons/ButtonPaint.h"
#include "Pavane/foundation/ImageBlur.h"
#include "Pavane/foundation/Spring.h"

#include <QEvent>
#include <QGraphicsBlurEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>

#include <cmath>
#include <random>

namespace pavane {

namespace {

// The animation belongs to `owner`, which is also the connection's context, so the callback cannot
// run after the owner is gone. No easing curve is set, because Qt's default is linear.
QVariantAnimation* linearFade(QObject* owner, std::function<void(double)> onValue) {
    auto* anim = new QVariantAnimation(owner);
    anim->setDuration(1000);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    QObject::connect(anim, &QVariantAnimation::valueChanged, owner, [onValue](const QVariant& v) { onValue(v.toDouble()); });
    return anim;
}

// The largest centred square with about a pixel of margin. A 20 × 20 rectangle gives side 18
// starting at 0.5, and anything under 2 pixels gives side 0 instead of a negative one.
QRectF squareIn(const QRect& r) {
    const double side = std::max(0, std::min(r.width(), r.height()) - 2);
    return QRectF(r.center().x() + 0.5 - side / 2, r.center().y() + 0.5 - side / 2, side, side);
}

}  // namespace

// ---- LoadingView ----

LoadingView::LoadingView(QWidget* parent) : QWidget(parent), spinAnim_(new QVariantAnimation(this)) {
    // Clicks pass through the spinner to what lies under it. On a LockedUIView that is the plate,
    // which swallows them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    fadeAnim_ = linearFade(this, [this](double v) {
        fade_ = v;
        update();
    });
    spinAnim_->setDuration(1000);
    spinAnim_->setStartValue(0.0);
    spinAnim_->setEndValue(360.0);
    // A loop count of -1 repeats until stop(), so hideEvent has to end it.
    spinAnim_->setLoopCount(-1);
    connect(spinAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        angle_ = v.toDouble();
        update();
    });
}

LoadingView::~LoadingView() = default;

void LoadingView::showEvent(QShowEvent* event) {
    // Transparent until shown; each new appearance fades in from nothing.
    if (fade_ < 1.0 && fadeAnim_->state() != QAbstractAnimation::Running) fadeAnim_->start();
    spinAnim_->start();
    QWidget::showEvent(event);
}

void LoadingView::hideEvent(QHideEvent* event) {
    spinAnim_->stop();
    QWidget::hideEvent(event);
}

void LoadingView::paintEvent(QPaintEvent*) {
    if (fade_ <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(fade_);
    const QRectF r = squareIn(rect());
    const QColor fg = palette().color(QPalette::WindowText);
    // Twelve spokes, brightest at the head, turning with the angle.
    p.translate(r.center());
    // The turns add up: spoke i stands at angle_ + 30 × i degrees, and twelve of them close the
    // circle.
    p.rotate(angle_);
    const double outer = r.width() / 2, inner = outer * 0.45;
    for (int i = 0; i < 12; ++i) {
        QColor c = fg;
        // Alpha climbs from 0.15 for the first spoke to 1.0 for the last (i = 11), which makes the
        // last one the head.
        c.setAlphaF(float(0.15 + 0.85 * i / 11.0));
        p.setPen(QPen(c, std::max(1.5, outer * 0.18), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, -inner), QPointF(0, -outer));
        p.rotate(30);
    }
}

// ---- LoadingView2 ----

LoadingView2::LoadingView2(QWidget* parent, std::function<double()> random)
    : QWidget(parent), random_(std::move(random)), valueAnim_(new QVariantAnimation(this)) {
    // The engine is held by a shared pointer because std::function needs a copyable callable and
    // this lambda's call operator is const. Copies of the function therefore advance one common
    // engine.
    if (!random_) {
        random_ = [engine = std::make_shared<std::mt19937>(std::random_device{}())] {
            return std::uniform_real_distribution<double>(1.0, 25.0)(*engine);
        };
    }
    valueAnim_->setDuration(300);
    valueAnim_->setEasingCurve(easeInOutCurve());
    connect(valueAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        shown_ = v.toDouble();
        update();
    });
}

LoadingView2::~LoadingView2() = default;

void LoadingView2::tick() {
    double step = random_();
    // std::clamp would let a NaN through, and it would then stay in value_.
    if (!std::isfinite(step)) step = 1.0;
    // From 90 a step of 24 gives 100, not 114, and the tick after that gives 5.
    value_ = value_ >= 100.0 ? 5.0 : std::min(100.0, value_ + std::clamp(step, 0.0, 100.0));
    valueAnim_->stop();
    if (isVisible()) {
        // Starts from what is drawn now, not from the previous target, so a tick that arrives
        // before the last animation has ended causes no jump.
        valueAnim_->setStartValue(shown_);
        valueAnim_->setEndValue(value_);
        valueAnim_->start();
    } else {
        // Nothing is seen while hidden, so the drawn value jumps straight to the new one.
        shown_ = value_;
    }
    update();
}

void LoadingView2::showEvent(QShowEvent* event) {
    // An existing timer is kept, so a second show event does not double the speed. The guarded
    // pointer turns a tick that arrives after the view is gone into a no-op.
    if (!timer_) {
        QPointer<LoadingView2> self(this);
        timer_ = divodizara::TimerPublisher(0.3).sink([self](const platform::Date&) {
            if (self) self->tick();
        });
    }
    QWidget::showEvent(event);
}

void LoadingView2::hideEvent(QHideEvent* event) {
    timer_.cancel();
    // Emptied as well as cancelled, because showEvent subscribes again only when timer_ is empty.
    // The progress reached is kept for the next showing.
    timer_ = {};
    QWidget::hideEvent(event);
}

void LoadingView2::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half of the 3-pixel pen lies outside the ellipse's outline, so the rectangle shrinks by 1.5
    // to keep the stroke within the square.
    const QRectF r = squareIn(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    QColor track = palette().color(QPalette::WindowText);
    track.setAlphaF(0.15f);
    p.setPen(QPen(track, 3));
    p.drawEllipse(r);
    p.setPen(QPen(palette().color(QPalette::Highlight), 3, Qt::SolidLine, Qt::FlatCap));
    const double fraction = std::clamp(shown_ / 100.0, 0.0, 1.0);
    // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. 90 * 16 starts
    // at the top and the minus sign runs clockwise: a value of 25 gives -1440, a quarter turn.
    p.drawArc(r, 90 * 16, -int(std::round(fraction * 360 * 16)));
}

// ---- LockedUIView ----

LockedUIView::LockedUIView(QWidget* parent) : QWidget(parent), spinner_(new LoadingView(this)) {
    fadeAnim_ = linearFade(this, [this](double v) {
        fade_ = v;
        update();
    });
}

LockedUIView::~LockedUIView() = default;

void LockedUIView::showEvent(QShowEvent* event) {
    if (fade_ < 1.0 && fadeAnim_->state() != QAbstractAnimation::Running) fadeAnim_->start();
    QWidget::showEvent(event);
}

void LockedUIView::resizeEvent(QResizeEvent*) {
    // The spinner keeps its own size hint whatever the plate's size. On a 100 × 60 plate it gets
    // the 20 × 20 square at (39, 19).
    const QSize s = spinner_->sizeHint();
    spinner_->setGeometry(QRect(rect().center() - QPoint(s.width() / 2, s.height() / 2), s));
}

void LockedUIView::paintEvent(QPaintEvent*) {
    if (fade_ <= 0 || width() <= 0 || height() <= 0) return;
    // The plate blurred by 7: drawn into an image with room for the blur, then blurred.
    const qreal dpr = devicePixelRatioF();
    // The image is sized in device pixels but painted in logical ones through its pixel ratio. The
    // blur works on the raw pixels, hence its radius of 7 * dpr.
    QImage plate((size() * dpr), QImage::Format_ARGB32_Premultiplied);
    plate.setDevicePixelRatio(dpr);
    plate.fill(Qt::transparent);
    {
        // The inner scope ends this painter before blurImage touches the pixels.
        QPainter p(&plate);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(roundedRect(QRectF(rect()), 4), Qt::black);
    }
    blurImage(plate, 7 * dpr);
    QPainter p(this);
    p.setOpacity(plateOpacity());
    p.drawImage(QPointF(0, 0), plate);
}

// Every click on the plate ends here: nothing beneath sees it.
void LockedUIView::mousePressEvent(QMouseEvent* event) { event->accept(); }
// Qt hands an ignored mouse or wheel event on to the parent widget, which under loadingModLockUi
// is the covered view itself. Accepting it stops that.
void LockedUIView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void LockedUIView::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }
void LockedUIView::wheelEvent(QWheelEvent* event) { event->accept(); }

// ---- loadingMod ----

LoadingModifier::LoadingModifier(QWidget* view, bool inProgress, double scale)
    : view_(view), scale_(std::isfinite(scale) ? std::clamp(scale, 0.0, 100.0) : 1.0), blur_(new QGraphicsBlurEffect(this)) {
    view_->setParent(this);
    blur_->setBlurRadius(0);
    // From here the view owns the effect: Qt deletes it with the view, or when another effect
    // takes its place.
    view_->setGraphicsEffect(blur_);
    setInProgress(inProgress);
}

LoadingModifier::~LoadingModifier() = default;

double LoadingModifier::blurRadius() const { return view_->graphicsEffect() ? blur_->blurRadius() : 0.0; }

void LoadingModifier::setInProgress(bool inProgress) {
    inProgress_ = inProgress;
    view_->setEnabled(!inProgress);
    blur_->setBlurRadius(inProgress ? 5.0 : 0.0);
    // Repeated calls with the same value neither add a second spinner nor restart the first. Each
    // new period of progress makes a fresh spinner, which therefore fades in from transparent.
    if (inProgress && !spinner_) {
        spinner_ = new LoadingView(this);
        placeSpinner();
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        spinner_->show();
        spinner_->raise();
    } else if (!inProgress && spinner_) {
        delete spinner_;
        spinner_ = nullptr;
    }
}

QSize LoadingModifier::sizeHint() const { return view_->sizeHint(); }

void LoadingModifier::placeSpinner() {
    if (!spinner_) return;
    // The scale enlarges the widget and the spokes follow its size: a scale of 1.5 gives 30 × 30.
    const QSize s = spinner_->sizeHint() * scale_;
    spinner_->setGeometry(QRect(rect().center() - QPoint(s.width() / 2, s.height() / 2), s));
}

void LoadingModifier::resizeEvent(QResizeEvent*) {
    view_->setGeometry(rect());
    placeSpinner();
}

LoadingModifier* loadingMod(QWidget* view, bool inProgress, double scale) {
    // Read before the container is made, since its constructor reparents the view. The container
    // takes the view's old parent but is not put into any layout here.
    QWidget* parent = view->parentWidget();
    auto* mod = new LoadingModifier(view, inProgress, scale);
    if (parent) mod->setParent(parent);
    return mod;
}

namespace {
// Keeps a plate the size of the view it covers.
class FollowSize : public QObject {
public:
    // Owned by the plate, so deleting the plate also ends the filtering.
    FollowSize(QWidget* view, QWidget* plate) : QObject(plate), plate_(plate) { view->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The view's own rect() fits because the plate is its child and shares its origin.
        // Returning false lets the view handle the resize as well.
        if (event->type() == QEvent::Resize) plate_->setGeometry(static_cast<QWidget*>(watched)->rect());
        return false;
    }

private:
    QWidget* plate_;
};
}  // namespace

LockedUIView* loadingModLockUi(QWidget* view) {
    auto* plate = new LockedUIView(view);
    plate->setGeometry(view->rect());
    new FollowSize(view, plate);
    plate->raise();
    plate->show();
    return plate;
}

}  // namespace pavane
