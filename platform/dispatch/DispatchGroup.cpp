/*
 * Counts unfinished work under one mutex: enter() and async() raise the count, leave() lowers it.
 * The leave() that brings it to zero wakes the waiters and queues the stored notifications, while
 * notify() on an empty group queues its block at once. The group can be used again afterwards.
 */
#include "platform/dispatch/DispatchInternal.h"

namespace platform {

std::shared_ptr<DispatchGroup> DispatchGroup::make() { return std::make_shared<DispatchGroup>(); }

void DispatchGroup::enter() {
    std::lock_guard lock(mutex_);
    ++count_;
}

void DispatchGroup::leave() {
    decltype(notifications_) notifications;
    {
        std::lock_guard lock(mutex_);
        if (count_ <= 0) detail::fatal("DispatchGroup::leave() without a matching enter()");
        // After two enter() calls the first leave() goes from 2 to 1 and stops here; the second
        // reaches 0 and notifies.
        if (--count_ > 0) return;
        notifications.swap(notifications_);
        cv_.notify_all();
    }
    for (auto& [queue, block] : notifications) queue->async(std::move(block));
}

void DispatchGroup::async(const DispatchQueuePtr& queue, DispatchBlock block) {
    // Entered before queuing, so a wait() or notify() that follows async() already counts this
    // block.
    enter();
    // Keeps a shared group alive until its block left; a group not made by make() must outlive it.
    queue->async([self = weak_from_this().lock(), group = this, block = std::move(block)] {
        block();
        group->leave();
    });
}

void DispatchGroup::wait() { wait(DispatchTime::distantFuture()); }

DispatchTimeoutResult DispatchGroup::wait(DispatchTime deadline) {
    std::unique_lock lock(mutex_);
    bool ok = detail::waitUntilDeadline(cv_, lock, deadline, [&] { return count_ == 0; });
    return ok ? DispatchTimeoutResult::success : DispatchTimeoutResult::timedOut;
}

void DispatchGroup::notify(const DispatchQueuePtr& queue, DispatchBlock block) {
    {
        std::lock_guard lock(mutex_);
        if (count_ > 0) {
            notifications_.emplace_back(queue, std::move(block));
            return;
        }
    }
    queue->async(std::move(block));
}

}  // namespace platform
