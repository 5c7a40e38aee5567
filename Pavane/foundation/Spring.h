#pragma once

// Damped springs for animations.
//
// Spring: the declarative spring of a response (seconds of one undamped period), a damping
// fraction (1 critically damped, below 1 bouncy) and a speed factor (2 plays twice as fast). Its
// step response runs from 0 to 1 (overshooting when bouncy).
//
// SpringAnimation: moves a value toward a target along a Spring's step response, calling back on
// every frame at the display rate; a new target starts from where the value is.
//
// SpringIntegrator: a mass on a spring with damping (m x'' = -k (x - target) - c x'), stepped by
// hand with semi-implicit Euler in small sub-steps; for physics given as mass, stiffness and
// damping rather than as a response.

#include "pavane_export.h"

#include <QEasingCurve>
#include <QObject>

#include <functional>

class QVariantAnimation;

namespace pavane {

// The platform's ease-in-out curve (cubic Bézier 0.42, 0, 0.58, 1): the default animation's.
PAVANE_EXPORT QEasingCurve easeInOutCurve();

struct PAVANE_EXPORT Spring {
    double response = 0.55;
    double dampingFraction = 0.825;
    double blendDuration = 0;
    double speed = 1;

    // Step response at `seconds` after the start (speed applied).
    double value(double seconds) const;
    // Seconds (speed applied) until the response stays within 0.1 % of 1.
    double settlingDuration() const;
};

class PAVANE_EXPORT SpringAnimation : public QObject {
    Q_OBJECT
public:
    explicit SpringAnimation(QObject* parent, std::function<void(double)> onValue, double initial = 0);

    double value() const { return value_; }
    double target() const { return target_; }
    bool isRunning() const;
    // Animates to `target`; `animated` false (or a zero response) jumps there at once.
    void animateTo(double target, const Spring& spring, bool animated = true);
    void stop();

private:
    QVariantAnimation* anim_;
    std::function<void(double)> onValue_;
    Spring spring_;
    double from_ = 0, value_ = 0, target_ = 0;
};

struct PAVANE_EXPORT SpringIntegrator {
    double mass = 1, stiffness = 100, damping = 10;
    double position = 0, velocity = 0, target = 0;

    void step(double seconds);
};

}  // namespace pavane
