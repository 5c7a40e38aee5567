/*
 * Tests three sources of signals: a property that stores its value in one, a bridge that feeds one
 * from a publisher, and a fold that sends each running total. Reads through get(), currentValue()
 * and accumulator() are up to date at once, whereas subscribers on the main queue get their values
 * only when that queue runs. The tests therefore check direct reads straight away and drain or
 * wait before comparing what was received.
 */
#include "Divodizara/flow/Reduce.h"
#include "Divodizara/flow/Streamed.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/reactive/ObservableObject.h"
#include "platform/reactive/Published.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

namespace Vodu = divodizara::Vodu;
using platform::DispatchQueue;
using platform::test::drainMainQueue;
using platform::test::runMainUntil;

TEST(VoduStreamed, ReadsWritesAndSendsInOrder) {
    Vodu::Streamed<int> property(1, DispatchQueue::main());
    std::vector<int> seen;
    property.projectedValue()->onUpdate(nullptr, [&](const int& v) { seen.push_back(v); });
    EXPECT_EQ(property.get(), 1);
    property.set(5);
    property.set(6);
    EXPECT_EQ(property.get(), 6);
    drainMainQueue();
    EXPECT_EQ(seen, (std::vector<int>{1, 5, 6}));

    // The last value written was 6, but it lives only in the signal's buffer; once that is
    // cleared, get() falls back to the 1 given at construction.
    property.projectedValue()->clearBuffer();
    EXPECT_EQ(property.get(), 1) << "an empty buffer reads as the initial value";

    auto copy = property;
    copy.set(9);
    EXPECT_EQ(property.get(), 9) << "copies share one signal";
}

TEST(VoduStreamed, InPlaceChangeIsSentAlsoWhenItEndsEarly) {
    Vodu::Streamed<std::vector<int>> property({}, DispatchQueue::main());
    property.modify([](std::vector<int>& v) { v.push_back(1); });
    // The exception reaches the caller, yet the 2 pushed before it stays: the value is changed in
    // place and not rolled back.
    EXPECT_THROW(property.modify([](std::vector<int>& v) {
        v.push_back(2);
        throw std::runtime_error("stop");
    }),
                 std::runtime_error);
    EXPECT_EQ(property.get(), (std::vector<int>{1, 2}));
    drainMainQueue();
}

struct VSPublishedHolder : platform::ObservableObject {
    platform::Published<int> number{this, 1};
};

TEST(VoduStreamed, PublisherBridgeLastsAsLongAsThePool) {
    VSPublishedHolder holder;
    auto pool = Vodu::Pool::make(DispatchQueue::make("VSBridge"));
    auto signal = Vodu::flow(holder.number.publisher(), pool);
    EXPECT_EQ(signal->currentValue(), 1) << "the current value arrives at once";

    std::vector<int> seen;
    signal->onUpdate(DispatchQueue::main(), [&](const int& v) { seen.push_back(v); });
    holder.number = 2;
    ASSERT_TRUE(runMainUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));

    // The pool owns the link to the publisher, so the 3 set next never reaches the signal, which
    // stays at 2.
    pool.reset();
    holder.number = 3;
    drainMainQueue();
    EXPECT_EQ(signal->currentValue(), 2) << "a freed pool ends the bridge";
}

TEST(VoduReduce, FoldsPublishesEachStepAndCompletesOnce) {
    auto reduce = Vodu::Reduce<int, int>::make(0, [](const int& a, const int& b) { return a + b; });
    std::vector<int> seen;
    reduce->accumulatorSignal()->onUpdate(DispatchQueue::main(), [&](const int& v) { seen.push_back(v); });
    for (int v : {1, 2, 3}) reduce->update(v);
    EXPECT_EQ(reduce->accumulator(), 6);

    std::vector<int> late;
    reduce->accumulatorSignal()->onUpdate(DispatchQueue::main(), [&](const int& v) { late.push_back(v); });
    reduce->update(4);
    // The early subscriber gets five values, the starting 0 and then 1, 3, 6, 10. The late one
    // gets two, the current 6 and then 6 + 4 = 10.
    ASSERT_TRUE(runMainUntil([&] { return seen.size() == 5 && late.size() == 2; }));
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 3, 6, 10}));
    EXPECT_EQ(late, (std::vector<int>{6, 10})) << "a late subscriber gets the current value, then later ones";

    EXPECT_FALSE(reduce->completed()->maybeResult()) << "pending until complete()";
    reduce->complete();
    // Sent between two completions: the total grows to 10 + 5 = 15, while the result stays at the
    // 10 of the first complete().
    reduce->update(5);
    reduce->complete();
    auto result = reduce->completed()->wait();
    ASSERT_TRUE(result.isSuccess());
    EXPECT_EQ(result.value(), 10) << "the first completion counts";
    EXPECT_EQ(reduce->accumulator(), 15) << "folding goes on after completion";
    drainMainQueue();
}

}  // namespace
