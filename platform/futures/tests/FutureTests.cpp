#include "platform/futures/Future.h"

#include "platform/core/Clock.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/futures/tests/FuturesTestSupport.h"
#include "platform/testsupport/WaitScale.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

using namespace platform;
using futures_test::Countdown;
using futures_test::PlainContext;
using futures_test::SharedContext;

namespace {

Error testError(int code) { return Error("Test", code, "failure " + std::to_string(code)); }

}  // namespace

// Many threads complete and register at the same moment: one completion wins, every handler runs
// exactly once, and all of them see the winner's value.
TEST(FutureTests, CompletesOnceAndRunsEachHandlerOnceUnderRaces) {
    constexpr int rounds = 200;
    constexpr int completers = 4;
    constexpr int registrars = 4;
    constexpr int handlersPerRegistrar = 8;
    constexpr int handlers = registrars * handlersPerRegistrar;
    for (int round = 0; round < rounds; ++round) {
        Promise<int> promise;
        std::atomic<int> wins{0};
        std::atomic<int> runs{0};
        std::vector<std::atomic<int>> runsPerHandler(handlers);
        std::vector<int> seen(handlers, -1);
        Countdown allRan(handlers);
        std::latch start(completers + registrars);
        std::vector<std::thread> threads;
        for (int c = 0; c < completers; ++c) {
            threads.emplace_back([&, c] {
                start.arrive_and_wait();
                bool won = (c % 2 == 0) ? promise.succeed(100 + c) : promise.fail(testError(c));
                if (won) ++wins;
            });
        }
        for (int r = 0; r < registrars; ++r) {
            threads.emplace_back([&, r] {
                start.arrive_and_wait();
                for (int h = 0; h < handlersPerRegistrar; ++h) {
                    int index = r * handlersPerRegistrar + h;
                    // Half inline, half on the pool: both paths race the completion.
                    Executor executor = (h % 2 == 0) ? Executor::immediate() : Executor::primary();
                    promise.onComplete(executor, [&, index](const Result<int>& result) {
                        ++runsPerHandler[index];
                        ++runs;
                        seen[index] = result.isSuccess() ? result.value() : -result.error().code();
                        allRan.countDown();
                    });
                }
            });
        }
        for (auto& t : threads) t.join();
        ASSERT_TRUE(allRan.wait()) << "a handler never ran, round " << round;
        ASSERT_EQ(wins.load(), 1) << "round " << round;
        ASSERT_EQ(runs.load(), handlers) << "round " << round;
        auto final = promise.result();
        ASSERT_TRUE(final.has_value());
        int expected = final->isSuccess() ? final->value() : -final->error().code();
        for (int i = 0; i < handlers; ++i) {
            ASSERT_EQ(runsPerHandler[i].load(), 1) << "handler " << i << " round " << round;
            ASSERT_EQ(seen[i], expected) << "handler " << i << " round " << round;
        }
    }
}

TEST(FutureTests, LaterCompletionsAreIgnoredAndReportedAsFalse) {
    Promise<std::string> promise;
    EXPECT_FALSE(promise.isCompleted());
    EXPECT_TRUE(promise.fail(testError(7)));
    EXPECT_FALSE(promise.succeed("late"));
    EXPECT_FALSE(promise.fail(testError(8)));
    auto result = promise.future().result();
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->isFailure());
    EXPECT_EQ(result->error().code(), 7);
    EXPECT_EQ(result->error().message(), "failure 7");
}

// A handler added to a completed future still runs once, on the executor it was given.
TEST(FutureTests, HandlerAddedAfterCompletionRunsOnItsExecutor) {
    auto future = Future<int>::succeeded(5);

    // Immediate: inline, before onSuccess returns.
    int inlineValue = 0;
    future.onSuccess(Executor::immediate(), [&](const int& v) { inlineValue = v; });
    EXPECT_EQ(inlineValue, 5);

    // Main: never inline, only when the main queue runs.
    int mainValue = 0;
    bool ranOnMain = false;
    future.onSuccess(Executor::main(), [&](const int& v) {
        mainValue = v;
        ranOnMain = isMainThread();
    });
    EXPECT_EQ(mainValue, 0);
    test::drainMainQueue();
    EXPECT_EQ(mainValue, 5);
    EXPECT_TRUE(ranOnMain);

    // A serial queue: on that queue.
    auto queue = DispatchQueue::make("futures.tests.serial");
    Promise<bool> onQueue;
    future.onComplete(Executor::queue(queue), [&](const Result<int>&) { onQueue.succeed(queue->isCurrent()); });
    EXPECT_TRUE(onQueue.wait().value());

    // Primary: on a pool thread, not the caller's.
    Promise<bool> onPool;
    future.onSuccess(Executor::primary(), [&](const int&) { onPool.succeed(!isMainThread()); });
    EXPECT_TRUE(onPool.wait().value());

    // Custom: the function receives the block and decides when it runs.
    std::vector<DispatchBlock> held;
    int customValue = 0;
    future.onSuccess(Executor::custom([&](DispatchBlock block) { held.push_back(std::move(block)); }),
                     [&](const int& v) { customValue = v; });
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(customValue, 0);
    held.front()();
    EXPECT_EQ(customValue, 5);

    // Failure handlers do not run on success, and the reverse.
    bool failureRan = false;
    future.onFailure(Executor::immediate(), [&](const Error&) { failureRan = true; });
    bool successRan = false;
    Future<int>::failed(testError(1)).onSuccess(Executor::immediate(), [&](const int&) { successRan = true; });
    EXPECT_FALSE(failureRan);
    EXPECT_FALSE(successRan);
}

TEST(FutureTests, HandlersWaitingBeforeCompletionRunOnTheirExecutors) {
    Promise<int> promise;
    std::vector<std::string> order;
    promise.onSuccess(Executor::main(), [&](const int&) { order.push_back("main"); });
    promise.onSuccess(Executor::immediate(), [&](const int&) { order.push_back("immediate"); });
    EXPECT_TRUE(order.empty());
    promise.succeed(1);
    // The immediate one ran inside succeed(); the main one waits for the main queue.
    EXPECT_EQ(order, std::vector<std::string>{"immediate"});
    test::drainMainQueue();
    EXPECT_EQ(order, (std::vector<std::string>{"immediate", "main"}));
}

// map and flatMap chain through handlers: every step runs on one serial queue, and the inner
// future of flatMap is completed by a block queued on that same queue afterwards. A step that
// blocked its thread waiting would never let that block run.
TEST(FutureTests, MapAndFlatMapChainWithoutBlockingTheQueue) {
    auto queue = DispatchQueue::make("futures.tests.chain");
    Executor serial = Executor::queue(queue);
    Promise<int> source;

    auto chained = source.map(serial, [](const int& v) { return v * 2; })
                       .flatMap(serial,
                                [queue](const int& v) {
                                    Promise<std::string> inner;
                                    queue->async([inner, v] { inner.succeed("n=" + std::to_string(v)); });
                                    return inner.future();
                                })
                       .map(serial, [](const std::string& s) { return s + "!"; });
    EXPECT_FALSE(chained.isCompleted());
    source.succeed(21);
    auto result = chained.wait();
    ASSERT_TRUE(result.isSuccess());
    EXPECT_EQ(result.value(), "n=42!");
}

TEST(FutureTests, FailuresPassThroughMapsAndAreRecovered) {
    Promise<int> source;
    bool transformRan = false;
    auto mapped = source.map(Executor::immediate(), [&](const int& v) {
        transformRan = true;
        return v + 1;
    });
    auto recovered = mapped.recover(Executor::immediate(), [](const Error& e) { return -e.code(); });
    source.fail(testError(9));
    EXPECT_FALSE(transformRan);
    ASSERT_TRUE(mapped.result()->isFailure());
    EXPECT_EQ(mapped.result()->error().code(), 9);
    EXPECT_EQ(recovered.result()->value(), -9);

    // recover leaves a success alone.
    EXPECT_EQ(Future<int>::succeeded(3).recover(Executor::immediate(), [](const Error&) { return 0; }).result()->value(),
              3);

    // A transform that returns a Result may fail the derived future; one that returns nothing
    // gives a future of std::monostate.
    auto checked = Future<int>::succeeded(-1).map(Executor::immediate(), [](const int& v) -> Result<int> {
        if (v < 0) return testError(22);
        return v;
    });
    EXPECT_EQ(checked.result()->error().code(), 22);
    int sideEffect = 0;
    Future<std::monostate> done = Future<int>::succeeded(4).map(Executor::immediate(), [&](const int& v) { sideEffect = v; });
    EXPECT_TRUE(done.result()->isSuccess());
    EXPECT_EQ(sideEffect, 4);

    // The failure of flatMap's inner future reaches the outer one.
    auto flat = Future<int>::succeeded(1).flatMap(Executor::immediate(),
                                                  [](const int&) { return Future<int>::failed(testError(5)); });
    EXPECT_EQ(flat.result()->error().code(), 5);
}

// A chain needs nobody to hold its derived futures: the promise's holder keeps it.
TEST(FutureTests, UnheldChainStillDelivers) {
    Promise<int> source;
    int delivered = 0;
    source.map(Executor::immediate(), [](const int& v) { return v + 1; })
        .onSuccess(Executor::immediate(), [&](const int& v) { delivered = v; });
    source.succeed(1);
    EXPECT_EQ(delivered, 2);
}

TEST(FutureTests, WaitBlocksOnlyTheCallerAndHonoursDeadlinesOnTheManualClock) {
    ScopedManualClock clock;

    // Completed from another thread while waiting without a deadline.
    {
        Promise<int> promise;
        std::thread completer([promise] { promise.succeed(8); });
        EXPECT_EQ(promise.wait().value(), 8);
        completer.join();
    }
    // Completed before the deadline.
    {
        Promise<int> promise;
        auto deadline = DispatchTime::now() + test::scaled(std::chrono::seconds(10));
        std::optional<Result<int>> got;
        std::thread waiter([&] { got = promise.future().wait(deadline); });
        promise.succeed(3);
        waiter.join();
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->value(), 3);
    }
    // The manual clock passes the deadline: the waiter gives up without real time passing.
    {
        Promise<int> promise;
        auto deadline = DispatchTime::now() + seconds(1);
        std::optional<Result<int>> got = Result<int>(0);
        std::thread waiter([&] { got = promise.future().wait(deadline); });
        clock->advanceSeconds(2);
        waiter.join();
        EXPECT_FALSE(got.has_value());
        EXPECT_FALSE(promise.isCompleted());
    }
    // A deadline already past returns at once; a completed future returns its result.
    {
        Promise<int> promise;
        EXPECT_FALSE(promise.wait(DispatchTime::now()).has_value());
        promise.succeed(1);
        EXPECT_EQ(promise.wait(DispatchTime::now())->value(), 1);
    }
}

TEST(FutureTests, FutureAfterCompletesWhenTheClockReachesTheDelay) {
    ScopedManualClock clock;
    auto delayed = futureAfter(seconds(0.15));
    clock->advanceSeconds(0.1);
    EXPECT_FALSE(delayed.isCompleted());
    clock->advanceSeconds(0.06);
    EXPECT_TRUE(delayed.wait().isSuccess());
}

// Handlers bound to a context run on its executor and receive it; once it is gone they do not
// run, even when their delivery was already queued.
TEST(FutureTests, BoundHandlersStopWhenTheContextDies) {
    auto context = std::make_shared<SharedContext>();
    Promise<int> promise;
    int seen = 0;
    SharedContext* receivedContext = nullptr;
    promise.onSuccess(*context, [&](SharedContext& c, const int& v) {
        receivedContext = &c;
        seen = v;
        EXPECT_TRUE(isMainThread());
    });
    promise.succeed(4);
    test::drainMainQueue();
    EXPECT_EQ(seen, 4);
    EXPECT_EQ(receivedContext, context.get());

    // Queued on the main queue, then the context dies before the queue runs.
    Promise<int> second;
    bool ran = false;
    second.onComplete(*context, [&](SharedContext&, const Result<int>&) { ran = true; });
    second.onFailure(*context, [&](SharedContext&, const Error&) { ran = true; });
    second.fail(testError(1));
    context.reset();
    test::drainMainQueue();
    EXPECT_FALSE(ran);

    // The same for a context without shared ownership, which is checked through its pool.
    auto plain = std::make_unique<PlainContext>();
    Promise<int> third;
    third.onSuccess(*plain, [&](PlainContext&, const int&) { ran = true; });
    third.succeed(1);
    plain.reset();
    test::drainMainQueue();
    EXPECT_FALSE(ran);
}
