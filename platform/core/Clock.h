#pragma once

#include "platform_core_export.h"
#include "platform/core/Date.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

// The one source of time for the whole process: a monotonic clock for deadlines and timers, and a
// wall clock for dates. Production uses the system clocks; tests install a ManualClock and move
// time forward by hand, so debounces and timers fire without sleeping.
class PLATFORM_CORE_EXPORT Clock {
public:
    using Nanoseconds = std::chrono::nanoseconds;

    virtual ~Clock();
    // Monotonic time since an arbitrary origin; never goes back.
    virtual Nanoseconds uptime() const = 0;
    // Wall-clock time.
    virtual Date now() const = 0;
    // Whether this is a manual clock: timers then wait for advance() instead of real time.
    virtual bool isManual() const { return false; }

    // The clock in force. Defaults to the system clock.
    static Clock& current();
    // Installs a clock (not owned; it must outlive its use). nullptr restores the system clock.
    static void setCurrent(Clock* clock);

    // Listeners are told after a manual clock moved, so timer services can fire what became due.
    // Returns an id for removeAdvanceListener.
    static int addAdvanceListener(std::function<void()> listener);
    static void removeAdvanceListener(int id);

protected:
    static void notifyAdvanced();
};

class PLATFORM_CORE_EXPORT SystemClock final : public Clock {
public:
    Nanoseconds uptime() const override;
    Date now() const override;
};

// A clock that stands still until advance() moves it. advance() tells the listeners (the dispatch
// timer service), which hand every timer that became due to its queue before advance() returns.
class PLATFORM_CORE_EXPORT ManualClock final : public Clock {
public:
    explicit ManualClock(Date start = Date(800000000.0), Nanoseconds uptime = std::chrono::hours(1));

    Nanoseconds uptime() const override;
    Date now() const override;
    bool isManual() const override { return true; }

    void advance(Nanoseconds by);
    void advanceSeconds(double seconds);
    // Moves the wall clock only (a user changing the date); uptime is unaffected.
    void setNow(Date date);

private:
    mutable std::mutex mutex_;
    Date wall_;
    Nanoseconds uptime_;
};

// Installs a ManualClock for the lifetime of the guard and restores the previous clock afterwards.
// Clock::current() hands out a plain reference that a worker may still be reading (a debounce
// deadline on a utility queue) when the guard ends, so the guard's clock is never freed: it is
// retired, stays readable and stops moving. A few dozen bytes per guard, tests only.
class PLATFORM_CORE_EXPORT ScopedManualClock {
public:
    explicit ScopedManualClock(Date start = Date(800000000.0));
    ~ScopedManualClock();
    ScopedManualClock(const ScopedManualClock&) = delete;
    ScopedManualClock& operator=(const ScopedManualClock&) = delete;
    ManualClock& clock() { return clock_; }
    ManualClock* operator->() { return &clock_; }

private:
    ManualClock& clock_;  // retired, never freed
    Clock* previous_;
};

}  // namespace platform
