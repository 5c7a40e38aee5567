/*
 * Checks work items, semaphores and groups through what a caller can observe: results of timed
 * waits, the order of logged blocks and the number of blocks a main queue drain runs. Background
 * blocks are held back by a semaphore or an extra group entry, so the outcomes do not depend on
 * thread speed. Main queue blocks run only while the test thread drains that queue, which lets
 * them write plain locals.
 */
#include "platform/core/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchTesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace platform;
using namespace std::chrono_literals;

namespace {

TEST(DispatchWorkItem, RunsOnceAndNotifiesAfterwards) {
    int ran = 0;
    std::vector<std::string> log;
    auto item = DispatchWorkItem::make([&] {
        ++ran;
        log.push_back("item");
    });
    item->notify(DispatchQueue::main(), [&] { log.push_back("notified"); });
    DispatchQueue::main()->async(item);
    DispatchQueue::main()->async(item);  // a work item runs at most once
    // The repeated submission still counts as a drained block though it runs nothing. The first
    // run queues the notification behind it, giving item, skipped repeat, notification: 3.
    EXPECT_EQ(test::drainMainQueue(), 3);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(item->wait(DispatchTime::now()), DispatchTimeoutResult::success);

    item->notify(DispatchQueue::main(), [&] { log.push_back("late"); });  // already done: queued at once
    test::drainMainQueue();
    EXPECT_EQ(log, (std::vector<std::string>{"item", "notified", "late"}));
}

TEST(DispatchWorkItem, CancelBeforeStartSkipsTheBlockButStillCompletes) {
    bool ran = false;
    bool notified = false;
    auto item = DispatchWorkItem::make([&] { ran = true; });
    item->notify(DispatchQueue::main(), [&] { notified = true; });
    item->cancel();
    DispatchQueue::global()->async(item);
    // Waiting for the notification first gives the check of `ran` its meaning, as the item has
    // completed by then.
    ASSERT_TRUE(test::runMainUntil([&] { return notified; }));
    EXPECT_FALSE(ran);
}

TEST(DispatchWorkItem, WaitBlocksUntilTheBlockRan) {
    std::atomic<bool> ran{false};
    DispatchSemaphore gate(0);
    auto item = DispatchWorkItem::make([&] {
        gate.wait();
        ran = true;
    });
    DispatchQueue::global()->async(item);
    {
        // The closed gate keeps the item unfinished whether or not a worker has picked it up yet.
        ScopedManualClock clock;  // a deadline that has passed times out at once
        EXPECT_EQ(item->wait(DispatchTime::now()), DispatchTimeoutResult::timedOut);
    }
    gate.signal();
    // The block refers to locals of this test, so it must have ended before they go out of scope.
    item->wait();
    EXPECT_TRUE(ran.load());
}

TEST(DispatchSemaphore, CountsSignalsAndTimesOut) {
    ScopedManualClock clock;
    DispatchSemaphore semaphore(2);
    EXPECT_EQ(semaphore.wait(DispatchTime::now()), DispatchTimeoutResult::success);
    EXPECT_EQ(semaphore.wait(DispatchTime::now()), DispatchTimeoutResult::success);
    EXPECT_EQ(semaphore.wait(DispatchTime::now()), DispatchTimeoutResult::timedOut);
    EXPECT_FALSE(semaphore.signal()) << "nobody was waiting";
    // A timed-out wait must not use up a count: 2 falls to 0, the third wait leaves it at 0, and
    // the signal makes it 1 for this wait.
    EXPECT_EQ(semaphore.wait(DispatchTime::now()), DispatchTimeoutResult::success);

    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        semaphore.wait();
        woke = true;
    });
    // May come before or after the waiter blocks; the count keeps an early signal.
    semaphore.signal();
    waiter.join();
    EXPECT_TRUE(woke.load());
}

TEST(DispatchGroup, NotifiesWhenTheLastMemberLeaves) {
    auto group = DispatchGroup::make();
    std::atomic<int> finished{0};
    int finishedAtNotify = -1;
    bool notified = false;
    for (int i = 0; i < 100; ++i) group->async(DispatchQueue::global(QoS::utility), [&] { ++finished; });
    group->enter();  // held by the test until every block is queued
    group->notify(DispatchQueue::main(), [&] {
        finishedAtNotify = finished.load();
        notified = true;
    });
    // Even if all 100 blocks have finished, the test's own entry keeps the group from emptying, so
    // nothing is queued yet.
    EXPECT_EQ(test::drainMainQueue(), 0);
    group->leave();
    ASSERT_TRUE(test::runMainUntil([&] { return notified; }));
    EXPECT_EQ(finishedAtNotify, 100);
    EXPECT_EQ(group->wait(DispatchTime::now()), DispatchTimeoutResult::success);

    bool again = false;
    group->notify(DispatchQueue::main(), [&] { again = true; });  // empty group: queued at once
    EXPECT_EQ(test::drainMainQueue(), 1);
    EXPECT_TRUE(again);
}

TEST(DispatchGroup, WaitTimesOutWhileMembersRemain) {
    ScopedManualClock clock;
    auto group = DispatchGroup::make();
    group->enter();
    EXPECT_EQ(group->wait(DispatchTime::now()), DispatchTimeoutResult::timedOut);
    std::thread leaver([&] { group->leave(); });
    // The leave may happen before or during this wait; both end in success.
    EXPECT_EQ(group->wait(DispatchTime::distantFuture()), DispatchTimeoutResult::success);
    leaver.join();
}

}  // namespace
