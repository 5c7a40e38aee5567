/*
 * Checks how a pool joins futures into one future of a tuple and signals into one signal of a
 * tuple, and how a blocking call hands back what a closure returned or threw. The tests complete
 * or update the sources by hand, then pump the main queue with drainMainQueue or runMainUntil,
 * because handlers registered there run only while it is pumped. The joining lives in the pool:
 * once the pool is freed, its sources may go on, but the joined object stays as it was.
 */
#include "Divodizara/flow/Combine.h"
#include "Divodizara/flow/RunBlocking.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchTesting.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using divodizara::Vodu::Future;
using divodizara::Vodu::Pool;
using divodizara::Vodu::Signal;
using platform::DispatchQueue;
using platform::Error;
using platform::Result;
using platform::test::drainMainQueue;
using platform::test::runMainUntil;

class VoduCombineTest : public ::testing::Test {
protected:
    platform::DispatchQueuePtr work = DispatchQueue::make("test.VoduCombine.work");
    std::shared_ptr<Pool> pool = Pool::make(work);
    const platform::DispatchQueuePtr& main = DispatchQueue::main();
};

TEST_F(VoduCombineTest, FuturesJoinInSourceOrderWhateverTheCompletionOrder) {
    auto a = Future<int>::promise(work);
    auto b = Future<std::string>::promise(work);
    auto joined = pool->combine(a, b, nullptr);
    // The second source completes first, yet the tuple is still (1, "a"): places follow the
    // argument order.
    b->complete(std::string("a"));
    EXPECT_FALSE(joined->maybeResult());
    a->complete(1);
    EXPECT_EQ(joined->wait().value(), std::make_tuple(1, std::string("a")));

    auto x = Future<int>::succeeded(1), y = Future<int>::succeeded(2);
    auto c = Future<int>::promise(work);
    auto three = pool->combine(x, y, c, nullptr);
    std::optional<Result<std::tuple<int, int, int>>> seen;
    three->onComplete(main, [&](const auto& r) { seen = r; });
    drainMainQueue();
    // Draining main before and after a pass through the global queue gives a result that came too
    // early time to reach seen before the check.
    DispatchQueue::global()->sync([] {});
    drainMainQueue();
    EXPECT_FALSE(seen) << "one source is pending";
    c->complete(3);
    ASSERT_TRUE(runMainUntil([&] { return seen.has_value(); }));
    EXPECT_EQ(seen->value(), std::make_tuple(1, 2, 3));
}

TEST_F(VoduCombineTest, TheFirstFailureDecides) {
    auto a = Future<int>::promise(work);
    auto b = Future<int>::promise(work);
    auto joined = pool->combine(a, b, nullptr);
    // The failure with code 1 arrives first and settles the joined future; the 2 that follows
    // changes nothing.
    a->complete(Error("T", 1));
    b->complete(2);
    EXPECT_EQ(joined->wait().error().code(), 1);

    auto freedPool = Pool::make(work);
    auto p = Future<int>::promise(work), q = Future<int>::promise(work);
    auto orphan = freedPool->combine(p, q, nullptr);
    freedPool.reset();
    p->complete(1);
    q->complete(2);
    // The work queue runs its blocks in order, so this empty sync returns after whatever the two
    // completions queued there.
    work->sync([] {});
    EXPECT_FALSE(orphan->maybeResult()) << "the joining object went with its pool";
}

TEST_F(VoduCombineTest, LatestValuesOnceEverySourceHasSent) {
    auto a = Signal<int>::make(main);
    auto b = Signal<int>::make(main);
    auto joined = pool->combineLatest(a, b, nullptr);
    std::vector<std::tuple<int, int>> seen;
    joined->onUpdate(main, [&](const std::tuple<int, int>& t) { seen.push_back(t); });
    auto settle = [&](std::size_t count) { ASSERT_TRUE(runMainUntil([&] { return seen.size() >= count; })); };
    // While b has no value nothing is sent, so 1 is replaced by 2 and the first tuple is {2, 10}.
    // From then on one update of either side gives one tuple with the latest value of the other.
    a->update(1);
    a->update(2);
    drainMainQueue();
    b->update(10);
    settle(1);
    a->update(3);
    settle(2);
    b->update(20);
    settle(3);
    EXPECT_EQ(seen, (std::vector<std::tuple<int, int>>{{2, 10}, {3, 10}, {3, 20}}));

    // Sources that already hold values: one tuple without further updates.
    auto x = Signal<int>::make(main, 1), y = Signal<int>::make(main, 2), z = Signal<int>::make(main, 3);
    auto three = pool->combineLatest(x, y, z, nullptr);
    std::vector<std::tuple<int, int, int>> threeSeen;
    three->onUpdate(main, [&](const auto& t) { threeSeen.push_back(t); });
    ASSERT_TRUE(runMainUntil([&] { return !threeSeen.empty(); }));
    // A second tuple would come out in this drain, so the comparison below also shows that three
    // initial values give one tuple, not three.
    drainMainQueue();
    EXPECT_EQ(threeSeen, (std::vector<std::tuple<int, int, int>>{{1, 2, 3}}));

    // After the pool is freed, updates no longer reach the combined signal.
    pool.reset();
    a->update(4);
    drainMainQueue();
    EXPECT_EQ(joined->currentValue(), std::make_tuple(3, 20));
}

TEST(VoduRunBlockingTest, ReturnsTheValueOrTheError) {
    EXPECT_EQ(divodizara::getSyncResultFrom([] { return 42; }), 42);
    EXPECT_EQ(divodizara::getSyncResultFromR([] { return std::string("x"); }).value(), "x");
    try {
        divodizara::getSyncResultFrom([]() -> int { throw Error("E", 5); });
        FAIL() << "expected a throw";
    } catch (const Error& error) {
        EXPECT_EQ(error, Error("E", 5));
    }
    EXPECT_EQ(divodizara::getSyncResultFromR([]() -> Result<int> { return Error("E", 6); }).error().code(), 6);

    // Two calls block at the same time on different threads; each must get the value of its own
    // closure.
    int first = 0, second = 0;
    std::thread t1([&] { first = divodizara::getSyncResultFrom([] { return 1; }); });
    std::thread t2([&] { second = divodizara::getSyncResultFrom([] { return 2; }); });
    t1.join();
    t2.join();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
}

}  // namespace
