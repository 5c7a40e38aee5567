/*
 * Checks the basic future: its block starts on the first subscription or wait, runs once, and the
 * first completion is final. Handlers are always delivered through their queue, so tests with
 * main-queue handlers pump that queue before they check, while wait blocks the calling thread and
 * needs no pumping. Promises are futures without a block, completed from outside. Further tests
 * cover freed contexts, clones, thrown errors, and many threads that subscribe, complete and wait
 * at once.
 */
#include "Divodizara/flow/Future.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchTesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using divodizara::Vodu::Future;
using platform::DispatchQueue;
using platform::Error;
using platform::Result;
using platform::test::drainMainQueue;
using platform::test::runMainUntil;

class VoduFutureTest : public ::testing::Test {
protected:
    // A serial queue whose work can be flushed with sync().
    platform::DispatchQueuePtr work = DispatchQueue::make("test.VoduFuture.work");
    const platform::DispatchQueuePtr& main = DispatchQueue::main();

    void flushWork() {
        // Blocks run here in the order they were queued, so the empty one finishes after all that
        // came before it.
        work->sync([] {});
    }
    // A future on the work queue that counts its runs and succeeds with `value`.
    std::shared_ptr<Future<int>> counting(std::shared_ptr<std::atomic<int>> runs, int value) {
        // The counter is shared by the block and the test, so runs can be counted across several
        // futures and their clones.
        return Future<int>::make(work, [runs, value](const Future<int>::Ptr& self) {
            ++*runs;
            self->complete(value);
        });
    }
};

TEST_F(VoduFutureTest, BlockRunsLazilyAndOnceForAnyNumberOfSubscribers) {
    auto runs = std::make_shared<std::atomic<int>>(0);
    auto unused = counting(runs, 1);
    flushWork();
    EXPECT_EQ(runs->load(), 0) << "nobody subscribed or waited";

    auto future = counting(runs, 7);
    std::vector<int> seen;
    future->onSuccess(main, [&](const int& v) { seen.push_back(v); });
    // Both handlers get the same 7, the second storing it as 70, and the count of 1 shows that the
    // second subscription did not start the block again.
    future->onSuccess(main, [&](const int& v) { seen.push_back(v * 10); });
    ASSERT_TRUE(runMainUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (std::vector<int>{7, 70}));
    EXPECT_EQ(runs->load(), 1);

    // Late subscriber: the stored outcome, on its queue, without running the block again.
    bool late = false;
    future->onComplete(main, [&](const Result<int>& r) { late = r.isSuccess() && r.value() == 7; });
    EXPECT_FALSE(late) << "never called synchronously";
    ASSERT_TRUE(runMainUntil([&] { return late; }));
    flushWork();
    EXPECT_EQ(runs->load(), 1);
    EXPECT_EQ(future->wait().value(), 7);
}

TEST_F(VoduFutureTest, PromiseDeliversCompleteHandlersFirstThenTheMatchingKind) {
    for (bool succeed : {true, false}) {
        auto promise = Future<std::string>::promise(work);
        std::vector<std::string> order;
        // Registered in the order success, failure, complete, so the expected result shows that
        // the delivery order does not depend on registration.
        promise->onSuccess(main, [&](const std::string& v) { order.push_back("success " + v); });
        promise->onFailure(main, [&](const Error& e) { order.push_back("failure " + e.message()); });
        promise->onComplete(main, [&](const Result<std::string>&) { order.push_back("complete"); });
        // The promise is completed on another thread, but its handlers still run on main, where
        // order can be changed without a lock.
        std::thread([&] {
            if (succeed)
                promise->complete(std::string("x"));
            else
                promise->complete(Error("D", 3, "bad"));
        }).join();
        ASSERT_TRUE(runMainUntil([&] { return order.size() == 2; }));
        // Once the two expected entries are in, this drain would bring out a handler of the wrong
        // kind as a third.
        drainMainQueue();
        EXPECT_EQ(order, (std::vector<std::string>{"complete", succeed ? "success x" : "failure bad"}));
    }
}

TEST_F(VoduFutureTest, OnlyTheFirstCompletionCounts) {
    auto promise = Future<int>::promise(work);
    std::vector<int> seen;
    promise->onSuccess(main, [&](const int& v) { seen.push_back(v); });
    promise->complete(1);
    // Later completions are ignored without an error, whether they carry a value or a failure: the
    // handler has run once, with 1.
    promise->complete(2);
    promise->complete(Error("D", 1));
    drainMainQueue();
    EXPECT_EQ(seen, std::vector<int>{1});
    EXPECT_EQ(promise->wait().value(), 1);
    EXPECT_EQ(promise->maybeSuccess(), 1);
    EXPECT_FALSE(promise->maybeFailure());
}

TEST_F(VoduFutureTest, ReadyFuturesAndMismatchedHandlers) {
    auto ok = Future<int>::succeeded(5);
    auto bad = Future<int>::failed(Error("D", 9, "nope"));
    EXPECT_EQ(ok->wait().value(), 5);
    EXPECT_EQ(bad->wait().error().code(), 9);
    EXPECT_EQ(bad->maybeFailure()->code(), 9);
    EXPECT_FALSE(bad->maybeSuccess());

    int wrongCalls = 0, rightCalls = 0;
    // Handlers that do not match the outcome are accepted but not called; only the two matching
    // ones count.
    ok->onFailure(main, [&](const Error&) { ++wrongCalls; });
    bad->onSuccess(main, [&](const int&) { ++wrongCalls; });
    ok->onSuccess(main, [&](const int&) { ++rightCalls; });
    bad->onFailure(main, [&](const Error&) { ++rightCalls; });
    drainMainQueue();
    EXPECT_EQ(wrongCalls, 0);
    EXPECT_EQ(rightCalls, 2);

    auto none = Future<void>::succeeded();
    bool called = false;
    // A future without a value calls its success handler with no argument.
    none->onSuccess(main, [&] { called = true; });
    drainMainQueue();
    EXPECT_TRUE(called);
}

TEST_F(VoduFutureTest, ContextFreedBeforeCompletionIsNeverCalled) {
    struct Target {
        int value = 0;
    };
    auto alive = std::make_shared<Target>();
    auto freed = std::make_shared<Target>();
    int freedCalls = 0;
    auto promise = Future<int>::promise(work);
    // The handler is given its target as an argument instead of capturing it, so the future can
    // hold the object weakly and skip the call once it is freed.
    promise->onSuccess(alive, main, [](Target& t, const int& v) { t.value = v; });
    promise->onSuccess(freed, main, [&](Target&, const int&) { ++freedCalls; });
    freed.reset();
    promise->complete(4);
    drainMainQueue();
    EXPECT_EQ(alive->value, 4);
    EXPECT_EQ(freedCalls, 0);
}

TEST_F(VoduFutureTest, WaitFromAnotherThreadReturnsWhenTheBlockCompletes) {
    auto future = Future<int>::make(work, [](const Future<int>::Ptr& self) {
        // The block returns before the outcome exists. The detached thread holds the future
        // through self, so it is still there to be completed.
        std::thread([self] { self->complete(42); }).detach();
    });
    // Starts as a failure, so the check cannot pass unless the waiter really stores a value. The
    // join below makes that write visible to this thread.
    Result<int> result = Error("unset", 0);
    std::thread waiter([&] { result = future->wait(); });
    waiter.join();
    EXPECT_EQ(result.value(), 42);
}

TEST_F(VoduFutureTest, AsyncClosuresCompleteWithValueOrTheThrownError) {
    EXPECT_EQ(Future<int>::makeAsync(work, [] { return 3; })->wait().value(), 3);
    auto thrown = Future<int>::makeAsync(work, []() -> int { throw Error("Mine", 77, "thrown"); })->wait();
    ASSERT_TRUE(thrown.isFailure());
    // Equal although the expected error has no message: the message does not count in the
    // comparison and is checked separately.
    EXPECT_EQ(thrown.error(), Error("Mine", 77));
    EXPECT_EQ(thrown.error().message(), "thrown");
    // An exception of another type is turned into an error whose description is the text of the
    // exception.
    auto other = Future<int>::makeAsync(work, []() -> int { throw std::runtime_error("boom"); })->wait();
    EXPECT_EQ(other.error().localizedDescription(), "boom");
    // A returned failure becomes the outcome of the future itself, not a value wrapped inside a
    // success.
    auto viaResult = Future<int>::makeAsync(work, []() -> Result<int> { return Error("R", 2); })->wait();
    EXPECT_EQ(viaResult.error().code(), 2);
}

TEST_F(VoduFutureTest, CloneRunsTheWorkAgainAndCarriesAStoredResult) {
    auto runs = std::make_shared<std::atomic<int>>(0);
    auto first = counting(runs, 8);
    EXPECT_EQ(first->wait().value(), 8);
    // A clone of a completed future runs its block again; the first keeps its result.
    auto doneClone = first->clone();
    // The clone has its own id and starts pending, without the 8 of the first. Waiting for it runs
    // the block a second time, hence the count of 2.
    EXPECT_NE(doneClone->id(), first->id());
    EXPECT_FALSE(doneClone->maybeSuccess());
    EXPECT_EQ(doneClone->wait().value(), 8);
    EXPECT_EQ(runs->load(), 2);
    EXPECT_EQ(first->maybeSuccess(), 8);
    // Set back so that the count below belongs only to the pending future and its clone.
    runs->store(0);
    // Ready futures have no work: their clones hold their value (nothing else would complete them).
    EXPECT_EQ(Future<int>::succeeded(2)->clone()->wait().value(), 2);
    EXPECT_EQ(Future<int>::failed(Error("F", 3))->clone()->wait().error().code(), 3);

    auto pending = counting(runs, 9);
    auto pendingClone = pending->clone();
    // Only the clone is waited for, so only its block runs and the original stays pending.
    EXPECT_EQ(pendingClone->wait().value(), 9);
    EXPECT_EQ(runs->load(), 1);
    EXPECT_FALSE(pending->maybeSuccess()) << "the original keeps its own (pending) state";
}

TEST_F(VoduFutureTest, FreedPendingFutureRunsNothing) {
    auto runs = std::make_shared<std::atomic<int>>(0);
    int handlerCalls = 0;
    {
        auto gate = std::make_shared<std::mutex>();
        // Locals are destroyed in reverse order: the future goes first, then this lock is released
        // and the queue can go on. Declaring the future before the lock would open the gate while
        // it is still alive.
        std::unique_lock hold(*gate);
        work->async([gate] { std::lock_guard wait(*gate); });  // keep the queue busy
        auto future = counting(runs, 1);
        future->onSuccess(main, [&](const int&) { ++handlerCalls; });
        // The start is queued behind the gate; the future goes before it runs.
    }
    // Waits for the gated block and for the start queued behind it, which finds its future gone
    // and does nothing.
    flushWork();
    drainMainQueue();
    EXPECT_EQ(runs->load(), 0);
    EXPECT_EQ(handlerCalls, 0);
}

TEST_F(VoduFutureTest, BlockRunsOutsideTheStartLock) {
    // The block subscribes to its own future and waits for another future started from inside it.
    auto inner = Future<int>::makeAsync(DispatchQueue::global(), [] { return 5; });
    std::atomic<int> seen{0};
    auto outer = Future<int>::make(work, [&, inner](const Future<int>::Ptr& self) {
        // Subscribing from inside the block would hang if the block ran under the lock that guards
        // the start.
        self->onSuccess(DispatchQueue::global(), [&](const int& v) { seen = v; });
        // The wait occupies the work queue, so the inner future has to run elsewhere, here on the
        // global queue. 5 + 1 gives 6.
        self->complete(inner->wait().value() + 1);
    });
    EXPECT_EQ(outer->wait().value(), 6);
    // The handler runs on the global queue and may come later than the return of wait, so its
    // value is polled for.
    ASSERT_TRUE(runMainUntil([&] { return seen.load() == 6; }));
}

// Many threads complete and subscribe at once: every handler runs exactly once, with the one
// result that won; every waiter wakes.
TEST_F(VoduFutureTest, ConcurrentCompletionAndRegistrationDeliverExactlyOnce) {
    constexpr int rounds = 50, threads = 8, handlersPerThread = 20;
    for (int round = 0; round < rounds; ++round) {
        auto promise = Future<int>::promise(work);
        std::atomic<int> calls{0};
        std::mutex valuesMutex;
        std::vector<int> values;
        std::atomic<bool> go{false};
        std::vector<std::thread> pool;
        // Each thread writes only its own element, so no lock is needed; the joins come before the
        // reads.
        std::vector<Result<int>> waited(threads, Error("unset", 0));
        for (int t = 0; t < threads; ++t) {
            pool.emplace_back([&, t] {
                while (!go) std::this_thread::yield();
                for (int h = 0; h < handlersPerThread; ++h) {
                    // The handler refers to locals of this round, so the round must not end before
                    // all 160 calls, 8 threads times 20, have come in.
                    promise->onComplete(DispatchQueue::global(), [&](const Result<int>& r) {
                        std::lock_guard lock(valuesMutex);
                        values.push_back(r.value());
                        ++calls;
                    });
                    // Each thread tries to complete after its 11th handler (h is 10) and registers
                    // 9 more, so handlers are added both before and after the one completion that
                    // wins.
                    if (h == handlersPerThread / 2) promise->complete(t);
                }
                waited[t] = promise->wait();
            });
        }
        go = true;
        for (auto& thread : pool) thread.join();
        const int total = threads * handlersPerThread;
        ASSERT_TRUE(runMainUntil([&] { return calls.load() >= total; }));
        DispatchQueue::global()->async([] {});
        drainMainQueue();
        // The count is raised while a handler still holds this lock, so taking it here waits for
        // the last one to finish with the list.
        std::lock_guard lock(valuesMutex);
        ASSERT_EQ(static_cast<int>(values.size()), total) << "round " << round;
        // Whichever thread won, the handlers and the waiters must all have seen that one value.
        for (int v : values) ASSERT_EQ(v, promise->wait().value());
        for (const auto& r : waited) ASSERT_EQ(r.value(), promise->wait().value());
    }
}

TEST_F(VoduFutureTest, EveryWaiterWakes) {
    auto promise = Future<int>::promise(work);
    constexpr int waiters = 6;
    std::atomic<int> woke{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < waiters; ++i)
        threads.emplace_back([&] {
            // Counts only waiters that got 11. One that was never woken would hold up the join
            // below.
            if (promise->wait().value() == 11) ++woke;
        });
    // Let the waiters block (they may also find the result already there; both are fine).
    std::this_thread::yield();
    promise->complete(11);
    for (auto& t : threads) t.join();
    EXPECT_EQ(woke.load(), waiters);
}

}  // namespace
