#pragma once

// The one timer service behind asyncAfter and DispatchSourceTimer. Not exported.

#include "platform/dispatch/Dispatch.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform {
class Clock;
}

namespace platform::detail {

// Keeps deadlines on the clock in force when they were scheduled.
// - System clock: one thread waits on a condition variable until the earliest deadline. A repeating
//   entry that fell behind fires once and keeps its phase.
// - Manual clock: nothing waits on real time. An advance listener hands every entry that became
//   due to its queue, ordered by deadline then by scheduling order, before advance() returns; a
//   repeating entry fires once per elapsed interval (at most kMaxCatchUp times per advance). When
//   the manual clock stops being the current clock its entries are dropped: their clock is gone.
class TimerService {
public:
    // Hands the work to its queue. Returns false when the entry is dead (a cancelled timer), which
    // removes it.
    using Fire = std::function<bool()>;

    static TimerService& shared();

    // Schedules `fire` at `deadline`, then every `interval` if given (a non-positive interval means
    // once). Returns an id for remove(). A deadline already reached fires at once (on the caller's
    // thread for a manual clock), so `fire` must not need locks the caller holds.
    uint64_t add(DispatchTime deadline, std::optional<std::chrono::nanoseconds> interval, Fire fire);
    void remove(uint64_t id);

    static constexpr int kMaxCatchUp = 1000;

private:
    TimerService();

    struct Entry {
        int64_t interval = 0;  // nanoseconds; 0 for one-shot entries
        Fire fire;
    };
    using Key = std::pair<int64_t, uint64_t>;  // deadline (ns of uptime), id
    using Entries = std::map<Key, Entry>;
    using Due = std::vector<std::pair<uint64_t, Fire>>;

    void onClockChanged();
    void fireDueManual();
    void threadMain();
    void collectDueLocked(Entries& entries, int64_t now, bool everyInterval, Due& due);
    void dropManualLocked(Entries& out);
    void fireAll(Due& due);

    std::mutex mutex_;
    std::condition_variable cv_;
    Entries system_;
    Entries manual_;
    std::unordered_map<uint64_t, std::pair<bool, int64_t>> index_;  // id -> (manual, deadline)
    const Clock* manualClock_ = nullptr;  // compared only, never dereferenced
    uint64_t nextId_ = 1;
    bool threadStarted_ = false;
};

}  // namespace platform::detail
