#include "Divodizara/core/DispatchHelpers.h"

#include "Divodizara/core/Locks.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <unordered_map>

namespace divodizara {

using platform::DispatchQueue;
using platform::DispatchQueuePtr;
using platform::DispatchTime;

bool isMainQueue() { return DispatchQueue::main()->isCurrent(); }

bool isCurrent(const DispatchQueue& queue) { return queue.isCurrent(); }

void asyncAfter(const DispatchQueuePtr& queue, double delay, platform::QoS, DispatchWorkItemFlags,
                std::function<void()> execute) {
    queue->asyncAfter(DispatchTime::now() + delay, std::move(execute));
}

std::function<void()> debounce(const DispatchQueuePtr& queue, double delay, std::function<void()> action) {
    // The time of the last run, shared by the returned function and the checks it schedules.
    auto lastFireTime = std::make_shared<std::atomic<std::int64_t>>(DispatchTime::now().uptime.count());
    auto shared = std::make_shared<const std::function<void()>>(std::move(action));
    const auto span = platform::seconds(delay);
    return [queue, lastFireTime, shared, span] {
        const DispatchTime due{std::chrono::nanoseconds(lastFireTime->load()) + span};
        queue->asyncAfter(due, [lastFireTime, shared, span] {
            const auto now = DispatchTime::now().uptime;
            if (now < std::chrono::nanoseconds(lastFireTime->load()) + span) return;
            lastFireTime->store(now.count());
            (*shared)();
        });
    };
}

namespace {
// Made on first use and kept for the life of the process (never destroyed, so queues handed out
// stay valid during exit).
LockedVar<std::unordered_map<DispatchQueueID, DispatchQueuePtr>>& registry() {
    static auto* shared = new LockedVar<std::unordered_map<DispatchQueueID, DispatchQueuePtr>>();
    return *shared;
}
}  // namespace

DispatchQueuePtr DispatchQueueID::queue() const {
    return registry().item(*this, [](const DispatchQueueID& key) {
        return DispatchQueue::make(key.id, platform::QoS::userInitiated);
    });
}

}  // namespace divodizara
