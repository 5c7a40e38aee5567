#pragma once

// The days slider of the recents timeline: 30 to 150 days in steps of 30, tinted with the accent
// colour, at 0.9 opacity unless the pointer is over it. It edits a days binding: moving it sets the
// binding to the step's value (the General page and the onboarding bind it to the stored days).
// A bound value the slider cannot show (45.7, 1000, NaN) puts the knob on the nearest step and is
// not written back until the user moves it. Main thread.

#include "Pavane/foundation/Binding.h"

#include <QWidget>

class QSlider;

namespace lumbra {

class RecentsTimelineTrackpad : public QWidget {
public:
    static constexpr int minDays = 30;
    static constexpr int maxDays = 150;
    static constexpr int stepDays = 30;

    explicit RecentsTimelineTrackpad(pavane::Binding<double> recentsTimeline, QWidget* parent = nullptr);

    // Shows the bound value again (after it changed elsewhere), without writing it.
    void refresh();
    QSlider* slider() const { return slider_; }
    bool isHovering() const { return hovering_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovering(bool on);

    pavane::Binding<double> binding_;
    QSlider* slider_;
    bool hovering_ = false;
    bool refreshing_ = false;
};

}  // namespace lumbra
