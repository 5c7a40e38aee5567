/*
 * Paints a progress bar from two ratios: the one the caller set, kept as given, and the clamped
 * one on screen. setProgressRatio() either animates the shown ratio towards the new target or
 * jumps to it, and painting reads only the shown ratio.
 */
#include "Pavane/foundation/ProgressLine.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace pavane {

ProgressLine::ProgressLine(double progressRatio, QColor fillColor, QWidget* parent)
    : QWidget(parent), fillColor_(std::move(fillColor)), animation_(new QVariantAnimation(this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    animation_->setDuration(350);
    animation_->setEasingCurve(QEasingCurve::Linear);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        shownRatio_ = v.toDouble();
        update();
    });
    ratio_ = progressRatio;
    // NaN is tested first because std::clamp would return it unchanged. The first ratio is shown
    // without animation.
    shownRatio_ = std::isnan(progressRatio) ? 0.0 : std::clamp(progressRatio, 0.0, 1.0);
}

// In a width of 200, a ratio of 1.3 gives 200 and -0.2 gives 0.
double ProgressLine::fillWidthFor(double width, double ratio) {
    if (std::isnan(ratio)) return 0;
    return width * std::clamp(ratio, 0.0, 1.0);
}

void ProgressLine::setProgressRatio(double ratio) {
    ratio_ = ratio;
    const double target = std::isnan(ratio) ? 0.0 : std::clamp(ratio, 0.0, 1.0);
    // Stopped before either branch, or a running animation would overwrite a ratio set directly.
    animation_->stop();
    if (isVisible() && target != shownRatio_) {
        // Starts from what is painted now, so a change in mid-animation does not jump.
        animation_->setStartValue(shownRatio_);
        animation_->setEndValue(target);
        animation_->start();
    } else {
        shownRatio_ = target;
        update();
    }
}

void ProgressLine::setFillColor(const QColor& color) {
    fillColor_ = color;
    update();
}

double ProgressLine::paintedFillWidth() const { return width() * shownRatio_; }

void ProgressLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QPainterPath clip;
    // Half the shorter side gives round ends: 3 for a 200 by 6 line. The limit of 45 matters only
    // when both sides exceed 90.
    const double radius = std::min(45.0, std::min(r.width(), r.height()) / 2);
    clip.addRoundedRect(r, radius, radius);
    p.setClipPath(clip);
    QColor track(Qt::gray);
    track.setAlphaF(0.3f);
    p.fillRect(r, track);
    p.fillRect(QRectF(r.x(), r.y(), paintedFillWidth(), r.height()), fillColor_);
}

}  // namespace pavane
