/*
 * Checks that forEachAsync runs its bodies in order, one at a time and off the calling thread, and
 * that it completes for an empty list and for failing bodies. The bodies return futures that are
 * finished later on the pool, so starting the next one too early would show in the count of
 * running bodies.
 */
#include "Divodizara/core/ForEachAsync.h"

#include "platform/futures/Executor.h"
#include "platform/futures/Future.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using divodizara::forEachAsync;

TEST(ForEachAsync, RunsBodiesOneAfterAnotherInOrder) {
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    const auto caller = std::this_thread::get_id();
    std::atomic<bool> ranOnCaller{false};

    auto body = [&](int value) {
        if (std::this_thread::get_id() == caller) ranOnCaller = true;
        const int now = ++running;
        mostAtOnce = std::max(mostAtOnce.load(), now);
        // Captured by copy below, since the body returns before the pool finishes the promise.
        platform::Promise<std::string> finished;
        // Each body finishes later, on another pool thread.
        platform::Executor::primary().execute([&, value, finished] {
            {
                std::lock_guard lock(mutex);
                order.push_back(value);
            }
            // Must come before succeed, which lets the next body start; the other way round, that
            // body could count 2.
            --running;
            finished.succeed(std::to_string(value));
        });
        return finished.future();
    };

    auto done = forEachAsync(std::vector<int>{1, 2, 3, 4, 5}, body);
    EXPECT_TRUE(done.wait().isSuccess());
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(mostAtOnce.load(), 1);
    EXPECT_FALSE(ranOnCaller.load());
}

TEST(ForEachAsync, EmptySequenceAndFailedBodiesComplete) {
    EXPECT_TRUE(forEachAsync(std::vector<int>{}, [](int) { return platform::Future<int>::succeeded(0); }).wait().isSuccess());

    std::atomic<int> calls{0};
    auto failing = [&](int) {
        ++calls;
        return platform::Future<int>::failed(platform::Error("Test", 1, "body"));
    };
    // A failed body neither stops the walk nor fails the result: both are called.
    EXPECT_TRUE(forEachAsync(std::vector<int>{1, 2}, failing).wait().isSuccess());
    EXPECT_EQ(calls.load(), 2);
}

}  // namespace
