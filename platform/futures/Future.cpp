/*
 * Makes a timed future: a delayed block on the global queue holds a promise copy, keeping the
 * shared state alive until it succeeds.
 */
#include "platform/futures/Future.h"

namespace platform {

Future<std::monostate> futureAfter(std::chrono::nanoseconds delay) {
    Promise<std::monostate> promise;
    DispatchQueue::global(QoS::default_)->asyncAfter(DispatchTime::now() + delay,
                                                    [promise] { promise.succeed(std::monostate{}); });
    return promise.future();
}

}  // namespace platform
