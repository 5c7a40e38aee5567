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
// passed (for work on background queues). Returns done(). The timeout is an upper bound for a
// condition: it is scaled by LUMBRA_TEST_WAIT_SCALE (platform/testsupport/WaitScale.h).
PLATFORM_DISPATCH_EXPORT bool runMainUntil(const std::function<bool()>& done,
                                           std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The same for exactly `step` of real time, not scaled: one step of a loop that moves a manual
// clock between steps (the loop scales its own bound), or a check that something does not happen
// within a fixed time.
PLATFORM_DISPATCH_EXPORT bool runMainFor(const std::function<bool()>& done, std::chrono::milliseconds step);

}  // namespace platform::test
