/*
 * Paints a rounded rectangle that blinks in edit mode, and splits seconds into the parts of a
 * duration text. The widget's flags decide a target colour, while shown_ holds the colour actually
 * painted; a change either copies the target into shown_ at once or lets the fade move it there.
 * The timer drives tick() between the show and hide events. The duration functions are independent
 * of the widget.
 */
#include "app/mainwindow/BlinkingControlBg.h"

#include "app/mainwindow/Oru.h"

#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>
#include <cstdint>

namespace lumbra {

QColor BlinkingControlBg::blue() { return Oru::rgb256(74, 144, 226); }
QColor BlinkingControlBg::grey() { return Oru::rgb256(175, 175, 175); }

BlinkingControlBg::BlinkingControlBg(bool editMode, bool forceStaticBg, double cornerRadius, bool checked2, int tickMs,
                                     QWidget* parent)
    : QWidget(parent), editMode_(editMode), forceStaticBg_(forceStaticBg), cornerRadius_(cornerRadius),
      checked2_(checked2), timer_(new QTimer(this)), fade_(new QVariantAnimation(this)) {
    shown_ = targetColor();
    timer_->setInterval(tickMs);
    connect(timer_, &QTimer::timeout, this, [this] { tick(); });
    fade_->setDuration(350);
    fade_->setEasingCurve(QEasingCurve::InOutQuad);
    // Each animation step stores its colour in shown_, so the next fade can start from whatever is
    // on screen.
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        shown_ = v.value<QColor>();
        update();
    });
}

// The blink phase counts only in edit mode, the static flag only outside it.
QColor BlinkingControlBg::targetColor() const {
    if (editMode_) return checked2_ ? blue() : grey();
    return forceStaticBg_ ? blue() : grey();
}

void BlinkingControlBg::setEditMode(bool editMode) {
    editMode_ = editMode;
    // Two separate looks: entering or leaving edit mode replaces the colour at once.
    fade_->stop();
    shown_ = targetColor();
    update();
}

void BlinkingControlBg::setForceStaticBg(bool forceStaticBg) {
    forceStaticBg_ = forceStaticBg;
    // In edit mode the flag is just stored; setEditMode(false) picks it up through targetColor().
    if (!editMode_) {
        shown_ = targetColor();
        update();
    }
}

void BlinkingControlBg::tick() {
    // Flipped before the early returns, so the phase keeps running outside edit mode and while
    // hidden.
    checked2_ = !checked2_;
    if (!editMode_) return;
    if (!isVisible()) {
        shown_ = targetColor();
        return;
    }
    fade_->stop();
    // Starting from shown_ rather than the opposite colour avoids a jump when a tick interrupts a
    // fade. At the default 500 ms tick, the 350 ms fade ends first and the colour rests for 150
    // ms.
    fade_->setStartValue(shown_);
    fade_->setEndValue(targetColor());
    fade_->start();
}

void BlinkingControlBg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(shown_);
    p.drawRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
}

void BlinkingControlBg::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    timer_->start();
}

void BlinkingControlBg::hideEvent(QHideEvent* event) {
    timer_->stop();
    QWidget::hideEvent(event);
}

std::optional<DurationParts> durationParts(double t) {
    // The bound lies just under the 64-bit limit of about 9.22e18, so the cast below is always
    // defined; NaN and infinities go first.
    if (!std::isfinite(t) || std::fabs(t) >= 9.2e18) return std::nullopt;
    const std::int64_t s = static_cast<std::int64_t>(std::trunc(t));
    // Division truncates toward zero, so every part keeps the sign: -3725.5 gives -1 hour, -62 +
    // 60 = -2 minutes, -5 seconds and -500 milliseconds.
    return DurationParts{s / 3600, s / 60 - (s / 3600) * 60, s % 60,
                         static_cast<std::int64_t>(std::trunc((t - std::trunc(t)) * 1000.0))};
}

QString durationText(double t) {
    const auto parts = durationParts(t);
    if (!parts) return {};
    const std::int64_t s = static_cast<std::int64_t>(std::trunc(t));
    auto n = [](std::int64_t v) { return QString::number(v); };
    if (s >= 3600 || s <= -3600) return n(parts->hours) + "h " + n(parts->minutes) + "m " + n(parts->seconds) + "s";
    // Milliseconds appear only under a minute: 1.25 gives "1s 250ms", 125.25 gives "2m 5s". For
    // -0.25 the whole part is 0 and the sign shows on the milliseconds: "0s -250ms".
    if (s > -60 && s < 60) {
        if (parts->milliseconds != 0) return n(s) + "s " + n(parts->milliseconds) + "ms";
        return n(s) + "s";
    }
    return n(s / 60) + "m " + n(parts->seconds) + "s";
}

}  // namespace lumbra
