#pragma once

// The few dispatch calls the time operators need, kept out of line so publisher headers do not pull
// in the dispatch headers.

#include "platform/reactive/Publisher.h"
#include "platform_reactive_export.h"

#include <chrono>
#include <functional>

namespace platform::reactive_detail {

// Queues `block` on `queue` (never inline).
PLATFORM_REACTIVE_EXPORT void scheduleAsync(const DispatchQueuePtr& queue, std::function<void()> block);
// Queues `block` on `queue` when the monotonic clock reaches `uptime`.
PLATFORM_REACTIVE_EXPORT void scheduleAt(const DispatchQueuePtr& queue, std::chrono::nanoseconds uptime,
                                         std::function<void()> block);
// The monotonic time of the clock in force (Clock::current().uptime()).
PLATFORM_REACTIVE_EXPORT std::chrono::nanoseconds uptimeNow();

}  // namespace platform::reactive_detail
