/*
 * Implements the scheduling functions of reactive_detail on dispatch queues and their clock, and
 * defines ObservableObject's constructor and destructor.
 */
#include "platform/reactive/ObservableObject.h"
#include "platform/reactive/detail/Scheduling.h"

#include "platform/core/Clock.h"
#include "platform/dispatch/Dispatch.h"

namespace platform {

ObservableObject::ObservableObject() = default;
ObservableObject::~ObservableObject() = default;

namespace reactive_detail {

void scheduleAsync(const DispatchQueuePtr& queue, std::function<void()> block) { queue->async(std::move(block)); }

// `uptime` is a point on the clock of uptimeNow(), not a delay: to wait 200 ms, pass uptimeNow() +
// 200ms.
void scheduleAt(const DispatchQueuePtr& queue, std::chrono::nanoseconds uptime, std::function<void()> block) {
    queue->asyncAfter(DispatchTime{uptime}, std::move(block));
}

std::chrono::nanoseconds uptimeNow() { return DispatchTime::now().uptime; }

}  // namespace reactive_detail
}  // namespace platform
