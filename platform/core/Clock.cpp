/*
 * Gives the process one replaceable clock and a list of callbacks that run when the clock is
 * swapped or advanced by hand. A null g_current stands for the system clock. Both setCurrent() and
 * advance() store the new state before notifying, so callbacks read the new time.
 */
#include "platform/core/Clock.h"

#include <atomic>
#include <map>

namespace platform {

namespace {
SystemClock& systemClock() {
    // Allocated once and never deleted, so references to it stay valid while static objects are
    // destroyed at exit.
    static SystemClock* clock = new SystemClock();
    return *clock;
}
std::atomic<Clock*> g_current{nullptr};

struct Listeners {
    std::mutex mutex;
    int nextId = 1;
    std::map<int, std::function<void()>> items;
};
Listeners& listeners() {
    static Listeners* l = new Listeners();
    return *l;
}
}  // namespace

Clock::~Clock() = default;

Clock& Clock::current() {
    Clock* c = g_current.load(std::memory_order_acquire);
    return c ? *c : systemClock();
}

void Clock::setCurrent(Clock* clock) {
    g_current.store(clock, std::memory_order_release);
    notifyAdvanced();
}

int Clock::addAdvanceListener(std::function<void()> listener) {
    auto& l = listeners();
    std::lock_guard lock(l.mutex);
    int id = l.nextId++;
    l.items.emplace(id, std::move(listener));
    return id;
}

void Clock::removeAdvanceListener(int id) {
    auto& l = listeners();
    std::lock_guard lock(l.mutex);
    l.items.erase(id);
}

void Clock::notifyAdvanced() {
    std::vector<std::function<void()>> copy;
    {
        auto& l = listeners();
        std::lock_guard lock(l.mutex);
        for (auto& [id, fn] : l.items) copy.push_back(fn);
    }
    // The callbacks run from a copy with the lock released, so they may add or remove listeners
    // without deadlock. One removed after the copy was made can still be called once more.
    for (auto& fn : copy) fn();
}

Clock::Nanoseconds SystemClock::uptime() const {
    return std::chrono::duration_cast<Nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

Date SystemClock::now() const {
    auto since1970 = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    return Date::fromTimeIntervalSince1970(since1970);
}

ManualClock::ManualClock(Date start, Nanoseconds uptime) : wall_(start), uptime_(uptime) {}

Clock::Nanoseconds ManualClock::uptime() const {
    std::lock_guard lock(mutex_);
    return uptime_;
}

Date ManualClock::now() const {
    std::lock_guard lock(mutex_);
    return wall_;
}

void ManualClock::advance(Nanoseconds by) {
    {
        std::lock_guard lock(mutex_);
        uptime_ += by;
        // The wall clock counts in seconds: advancing by 1,500,000,000 ns adds 1.5.
        wall_ = wall_ + std::chrono::duration<double>(by).count();
    }
    // mutex_ is free again by now; a listener that calls uptime() or now() would otherwise
    // deadlock.
    notifyAdvanced();
}

void ManualClock::advanceSeconds(double seconds) {
    advance(std::chrono::duration_cast<Nanoseconds>(std::chrono::duration<double>(seconds)));
}

void ManualClock::setNow(Date date) {
    // Unlike advance(), this does not notify the listeners.
    std::lock_guard lock(mutex_);
    wall_ = date;
}

ScopedManualClock::ScopedManualClock(Date start) : clock_(*new ManualClock(start)), previous_(&Clock::current()) {
    Clock::setCurrent(&clock_);
}

ScopedManualClock::~ScopedManualClock() {
    // previous_ came from current(), so the system clock appears as a real object and is turned
    // back into null. Nested guards must end in reverse order, or an earlier clock is put back too
    // soon.
    Clock::setCurrent(dynamic_cast<SystemClock*>(previous_) ? nullptr : previous_);
    // Kept reachable (so leak checkers stay quiet) and never destroyed: see the header.
    static auto* retired = new std::vector<ManualClock*>();
    // Guards may end on different threads, so the shared list needs its own lock.
    static std::mutex* retiredMutex = new std::mutex();
    std::lock_guard lock(*retiredMutex);
    retired->push_back(&clock_);
}

}  // namespace platform
