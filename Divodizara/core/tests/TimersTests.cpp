/*
 * Tests repeating and one-time timer calls, a timer publisher, a stopwatch and decimal rounding.
 * Time comes from a manual clock, so intervals of minutes pass at once and tick counts are exact.
 * Moving the clock only makes ticks due; they run when the queue that owns them runs, which for
 * most tests means draining the main queue afterwards. Timers keep themselves alive until they
 * finish or are invalidated, so the tests also check who holds what.
 */
#include "Divodizara/core/Timers.h"
#include "Divodizara/core/TimerPublisher.h"

#include "platform/core/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchTesting.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace divodizara;
using platform::DispatchQueue;
using platform::ScopedManualClock;
using platform::test::drainMainQueue;

namespace {

class TimerManualTime : public ::testing::Test {
protected:
    // TearDown runs before the clock member is destroyed, so work still waiting on the main queue
    // runs under manual time and does not reach the next test.
    void TearDown() override { drainMainQueue(); }
    // Moves the clock and runs what became due on the main queue.
    void advance(double seconds) {
        // The order matters: a drain before the move would find nothing due.
        clock->advanceSeconds(seconds);
        drainMainQueue();
    }
    ScopedManualClock clock;
};

}  // namespace

TEST_F(TimerManualTime, OneTimeCallRunsOnceAfterOneInterval) {
    int runs = 0;
    auto call = TimerCall::make(TimerCallType::oneTime(300), [&] { ++runs; });
    // 299.9 stops just short of the interval of 300, and the 0.1 that follows reaches it.
    advance(299.9);
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(call->isValid());
    advance(0.1);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(call->isValid()) << "a one-time call has no timer after its tick";
    advance(600);
    EXPECT_EQ(runs, 1);
}

TEST_F(TimerManualTime, DroppedCallKeepsTickingUntilInvalidatedAndThenReleasesItsAction) {
    auto witness = std::make_shared<int>(0);
    std::weak_ptr<int> watch = witness;
    std::weak_ptr<TimerCall> weakCall;
    {
        // The action captures witness by value and so owns a share of it. Once the local share is
        // dropped below, watch shows whether the action still exists.
        auto call = TimerCall::make(TimerCallType::continious(5), [witness] { ++*witness; });
        weakCall = call;
    }
    // A plain pointer reads the count without keeping it alive. It is valid only until
    // invalidate() releases the action, so it must not be used after that.
    int* counter = witness.get();
    witness.reset();
    // One move of 15 seconds covers three intervals of 5, and each of them gets its own tick.
    advance(15);
    EXPECT_EQ(*counter, 3) << "the scheduled timer keeps its call alive";
    auto call = weakCall.lock();
    ASSERT_TRUE(call);
    call->invalidate();
    call->invalidate();  // twice is fine
    EXPECT_TRUE(watch.expired()) << "invalidation releases what the action captured";
    call.reset();
    EXPECT_TRUE(weakCall.expired()) << "invalidation breaks the timer's hold on the call";
    // Two more intervals pass, which would bring up a tick that was still scheduled.
    advance(10);
}

TEST_F(TimerManualTime, StopConditionIsAskedBeforeTheActionAtEveryTick) {
    struct Case {
        const char* name;
        int trueFromTick;  // the condition holds from this tick on (1 = the first tick)
        std::vector<std::string> log;
    };
    const std::vector<Case> cases = {
        {"true at the first tick: the action never runs", 1, {"cond"}},
        {"false twice, then true", 3, {"cond", "action", "cond", "action", "cond"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        int ticks = 0;
        // The condition counts the ticks itself. With trueFromTick at 3, ticks 1 and 2 log "cond"
        // and "action", and tick 3 logs "cond" and ends the timer, although ten seconds would
        // allow ten ticks.
        auto type = TimerCallType::stopCondition(1, [&] {
            log.push_back("cond");
            return ++ticks >= c.trueFromTick;
        });
        auto call = TimerCall::make(type, [&] { log.push_back("action"); });
        advance(10);
        EXPECT_EQ(log, c.log);
        EXPECT_FALSE(call->isValid());
    }
}

TEST_F(TimerManualTime, InvalidateFromInsideTheActionLetsItFinishAndStopsTicks) {
    std::vector<std::string> log;
    // Declared before make() so the action can refer to it. Capturing it by reference also keeps
    // the call from owning itself, and no tick can read it too early because none is due until the
    // clock moves.
    std::shared_ptr<TimerCall> call;
    call = TimerCall::make(TimerCallType::continious(5), [&] {
        log.push_back("start");
        // The first tick leaves two entries. The second adds "start" as the third, invalidates,
        // and still adds "end" as the fourth.
        if (log.size() >= 3) call->invalidate();
        log.push_back("end");
    });
    advance(5);
    advance(5);
    EXPECT_EQ(log.size(), 4u);
    EXPECT_EQ(log.back(), "end");
    EXPECT_FALSE(call->isValid());
    advance(50);
    EXPECT_EQ(log.size(), 4u);
    call->updateCounting();  // a tick that arrives after invalidate() does nothing
    EXPECT_EQ(log.size(), 4u);
}

TEST_F(TimerManualTime, CallMadeOnASerialQueueTicksThere) {
    auto queue = DispatchQueue::make("com.qendro.test.timercall");
    // Atomic because the queue's thread writes the counters while the test thread reads them.
    std::atomic<int> onQueue{0};
    std::atomic<int> elsewhere{0};
    // The call is made inside the queue because a timer call ticks on the queue it was created on.
    auto call = queue->syncResult([&] {
        return TimerCall::make(TimerCallType::continious(1), [&] { (queue->isCurrent() ? onQueue : elsewhere)++; });
    });
    // Moves the clock without advance(), since the ticks belong to another queue and have to be
    // waited for. The sum reaching 3 with onQueue at 3 leaves none elsewhere.
    clock->advanceSeconds(3);
    EXPECT_TRUE(platform::test::runMainUntil([&] { return onQueue + elsewhere == 3; }));
    EXPECT_EQ(onQueue.load(), 3);
    // Invalidating on the serial queue cannot overlap a running tick, so no action touches the
    // local counters after this line.
    queue->sync([&] { call->invalidate(); });
}

TEST_F(TimerManualTime, TimerPublisherTicksOnMainWhileSubscribedAndStopLeavesSubscribersRunning) {
    auto publisher = TimerPublisher(0.3);
    EXPECT_FALSE(publisher.isConnected()) << "nothing runs before the first subscriber";
    advance(1);

    std::vector<platform::Date> first;
    int second = 0;
    bool allOnMain = true;
    auto a = publisher.sink([&](const platform::Date& d) {
        allOnMain = allOnMain && platform::isMainThread();
        first.push_back(d);
    });
    EXPECT_TRUE(publisher.isConnected());
    advance(0.3);
    // The second subscriber joins after one tick, so the next 0.6 seconds bring first to 3 but
    // second only to 2.
    auto b = publisher.eraseToAnyPublisher().sink([&] { ++second; });
    advance(0.6);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(second, 2) << "both subscribers share one timer";
    EXPECT_EQ(first.back(), clock->now()) << "each tick publishes the current date";
    EXPECT_TRUE(allOnMain);

    publisher.stop();
    advance(0.3);
    EXPECT_EQ(first.size(), 4u) << "stop() leaves the subscribers' connection running";

    // After a leaves, its count stays at 4 while second goes from 3 to 4: one subscriber is enough
    // to keep the timer going.
    a.cancel();
    advance(0.3);
    EXPECT_EQ(first.size(), 4u);
    EXPECT_EQ(second, 4);
    b.cancel();
    EXPECT_FALSE(publisher.isConnected()) << "the timer stops with its last subscriber";

    // A new subscriber starts it again; the subscription alone keeps it alive.
    int later = 0;
    auto c = TimerPublisher(1).sink([&] { ++later; });
    advance(2);
    EXPECT_EQ(later, 2);
}

TEST(StopwatchTests, MeasuresOnTheWallClock) {
    ScopedManualClock clock;
    Stopwatch never;
    never.stop();
    EXPECT_EQ(never.elapsedS(), 0);

    Stopwatch watch;
    watch.start("label");
    clock->advanceSeconds(2);
    EXPECT_DOUBLE_EQ(watch.elapsedS(), 2);
    EXPECT_DOUBLE_EQ(watch.elapsedMs(), 2000);
    watch.stop();
    clock->advanceSeconds(3);
    EXPECT_DOUBLE_EQ(watch.elapsedS(), 2) << "a stopped watch keeps its measurement";
    // A second start() keeps the first starting point, so the 3 seconds spent stopped count too: 2
    // + 3 + 1 = 6. Use restart() to measure from now.
    watch.start();
    clock->advanceSeconds(1);
    EXPECT_DOUBLE_EQ(watch.elapsedS(), 6) << "start() after stop() counts from the first start";
    watch.restart();
    clock->advanceSeconds(1);
    EXPECT_DOUBLE_EQ(watch.elapsedS(), 1);
    watch.reset();
    EXPECT_EQ(watch.elapsedS(), 0);
    EXPECT_DOUBLE_EQ(Stopwatch().start().elapsedS(), 0);
}

TEST(RoundingTests, RoundsHalvesAwayFromZero) {
    struct Case {
        double value;
        int places;
        double expected;
    };
    // 2.5 and 1.25 are exact in binary, so they are true halves. Negative places round left of the
    // point, so 1234 with -2 gives 1200. The comparison treats -0.0 and 0.0 as equal, so the last
    // case does not check the sign.
    for (const auto& c : std::vector<Case>{{2.5, 0, 3.0},
                                           {-2.5, 0, -3.0},
                                           {1.25, 1, 1.3},
                                           {1234.0, -2, 1200.0},
                                           {3.14159, 3, 3.142},
                                           {-0.004, 2, -0.0}}) {
        EXPECT_DOUBLE_EQ(rounded(c.value, c.places), c.expected) << c.value << " to " << c.places;
    }
}
