/*
 * Takes the present from Clock::current(); timeIntervalSinceNow() is positive for future dates.
 */
#include "platform/core/Date.h"

#include "platform/core/Clock.h"

namespace platform {

Date Date::now() { return Clock::current().now(); }

double Date::timeIntervalSinceNow() const { return seconds_ - now().timeIntervalSinceReferenceDate(); }

}  // namespace platform
