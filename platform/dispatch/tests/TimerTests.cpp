#include "platform/core/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchTesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace platform;
using namespace std::chrono_literals;

namespace {

class ManualTime : public ::testing::Test {
protected:
    ScopedManualClock clock;
    std::vector<std::string> log;  // written on the main queue only

    DispatchBlock record(std::string what) {
        return [this, what] { log.push_back(what); };
    }
};

TEST_F(ManualTime, AsyncAfterFiresWhenTheClockReachesTheDeadline) {
    DispatchQueue::main()->asyncAfter(DispatchTime::now() + 1s, record("due"));

    clock->advance(999ms);
    EXPECT_EQ(test::drainMainQueue(), 0) << "fired before its deadline";

    clock->advance(1ms);
    // Handed to the queue inside advance(): it is waiting there now, before anyone drains.
    EXPECT_EQ(test::drainMainQueue(), 1);
    EXPECT_EQ(log, std::vector<std::string>{"due"});

    clock->advance(10s);
    EXPECT_EQ(test::drainMainQueue(), 0) << "a one-shot deadline fired twice";
}

TEST_F(ManualTime, DueBlocksAreQueuedByDeadlineThenSchedulingOrder) {
    auto main = DispatchQueue::main();
    auto start = DispatchTime::now();
    main->asyncAfter(start + 3s, record("3s"));
    main->asyncAfter(start + 1s, record("1s first"));
    main->asyncAfter(start + 2s, record("2s"));
    main->asyncAfter(start + 1s, record("1s second"));
    main->asyncAfter(start + 9s, record("9s"));
    main->asyncAfter(start, record("now"));  // already due: queued at once
    EXPECT_EQ(test::drainMainQueue(), 1);

    clock->advance(5s);
    test::drainMainQueue();
    EXPECT_EQ(log, (std::vector<std::string>{"now", "1s first", "1s second", "2s", "3s"}));
}

TEST_F(ManualTime, DeadlinesOnOtherQueuesAreHandedOverDuringAdvance) {
    auto serial = DispatchQueue::make("timers.serial");
    std::atomic<int> ran{0};
    serial->asyncAfter(DispatchTime::now() + 2s, [&] { ++ran; });
    auto item = DispatchWorkItem::make([&] { ++ran; });
    DispatchQueue::global()->asyncAfter(DispatchTime::now() + 2s, item);

    clock->advance(1s);
    serial->sync([] {});
    EXPECT_EQ(ran.load(), 0);

    clock->advance(1s);
    item->wait();
    serial->sync([] {});  // the serial block was queued before advance() returned
    EXPECT_EQ(ran.load(), 2);
}

TEST_F(ManualTime, RepeatingTimerFiresOncePerElapsedInterval) {
    auto timer = DispatchSourceTimer::make(DispatchQueue::main());
    int ticks = 0;
    timer->setEventHandler([&] {
        ++ticks;
        log.push_back("tick");
    });
    timer->schedule(DispatchTime::now() + 1s, 1s);
    DispatchQueue::main()->asyncAfter(DispatchTime::now() + 2500ms, record("between"));

    clock->advance(2s);  // nothing fires before resume()
    EXPECT_EQ(test::drainMainQueue(), 0);
    timer->resume();  // the deadlines already passed are due now: 1 s and 2 s
    test::drainMainQueue();
    EXPECT_EQ(ticks, 2);

    clock->advance(500ms);
    test::drainMainQueue();
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(log.back(), "between");

    clock->advance(3s);  // 3 s, 4 s, 5 s
    test::drainMainQueue();
    EXPECT_EQ(ticks, 5);

    timer->cancel();
    EXPECT_TRUE(timer->isCancelled());
    clock->advance(10s);
    EXPECT_EQ(test::drainMainQueue(), 0);
    EXPECT_EQ(ticks, 5);
}

TEST_F(ManualTime, CancelledTimersDoNotRun) {
    int fired = 0;
    auto queuedThenCancelled = DispatchSourceTimer::make(DispatchQueue::main());
    queuedThenCancelled->setEventHandler([&] { ++fired; });
    queuedThenCancelled->schedule(DispatchTime::now() + 1s);
    queuedThenCancelled->resume();

    auto released = DispatchSourceTimer::make(DispatchQueue::main());
    released->setEventHandler([&] { ++fired; });
    released->schedule(DispatchTime::now() + 1s, 1s);
    released->resume();
    released.reset();  // the last reference: the timer is cancelled

    auto rescheduled = DispatchSourceTimer::make(DispatchQueue::main());
    rescheduled->setEventHandler([&] { log.push_back("rescheduled"); });
    rescheduled->schedule(DispatchTime::now() + 1s);
    rescheduled->resume();
    rescheduled->schedule(DispatchTime::now() + 3s);  // replaces the first deadline

    clock->advance(1s);
    queuedThenCancelled->cancel();  // its run is already queued: it must still not run
    EXPECT_EQ(test::drainMainQueue(), 1);
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(log.empty());

    clock->advance(2s);
    test::drainMainQueue();
    EXPECT_EQ(log, std::vector<std::string>{"rescheduled"});
}

TEST_F(ManualTime, CancelledWorkItemsDoNotRun) {
    int ran = 0;
    auto item = DispatchWorkItem::make([&] { ++ran; });
    DispatchQueue::main()->asyncAfter(DispatchTime::now() + 1s, item);
    DispatchQueue::main()->async(item);
    item->cancel();
    EXPECT_EQ(item->wait(DispatchTime::now()), DispatchTimeoutResult::success) << "wait ends for a cancelled item";
    clock->advance(1s);
    test::drainMainQueue();
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(item->isCancelled());
}

// A manual clock's pending deadlines go with it; they never fire on the clock that follows.
TEST(ManualClockLifetime, PendingDeadlinesAreDroppedWithTheirClock) {
    auto witness = std::make_shared<int>(0);
    std::weak_ptr<int> watch = witness;
    {
        ScopedManualClock clock;
        DispatchQueue::main()->asyncAfter(DispatchTime::now() + 1s, [witness] { ++*witness; });
        auto timer = DispatchSourceTimer::make(DispatchQueue::main());
        timer->setEventHandler([witness] { ++*witness; });
        timer->schedule(DispatchTime::now() + 1s, 1s);
        timer->resume();
        witness.reset();
        EXPECT_FALSE(watch.expired());
    }
    EXPECT_TRUE(watch.expired()) << "a block scheduled on a manual clock outlived the clock";
}

// A worker may read the clock in force (a debounce deadline on a utility queue) just as the test
// that installed a manual clock ends: the clock it was handed stays readable afterwards.
TEST(ManualClockLifetime, AClockHandedOutStaysReadableAfterItsGuardEnds) {
    auto guard = std::make_unique<ScopedManualClock>(Date(100.0));
    const Clock& handedOut = Clock::current();
    guard->clock().advanceSeconds(5);
    guard.reset();
    EXPECT_EQ(handedOut.now(), Date(105.0));
    EXPECT_FALSE(Clock::current().isManual());

    // The same with a reader running while guards come and go.
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done.load()) (void)Clock::current().uptime();
    });
    for (int i = 0; i < 200; ++i) {
        ScopedManualClock clock;
        clock->advanceSeconds(1);
    }
    done = true;
    reader.join();
}

// With the system clock the timer thread hands over due work (no real waiting: the deadline has passed).
TEST(SystemClockTimers, DueDeadlineIsHandedOverByTheTimerThread) {
    std::atomic<int> ran{0};
    DispatchQueue::main()->asyncAfter(DispatchTime::now(), [&] { ++ran; });
    auto timer = DispatchSourceTimer::make(DispatchQueue::global());
    timer->setEventHandler([&] { ++ran; });
    timer->schedule(DispatchTime::now());
    timer->resume();
    EXPECT_TRUE(test::runMainUntil([&] { return ran.load() == 2; }));

    DispatchQueue::main()->asyncAfter(DispatchTime::distantFuture(), [&] { ++ran; });
    EXPECT_EQ(DispatchTime::distantFuture() + 1s, DispatchTime::distantFuture());
}

}  // namespace
