/*
 * Checks that values put into a signal reach its subscribers later, in order, and that signals
 * derived from it pass on the right ones. Most tests store values with update(), then let the
 * queued deliveries run with drainMainQueue() or runMainUntil() before they look at what was
 * recorded; read earlier, the record would still be incomplete. Where handlers run on a second
 * queue or the global one, the tests wait on counters or take a lock, since deliveries then come
 * from other threads.
 */
#include "Divodizara/flow/Signal.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using divodizara::Vodu::Signal;
using platform::DispatchQueue;
using platform::test::drainMainQueue;
using platform::test::runMainUntil;

class VoduSignalTest : public ::testing::Test {
protected:
    const platform::DispatchQueuePtr& main = DispatchQueue::main();

    // Everything a signal on the main queue delivers, in order.
    template <class T>
    std::shared_ptr<std::vector<T>> collect(const std::shared_ptr<Signal<T>>& signal) {
        auto seen = std::make_shared<std::vector<T>>();
        // A null queue stands for the signal's own queue. The list has no lock, so it relies on
        // deliveries and reads both taking place on the main thread.
        signal->onUpdate(nullptr, [seen](const T& v) { seen->push_back(v); });
        return seen;
    }
};

TEST_F(VoduSignalTest, BufferIsReplayedToNewSubscribersUntilCleared) {
    auto withValue = Signal<int>::make(main, 5);
    auto seen = collect(withValue);
    EXPECT_TRUE(seen->empty()) << "never delivered synchronously";
    drainMainQueue();
    EXPECT_EQ(*seen, std::vector<int>{5});

    auto empty = Signal<int>::make(main);
    auto none = collect(empty);
    drainMainQueue();
    EXPECT_TRUE(none->empty());
    for (int v : {1, 2, 3}) empty->update(v);
    // Joins while 1, 2 and 3 are still queued. It ends up with a single 3, the replay, so an
    // update goes to those subscribed when it was made and not to those present when the delivery
    // runs.
    auto late = collect(empty);
    drainMainQueue();
    EXPECT_EQ(*none, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(*late, std::vector<int>{3}) << "a late subscriber gets only the current value";

    empty->clearBuffer();
    EXPECT_FALSE(empty->currentValue());
    auto afterClear = collect(empty);
    drainMainQueue();
    EXPECT_TRUE(afterClear->empty());
    EXPECT_EQ(none->size(), 3u) << "clearing tells nobody";

    // Storing a start value also sends it to those already subscribed, so both older lists end in
    // 9 although nobody subscribed anew.
    empty->startWith(9);
    drainMainQueue();
    EXPECT_EQ(empty->currentValue(), 9);
    EXPECT_EQ(afterClear->back(), 9);
    EXPECT_EQ(none->back(), 9);
}

TEST_F(VoduSignalTest, SkipDropsTheFirstValuesReplayIncluded) {
    struct Case {
        int first;
        std::optional<int> initial;
        std::vector<int> expected;  // after sending 1, 2, 3
    };
    // A replay counts as the first value: with 7 stored and a count of 1, the 7 uses up the count
    // and 1, 2, 3 pass, while with nothing stored the 1 is dropped. A count of zero or below drops
    // nothing.
    const Case cases[] = {
        {1, 7, {1, 2, 3}},     // the replayed 7 is dropped
        {1, std::nullopt, {2, 3}},
        {2, std::nullopt, {3}},
        {0, 7, {7, 1, 2, 3}},
        {-1, std::nullopt, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        for (bool withQueue : {false, true}) {
            auto source = Signal<int>::make(main, c.initial);
            auto derived = withQueue ? source->skip(c.first, main) : source->skip(c.first);
            // skipFirst() has to give the same result as skip(1), so it stands in for it in the
            // rows with count 1 and no queue. The swap comes before collect(), so the replay is
            // counted by the signal under test.
            if (c.first == 1 && !withQueue) derived = source->skipFirst();
            auto seen = collect(derived);
            drainMainQueue();
            for (int v : {1, 2, 3}) source->update(v);
            drainMainQueue();
            EXPECT_EQ(*seen, c.expected) << "first " << c.first << " withQueue " << withQueue;
        }
    }
}

TEST_F(VoduSignalTest, DistinctComparesWithTheLastValueThatPassed) {
    auto source = Signal<int>::make(main);
    auto derived = source->distinct();
    auto seen = collect(derived);
    // Only neighbours are compared: the final 1 passes because the value before it was 2, although
    // a 1 went through earlier.
    for (int v : {1, 1, 2, 2, 1}) source->update(v);
    drainMainQueue();
    EXPECT_EQ(*seen, (std::vector<int>{1, 2, 1}));
    // The value to compare with goes away with the derived signal's buffer. The next 1 therefore
    // passes as a fourth value, although the last one sent was also 1.
    derived->clearBuffer();
    source->update(1);
    drainMainQueue();
    EXPECT_EQ(seen->back(), 1);
    EXPECT_EQ(seen->size(), 4u);
}

TEST_F(VoduSignalTest, MapRunsOnTheSourceQueueAndFilterOnTheGivenOne) {
    auto other = DispatchQueue::make("test.VoduSignal.other");
    auto source = Signal<int>::make(main);
    // Atomic because handlers set them on one thread while the test may read them on another.
    std::atomic<bool> transformOnMain{false}, subscriberOnOther{false}, predicateOnOther{false};
    // The queue given to map() is where the result is delivered, not where the transform runs:
    // that stays on the source's queue, here main.
    auto mapped = source->map(other, [&](const int& v) {
        transformOnMain = platform::isMainThread();
        return std::to_string(v * 2);
    });
    std::atomic<int> done{0};
    std::string mappedValue;
    mapped->onUpdate(nullptr, [&](const std::string& s) {
        subscriberOnOther = other->isCurrent();
        mappedValue = s;
        // Must come after the assignment: mappedValue is a plain string, and the main thread reads
        // it only once done shows 2.
        ++done;
    });
    auto filtered = source->filter(other, [&](const int& v) {
        predicateOnOther = other->isCurrent();
        return v > 1;
    });
    auto filteredSeen = collect(filtered);
    // The context is handed to the transform with every value, so 1 and 2 become 10 + 1 = 11 and
    // 10 + 2 = 12.
    auto withContext = source->map(10, nullptr, [](const int& context, const int& v) { return context + v; });
    auto contextSeen = collect(withContext);

    source->update(1);
    source->update(2);
    ASSERT_TRUE(runMainUntil([&] { return done.load() == 2 && contextSeen->size() == 2; }));
    other->sync([] {});
    EXPECT_TRUE(transformOnMain);
    EXPECT_TRUE(subscriberOnOther);
    EXPECT_TRUE(predicateOnOther);
    EXPECT_EQ(mappedValue, "4");
    // Needs its own wait, since the filtered value takes a different route from the mapped ones.
    // The 1 fails v > 1, which leaves a single value.
    ASSERT_TRUE(runMainUntil([&] { return filteredSeen->size() == 1; }));
    EXPECT_EQ(*filteredSeen, std::vector<int>{2});
    EXPECT_EQ(*contextSeen, (std::vector<int>{11, 12}));
}

TEST_F(VoduSignalTest, WeakTargetsStopReceivingOnceFreed) {
    struct Target {
        int value = 0;
        std::optional<int> maybe;
        std::vector<int> list;
    };
    auto source = Signal<int>::make(main);
    auto live = std::make_shared<Target>();
    auto gone = std::make_shared<Target>();
    int goneCalls = 0;
    // The calls chain, and the three members each get both values: assign() overwrites, so value
    // and maybe end at 4, while append() collects 3 and 4.
    source->assign(live, &Target::value, main)->assign(live, &Target::maybe, main)->append(live, &Target::list, main);
    source->assign(gone, &Target::value, main);
    source->onUpdate(gone, nullptr, [&](Target&, const int&) { ++goneCalls; });
    auto filtered = source->filter(gone, nullptr, [&](Target&, const int&) {
        ++goneCalls;
        return true;
    });
    auto filteredSeen = collect(filtered);
    // Freed after it was registered in three places and before the first value is sent. The
    // subscriptions must not own it, and the filter must let nothing through even though its
    // predicate would return true.
    gone.reset();
    source->update(3);
    source->update(4);
    drainMainQueue();
    EXPECT_EQ(live->value, 4);
    EXPECT_EQ(live->maybe, 4);
    EXPECT_EQ(live->list, (std::vector<int>{3, 4}));
    EXPECT_EQ(goneCalls, 0);
    EXPECT_TRUE(filteredSeen->empty());
}

TEST_F(VoduSignalTest, UpdatingHoldsItsTargetStronglyOnlyWhenAsked) {
    auto source = Signal<int>::make(main);
    std::weak_ptr<Signal<int>> weakKept, weakDropped;
    {
        auto kept = Signal<int>::make(main);
        auto dropped = Signal<int>::make(main);
        weakKept = kept;
        weakDropped = dropped;
        source->updating(kept, nullptr, true)->updating(dropped, nullptr, false);
    }
    // At the end of the block the local pointers are gone. With false the source holds no
    // ownership, so this signal dies at once; with true the source is what keeps the other alive
    // to receive the 6.
    EXPECT_TRUE(weakDropped.expired());
    source->update(6);
    drainMainQueue();
    auto kept = weakKept.lock();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->currentValue(), 6);
}

TEST_F(VoduSignalTest, FreedSignalDropsQueuedDeliveriesAndDerivedChainsLiveWithTheSource) {
    int calls = 0;
    {
        auto signal = Signal<int>::make(main);
        signal->onUpdate(nullptr, [&](const int&) { ++calls; });
        // The delivery is still queued when the block ends and the signal dies. It must neither
        // keep the signal alive nor call the handler later.
        signal->update(1);
    }
    drainMainQueue();
    EXPECT_EQ(calls, 0);

    auto source = Signal<int>::make(main);
    std::vector<int> seen;
    // No variable holds the two mapped signals, so they live only through source. The 1 becomes 1
    // + 1 = 2 and then 2 * 10 = 20.
    source->map(nullptr, [](const int& v) { return v + 1; })
        ->map(nullptr, [](const int& v) { return v * 10; })
        ->onUpdate(nullptr, [&](const int& v) { seen.push_back(v); });
    source->update(1);
    drainMainQueue();
    EXPECT_EQ(seen, std::vector<int>{20});
}

// Values arriving on many threads at once: skip(first:) drops exactly `first`, and distinct()
// lets one of many equal values through.
TEST_F(VoduSignalTest, SkipCounterAndDistinctAreThreadSafe) {
    constexpr int threads = 8, perThread = 200, first = 37;
    for (int round = 0; round < 10; ++round) {
        auto source = Signal<int>::make(DispatchQueue::global());
        auto skipped = source->skip(first);
        auto distinct = source->distinct();
        // Shared counters: a stray delivery after the round must not touch a dead stack frame.
        auto skippedCount = std::make_shared<std::atomic<int>>(0);
        auto distinctCount = std::make_shared<std::atomic<int>>(0);
        auto delivered = std::make_shared<std::atomic<int>>(0);
        source->onUpdate(nullptr, [delivered](const int&) { ++*delivered; });
        skipped->onUpdate(nullptr, [skippedCount](const int&) { ++*skippedCount; });
        distinct->onUpdate(nullptr, [distinctCount](const int&) { ++*distinctCount; });
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&] {
                for (int i = 0; i < perThread; ++i) source->update(1);
            });
        for (auto& thread : pool) thread.join();
        // 8 threads times 200 values less 37 skipped gives 1563. A counter that lost or doubled a
        // step under contention would miss this number.
        const int expected = threads * perThread - first;
        // Waiting for all 1600 direct deliveries matters for distinct(): its count reaches 1
        // early, and a second equal value slipping through would show only later.
        ASSERT_TRUE(runMainUntil([&] {
            return skippedCount->load() == expected && delivered->load() == threads * perThread &&
                   distinctCount->load() >= 1;
        })) << skippedCount->load();
        EXPECT_EQ(distinctCount->load(), 1);
        EXPECT_EQ(skippedCount->load(), expected);
    }
}

// Handlers on a concurrent queue still get the values one at a time in the order they were
// stored, so a derived signal's latest value is the source's latest, not one that was overtaken.
TEST_F(VoduSignalTest, ValuesOnAConcurrentQueueArriveInOrder) {
    for (int round = 0; round < 10; ++round) {
        auto source = Signal<int>::make(DispatchQueue::global());
        auto doubled = source->map(nullptr, [](const int& v) { return 2 * v; });
        struct Seen {
            std::mutex mutex;
            std::vector<int> values;
            std::atomic<int> inFlight{0};
            std::atomic<bool> overlapped{false};
        };
        auto seen = std::make_shared<Seen>();
        doubled->onUpdate(nullptr, [seen](const int& v) {
            // fetch_add returns the count before this call, so anything but 0 means another run of
            // the handler has not yet reached its fetch_sub.
            if (seen->inFlight.fetch_add(1) != 0) seen->overlapped = true;
            {
                std::lock_guard lock(seen->mutex);
                seen->values.push_back(v);
            }
            seen->inFlight.fetch_sub(1);
        });
        constexpr int last = 400;
        for (int i = 1; i <= last; ++i) source->update(i);
        ASSERT_TRUE(runMainUntil([&] {
            std::lock_guard lock(seen->mutex);
            // Waits for all 400 values rather than for the last one, so the order check below sees
            // the whole sequence.
            return seen->values.size() == last;
        }));
        std::lock_guard lock(seen->mutex);
        EXPECT_TRUE(std::is_sorted(seen->values.begin(), seen->values.end())) << "round " << round;
        EXPECT_EQ(seen->values.back(), 2 * last);
        EXPECT_EQ(doubled->currentValue(), 2 * last);
        EXPECT_FALSE(seen->overlapped) << "one handler ran twice at once";
    }
}

}  // namespace
