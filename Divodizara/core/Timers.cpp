/*
 * Creates timers that run an action on a dispatch queue, measures elapsed wall time, and rounds
 * numbers. Making a TimerCall also schedules it: a queue is picked, a timer is set up whose
 * handler owns the call, and each tick runs through updateCounting(). The timer pointer doubles as
 * the validity flag, so clearing it under the mutex is what ends a call, and ticks on one thread
 * can meet invalidate() on another. Stopwatch has no lock and derives its result from two optional
 * times and a running flag.
 */
#include "Divodizara/core/Timers.h"

#include "platform/core/Clock.h"
#include "platform/dispatch/Dispatch.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace divodizara {

using platform::DispatchQueue;
using platform::DispatchQueuePtr;

TimerCallType TimerCallType::continious(double interval) { return TimerCallType(Kind::continious, interval, {}); }
TimerCallType TimerCallType::oneTime(double interval) { return TimerCallType(Kind::oneTime, interval, {}); }
TimerCallType TimerCallType::stopCondition(double interval, std::function<bool()> cond) {
    return TimerCallType(Kind::stopCondition, interval, std::move(cond));
}

namespace {

// The queue that stands for the run loop of the creating code.
DispatchQueuePtr tickQueue() {
    // The main thread is tested first, so code running there gets the main queue whatever
    // current() would report.
    if (platform::isMainThread()) return DispatchQueue::main();
    if (auto* current = DispatchQueue::current()) {
        if (current->kind() == DispatchQueue::Kind::serial || current->kind() == DispatchQueue::Kind::main)
            return current->shared_from_this();
    }
    // Reached off the main thread when there is no current queue or its kind is neither serial nor
    // main, such as a concurrent one.
    return DispatchQueue::make("TimerCall", platform::QoS::default_);
}

// Run-loop timers refuse intervals below a tenth of a millisecond; so do these.
std::chrono::nanoseconds tickInterval(double seconds) { return platform::seconds(std::max(seconds, 0.0001)); }

}  // namespace

std::shared_ptr<TimerCall> TimerCall::make(TimerCallType type, std::function<void()> action) {
    return make(std::move(type), [] { return false; }, std::move(action));
}

std::shared_ptr<TimerCall> TimerCall::make(TimerCallType type, std::function<bool()> stopCondition,
                                           std::function<void()> action) {
    auto call = std::make_shared<TimerCall>(Private{}, std::move(type), std::move(stopCondition), std::move(action));
    // Scheduling is a separate step after construction because schedule() calls
    // shared_from_this(), which needs a shared_ptr that already owns the object.
    call->schedule();
    return call;
}

TimerCall::TimerCall(Private, TimerCallType type, std::function<bool()> stopCondition, std::function<void()> action)
    : type_(std::move(type)), stopCondition_(std::move(stopCondition)), action_(std::move(action)) {}

TimerCall::~TimerCall() = default;

void TimerCall::schedule() {
    auto timer = platform::DispatchSourceTimer::make(tickQueue());
    // The timer holds the call strongly while it is scheduled; invalidate() cancels the timer, which
    // lets go of this handler and so breaks the cycle.
    timer->setEventHandler([self = shared_from_this()] { self->updateCounting(); });
    const auto interval = tickInterval(type_.interval());
    if (type_.repeats())
        timer->schedule(platform::DispatchTime::now() + interval, interval);
    else
        timer->schedule(platform::DispatchTime::now() + interval);
    {
        // The timer is stored before resume(), so the first tick finds timer_ set; a tick that saw
        // null would be taken as invalidated and dropped.
        std::lock_guard lock(mutex_);
        timer_ = timer;
    }
    timer->resume();
}

bool TimerCall::isValid() const {
    std::lock_guard lock(mutex_);
    return timer_ != nullptr;
}

void TimerCall::invalidate() {
    std::shared_ptr<platform::DispatchSourceTimer> timer;
    std::function<void()> released;  // destroyed outside the lock: it may hold the last owner
    {
        std::lock_guard lock(mutex_);
        timer = std::move(timer_);
        timer_ = nullptr;
        // Swapping in an empty lambda keeps action_ callable while the old action moves to a
        // local. Destroying it under the lock could run a captured object's destructor that calls
        // back into this object and blocks on the same mutex.
        released = std::exchange(action_, [] {});
    }
    if (timer) timer->cancel();
}

void TimerCall::updateCounting() {
    if (!isValid()) return;
    // The condition runs without the lock, so it may call isValid() or invalidate() itself.
    if (type_.kind() == TimerCallType::Kind::stopCondition && type_.cond() && type_.cond()()) {
        invalidate();
        return;
    }
    std::function<void()> action;
    {
        std::lock_guard lock(mutex_);
        if (!timer_) return;  // invalidated by the condition on another thread
        // The action is copied so that it can run unlocked and stay alive even if it calls
        // invalidate(), which replaces action_.
        action = action_;
    }
    if (action) action();
    if (type_.kind() == TimerCallType::Kind::oneTime) invalidate();
}

// ---------------------------------------------------------------------------------------------

namespace {
double wallNow() { return platform::Clock::current().now().timeIntervalSinceReferenceDate(); }
}  // namespace

Stopwatch& Stopwatch::start(std::optional<std::string_view>) {
    // Time between stop() and a later start() counts as elapsed, because the first start time is
    // kept: start at 10, stop at 12, start at 20 and read at 21 gives 11.
    if (!startTime_) startTime_ = wallNow();
    isGoing_ = true;
    return *this;
}

Stopwatch& Stopwatch::restart(std::optional<std::string_view>) {
    startTime_ = wallNow();
    isGoing_ = true;
    return *this;
}

void Stopwatch::stop() {
    endTime_ = wallNow();
    isGoing_ = false;
}

void Stopwatch::reset() {
    startTime_.reset();
    endTime_.reset();
    isGoing_ = false;
}

double Stopwatch::elapsedS() const {
    if (!startTime_) return 0;
    if (isGoing_) return wallNow() - *startTime_;
    if (endTime_) return *endTime_ - *startTime_;
    return 0;
}

void Stopwatch::printS(std::optional<std::string_view>) const {}
void Stopwatch::printMs(std::optional<std::string_view>) const {}

double rounded(double value, int toPlaces) {
    // With toPlaces -2 the divisor is 0.01, so 1234.5 becomes 12.345, rounds to 12 and comes back
    // as 1200.
    const double divisor = std::pow(10.0, toPlaces);
    return std::round(value * divisor) / divisor;
}

}  // namespace divodizara
