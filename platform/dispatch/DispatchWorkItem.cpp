#include "platform/dispatch/DispatchInternal.h"

namespace platform {

std::shared_ptr<DispatchWorkItem> DispatchWorkItem::make(DispatchBlock block) {
    return std::make_shared<DispatchWorkItem>(std::move(block));
}

DispatchWorkItem::DispatchWorkItem(DispatchBlock block) : block_(std::move(block)) {}

void DispatchWorkItem::perform() {
    DispatchBlock block;
    {
        std::lock_guard lock(mutex_);
        if (started_) return;
        started_ = true;
        block = std::move(block_);
        block_ = nullptr;
        if (cancelled_) block = nullptr;
    }
    // A cancelled item that reaches its queue still completes (its notifications run), as it would
    // had it run; an item cancelled and never performed never notifies.
    if (block) block();
    block = nullptr;  // release the captures before anyone is told the item finished
    decltype(notifications_) notifications;
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
        notifications.swap(notifications_);
        cv_.notify_all();
    }
    for (auto& [queue, then] : notifications) queue->async(std::move(then));
}

void DispatchWorkItem::cancel() {
    DispatchBlock released;  // destroyed outside the lock: its captures may hold this item
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    if (!started_) {
        released = std::move(block_);
        block_ = nullptr;
    }
    cv_.notify_all();
}

bool DispatchWorkItem::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

void DispatchWorkItem::wait() { wait(DispatchTime::distantFuture()); }

DispatchTimeoutResult DispatchWorkItem::wait(DispatchTime deadline) {
    std::unique_lock lock(mutex_);
    bool ok = detail::waitUntilDeadline(cv_, lock, deadline, [&] { return finished_ || (cancelled_ && !started_); });
    return ok ? DispatchTimeoutResult::success : DispatchTimeoutResult::timedOut;
}

void DispatchWorkItem::notify(const DispatchQueuePtr& queue, DispatchBlock block) {
    {
        std::lock_guard lock(mutex_);
        if (!finished_) {
            notifications_.emplace_back(queue, std::move(block));
            return;
        }
    }
    queue->async(std::move(block));
}

}  // namespace platform
