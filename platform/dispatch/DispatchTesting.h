#pragma once

// Helpers for tests: run the main queue by hand and wait for background work without sleeping on
// timers.

#include "platform_dispatch_export.h"

#include <chrono>
#include <functional>

namespace platform::test {

// Runs every block queued on the main queue, including blocks those blocks queue, until the queue
// is empty. Must be called on the main thread. Returns how many blocks ran.
PLATFORM_DISPATCH_EXPORT int drainMainQueue();

// Drains the main queue and processes Qt events until `done()` is true or `timeout` of real time
// passed (for work on background queues). Returns done().
PLATFORM_DISPATCH_EXPORT bool runMainUntil(const std::function<bool()>& done,
                                           std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace platform::test
