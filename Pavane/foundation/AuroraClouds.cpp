#include "Pavane/foundation/AuroraClouds.h"

#include "Pavane/foundation/ImageBlur.h"
#include "platform/core/Clock.h"

#include <QPainter>
#include <QTimer>

#include <cmath>
#include <random>

namespace pavane {

namespace {

std::mt19937_64& randomEngine() {
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    return engine;
}

double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(randomEngine()); }

AuroraClouds::CloudProvider makeProvider() {
    AuroraClouds::CloudProvider p;
    p.frameHeightRatio = uniform(0.7, 1.4);
    const double w = uniform(-150, 150);
    const double h = uniform(-150, 150);
    p.offset = QSizeF(w, h);
    return p;
}

// The drawing scale for a blur: stronger blurs hide detail, so fewer pixels do.
double renderScale(double blur) {
    // Even sharp clouds are drawn at half size: their antialiased edges scaled up stay clean, and
    // a full-size rasterisation of four large circles costs more than a frame's budget.
    return blur >= 8 ? 0.25 : 0.5;
}

}  // namespace

AuroraTheme AuroraTheme::standard() {
    return AuroraTheme{
        Color(0.043, 0.467, 0.494, 1.0),
        Color(0.0, 0.176, 0.216, 80.0),  // above 1: fully opaque
        Color(0.408, 0.698, 0.42, 0.61),
        Color(0.541, 0.733, 0.812, 0.7),
        Color(0.525, 0.859, 0.655, 0.45),
    };
}

AuroraClouds::AuroraClouds(double blur, AuroraTheme theme, bool animationsEnabled, QWidget* parent)
    : QWidget(parent), blur_(blur), theme_(std::move(theme)), animationsEnabled_(animationsEnabled), frameTimer_(new QTimer(this)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    clouds_ = {{
        {theme_.ellipsesBottomTrailing, 0, 60, false, makeProvider()},
        {theme_.ellipsesTopTrailing, 240, 50, true, makeProvider()},
        {theme_.ellipsesBottomLeading, 120, 80, false, makeProvider()},
        {theme_.ellipsesTopLeading, 180, 70, true, makeProvider()},
    }};
    frameTimer_->setTimerType(Qt::PreciseTimer);
    frameTimer_->setInterval(16);
    connect(frameTimer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

AuroraClouds::~AuroraClouds() { frameTimer_->stop(); }

double AuroraClouds::cloudAngle(int index, double seconds) const {
    const Cloud& c = clouds_.at(index);
    if (!moving_ && seconds <= 0) return c.rotationStart + 360;
    const double turns = seconds / c.duration;
    return c.rotationStart + 360 - 360 * (turns - std::floor(turns));
}

double AuroraClouds::elapsedSeconds() const {
    if (!moving_) return 0;
    return std::chrono::duration<double>(platform::Clock::current().uptime() - startUptime_).count();
}

bool AuroraClouds::isAnimating() const { return frameTimer_->isActive(); }

void AuroraClouds::updateTimer() {
    if (moving_ && isVisible())
        frameTimer_->start();
    else
        frameTimer_->stop();
}

void AuroraClouds::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The flag is acted on when the clouds first appear; later changes neither start nor stop them.
    if (animationsEnabled_ && !moving_) {
        moving_ = true;
        startUptime_ = platform::Clock::current().uptime();
    }
    updateTimer();
}

void AuroraClouds::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateTimer();
}

void AuroraClouds::paintClouds(QPainter& p, const QSize& size, double seconds) const {
    const double W = size.width(), H = size.height();
    p.setPen(Qt::NoPen);
    p.setOpacity(0.8);
    for (int i = 0; i < 4; ++i) {
        const Cloud& c = clouds_[i];
        const double bandH = H / c.provider.frameHeightRatio;
        const double bandTop = c.top ? 0.0 : H - bandH;
        const QPointF centre(W / 2, bandTop + bandH / 2);
        const double d = std::min(W, bandH);
        QTransform t;
        t.translate(centre.x(), centre.y());
        t.rotate(cloudAngle(i, seconds));
        const QPointF at = t.map(QPointF(c.provider.offset.width(), c.provider.offset.height()));
        p.setBrush(c.color.ns());
        p.drawEllipse(at, d / 2, d / 2);
    }
}

void AuroraClouds::renderFrame(QPainter& painter, const QSize& size, double seconds) const {
    if (size.isEmpty()) return;
    const double scale = renderScale(blur_);
    const double blurPx = blur_ * scale;
    // The blur is not opaque: near the edges it mixes in transparency from outside, so nothing
    // beyond the area is drawn.
    const int margin = 0;
    const QSize small(static_cast<int>(std::ceil(size.width() * scale)) + 2 * margin,
                      static_cast<int>(std::ceil(size.height() * scale)) + 2 * margin);
    QImage layer(small, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(margin, margin);
        p.scale(scale, scale);
        paintClouds(p, size, seconds);
    }
    blurImage(layer, blurPx);
    // Scaled up and laid over the background in one pass, then copied out opaque.
    if (frame_.size() != size) frame_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
    scaleBilinearInto(frame_, layer, theme_.bg.ns());
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, frame_);
    painter.restore();
}

void AuroraClouds::paintEvent(QPaintEvent*) {
    QPainter p(this);
    renderFrame(p, size(), elapsedSeconds());
}

}  // namespace pavane
