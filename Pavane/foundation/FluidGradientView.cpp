/*
 * Draws drifting colour blobs behind other content. Per-blob timers call tick(), which gives that
 * blob a new spring target and starts the shared frame timer; frame() then advances the springs
 * and asks for repaints until no blob moves. paintEvent() draws both layers into a quarter-size
 * image, blurs it and scales it up. FluidGradient wraps the view and acts as its delegate: the
 * view reports its smaller side, and the wrapper answers with a blur radius. After the set of
 * blobs changes, updateSpeed() must follow create(), because only it hands out timers.
 */
#include "Pavane/foundation/FluidGradientView.h"

#include "Divodizara/core/TimerPublisher.h"
#include "platform/reactive/Cancellable.h"

#include "Pavane/foundation/ImageBlur.h"
#include "platform/core/Clock.h"
#include "platform/dispatch/Dispatch.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QRadialGradient>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <random>

namespace pavane {

namespace {

std::mt19937_64& randomEngine() {
    // One engine per thread, seeded on first use, so drawing numbers needs no lock.
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    return engine;
}

// Uniform in the closed range [lo, hi].
double uniformClosed(double lo, double hi) {
    // The shift keeps 53 random bits, which a double holds exactly. Dividing by 2^53 - 1 rather
    // than 2^53 lets the largest draw reach hi itself.
    return lo + (hi - lo) * (static_cast<double>(randomEngine()() >> 11) / static_cast<double>((1ull << 53) - 1));
}

QPointF randomPoint() { return {uniformClosed(0, 1), uniformClosed(0, 1)}; }

// Returns the two radii as fractions of the container: r = 0.2 with k = 1.75 gives 0.2 by 0.35.
QSizeF randomSize() {
    const double r = uniformClosed(0.15, 0.25);
    const double k = uniformClosed(0.25, 1.75);
    return {r, r * k};
}

constexpr double kStiffness = 100;  // the spring's stiffness
constexpr double kDamping = 50;
// A quarter of each side means a sixteenth of the pixels to paint and blur.
constexpr double kRenderScale = 0.25;

}  // namespace

FluidGradientDelegate::~FluidGradientDelegate() = default;

// ---- BlobLayer

BlobLayer::BlobLayer(const Color& color) {
    setColor(color);
    const QPointF start = randomPoint();
    const QSizeF size = randomSize();
    // The zero mass never reaches the integrator: step() returns early until animate() has set a
    // real mass and a duration.
    for (SpringIntegrator* s : {&sx_, &sy_, &ex_, &ey_, &op_}) {
        s->mass = 0;
        s->stiffness = kStiffness;
        s->damping = kDamping;
    }
    sx_.position = sx_.target = start.x();
    sy_.position = sy_.target = start.y();
    // The end point is the centre plus the radii, not a second centre, and may lie outside the
    // unit square. paint() gets the radii back by subtraction.
    ex_.position = ex_.target = start.x() + size.width();
    ey_.position = ey_.target = start.y() + size.height();
    op_.position = op_.target = 1.0;
}

void BlobLayer::setColor(const Color& color) {
    color_ = color;
    drawColor_ = color.ns();
}

void BlobLayer::animate(double speed) {
    // This also protects the divisions by speed below. At speed 0.5 the mass is 20 and the move
    // lasts 2 seconds.
    if (speed <= 0) return;
    // The new move starts from where the blob is now, at rest, like a fresh spring animation.
    const QPointF p = randomPoint();
    const QSizeF size = randomSize();
    const double targets[5] = {p.x(), p.y(), p.x() + size.width(), p.y() + size.height(), uniformClosed(0.5, 1.0)};
    SpringIntegrator* springs[5] = {&sx_, &sy_, &ex_, &ey_, &op_};
    for (int i = 0; i < 5; ++i) {
        springs[i]->mass = 10 / speed;
        springs[i]->stiffness = kStiffness;
        springs[i]->damping = kDamping;
        springs[i]->velocity = 0;
        springs[i]->target = targets[i];
    }
    duration_ = 1 / speed;
    remaining_ = duration_;
}

// Runs the springs for exactly duration_ seconds in total, however the frames fall. When the time
// is up they hold the position they have reached, which need not be the target.
bool BlobLayer::step(double seconds) {
    if (remaining_ <= 0) return false;
    // On the last step dt is remaining_ itself, so the subtraction below ends at exactly 0.
    const double dt = std::min(seconds, remaining_);
    for (SpringIntegrator* s : {&sx_, &sy_, &ex_, &ey_, &op_}) s->step(dt);
    remaining_ -= dt;
    return remaining_ > 0;
}

bool BlobLayer::isMoving() const { return remaining_ > 0; }

void BlobLayer::paint(QPainter& painter, const QSizeF& size) const {
    // The centre and end springs move separately, so their difference may change sign; abs keeps
    // the radius usable.
    const double rx = std::abs(ex_.position - sx_.position) * size.width();
    const double ry = std::abs(ey_.position - sy_.position) * size.height();
    if (rx <= 0 || ry <= 0) return;
    QRadialGradient g(QPointF(0, 0), 1.0);
    QColor clear = drawColor_;
    // Same colour with zero alpha, so the outer tenth of the radii fades in opacity alone.
    clear.setAlpha(0);
    g.setColorAt(0, drawColor_);
    g.setColorAt(0.9, drawColor_);
    g.setColorAt(1.0, clear);
    painter.save();
    // A spring can overshoot its target, so the value may pass 1.
    painter.setOpacity(std::clamp(op_.position, 0.0, 1.0));
    // Translating before scaling keeps the offset in pixels. The scale then turns the unit circle
    // and its gradient into an ellipse.
    painter.translate(sx_.position * size.width(), sy_.position * size.height());
    painter.scale(rx, ry);
    painter.setPen(Qt::NoPen);
    painter.setBrush(g);
    painter.drawEllipse(QPointF(0, 0), 1.0, 1.0);
    painter.restore();
}

// ---- FluidGradientView

FluidGradientView::FluidGradientView(const std::vector<Color>& blobs, const std::vector<Color>& highlights, double speed,
                                     QWidget* parent)
    : QWidget(parent), speed_(speed), frameTimer_(new QTimer(this)) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    frameTimer_->setTimerType(Qt::PreciseTimer);
    frameTimer_->setInterval(16);
    connect(frameTimer_, &QTimer::timeout, this, [this] { frame(); });
    create(blobs, baseLayer_);
    create(highlights, highlightLayer_);
    // Timers start on the next turn, as the speed of a new view is applied.
    QPointer<FluidGradientView> weak(this);
    // The queued call may run after the view is destroyed, hence the weak pointer. If the view is
    // not shown by then, showEvent() starts the timers instead.
    platform::DispatchQueue::main()->async([weak] {
        if (weak) weak->updateSpeed(weak->speed_);
    });
}

// The timer sinks capture this and a blob pointer, so they are dropped before any member goes.
// frameTimer_ is a child object and still exists here.
FluidGradientView::~FluidGradientView() { cancelTimers(); }

void FluidGradientView::create(const std::vector<Color>& colors, ResizableLayer& layer) {
    auto& subs = layer.sublayers();
    // Timers of removed blobs may still hold their addresses; tick() looks a pointer up before
    // using it.
    if (subs.size() > colors.size()) subs.resize(colors.size());
    for (size_t i = 0; i < colors.size(); ++i) {
        if (i < subs.size())
            subs[i]->setColor(colors[i]);
        else
            subs.push_back(std::make_unique<BlobLayer>(colors[i]));
    }
    QWidget::update();
}

void FluidGradientView::cancelTimers() {
    cancellables_.clear();
    // Blobs caught mid-move freeze where they are, and go on once a later tick restarts the frame
    // timer.
    frameTimer_->stop();
}

void FluidGradientView::updateSpeed(double speed) {
    // Cancelling first makes repeated calls harmless: a blob never ends up with two timers. The
    // speed is stored before the checks below so that showEvent() can apply it later.
    cancelTimers();
    speed_ = speed;
    if (speed <= 0) return;
    // A view that is not shown in a window runs nothing; showing it calls this again.
    if (!isVisible() || !window() || !window()->isVisible()) return;
    for (ResizableLayer* layer : {&baseLayer_, &highlightLayer_}) {
        for (auto& blob : layer->sublayers()) {
            // Each blob draws its own interval, so they do not all turn at once: speed 0.5 gives
            // 1.8 to 2.2 seconds, around the 2 seconds a move lasts.
            const double interval = uniformClosed(0.9 / speed, 1.1 / speed);
            BlobLayer* raw = blob.get();
            cancellables_.push_back(divodizara::TimerPublisher(interval).sink([this, raw](const platform::Date&) { tick(raw); }));
        }
    }
}

void FluidGradientView::tick(BlobLayer* blob) {
    if (!isVisible()) return;
    // The blob may have been removed by a colour change; only live blobs move.
    for (ResizableLayer* layer : {&baseLayer_, &highlightLayer_})
        for (auto& b : layer->sublayers())
            if (b.get() == blob) {
                blob->animate(speed_);
                if (!frameTimer_->isActive()) {
                    // Reset only when frames start again, so the idle time before this tick is not
                    // counted as animation time.
                    lastFrame_ = platform::Clock::current().uptime();
                    frameTimer_->start();
                }
                return;
            }
}

void FluidGradientView::stepAnimations(double seconds) {
    for (ResizableLayer* layer : {&baseLayer_, &highlightLayer_})
        for (auto& b : layer->sublayers()) b->step(seconds);
}

void FluidGradientView::frame() {
    const auto now = platform::Clock::current().uptime();
    // A late frame does not jump the springs ahead.
    const double dt = std::min(0.05, std::chrono::duration<double>(now - lastFrame_).count());
    // Stores the real time, not the capped step, so time cut from a late frame is dropped: after a
    // 200 ms gap the springs advance 50 ms.
    lastFrame_ = now;
    stepAnimations(dt);
    bool moving = false;
    for (ResizableLayer* layer : {&baseLayer_, &highlightLayer_})
        for (auto& b : layer->sublayers()) moving = moving || b->isMoving();
    // The repaint below still happens after the stop, so the final resting position reaches the
    // screen.
    if (!moving || !isVisible()) frameTimer_->stop();
    QWidget::update();
}

int FluidGradientView::activeTimerCount() const { return static_cast<int>(cancellables_.size()); }

bool FluidGradientView::isRenderingFrames() const { return frameTimer_->isActive(); }

void FluidGradientView::setBlurRadius(double radius) {
    blurRadius_ = radius;
    QWidget::update();
}

// The delegate is expected to answer through setBlurRadius(); without one the radius stays as it
// was.
void FluidGradientView::reportBlur() {
    if (delegate_) delegate_->updateBlur(std::min(width(), height()));
}

void FluidGradientView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    reportBlur();
    updateSpeed(speed_);
}

void FluidGradientView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    cancelTimers();
}

void FluidGradientView::changeEvent(QEvent* event) {
    // Taken out of its window: nothing may keep running for it.
    if (event->type() == QEvent::ParentChange && (!parentWidget() || !isVisible())) cancelTimers();
    QWidget::changeEvent(event);
}

void FluidGradientView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Sizes set while hidden are skipped, since showEvent() reports the current one.
    if (isVisible()) reportBlur();
}

void FluidGradientView::renderFrame(QPainter& painter, const QSize& size) const {
    if (size.isEmpty()) return;
    // The blur runs on the small image, so its radius shrinks too: 20 px on an 800 by 400 view
    // becomes 5 px on 200 by 100.
    const double blurPx = blurRadius_ * kRenderScale;
    // The blur is not opaque: near the edges it mixes in transparency from outside, so nothing
    // beyond the area is drawn.
    const int margin = 0;
    const QSizeF inner(size.width() * kRenderScale, size.height() * kRenderScale);
    const QSize small(static_cast<int>(std::ceil(inner.width())) + 2 * margin, static_cast<int>(std::ceil(inner.height())) + 2 * margin);
    QImage base(small, QImage::Format_ARGB32_Premultiplied);
    base.fill(Qt::transparent);
    {
        QPainter p(&base);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(margin, margin);
        for (const auto& b : baseLayer_.sublayers()) b->paint(p, inner);
        if (!highlightLayer_.sublayers().empty()) {
            // The highlights are gathered in their own image so that the overlay blend applies
            // once to their sum, not blob by blob.
            QImage high(small, QImage::Format_ARGB32_Premultiplied);
            high.fill(Qt::transparent);
            {
                QPainter hp(&high);
                hp.setRenderHint(QPainter::Antialiasing);
                hp.translate(margin, margin);
                for (const auto& b : highlightLayer_.sublayers()) b->paint(hp, inner);
            }
            // The highlight image is already in buffer pixels, so it goes on without a transform.
            p.resetTransform();
            p.setCompositionMode(QPainter::CompositionMode_Overlay);
            p.drawImage(0, 0, high);
        }
    }
    blurImage(base, blurPx);
    // Reallocated only when the size changes. The new pixels need no clearing, because scaling
    // writes each of them.
    if (frame_.size() != size) frame_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
    scaleBilinearInto(frame_, base);
    painter.drawImage(0, 0, frame_);
}

void FluidGradientView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    renderFrame(p, size());
}

// ---- FluidGradient

FluidGradient::FluidGradient(const FluidGradientConfig& config, QWidget* parent)
    : QWidget(parent),
      blobs_(config.blobs),
      highlights_(config.highlights),
      speed_(config.speed),
      blur_(config.blur),
      view_(new FluidGradientView(config.blobs, config.highlights, config.speed, this)) {
    view_->setDelegate(this);
    view_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    view_->setBlurRadius(blurRadius());
}

// The child view is deleted later, by the QWidget destructor, when this object can no longer
// answer as a delegate.
FluidGradient::~FluidGradient() { view_->setDelegate(nullptr); }

void FluidGradient::update(const std::vector<Color>& blobs, const std::vector<Color>& highlights) {
    if (blobs == blobs_ && highlights == highlights_) return;
    blobs_ = blobs;
    highlights_ = highlights;
    view_->create(blobs, view_->baseLayer());
    view_->create(highlights, view_->highlightLayer());
    // Appended blobs have no timer yet, so all timers are started anew.
    view_->updateSpeed(speed_);
}

// The speed is on the scale the config stores, after its division by 10: a config built with 5
// corresponds to 0.5 here.
void FluidGradient::setSpeed(double speed) {
    QPointer<FluidGradient> weak(this);
    platform::DispatchQueue::main()->async([weak, speed] {
        if (!weak || weak->speed_ == speed) return;
        weak->speed_ = speed;
        weak->view_->updateSpeed(speed);
    });
}

void FluidGradient::updateBlur(double value) {
    blurValue_ = value;
    view_->setBlurRadius(blurRadius());
}

void FluidGradient::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No layout is involved; this resize also makes a visible view report its new smaller side.
    view_->setGeometry(rect());
}

// With a smaller side of 256 and an exponent of 0.75 the radius is 64.
double FluidGradient::blurRadius() const { return std::pow(blurValue_, blur_); }

}  // namespace pavane
