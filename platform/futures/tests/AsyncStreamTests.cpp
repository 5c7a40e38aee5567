/*
 * Checks the two halves that make() returns: what the continuation yields comes out of the stream
 * in order, and the termination hook runs once whether the producer finishes or the consumer
 * cancels or goes away. The first two tests use one thread, so each next() there has a buffered
 * value or an ended stream to answer from and cannot block.
 */
#include "platform/futures/AsyncStream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using platform::AsyncStream;

TEST(AsyncStreamTest, DeliversInOrderAndEndsAfterBufferedElementsOnFinish) {
    auto [stream, cont] = AsyncStream<int>::make();
    int hookRuns = 0;
    cont.setOnTermination([&] { ++hookRuns; });
    EXPECT_TRUE(cont.yield(1));
    EXPECT_TRUE(cont.yield(2));
    cont.finish();
    cont.finish();  // a second end runs nothing
    EXPECT_FALSE(cont.yield(3));
    EXPECT_EQ(hookRuns, 1);
    EXPECT_EQ(stream.next(), 1);
    EXPECT_EQ(stream.next(), 2);
    EXPECT_EQ(stream.next(), std::nullopt);
    EXPECT_TRUE(stream.isDone());
    // The stream has already ended, so cancelling it now must not run the hook again.
    stream.cancel();
    EXPECT_EQ(hookRuns, 1);
}

TEST(AsyncStreamTest, ConsumerCancelOrDropDiscardsBufferAndRunsHookOnce) {
    int hookRuns = 0;
    {
        auto [stream, cont] = AsyncStream<std::string>::make();
        cont.setOnTermination([&] { ++hookRuns; });
        cont.yield("a");
        stream.cancel();
        EXPECT_EQ(stream.tryNext(), std::nullopt);
        EXPECT_FALSE(cont.yield("b"));
        cont.finish();
    }
    EXPECT_EQ(hookRuns, 1);

    // Dropping the consumer ends the stream, so a producer that still runs learns it should stop.
    auto pair = AsyncStream<int>::make();
    auto cont = pair.second;
    cont.setOnTermination([&] { ++hookRuns; });
    { auto dropped = std::move(pair.first); }
    EXPECT_TRUE(cont.isTerminated());
    EXPECT_FALSE(cont.yield(1));
    EXPECT_EQ(hookRuns, 2);

    // A hook set after the end runs at once.
    cont.setOnTermination([&] { ++hookRuns; });
    EXPECT_EQ(hookRuns, 3);
}

TEST(AsyncStreamTest, BlockingConsumerOnAnotherThreadSeesEveryElement) {
    auto [stream, cont] = AsyncStream<int>::make();
    std::vector<int> got;
    // The thread reads through its own copy of the stream; got is shared by reference and read
    // here only after join().
    std::thread consumer([&, s = stream]() mutable {
        while (auto v = s.next()) got.push_back(*v);
    });
    for (int i = 0; i < 1000; ++i) cont.yield(i);
    // Ends the consumer's loop once the buffer is empty; without it join() would wait forever.
    cont.finish();
    consumer.join();
    ASSERT_EQ(got.size(), 1000u);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(got[i], i);
}
