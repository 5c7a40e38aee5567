/*
 * Keeps timed callbacks in two maps ordered by deadline and then id, one for the system clock and
 * one for a manual clock, and calls them when due. A detached thread waits for the system entries,
 * while manual ones fire on the thread that adds an already due entry or reports a clock change.
 * Both paths collect due callbacks under the one mutex and call them after releasing it, so a
 * callback may itself add or remove timers. An index from id to map and deadline lets an entry be
 * found by id, so it must change whenever an entry's key does.
 */
#include "platform/dispatch/TimerService.h"

#include "platform/core/Clock.h"

#include <pthread.h>

#include <algorithm>
#include <limits>
#include <thread>

namespace platform::detail {

namespace {

int64_t steadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The first deadline after `now` on the grid deadline + k * interval.
int64_t nextAfter(int64_t deadline, int64_t interval, int64_t now) {
    if (deadline > now) return deadline;
    // Strictly after now: deadline 100, interval 30 and now 160 give 3 steps and 190, not 160. The
    // interval must not be zero.
    int64_t steps = (now - deadline) / interval + 1;
    if (steps > (std::numeric_limits<int64_t>::max() - deadline) / interval) return std::numeric_limits<int64_t>::max();
    return deadline + steps * interval;
}

// Expects b not to be negative, or the subtraction itself would overflow.
int64_t saturatingAdd(int64_t a, int64_t b) {
    return a > std::numeric_limits<int64_t>::max() - b ? std::numeric_limits<int64_t>::max() : a + b;
}

}  // namespace

TimerService& TimerService::shared() {
    // Never destroyed, since the detached thread and the clock listener keep using it.
    static TimerService* service = new TimerService();
    return *service;
}

TimerService::TimerService() {
    // Told after a manual clock moved and whenever the clock in force changes.
    Clock::addAdvanceListener([this] { onClockChanged(); });
}

uint64_t TimerService::add(DispatchTime deadline, std::optional<std::chrono::nanoseconds> interval, Fire fire) {
    Clock& clock = Clock::current();
    const bool manual = clock.isManual();
    const int64_t at = deadline.uptime.count();
    const int64_t every = interval && interval->count() > 0 ? interval->count() : 0;
    // Declared outside the locked block so that dropped callbacks are destroyed after the mutex is
    // released.
    Entries dropped;
    uint64_t id;
    bool dueNow = false;
    {
        std::lock_guard lock(mutex_);
        id = nextId_++;
        if (manual) {
            if (&clock != manualClock_) {
                dropManualLocked(dropped);
                manualClock_ = &clock;
            }
            manual_.emplace(Key{at, id}, Entry{every, std::move(fire)});
            dueNow = at <= clock.uptime().count();
        } else {
            system_.emplace(Key{at, id}, Entry{every, std::move(fire)});
            if (!threadStarted_) {
                threadStarted_ = true;
                std::thread([this] { threadMain(); }).detach();
            }
        }
        index_[id] = {manual, at};
    }
    if (manual) {
        // Takes the mutex itself, so it must run after the block above has released it.
        if (dueNow) fireDueManual();
    } else {
        // The new deadline may be earlier than the one the thread is waiting for.
        cv_.notify_one();
    }
    return id;
}

// Does not recall a callback already collected for firing; that one still runs.
void TimerService::remove(uint64_t id) {
    Entry removed;  // destroyed after the lock is released: it may own arbitrary captures
    std::lock_guard lock(mutex_);
    auto it = index_.find(id);
    if (it == index_.end()) return;
    auto& entries = it->second.first ? manual_ : system_;
    auto node = entries.extract(Key{it->second.second, id});
    if (!node.empty()) removed = std::move(node.mapped());
    index_.erase(it);
}

void TimerService::dropManualLocked(Entries& out) {
    for (auto& [key, entry] : manual_) index_.erase(key.second);
    // The caller passes an empty map, so no callback is destroyed here under the lock.
    out.swap(manual_);
    manual_.clear();
}

void TimerService::onClockChanged() {
    Clock& clock = Clock::current();
    Entries dropped;
    {
        std::lock_guard lock(mutex_);
        if (&clock != manualClock_) {
            dropManualLocked(dropped);
            manualClock_ = clock.isManual() ? &clock : nullptr;
        }
    }
    if (clock.isManual()) fireDueManual();
}

void TimerService::fireDueManual() {
    Due due;
    {
        Clock& clock = Clock::current();
        std::lock_guard lock(mutex_);
        // The clock may have changed since the caller looked, and these deadlines count only on
        // their own clock.
        if (&clock != manualClock_) return;
        collectDueLocked(manual_, clock.uptime().count(), true, due);
    }
    fireAll(due);
}

void TimerService::collectDueLocked(Entries& entries, int64_t now, bool everyInterval, Due& due) {
    std::unordered_map<uint64_t, int> fired;
    while (!entries.empty() && entries.begin()->first.first <= now) {
        auto node = entries.extract(entries.begin());
        const auto [deadline, id] = node.key();
        Entry& entry = node.mapped();
        if (entry.interval == 0) {
            due.emplace_back(id, std::move(entry.fire));
            index_.erase(id);
            continue;
        }
        due.emplace_back(id, entry.fire);
        // With deadline 100, interval 10 and now 125, a manual entry is collected for 100, 110 and
        // 120, a system entry once; both move to 130.
        int64_t next = everyInterval && ++fired[id] < kMaxCatchUp ? saturatingAdd(deadline, entry.interval)
                                                                    : nextAfter(deadline, entry.interval, now);
        node.key() = Key{next, id};
        entries.insert(std::move(node));
        index_[id].second = next;
    }
}

void TimerService::fireAll(Due& due) {
    for (auto& [id, fire] : due)
        if (!fire()) remove(id);
    // Destroys the callbacks while the mutex is still free.
    due.clear();
}

void TimerService::threadMain() {
    pthread_setname_np(pthread_self(), "dispatch.timers");
    Due due;
    std::unique_lock lock(mutex_);
    for (;;) {
        if (system_.empty()) {
            cv_.wait(lock);
            continue;
        }
        const int64_t now = steadyNow();
        collectDueLocked(system_, now, false, due);
        if (!due.empty()) {
            lock.unlock();
            fireAll(due);
            lock.lock();
            // Time has passed and the map may have changed while unlocked, so look again before
            // waiting.
            continue;
        }
        // Bounded so that distant deadlines cannot overflow the wait arithmetic.
        const int64_t wait = std::min<int64_t>(system_.begin()->first.first - now, int64_t(3600) * 1000000000);
        cv_.wait_for(lock, std::chrono::nanoseconds(wait));
    }
}

}  // namespace platform::detail
