/*
 * Folds a burst of change notices into one refresh: request() marks it pending and queues flush(),
 * which clears the mark and runs the callback.
 */
#include "Pavane/foundation/CoalescedRefresh.h"

#include <QMetaObject>
#include <QObject>

namespace pavane {

CoalescedRefresh::CoalescedRefresh(QObject* owner, std::function<void()> refresh)
    : owner_(owner), refresh_(std::move(refresh)) {}

void CoalescedRefresh::request() {
    if (pending_ || !owner_) return;
    pending_ = true;
    // Qt drops a queued call whose context object is destroyed first.
    QMetaObject::invokeMethod(
        owner_.data(),
        [this, alive = std::weak_ptr<bool>(alive_)] {
            if (alive.lock()) flush();
        },
        Qt::QueuedConnection);
}

void CoalescedRefresh::flush() {
    if (!pending_) return;
    // Cleared before the callback, so a request() made inside it queues another turn.
    pending_ = false;
    if (refresh_) refresh_();
}

}  // namespace pavane
