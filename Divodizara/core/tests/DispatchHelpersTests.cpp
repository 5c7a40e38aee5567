/*
 * Checks how code learns which queue it runs on, blocks run after a delay, the debouncing limiter,
 * and serial queues looked up by id. The timing tests share a fixture with a manual clock: they
 * advance the time themselves and then drain the main queue, so that blocks which have come due
 * run at a known moment. The other tests use real queues and threads, and wait for them by a
 * synchronous call, a join, or by running the main queue until a value changes.
 */
#include "Divodizara/core/DispatchHelpers.h"

#include "platform/core/Clock.h"
#include "platform/dispatch/DispatchTesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

using namespace divodizara;
using platform::DispatchQueue;
using platform::ScopedManualClock;
using platform::test::drainMainQueue;

namespace {

class DispatchManualTime : public ::testing::Test {
protected:
    // Runs before the clock member is destroyed, so main-queue blocks that are already due still
    // run under manual time and don't spill into the next test.
    void TearDown() override { drainMainQueue(); }
    ScopedManualClock clock;
};

}  // namespace

TEST(DispatchHelpersTests, QueueTestsAnswerForTheExecutionContext) {
    EXPECT_TRUE(isMainQueue()) << "the test body runs on the main thread";

    bool onMainBlock = false;
    // The block is only queued here; it runs in the drain below, which is what sets the flag.
    DispatchQueue::main()->async([&] { onMainBlock = isMainQueue(); });
    drainMainQueue();
    EXPECT_TRUE(onMainBlock);

    // Three states: -1 means the block has not run yet, so a wait that ended too early can't look
    // like the answer 0.
    std::atomic<int> onGlobal{-1};
    DispatchQueue::global()->async([&] { onGlobal = isMainQueue() ? 1 : 0; });
    ASSERT_TRUE(platform::test::runMainUntil([&] { return onGlobal != -1; }));
    EXPECT_EQ(onGlobal.load(), 0);

    auto serial = DispatchQueue::make("com.qendro.test.current");
    auto other = DispatchQueue::make("com.qendro.test.other");
    EXPECT_FALSE(isCurrent(*serial));
    EXPECT_TRUE(serial->syncResult([&] { return isCurrent(*serial); }));
    // The block runs on the other queue, so the answer for serial must be no, although serial is a
    // valid queue.
    EXPECT_FALSE(other->syncResult([&] { return isCurrent(*serial); }));
    bool fromThread = true;
    // A plain thread belongs to no queue.
    std::thread([&] { fromThread = isCurrent(*serial); }).join();
    EXPECT_FALSE(fromThread);
}

TEST_F(DispatchManualTime, AsyncAfterWaitsForTheDelayOnTheDispatchClock) {
    std::vector<std::string> ran;
    asyncAfter(DispatchQueue::main(), 0.3, [&] { ran.push_back("0.3"); });
    asyncAfter(DispatchQueue::main(), 0, platform::QoS::userInitiated, DispatchWorkItemFlags::none,
               [&] { ran.push_back("0"); });
    // Zero and negative delays are both due at once: they run in the first drain, in the order
    // they were queued, with no time passing.
    asyncAfter(DispatchQueue::main(), -5, [&] { ran.push_back("-5"); });
    drainMainQueue();
    EXPECT_EQ(ran, (std::vector<std::string>{"0", "-5"}));
    clock->advanceSeconds(0.29);
    drainMainQueue();
    EXPECT_EQ(ran.size(), 2u);
    // 0.29 s was 10 ms short; this step completes the 0.3 s.
    clock->advanceSeconds(0.01);
    drainMainQueue();
    EXPECT_EQ(ran.back(), "0.3");
}

// The limiter with a delay of 1 s: when each scenario's runs happen, in milliseconds after it was
// made. Time moves in steps of 10 ms, draining the main queue after each, as a running loop would.
TEST_F(DispatchManualTime, DebounceRunsOncePerDelay) {
    struct Case {
        const char* name;
        std::vector<int> callsAt;  // ms after the limiter was made
        std::vector<int> runsAt;
    };
    // Making the limiter starts a delay as a run does, so a call at 0 waits until 1000. In the
    // burst, the call at 2000 runs at once and the ten after it share the run at 2000 + 1000 =
    // 3000. In the last case the calls at 300, 600 and 900 join the run at 1000, and the one at
    // 1200 waits until 2000.
    const std::vector<Case> cases = {
        {"called at once runs one delay after it was made", {0}, {1000}},
        {"called after a quiet stretch runs at once", {2000}, {2000}},
        {"a burst after a run gathers into one run a delay later",
         {2000, 2050, 2100, 2150, 2200, 2250, 2300, 2350, 2400, 2450, 2500}, {2000, 3000}},
        {"a call exactly one delay after a run runs at once", {1500, 2500}, {1500, 2500}},
        {"calls during the wait add no run", {0, 300, 600, 900, 1200}, {1000, 2000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = clock->uptime();
        std::vector<int> runs;
        auto limited = debounce(DispatchQueue::main(), 1.0, [&] {
            runs.push_back(static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(clock->uptime() - start).count()));
        });
        std::size_t next = 0;
        // Goes well past the last expected run at 3000, so that a surplus run would still be
        // recorded.
        for (int ms = 0; ms <= 5000; ms += 10) {
            if (ms > 0) clock->advance(std::chrono::milliseconds(10));
            // Runs due at this instant happen before the calls of the same instant. The second
            // drain below lets a call that needs no wait run in the same step, so it is recorded
            // at 2000 and not at 2010.
            drainMainQueue();
            while (next < c.callsAt.size() && c.callsAt[next] == ms) {
                limited();
                ++next;
            }
            drainMainQueue();
        }
        EXPECT_EQ(runs, c.runsAt);
    }
}

TEST(DispatchHelpersTests, OneIdGivesOneSerialQueueUnderConcurrentLookups) {
    constexpr int kThreads = 8;
    constexpr int kIds = 50;
    // Each thread writes only its own row, so the table needs no lock; it is read after the joins.
    std::vector<std::vector<DispatchQueue*>> seen(kThreads, std::vector<DispatchQueue*>(kIds));
    // Holds the threads back until all have been started, so that their lookups overlap.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go) std::this_thread::yield();
            for (int i = 0; i < kIds; ++i)
                seen[t][i] = DispatchQueueID("com.qendro.test.shared." + std::to_string(i)).queue().get();
        });
    }
    go = true;
    for (auto& th : threads) th.join();
    for (int i = 0; i < kIds; ++i) {
        std::set<DispatchQueue*> distinct;
        for (int t = 0; t < kThreads; ++t) distinct.insert(seen[t][i]);
        EXPECT_EQ(distinct.size(), 1u) << "id " << i << " gave more than one queue";
    }

    auto queue = DispatchQueueID("com.qendro.test.shared.7").queue();
    EXPECT_EQ(queue.get(), seen[0][7]);
    EXPECT_EQ(queue->label(), "com.qendro.test.shared.7");
    EXPECT_EQ(queue->kind(), DispatchQueue::Kind::serial);
    EXPECT_EQ(queue->qos(), platform::QoS::userInitiated);
    EXPECT_NE(DispatchQueueID("com.qendro.test.shared.8").queue().get(), queue.get());
    EXPECT_EQ(DispatchQueueID("x"), DispatchQueueID("x"));
}
