/*
 * Checks the job scheduler and the time-of-day helper against a manual clock, so that days pass
 * without waiting. A test schedules an action that counts its runs, advances the clock to just
 * before and then onto the due moment, drains the main queue so that due work runs, and compares
 * the count. Tokens returned by scheduling are used to look jobs up and to cancel them. The time
 * zone is process-wide state, pinned to UTC by the fixture and changed for a scope where local
 * time matters. Actions refer to local variables of the tests, so jobs have to be cancelled or
 * finished before those variables are used no more.
 */
#include "Divodizara/core/Chron.h"

#include "platform/core/Clock.h"
#include "platform/core/UUID.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchTesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace divodizara;
using platform::Date;
using platform::ScopedManualClock;
using platform::test::drainMainQueue;

namespace {

// Sets $TZ for the scope and restores it afterwards.
class ScopedTZ {
public:
    // The old value is copied into a string because setenv may invalidate the pointer from getenv.
    // tzset makes the C library take up the new zone.
    explicit ScopedTZ(const char* zone) {
        if (const char* old = std::getenv("TZ")) saved_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // An empty optional means TZ was not set before, which differs from set but empty, so it is
    // removed again. Nested scopes unwind in reverse order, each restoring the zone around it.
    ~ScopedTZ() {
        if (saved_)
            ::setenv("TZ", saved_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> saved_;
};

// The manual clock starts at Date(800000000): Saturday 9 May 2026, 06:13:20 UTC.
constexpr double start = 800000000.0;
constexpr double day = 86400.0;

class ChronTest : public ::testing::Test {
protected:
    // The locals of the test body are gone by now, though jobs left over still refer to them.
    // Cancelling therefore comes before draining.
    void TearDown() override {
        chron.cancelAll();
        drainMainQueue();
    }
    // Moving the clock makes timers due and draining lets their work run; both are needed before
    // counts are compared. One call can cover several ticks: 20 s over a 10 s interval gives two
    // runs.
    void advance(double seconds) {
        clock->advanceSeconds(seconds);
        drainMainQueue();
    }
    // Schedules a job that is expected to be accepted. EXPECT is used because ASSERT can only
    // return from a void function; after a failure the caller gets an empty token.
    std::string schedule(const ScheduleType& type, std::function<void()> action) {
        auto token = chron.schedule(type, std::move(action));
        EXPECT_TRUE(token.isSuccess());
        return token.isSuccess() ? token.value() : std::string();
    }

    // Members are destroyed in reverse order, so the scheduler goes first, while the manual clock
    // and the zone are still in place.
    ScopedTZ tz{"UTC"};
    ScopedManualClock clock{Date(start)};
    Chron chron;
};

}  // namespace

TEST_F(ChronTest, EveryRunsAtOnceUnlessSkippedThenAtEachInterval) {
    int runs = 0;
    schedule(ScheduleType::every(0, 0, 10, false), [&] { ++runs; });
    EXPECT_EQ(runs, 1) << "the first run happens inside the scheduling call";
    advance(9.9);
    EXPECT_EQ(runs, 1);
    advance(0.1);
    EXPECT_EQ(runs, 2);
    advance(20);
    EXPECT_EQ(runs, 4);

    int skipped = 0;
    schedule(ScheduleType::every(1, 1, 1, true), [&] { ++skipped; });
    EXPECT_EQ(skipped, 0);
    // 1 h 1 min 1 s is 3600 + 60 + 1 = 3661 s, so the job is still waiting at 3660.5.
    advance(3660.5);
    EXPECT_EQ(skipped, 0);
    advance(0.5);
    EXPECT_EQ(skipped, 1) << "1 h 1 min 1 s";

    // An interval longer than the dispatch clock can count is accepted and simply never comes.
    int never = 0;
    // The largest int in hours is about 7.7e12 s or 7.7e21 ns, beyond the 1.8e19 or so that 64
    // bits can count.
    schedule(ScheduleType::every(std::numeric_limits<int>::max(), 59, 59, true), [&] { ++never; });
    advance(10 * day);
    EXPECT_EQ(never, 0);
}

TEST_F(ChronTest, EveryWithoutAPositiveIntervalIsRefused) {
    struct Case {
        int hrs, mins, sec;
    };
    // The totals are 0, 0, -5 and -3600 seconds. The second case has a positive minute, but its
    // negative seconds cancel it out.
    for (const auto& c : std::vector<Case>{{0, 0, 0}, {0, 1, -60}, {0, 0, -5}, {-1, 0, 0}}) {
        int runs = 0;
        auto token = chron.schedule(ScheduleType::every(c.hrs, c.mins, c.sec, false), [&] { ++runs; });
        EXPECT_TRUE(token.isFailure()) << c.hrs << "h " << c.mins << "m " << c.sec << "s";
        advance(100);
        EXPECT_EQ(runs, 0) << "a refused job never runs, not even its first run";
    }
}

TEST_F(ChronTest, SingleTimeAtRunsOnceAtTheNextOccurrence) {
    struct Case {
        const char* name;
        int hrs, mins, sec;
        double delay;  // until the run (0.1 s after the time of day)
    };
    // The clock stands at 06:13:20. 06:14:20 is 60 s ahead; 06:12:20 is 60 s past, which leaves a
    // day less 60 s; the same second waits a whole day.
    const std::vector<Case> cases = {
        {"one minute ahead", 6, 14, 20, 60.1},
        {"one minute past: tomorrow", 6, 12, 20, day - 60 + 0.1},
        {"equal to now counts as past", 6, 13, 20, day + 0.1},
    };
    for (const auto& c : cases) {
        // A fresh clock for each case starts at 06:13:20 again, so the days advanced in one case
        // do not shift the next.
        ScopedManualClock caseClock{Date(start)};
        int runs = 0;
        const std::string token = schedule(ScheduleType::singleTimeAt(c.hrs, c.mins, c.sec), [&] { ++runs; });
        EXPECT_TRUE(chron.holds(token)) << c.name << ": a waiting job is in the table";
        // The two steps stop 0.05 s before and 0.05 s after the due moment, which pins down the
        // extra 0.1 s without comparing exactly on it.
        caseClock->advanceSeconds(c.delay - 0.05);
        drainMainQueue();
        EXPECT_EQ(runs, 0) << c.name;
        caseClock->advanceSeconds(0.1);
        drainMainQueue();
        EXPECT_EQ(runs, 1) << c.name;
        EXPECT_FALSE(chron.holds(token)) << c.name << ": no entry after the run";
        caseClock->advanceSeconds(2 * day);
        drainMainQueue();
        EXPECT_EQ(runs, 1) << c.name;
    }
}

TEST_F(ChronTest, EveryDayWaitsRoundedUpSecondsThenRunsEvery86400Seconds) {
    ScopedManualClock halfSecond{Date(start - 0.5)};  // 06:13:19.5
    int runs = 0;
    schedule(ScheduleType::everyDay(6, 13, 30), [&] { ++runs; });
    // 10.5 s ahead: 10.5 + 0.1 rounded up is 11.
    halfSecond->advanceSeconds(10.9);
    drainMainQueue();
    EXPECT_EQ(runs, 0);
    halfSecond->advanceSeconds(0.1);
    drainMainQueue();
    EXPECT_EQ(runs, 1);
    // The day is counted from the first run, not from the requested time: that run came at
    // 06:13:30.5, so the next is due at 06:13:30.5 tomorrow.
    halfSecond->advanceSeconds(day - 0.01);
    drainMainQueue();
    EXPECT_EQ(runs, 1);
    halfSecond->advanceSeconds(0.01);
    drainMainQueue();
    EXPECT_EQ(runs, 2);
    halfSecond->advanceSeconds(2 * day);
    drainMainQueue();
    EXPECT_EQ(runs, 4);
}

TEST_F(ChronTest, EveryDayBeginningStartsAtTheNextLocalMidnight) {
    struct Case {
        const char* zone;
        double untilMidnight;
    };
    // Each entry is a day less the local time of day in seconds; for UTC 6 * 3600 + 13 * 60 + 20 =
    // 22400.
    const std::vector<Case> cases = {
        {"UTC", day - 22400},             // 06:13:20
        {"Asia/Kolkata", day - 42200},    // 11:43:20
        {"America/New_York", day - 8000}, // 02:13:20
    };
    for (const auto& c : cases) {
        // The zone has to be set before scheduling, because the wait until midnight depends on it.
        ScopedTZ zone(c.zone);
        ScopedManualClock caseClock{Date(start)};
        int runs = 0;
        const std::string token = schedule(ScheduleType::everyDayBeginning(), [&] { ++runs; });
        caseClock->advanceSeconds(c.untilMidnight - 0.1);
        drainMainQueue();
        EXPECT_EQ(runs, 0) << c.zone;
        // Unlike singleTimeAt, this kind adds no 0.1 s: the run comes on midnight itself.
        caseClock->advanceSeconds(0.1);
        drainMainQueue();
        EXPECT_EQ(runs, 1) << c.zone;
        caseClock->advanceSeconds(day);
        drainMainQueue();
        EXPECT_EQ(runs, 2) << c.zone;
        // The daily job would outlive this pass of the loop, and its action refers to the local
        // runs, so it is cancelled here.
        chron.cancel(token);
    }
}

TEST_F(ChronTest, WaitingJobsOfEveryKindCanBeCancelledBeforeTheirFirstRun) {
    const std::vector<ScheduleType> kinds = {ScheduleType::everyDay(6, 14, 0), ScheduleType::singleTimeAt(6, 14, 0),
                                             ScheduleType::everyDayBeginning()};
    int runs = 0;
    for (const auto& kind : kinds) {
        const std::string token = schedule(kind, [&] { ++runs; });
        ASSERT_TRUE(chron.holds(token));
        chron.cancel(token);
        EXPECT_FALSE(chron.holds(token));
    }
    advance(3 * day);
    EXPECT_EQ(runs, 0) << "everyDayBeginning included: it waits in the table like the others";
}

TEST_F(ChronTest, ACancelMadeByTheFirstRunStopsTheDailyRuns) {
    for (const auto& kind : {ScheduleType::everyDay(6, 14, 0), ScheduleType::everyDayBeginning()}) {
        int runs = 0;
        // The action needs a token that exists only once schedule returns, so both share a string
        // that is filled in afterwards. This works because these kinds do not run inside the
        // scheduling call.
        auto token = std::make_shared<std::string>();
        *token = schedule(kind, [&, token] {
            ++runs;
            chron.cancel(*token);
        });
        // One day reaches the first run of both kinds, after about 41 s or at midnight after 64000
        // s, but no second one. The three further days below show that none follows.
        advance(day);
        EXPECT_EQ(runs, 1);
        EXPECT_FALSE(chron.holds(*token)) << "no daily timer is installed for a cancelled job";
        advance(3 * day);
        EXPECT_EQ(runs, 1);
    }
}

TEST_F(ChronTest, ACancelInsideALaterTickStopsTheJob) {
    int runs = 0;
    auto token = std::make_shared<std::string>();
    *token = schedule(ScheduleType::everyDay(6, 14, 0), [&, token] {
        if (++runs == 2) chron.cancel(*token);
    });
    // 06:14:00 is 40 s ahead; with 0.1 added and rounded up the first run comes after 41 s.
    advance(61);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(chron.holds(*token));
    advance(day);
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(chron.holds(*token));
    advance(3 * day);
    EXPECT_EQ(runs, 2);
}

TEST_F(ChronTest, CancellingARunningJobStopsItAndReleasesItsAction) {
    auto witness = std::make_shared<int>(0);
    std::weak_ptr<int> watch = witness;
    // The action holds its own reference. Once the test drops its one, the counter lives exactly
    // as long as the job keeps the action, so the raw pointer must not be read after the cancel.
    const std::string token = schedule(ScheduleType::every(0, 0, 5, true), [witness] { ++*witness; });
    int* counter = witness.get();
    witness.reset();
    advance(10);
    EXPECT_EQ(*counter, 2) << "the running job keeps its action alive";
    chron.cancel(token);
    // Checked without draining the queue first: the release has to happen within cancel itself.
    EXPECT_TRUE(watch.expired()) << "cancelling releases what the action captured";
    advance(20);

    // Cancelling again, or a token never issued, changes nothing.
    int other = 0;
    const std::string running = schedule(ScheduleType::every(0, 0, 5, true), [&] { ++other; });
    chron.cancel(token);
    chron.cancel("not-a-token");
    advance(5);
    EXPECT_EQ(other, 1);
    EXPECT_TRUE(chron.holds(running));
}

TEST_F(ChronTest, CancelAllEmptiesTheTable) {
    chron.cancelAll();  // an empty table: nothing happens

    int runs = 0;
    std::vector<std::string> tokens = {
        schedule(ScheduleType::every(0, 0, 10, true), [&] { ++runs; }),
        schedule(ScheduleType::everyDay(7, 0, 0), [&] { ++runs; }),
        schedule(ScheduleType::singleTimeAt(7, 0, 0), [&] { ++runs; }),
        schedule(ScheduleType::everyDayBeginning(), [&] { ++runs; }),
    };
    // Only the 10 s job is due by now; 07:00 is 2800 s ahead and midnight further still.
    advance(10);
    EXPECT_EQ(runs, 1);
    chron.cancelAll();
    for (const auto& token : tokens) EXPECT_FALSE(chron.holds(token));
    advance(3 * day);
    EXPECT_EQ(runs, 1);
}

TEST_F(ChronTest, EveryCallGetsItsOwnUUIDToken) {
    const std::string a = schedule(ScheduleType::everyDay(8, 0, 0), [] {});
    const std::string b = schedule(ScheduleType::everyDay(8, 0, 0), [] {});
    EXPECT_NE(a, b);
    for (const auto& token : {a, b}) {
        // A UUID text has 32 hex digits and 4 hyphens.
        ASSERT_EQ(token.size(), 36u);
        auto uuid = platform::UUID::fromString(token);
        ASSERT_TRUE(uuid);
        EXPECT_EQ(uuid->uuidString(), token) << "upper-case hex";
    }
}

TEST_F(ChronTest, AsyncActionsRunOffTheMainThread) {
    std::atomic<int> runs{0};
    std::atomic<bool> onMain{false};
    auto token = chron.scheduleAsyncFake(ScheduleType::every(0, 0, 10, false), [&] {
        // onMain is stored before the count goes up, so a test that sees the new count also sees
        // the matching thread answer. Both are atomic because the action runs on another thread.
        onMain = platform::isMainThread();
        ++runs;
    });
    ASSERT_TRUE(token);
    EXPECT_TRUE(platform::test::runMainUntil([&] { return runs.load() == 1; }));
    EXPECT_FALSE(onMain.load());
    advance(10);
    // advance may return before the action has finished on its own thread, so the count is waited
    // for, not read at once.
    EXPECT_TRUE(platform::test::runMainUntil([&] { return runs.load() == 2; }));
    chron.cancel(token.value());
}

TEST_F(ChronTest, SharedSchedulerIsOneInstance) {
    EXPECT_EQ(&Chron::shared(), &Chron::shared());
    int runs = 0;
    auto token = Chron::shared().schedule(ScheduleType::every(0, 0, 1, true), [&] { ++runs; });
    ASSERT_TRUE(token);
    advance(1);
    EXPECT_EQ(runs, 1);
    // TearDown cancels only the fixture's own scheduler. A job left in the shared one would go on
    // into other tests with a reference to a dead local.
    Chron::shared().cancel(token.value());
    advance(5);
    EXPECT_EQ(runs, 1);
}

TEST(ChronDates, TodayAtATimeOfDayFollowsTheCurrentTimeZone) {
    ScopedManualClock clock{Date(start)};
    struct Case {
        const char* zone;
        int hrs, mins, sec, nanoSec;
        double expected;
    };
    const double midnightUTC = start - 22400;
    // Expected values are counted from midnight UTC of 9 May. Noon in Kolkata is 06:30 UTC, or
    // 23400 s; noon in Los Angeles is 19:00 UTC, or 68400 s, on the day before.
    const std::vector<Case> cases = {
        {"UTC", 12, 0, 0, 0, midnightUTC + 43200},
        {"UTC", 0, 0, 0, 500000000, midnightUTC + 0.5},
        {"UTC", 25, 0, 0, 0, midnightUTC + 90000},        // carries into tomorrow
        {"Asia/Kolkata", 12, 0, 0, 0, midnightUTC + 23400},  // 12:00 at +05:30
        // 06:13 UTC is still Friday 8 May in Los Angeles (-07:00 in summer).
        {"America/Los_Angeles", 12, 0, 0, 0, midnightUTC - day + 68400},
    };
    for (const auto& c : cases) {
        ScopedTZ zone(c.zone);
        EXPECT_DOUBLE_EQ(dateToday(c.hrs, c.mins, c.sec, c.nanoSec).timeIntervalSinceReferenceDate(), c.expected)
            << c.zone << " " << c.hrs << ":" << c.mins;
    }
}
