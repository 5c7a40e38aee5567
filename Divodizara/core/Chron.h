#pragma once

// Chron, the job scheduler: runs an action at a fixed interval, every day at a local time of day,
// once at a local time of day, or every day from the start of the next day, and cancels a job by
// the token that scheduling returned. Chron::shared() serves the whole process.
//
//   auto token = Chron::shared().schedule(ScheduleType::everyDay(9, 30, 0), [] { ... });
//   Chron::shared().cancel(token.value());
//
// Time comes from platform::Clock::current(): under a ManualClock jobs run only when a test
// advances the clock. Local times of day follow the user's calendar and time zone at the moment
// of scheduling (Calendar::current()).
//
// How each kind runs:
// - every(h, m, s, skipFirst): the action runs inside the scheduling call unless skipFirst, then
//   every h*3600 + m*60 + s seconds. It ticks where the scheduling code runs: on the main thread
//   through the main queue, inside a serial queue's block on that queue, anywhere else on a serial
//   queue of its own. An interval of zero or less is refused: the call fails, runs nothing and
//   schedules nothing (a timer without interval would fire without pause).
// - everyDay(h, m, s): first at the next occurrence of that local time (a time equal to now counts
//   as past), after a delay rounded up to whole seconds with 0.1 s added; then every 86400 s of
//   elapsed time on the main queue (a change of UTC offset moves the local time of later runs).
// - singleTimeAt(h, m, s): once, 0.1 s after the next occurrence of that local time; then the job
//   is gone.
// - everyDayBeginning(): first at the start of the next calendar day (delay rounded up to whole
//   seconds), then every 86400 s on the main queue.
// Actions of time-of-day jobs run on the main thread.
//
// Cancelling: a job is in the table from the scheduling call until it is cancelled (or, for
// singleTimeAt, until it has run), waiting jobs of every kind included. A cancelled job never runs
// again, also when the cancellation comes from the job's own action during its first run: the
// daily timer is installed only if the job is still in the table after that run.

#include "divodizara_export.h"
#include "platform/core/Date.h"
#include "platform/core/Result.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace divodizara {

class DIVODIZARA_EXPORT ScheduleType {
public:
    enum class Kind { every, everyDay, singleTimeAt, everyDayBeginning };

    static ScheduleType every(int hrs, int mins, int sec, bool skipFirst) { return {Kind::every, hrs, mins, sec, skipFirst}; }
    static ScheduleType everyDay(int hrs, int mins, int sec) { return {Kind::everyDay, hrs, mins, sec, false}; }
    static ScheduleType singleTimeAt(int hrs, int mins, int sec) { return {Kind::singleTimeAt, hrs, mins, sec, false}; }
    static ScheduleType everyDayBeginning() { return {Kind::everyDayBeginning, 0, 0, 0, false}; }

    Kind kind() const { return kind_; }
    int hrs() const { return hrs_; }
    int mins() const { return mins_; }
    int sec() const { return sec_; }
    bool skipFirst() const { return skipFirst_; }

    friend bool operator==(const ScheduleType&, const ScheduleType&) = default;

private:
    ScheduleType(Kind kind, int hrs, int mins, int sec, bool skipFirst)
        : kind_(kind), hrs_(hrs), mins_(mins), sec_(sec), skipFirst_(skipFirst) {}

    Kind kind_;
    int hrs_;
    int mins_;
    int sec_;
    bool skipFirst_;
};

class DIVODIZARA_EXPORT Chron {
public:
    // The process-wide scheduler, made on first use and never destroyed.
    static Chron& shared();

    Chron();
    // Cancels the jobs of this scheduler (the shared one is never destroyed).
    ~Chron();
    Chron(const Chron&) = delete;
    Chron& operator=(const Chron&) = delete;

    // Sets the job up and returns its token: the text of a new random UUID (upper-case hex in
    // groups of 8-4-4-4-12). Fails only for an `every` job whose interval is not above zero.
    platform::Result<std::string> schedule(const ScheduleType& type, std::function<void()> action);
    // As schedule(), but each run hands the action to the global queue and does not wait for it.
    platform::Result<std::string> scheduleAsyncFake(const ScheduleType& type, std::function<void()> action);

    // Cancels the job when the table holds the token: it never runs again and its action (with
    // what it captured) is released. An unknown token does nothing.
    void cancel(std::string_view token);
    // Cancels every job the table holds when the call starts.
    void cancelAll();

    // Whether the table holds the job (waiting for its first run or running).
    bool holds(std::string_view token) const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

// Today's date (era, year, month and day of the current moment in the current calendar and time
// zone) at the given time of day; values outside their usual ranges carry over (hour 25 is 01:00
// tomorrow). This is Date.init(hrs:mins:sec:nanoSec:) of the original interface.
DIVODIZARA_EXPORT platform::Date dateToday(int hrs, int mins, int sec, int nanoSec = 0);

}  // namespace divodizara
