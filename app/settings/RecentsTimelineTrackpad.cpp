/*
 * Maps a bound number of days onto a slider of whole steps and back. The binding's value passes
 * through stepOf() to the knob, and a user's move passes through valueChanged to the binding's
 * setter. Both ways meet in valueChanged, so refreshing_ marks changes that came from the binding
 * and must not be written back.
 */
#include "app/settings/RecentsTimelineTrackpad.h"

#include "Pavane/foundation/Localization.h"

#include <QGraphicsOpacityEffect>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace lumbra {

namespace {

// The step a days value shows as (the slider's positions are the steps 1…5).
int stepOf(double days) {
    // Infinities and NaN land on step 5, the 150-day end; lround() could not turn them into a
    // usable number.
    if (!std::isfinite(days)) return RecentsTimelineTrackpad::maxDays / RecentsTimelineTrackpad::stepDays;
    // Clamping precedes rounding: 1000 becomes 150 and step 5, while 45.7 / 30 = 1.52 gives step
    // 2, shown as 60 days.
    double clamped = std::clamp(days, double(RecentsTimelineTrackpad::minDays), double(RecentsTimelineTrackpad::maxDays));
    return static_cast<int>(std::lround(clamped / RecentsTimelineTrackpad::stepDays));
}

}  // namespace

RecentsTimelineTrackpad::RecentsTimelineTrackpad(pavane::Binding<double> recentsTimeline, QWidget* parent)
    : QWidget(parent), binding_(std::move(recentsTimeline)), slider_(new QSlider(Qt::Horizontal, this)) {
    slider_->setRange(minDays / stepDays, maxDays / stepDays);
    slider_->setPageStep(1);
    slider_->setSingleStep(1);
    slider_->setTickPosition(QSlider::TicksBelow);
    slider_->setTickInterval(1);
    slider_->setAccessibleName(pavane::localizedQString("prelude_settings_timeline_title"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(slider_);
    auto* effect = new QGraphicsOpacityEffect(this);
    effect->setOpacity(0.9);
    setGraphicsEffect(effect);
    refresh();
    connect(slider_, &QSlider::valueChanged, this, [this](int step) {
        const double days = step * stepDays;
        slider_->setAccessibleDescription(
            pavane::localizedQString("prelude_settings_timeline_days", std::nullopt, {static_cast<int64_t>(days)}));
        // The spoken description is updated even during a refresh; only the write to the binding
        // is held back.
        if (refreshing_) return;
        if (binding_.set) binding_.set(days);
    });
}

void RecentsTimelineTrackpad::refresh() {
    refreshing_ = true;
    const double days = binding_.get ? binding_.get() : maxDays;
    slider_->setValue(stepOf(days));
    // Set here too, because setValue() emits nothing when the step is unchanged, and the
    // constructor's first refresh runs before the signal is connected.
    slider_->setAccessibleDescription(pavane::localizedQString(
        "prelude_settings_timeline_days", std::nullopt, {static_cast<int64_t>(slider_->value() * stepDays)}));
    refreshing_ = false;
}

void RecentsTimelineTrackpad::setHovering(bool on) {
    hovering_ = on;
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect())) effect->setOpacity(on ? 1.0 : 0.9);
}

void RecentsTimelineTrackpad::enterEvent(QEnterEvent*) { setHovering(true); }
void RecentsTimelineTrackpad::leaveEvent(QEvent*) { setHovering(false); }

}  // namespace lumbra
