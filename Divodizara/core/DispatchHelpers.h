#pragma once

// Helpers on the platform's dispatch queues: which queue the caller runs on, a delayed run given in
// seconds, a rate limiter, and DispatchQueueID, a name that stands for one shared serial queue.

#include "divodizara_export.h"
#include "platform/dispatch/Dispatch.h"

#include <cstddef>
#include <functional>
#include <string>
#include <utility>

namespace divodizara {

// Whether the caller runs on the main queue. The platform's queues know the execution context
// themselves (the block that is running, and the queues waiting on it in sync()), so no
// queue-specific key is needed to tell it: on the main thread, or inside a block that the main
// thread waits for, this is true; in a block of any other queue it is false.
DIVODIZARA_EXPORT bool isMainQueue();
// Whether the caller runs on `queue` (inside one of its blocks, or inside a block that such a block
// waits for with sync()). Leaves nothing behind on the queue.
DIVODIZARA_EXPORT bool isCurrent(const platform::DispatchQueue& queue);

// The work-item flags of a submission. The platform's queues run every block with the queue's
// own quality of service and have no barriers, so these (like the QoS argument below) are taken for
// the caller's sake and change nothing; none of this system's callers passes any.
enum class DispatchWorkItemFlags : unsigned {
    none = 0,
    barrier = 1u << 0,
    detached = 1u << 1,
    assignCurrentContext = 1u << 2,
    noQoS = 1u << 3,
    inheritQoS = 1u << 4,
    enforceQoS = 1u << 5,
};
constexpr DispatchWorkItemFlags operator|(DispatchWorkItemFlags a, DispatchWorkItemFlags b) {
    return static_cast<DispatchWorkItemFlags>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

// Submits `execute` to `queue` at now + delay seconds on the dispatch clock (Clock::current()) and
// returns at once. A delay of zero or less runs the work as soon as the queue allows.
DIVODIZARA_EXPORT void asyncAfter(const platform::DispatchQueuePtr& queue, double delay,
                                  platform::QoS qos, DispatchWorkItemFlags flags,
                                  std::function<void()> execute);
inline void asyncAfter(const platform::DispatchQueuePtr& queue, double delay, std::function<void()> execute) {
    asyncAfter(queue, delay, platform::QoS::unspecified, DispatchWorkItemFlags::none, std::move(execute));
}

// A rate limiter over `action`, run on `queue`. Each call of the returned function asks for one
// run: the first request after a quiet stretch of at least `delay` seconds runs the action at once
// (on the queue); requests within `delay` of the last run are gathered into one run, `delay` after
// that run. The moment the limiter is made counts as a run. Meant to be called on the queue itself
// (the main thread for the main queue); the shared time stamp is atomic all the same.
DIVODIZARA_EXPORT std::function<void()> debounce(const platform::DispatchQueuePtr& queue, double delay,
                                                 std::function<void()> action);

// A name for one shared serial queue.
struct DIVODIZARA_EXPORT DispatchQueueID {
    std::string id;

    explicit DispatchQueueID(std::string id) : id(std::move(id)) {}

    // The serial queue of this id (label = id, quality of service userInitiated), made on the first
    // request. The lookup and the creation are one critical section, so one id always gives the
    // same queue, also when threads ask for a new id at the same moment. Queues live until the
    // process ends.
    platform::DispatchQueuePtr queue() const;

    friend bool operator==(const DispatchQueueID&, const DispatchQueueID&) = default;
};

}  // namespace divodizara

template <>
struct std::hash<divodizara::DispatchQueueID> {
    std::size_t operator()(const divodizara::DispatchQueueID& value) const {
        return std::hash<std::string>()(value.id);
    }
};
