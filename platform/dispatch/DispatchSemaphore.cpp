/*
 * A counting semaphore: signal() adds one and wakes a waiter, wait() blocks until the value is
 * positive and takes one under the same lock.
 */
#include "platform/dispatch/DispatchInternal.h"

namespace platform {

DispatchSemaphore::DispatchSemaphore(long value) : value_(value) {}

bool DispatchSemaphore::signal() {
    std::lock_guard lock(mutex_);
    ++value_;
    // True means a thread was still inside wait(), not that it will get this unit.
    if (waiters_ == 0) return false;
    cv_.notify_one();
    return true;
}

void DispatchSemaphore::wait() { wait(DispatchTime::distantFuture()); }

DispatchTimeoutResult DispatchSemaphore::wait(DispatchTime deadline) {
    std::unique_lock lock(mutex_);
    ++waiters_;
    bool ok = detail::waitUntilDeadline(cv_, lock, deadline, [&] { return value_ > 0; });
    --waiters_;
    if (!ok) return DispatchTimeoutResult::timedOut;
    --value_;
    return DispatchTimeoutResult::success;
}

}  // namespace platform
