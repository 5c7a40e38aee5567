#pragma once

// The two animations a styled button and a styled toggle share: the hover fade (hover progress
// 0 → 1 and back) and the transition between interaction states (enabled, hover, pressed), both on
// the ease-in-out curve. Each runs only while the owner is visible; a hidden owner, or a duration
// of 0, jumps to the end. Every step repaints the owner.
//
// Both animations are children of the owner, so they live and die with it. Main thread only.

#include "Pavane/controls/buttons/StyledButton.h"

class QVariantAnimation;
class QWidget;

namespace pavane {

class InteractionAnimation {
public:
    InteractionAnimation(QWidget* owner, InteractionState initial);
    ~InteractionAnimation();
    InteractionAnimation(const InteractionAnimation&) = delete;
    InteractionAnimation& operator=(const InteractionAnimation&) = delete;

    double hoverProgress() const { return hoverProgress_; }
    // The state the transition comes from and its eased progress (1: settled).
    const InteractionState& previous() const { return previous_; }
    double transition() const { return transition_; }
    QVariantAnimation* hoverAnimation() const { return hoverAnim_; }
    QVariantAnimation* stateAnimation() const { return stateAnim_; }

    // Fades the hover progress towards `hover` over `ms` milliseconds, from where it is now.
    void fadeHover(bool hover, int ms);
    // Starts a transition of `ms` milliseconds when `now` differs from the state last aimed at (a
    // change during a transition starts the next one from there).
    void stateChanged(InteractionState now, int ms);
    // Settles at the state last aimed at, without a transition (a new style).
    void settle();

private:
    QWidget* owner_;
    QVariantAnimation* hoverAnim_;
    QVariantAnimation* stateAnim_;
    double hoverProgress_ = 0;
    InteractionState shown_;
    InteractionState previous_;
    double transition_ = 1.0;
};

}  // namespace pavane
