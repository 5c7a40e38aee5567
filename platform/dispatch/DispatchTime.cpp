/*
 * Deadlines are points on the current Clock's uptime, and the largest representable value stands
 * for no deadline.
 */
#include "platform/dispatch/Dispatch.h"

#include "platform/core/Clock.h"

namespace platform {

DispatchTime DispatchTime::now() { return {Clock::current().uptime()}; }

DispatchTime DispatchTime::distantFuture() { return {std::chrono::nanoseconds::max()}; }

DispatchTime DispatchTime::operator+(double s) const { return *this + platform::seconds(s); }

}  // namespace platform
