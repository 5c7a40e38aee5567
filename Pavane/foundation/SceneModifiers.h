#pragma once

// Scene phase and swipe reactions for widgets.
//
// onScenePhaseChange(view, phase, action): runs `action` each time the phase of the widget's
// window changes to `phase` (not for the phase present when it is installed). Phases: active (its
// window is the active window), inactive (shown, not active), background (hidden or minimised, or
// the application is hidden or suspended).
//
// onSwipe(view, action): reports the start of a scroll gesture made while the pointer is over the
// widget, at most once per gesture and not within 0.6 s (strictly more is needed) of the previous
// gesture start seen by this widget, inside or not, reported or not. A start is a wheel event with
// the begin phase (touchpads); devices that send no phases count their first wheel event after
// 300 ms of silence. A start whose larger scrolling delta is below 1 on both axes is not reported
// (but restarts the wait). Momentum and continuation events never report. It listens only while
// the widget is shown.

#include "pavane_export.h"

#include <QPointF>
#include <QWidget>

#include <functional>
#include <optional>

class QWheelEvent;

namespace pavane {

enum class ScenePhase { active, inactive, background };

PAVANE_EXPORT ScenePhase scenePhaseOf(const QWidget* view);
PAVANE_EXPORT QWidget* onScenePhaseChange(QWidget* view, ScenePhase phase, std::function<void()> action);

class PAVANE_EXPORT SwipeEvent {
public:
    enum class SwipeDirection { none, up, down, left, right };
    enum class Modifier { none, shift, control, option, command };
    enum class Compass { none, north, south, west, east, northWest, southWest, northEast, southEast };

    // From a wheel event delivered to a window (`hasWindow` false: everything stays default but
    // the event's own deltas and modifiers, which the computed properties read).
    explicit SwipeEvent(const QWheelEvent& event, bool hasWindow = true);
    // From plain values, for callers and tests that hold no event.
    SwipeEvent(double scrollingDeltaX, double scrollingDeltaY, Qt::KeyboardModifiers modifiers);

    SwipeDirection direction() const;
    Compass compass() const;
    Modifier modifier() const;

    Qt::ScrollPhase phase() const { return phase_; }
    double scrollingDeltaX() const { return scrollingDeltaX_; }
    double scrollingDeltaY() const { return scrollingDeltaY_; }
    QPointF location() const { return location_; }
    QPointF mouseLocation() const { return mouseLocation_; }
    double timestamp() const { return timestamp_; }

private:
    // The wrapped event's own values, which direction/compass/modifier read.
    double eventDeltaX_ = 0, eventDeltaY_ = 0;
    Qt::KeyboardModifiers eventModifiers_;
    // Copies filled when the event has a window.
    double directionValue_ = 0;
    Qt::ScrollPhase phase_ = Qt::NoScrollPhase;
    double deltaX_ = 0, deltaY_ = 0;
    QPointF location_, mouseLocation_;
    double timestamp_;
    double scrollingDeltaX_ = 0, scrollingDeltaY_ = 0;
};

// The scrolling deltas of a wheel event: its pixel delta when it has one, else its angle in degrees.
PAVANE_EXPORT QPointF scrollingDelta(const QWheelEvent& event);

PAVANE_EXPORT QWidget* onSwipe(QWidget* view, std::function<void(const SwipeEvent&)> action);

}  // namespace pavane
