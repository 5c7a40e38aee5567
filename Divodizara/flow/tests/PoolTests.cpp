/*
 * Checks how pools own futures, collect errors and are shared by id. A pool keeps a future alive
 * until it completes or is discarded, and that bookkeeping runs on the pool's queue, so the tests
 * flush the queue or poll before looking at what is kept. Failures end up in the pool's error
 * pool, which stores the errors and a separate recent flag. Pools made by PoolID live on between
 * tests, so counts on them are compared with a starting value or the id is used for identity
 * alone.
 */
#include "Divodizara/flow/Pool.h"

#include "platform/core/JSONCoding.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchTesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using divodizara::Vodu::Future;
using divodizara::Vodu::Pool;
using divodizara::Vodu::PoolID;
using divodizara::Vodu::Signal;
using platform::DispatchQueue;
using platform::Error;
using platform::Result;
using platform::test::drainMainQueue;
using platform::test::runMainUntil;

class VoduPoolTest : public ::testing::Test {
protected:
    platform::DispatchQueuePtr work = DispatchQueue::make("test.VoduPool.work");
    std::shared_ptr<Pool> pool = Pool::make(work);

    // An empty synchronous block returns once the blocks queued before it on the serial work queue
    // have run.
    void flushWork() { work->sync([] {}); }
};

TEST_F(VoduPoolTest, KeepsAFutureUntilItCompletesThenLetsGo) {
    // The counter is shared with the closure by pointer, so it stays valid however long the pool
    // keeps the future.
    auto runs = std::make_shared<std::atomic<int>>(0);
    std::weak_ptr<Future<int>> weak;
    divodizara::FutureID id;
    {
        auto future = pool->future([runs]() -> Result<int> {
            ++*runs;
            return 3;
        });
        weak = future;
        id = future->id();
    }
    flushWork();
    EXPECT_EQ(runs->load(), 0) << "made, not started";
    ASSERT_FALSE(weak.expired()) << "the pool keeps it";
    EXPECT_TRUE(pool->keeps(id));

    std::atomic<int> value{0};
    // Attaching a handler is what starts the future: runs was 0 until here and ends at 1.
    weak.lock()->onSuccess(DispatchQueue::main(), [&](const int& v) { value = v; });
    ASSERT_TRUE(runMainUntil([&] { return value.load() == 3; }));
    // The completed future leaves the pool (on the pool's queue), so pools do not grow for ever.
    ASSERT_TRUE(runMainUntil([&] {
        flushWork();
        return !pool->keeps(id);
    }));
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(runs->load(), 1);
}

TEST_F(VoduPoolTest, DiscardAndRetainByIdentity) {
    // The body never completes the promise, so the entry cannot leave the pool by itself and
    // discard has to remove it.
    auto promise = pool->promise<int>([](const Future<int>::Ptr&) {});
    EXPECT_EQ(pool->keptCount(), 1u);
    EXPECT_EQ(pool->retain(promise), promise) << "retaining again replaces the entry";
    EXPECT_EQ(pool->keptCount(), 1u);
    std::weak_ptr<Future<int>> weak = promise;
    auto id = promise->id();
    // The local reference goes first; otherwise weak would stay valid after the discard. The
    // second discard of the same id finds nothing and changes nothing.
    promise.reset();
    pool->discard(id);
    EXPECT_TRUE(weak.expired());
    pool->discard(id);
    EXPECT_EQ(pool->keptCount(), 0u);
}

// The application-opener pattern: a future of no value on a shared pool, failures into the pool,
// nobody else holding the future.
TEST_F(VoduPoolTest, FailuresOfForgottenFuturesReachTheErrorPool) {
    auto shared = PoolID("VoduPoolTest.opener").pool();
    const auto before = shared->errorPool()->errors().size();  // shared pools outlive a repeated test
    for (int i = 0; i < 200; ++i) {
        auto future = shared->promise<void>([i](const Future<void>::Ptr& self) {
            // The thread's copy of self keeps the future alive until it is completed, and i is
            // copied because the loop moves on. Odd values fail: 1, 3, up to 199 give the 100
            // errors awaited below, while the even ones complete without an error.
            std::thread([self, i] {
                if (i % 2) self->complete(Error("Open", i));
                else self->complete({});
            }).detach();
        });
        future->failing(shared);
    }
    ASSERT_TRUE(runMainUntil([&] { return shared->errorPool()->errors().size() == before + 100 && shared->keptCount() == 0; }))
        << shared->errorPool()->errors().size() << " errors, " << shared->keptCount() << " kept";
    EXPECT_TRUE(shared->hasRecentError());
}

TEST_F(VoduPoolTest, SharedPoolsByIdAreMadeOnceEvenUnderContention) {
    EXPECT_EQ(PoolID("VoduPoolTest.a").pool(), PoolID("VoduPoolTest.a").pool());
    EXPECT_NE(PoolID("VoduPoolTest.a").pool(), PoolID("VoduPoolTest.b").pool());
    EXPECT_EQ(PoolID("VoduPoolTest.a").pool()->queue(), DispatchQueue::global(platform::QoS::default_));

    for (int round = 0; round < 20; ++round) {
        const std::string name = "VoduPoolTest.race" + std::to_string(round);
        std::vector<std::shared_ptr<Pool>> got(8);
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                while (!go) std::this_thread::yield();
                // Each thread writes a slot of its own and the slots are read after the joins, so
                // the vector needs no lock. The spin on go makes the lookups start nearly
                // together, and a set of size 1 proves that all eight got the same pool.
                got[t] = PoolID(name).pool();
            });
        go = true;
        for (auto& t : threads) t.join();
        EXPECT_EQ(std::set<std::shared_ptr<Pool>>(got.begin(), got.end()).size(), 1u);
    }
}

TEST_F(VoduPoolTest, PoolIdCodesAsAnObjectWithId) {
    auto text = platform::encodeJSON(PoolID("MacApp"));
    ASSERT_TRUE(text.isSuccess());
    EXPECT_EQ(text.value(), R"({"id":"MacApp"})");
    auto back = platform::decodeJSON<PoolID>(text.value());
    ASSERT_TRUE(back.isSuccess());
    EXPECT_EQ(back.value(), PoolID("MacApp"));
    // An object without the id key is a decoding failure, not a PoolID with an empty id.
    EXPECT_TRUE(platform::decodeJSON<PoolID>(R"({"name":"x"})").isFailure());
}

TEST_F(VoduPoolTest, RecentErrorStateAndForwarding) {
    EXPECT_FALSE(pool->hasRecentError());
    pool->append(Error("T", 1));
    EXPECT_TRUE(pool->hasRecentError());
    auto target = Pool::make(work);
    // The error was appended before forwarding began, and the target still receives it.
    pool->forwardErrors(target);
    drainMainQueue();
    EXPECT_EQ(target->errorPool()->errors().size(), 1u);
    // Clearing resets the recent flag and leaves the stored error, so the list still holds one
    // entry.
    pool->errorPool()->clearRecent();
    EXPECT_FALSE(pool->hasRecentError());
    EXPECT_EQ(pool->errorPool()->errors().size(), 1u);
}

TEST_F(VoduPoolTest, PerformingRunsAFutureForEachValueWhileThePoolLives) {
    auto signal = Signal<int>::make(DispatchQueue::main(), 4);
    auto runs = std::make_shared<std::atomic<int>>(0);
    // The held 4 gives the first run and -2 the second, whose failure lands in the pool with code
    // -2. The 5 sent after the pool is gone starts nothing, so the count stays at 2.
    signal->performing(pool, [runs](const int& v) -> Result<int> {
        ++*runs;
        if (v < 0) return Error("T", v);
        return v;
    });
    ASSERT_TRUE(runMainUntil([&] { return runs->load() == 1; })) << "the held value runs at once";
    signal->update(-2);
    ASSERT_TRUE(runMainUntil([&] { return pool->errorPool()->errors().size() == 1; }));
    EXPECT_EQ(pool->errorPool()->errors()[0]->code(), -2);

    std::weak_ptr<Pool> weak = pool;
    // Work still queued may hold the pool, so it is finished before the last reference of the test
    // is dropped.
    flushWork();
    pool.reset();
    ASSERT_TRUE(runMainUntil([&] { return weak.expired(); }));
    signal->update(5);
    drainMainQueue();
    EXPECT_EQ(runs->load(), 2);
}

}  // namespace
