/*
 * Checks that a pool holds objects and blocks until it is drained or destroyed, then releases the
 * objects and runs each block once. Weak pointers show when an object is really freed, so the
 * tests move their strong references into the pool. Later tests add to the pool while it is being
 * destroyed, use it from several threads, and reach it through a context.
 */
#include "platform/futures/ReleasePool.h"

#include "platform/futures/tests/FuturesTestSupport.h"

#include <gtest/gtest.h>

#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace platform;
using futures_test::SharedContext;

TEST(ReleasePoolTests, DestructionRunsBlocksInOrderAndReleasesObjects) {
    std::vector<std::string> events;
    std::weak_ptr<int> first, second;
    {
        ReleasePool pool;
        auto a = std::make_shared<int>(1);
        auto b = std::make_shared<int>(2);
        first = a;
        second = b;
        pool.insert(std::move(a));
        pool.insert(std::move(b));
        // A null object and, below, an empty block are accepted and add nothing to the recorded
        // events.
        pool.insert(nullptr);
        pool.notifyDrain([&] { events.push_back("one"); });
        pool.notifyDrain([&] { events.push_back("two"); });
        pool.notifyDrain({});
        EXPECT_FALSE(first.expired());
        EXPECT_TRUE(events.empty());
    }
    EXPECT_EQ(events, (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(second.expired());
}

TEST(ReleasePoolTests, DrainEmptiesThePoolWhichCanBeUsedAgain) {
    ReleasePool pool;
    int runs = 0;
    auto object = std::make_shared<int>(0);
    std::weak_ptr<int> weak = object;
    pool.insert(std::move(object));
    pool.notifyDrain([&] { ++runs; });
    pool.drain();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(weak.expired());
    pool.drain();
    EXPECT_EQ(runs, 1);  // each block runs once

    pool.notifyDrain([&] { ++runs; });
    pool.drain();
    EXPECT_EQ(runs, 2);
}

// What a drained object or block hands the pool while it is being destroyed is drained too.
TEST(ReleasePoolTests, ReentrantUseDuringDestructionIsDrained) {
    struct Reinserting {
        ReleasePool* pool;
        std::shared_ptr<int> payload;
        ~Reinserting() { pool->insert(std::move(payload)); }
    };
    std::weak_ptr<int> payload;
    bool lateBlockRan = false;
    {
        ReleasePool pool;
        auto p = std::make_shared<int>(7);
        payload = p;
        // The declared destructor leaves Reinserting without an implicit move, so make_shared
        // copies the temporary. The temporary inserts its payload reference when this statement
        // ends, the pooled copy only when the pool releases it, and both must go before payload
        // expires.
        pool.insert(std::make_shared<Reinserting>(Reinserting{&pool, std::move(p)}));
        // The outer block runs while the pool is being destroyed and registers the inner one at
        // that point, so a single pass over the blocks would miss it.
        pool.notifyDrain([&] { pool.notifyDrain([&] { lateBlockRan = true; }); });
    }
    EXPECT_TRUE(payload.expired());
    EXPECT_TRUE(lateBlockRan);
}

TEST(ReleasePoolTests, ConcurrentInsertsAreAllReleased) {
    constexpr int threads = 8;
    constexpr int perThread = 500;
    std::vector<std::weak_ptr<int>> weaks(threads * perThread);
    std::atomic<int> blocks{0};
    {
        ReleasePool pool;
        std::latch start(threads);
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&, t] {
                start.arrive_and_wait();
                for (int i = 0; i < perThread; ++i) {
                    auto object = std::make_shared<int>(i);
                    // Each thread writes its own slots, so no lock is needed: thread 2 at i = 3
                    // writes slot 1003.
                    weaks[t * perThread + i] = object;
                    pool.insert(std::move(object));
                    pool.notifyDrain([&] { ++blocks; });
                    // Drains at i = 0, 100, 200, 300 and 400, so draining overlaps with other
                    // threads' inserts.
                    if (i % 100 == 0) pool.drain();
                }
            });
        }
        for (auto& w : workers) w.join();
    }
    // A lost block or one run by two drains would move the count away from 8 * 500 = 4000.
    EXPECT_EQ(blocks.load(), threads * perThread);
    for (auto& weak : weaks) EXPECT_TRUE(weak.expired());
}

TEST(ReleasePoolTests, ContextRoutesItsOnDeinitOperationsToItsPool) {
    auto context = std::make_shared<SharedContext>();
    auto kept = std::make_shared<std::string>("kept");
    std::weak_ptr<std::string> weak = kept;
    bool notified = false;
    context->keepAliveUntilDeinit(std::move(kept));
    context->notifyDeinit([&] { notified = true; });
    EXPECT_FALSE(weak.expired());
    EXPECT_FALSE(notified);
    // Drops the only owner, and the context's pool member is destroyed with it.
    context.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(notified);
}
