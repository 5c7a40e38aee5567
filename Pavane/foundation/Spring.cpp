/*
 * Evaluates damped springs in closed form, plays them through a Qt animation, and integrates them
 * step by step. The Qt animation serves only as a linear clock from 0 to 1 lasting
 * settlingDuration(). Each tick turns that fraction back into seconds, asks Spring::value() for
 * the response and scales it between from_ and target_.
 */
#include "Pavane/foundation/Spring.h"

#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace pavane {

QEasingCurve easeInOutCurve() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

namespace {
constexpr double kTwoPi = 6.283185307179586;
}

double Spring::value(double seconds) const {
    const double t = std::max(0.0, seconds) * std::max(speed, 1e-9);
    if (response <= 0) return 1;
    const double w0 = kTwoPi / response;
    const double z = std::max(0.0, dampingFraction);
    if (z < 1) {
        const double wd = w0 * std::sqrt(1 - z * z);
        return 1 - std::exp(-z * w0 * t) * (std::cos(wd * t) + (z * w0 / wd) * std::sin(wd * t));
    }
    // Exactly 1 needs its own formula: the bouncy one would divide by wd = 0, the overdamped one
    // by r1 - r2 = 0.
    if (z == 1) return 1 - std::exp(-w0 * t) * (1 + w0 * t);
    const double s = w0 * std::sqrt(z * z - 1);
    const double r1 = -z * w0 + s, r2 = -z * w0 - s;
    // x(t) = 1 + A e^{r1 t} + B e^{r2 t}, x(0) = 0, x'(0) = 0
    const double a = r2 / (r1 - r2), b = -r1 / (r1 - r2);
    return 1 + a * std::exp(r1 * t) + b * std::exp(r2 * t);
}

double Spring::settlingDuration() const {
    if (response <= 0) return 0;
    const double w0 = kTwoPi / response;
    const double z = std::max(0.05, dampingFraction);
    // Rate of the slowest exponential; the result is the time it takes to fall to 1/1000. The
    // defaults give 0.825 * 11.42 = 9.42 per second, so 6.91 / 9.42 = about 0.73 s. The floor of
    // 0.05 above keeps an undamped spring's duration finite.
    const double decay = z <= 1 ? z * w0 : w0 * (z - std::sqrt(z * z - 1));
    return std::log(1000.0) / decay / std::max(speed, 1e-9);
}

SpringAnimation::SpringAnimation(QObject* parent, std::function<void(double)> onValue, double initial)
    : QObject(parent), anim_(new QVariantAnimation(this)), onValue_(std::move(onValue)), value_(initial), target_(initial) {
    anim_->setStartValue(0.0);
    anim_->setEndValue(1.0);
    anim_->setEasingCurve(QEasingCurve::Linear);
    connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const double elapsed = v.toDouble() * anim_->duration() / 1000.0;
        const bool done = anim_->state() != QAbstractAnimation::Running && v.toDouble() >= 1.0;
        value_ = done ? target_ : from_ + (target_ - from_) * spring_.value(elapsed);
        if (onValue_) onValue_(value_);
    });
}

bool SpringAnimation::isRunning() const { return anim_->state() == QAbstractAnimation::Running; }

void SpringAnimation::animateTo(double target, const Spring& spring, bool animated) {
    anim_->stop();
    target_ = target;
    spring_ = spring;
    // Only the position carries over; the new run starts at rest, whatever the speed of the
    // interrupted one.
    from_ = value_;
    const int ms = static_cast<int>(std::ceil(spring.settlingDuration() * 1000));
    if (!animated || ms <= 0 || from_ == target) {
        value_ = target;
        if (onValue_) onValue_(value_);
        return;
    }
    anim_->setDuration(ms);
    anim_->start();
}

void SpringAnimation::stop() { anim_->stop(); }

void SpringIntegrator::step(double seconds) {
    if (seconds <= 0 || mass <= 0) return;
    // Sub-steps of at most 4 ms keep the explicit integration stable for stiff springs.
    const int n = std::max(1, static_cast<int>(std::ceil(seconds / 0.004)));
    const double dt = seconds / n;
    for (int i = 0; i < n; ++i) {
        const double accel = (-stiffness * (position - target) - damping * velocity) / mass;
        // Velocity comes first because the position must use the new one; the other order would
        // add energy to the spring.
        velocity += accel * dt;
        position += velocity * dt;
    }
}

}  // namespace pavane
