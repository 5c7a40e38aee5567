/*
 * Drives the hover fade and the state transition of one widget. Two animations write their eased
 * values into hoverProgress_ and transition_ and ask the owner to repaint, and the owner's
 * painting reads them back. The callbacks use this object directly, so it has to be destroyed
 * while the owner and the two animations still exist, as happens when it is a member of the owner.
 */
#include "Pavane/controls/buttons/InteractionAnimation.h"

#include "Pavane/foundation/ViewModifiers.h"

#include "Pavane/foundation/Spring.h"

#include <QVariantAnimation>
#include <QWidget>

namespace pavane {

InteractionAnimation::InteractionAnimation(QWidget* owner, InteractionState initial)
    : owner_(owner), hoverAnim_(new QVariantAnimation(owner)), stateAnim_(new QVariantAnimation(owner)),
      shown_(initial), previous_(initial) {
    hoverAnim_->setEasingCurve(easeInOutCurve());
    QObject::connect(hoverAnim_, &QVariantAnimation::valueChanged, owner, [this](const QVariant& v) {
        hoverProgress_ = v.toDouble();
        owner_->update();
    });
    stateAnim_->setEasingCurve(easeInOutCurve());
    // The transition's range is fixed at 0 to 1 here, so stateChanged sets only the duration; the
    // hover fade sets its ends at each start.
    stateAnim_->setStartValue(0.0);
    stateAnim_->setEndValue(1.0);
    QObject::connect(stateAnim_, &QVariantAnimation::valueChanged, owner, [this](const QVariant& v) {
        transition_ = v.toDouble();
        owner_->update();
    });
}

InteractionAnimation::~InteractionAnimation() {
    // The animations outlive this object by a moment (the owner deletes its children after its
    // members): they must not step into it.
    QObject::disconnect(hoverAnim_, nullptr, owner_, nullptr);
    QObject::disconnect(stateAnim_, nullptr, owner_, nullptr);
    hoverAnim_->stop();
    stateAnim_->stop();
}

// A reversal starts from the present progress, so the fade does not jump: leaving at 0.4 runs from
// 0.4 to 0, still over the full `ms`.
void InteractionAnimation::fadeHover(bool hover, int ms) {
    const double target = hover ? 1.0 : 0.0;
    hoverAnim_->stop();
    if (ms > 0 && owner_->isVisible() && !animationsDisabled(owner_)) {
        hoverAnim_->setDuration(ms);
        hoverAnim_->setStartValue(hoverProgress_);
        hoverAnim_->setEndValue(target);
        hoverAnim_->start();
    } else {
        hoverProgress_ = target;
    }
    owner_->update();
}

void InteractionAnimation::stateChanged(InteractionState now, int ms) {
    // Reporting the same state twice must not restart a running transition.
    if (now == shown_) return;
    previous_ = shown_;
    shown_ = now;
    stateAnim_->stop();
    if (ms > 0 && owner_->isVisible() && !animationsDisabled(owner_)) {
        // Reset by hand so that a repaint before the first animation step already begins at the
        // old state.
        transition_ = 0.0;
        stateAnim_->setDuration(ms);
        stateAnim_->start();
    } else {
        transition_ = 1.0;
    }
    owner_->update();
}

void InteractionAnimation::settle() {
    stateAnim_->stop();
    transition_ = 1.0;
    previous_ = shown_;
    owner_->update();
}

}  // namespace pavane
