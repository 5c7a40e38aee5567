/*
 * Filters events of a view and its whole parent chain, and on each relevant change recomputes
 * whether the view lets mouse events through.
 */
#include "Pavane/foundation/HitTransparency.h"

#include "Pavane/foundation/WindowAccess.h"

#include <QEvent>

namespace pavane {

HitTransparency::HitTransparency(QWidget* view, std::function<double()> alpha)
    : QObject(view), view_(view), alpha_(std::move(alpha)) {
    view_->installEventFilter(this);
    watchAncestors();
    update();
}

HitTransparency::~HitTransparency() {
    // An ancestor may be destroyed before this object, so the weak pointers are checked.
    for (const auto& w : watched_)
        if (w) w->removeEventFilter(this);
}

void HitTransparency::update() { view_->setAttribute(Qt::WA_TransparentForMouseEvents, !takesHits(view_, alpha_())); }

// Rebuilds the list from scratch, so former ancestors stop reporting and none is listed twice.
void HitTransparency::watchAncestors() {
    for (const auto& w : watched_)
        if (w) w->removeEventFilter(this);
    watched_.clear();
    for (QWidget* w = view_->parentWidget(); w; w = w->parentWidget()) {
        w->installEventFilter(this);
        watched_.append(w);
    }
}

bool HitTransparency::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ParentChange:  // of the view or an ancestor: the chain to watch changed
        watchAncestors();
        update();
        break;
    case QEvent::Show:
        // Catches a parent chain that changed before the view was shown.
        if (watched == view_) watchAncestors();
        update();
        break;
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
        update();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace pavane
