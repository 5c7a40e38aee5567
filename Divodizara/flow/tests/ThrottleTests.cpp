#include "Divodizara/flow/Signal.h"

#include "platform/core/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using divodizara::Vodu::AfterThrottling;
using divodizara::Vodu::Signal;
using platform::DispatchQueue;
using platform::test::drainMainQueue;
using platform::test::runMainUntil;

constexpr double interval = 0.3;

class VoduThrottleTest : public ::testing::Test {
protected:
    platform::ScopedManualClock clock;
    std::shared_ptr<Signal<int>> source = Signal<int>::make(DispatchQueue::main());
    std::vector<int> seen;

    std::shared_ptr<Signal<int>> limited(AfterThrottling after, bool viaDebounce = false) {
        auto out = viaDebounce ? source->debounce(interval) : source->throttle(interval, after);
        out->onUpdate(DispatchQueue::main(), [this](const int& v) { seen.push_back(v); });
        return out;
    }
    void send(int value) {
        source->update(value);
        drainMainQueue();  // the push runs on the source's (main) queue
    }
    // Ends the current window and waits until `count` values arrived.
    void endWindowExpecting(std::size_t count) {
        clock->advanceSeconds(interval);
        ASSERT_TRUE(runMainUntil([&] { return seen.size() >= count; })) << seen.size();
    }
};

TEST_F(VoduThrottleTest, LeadingValueThenOnePerWindowAsThePolicyKeeps) {
    struct Case {
        AfterThrottling after;
        bool viaDebounce;
        std::vector<int> atWindowEnd;
    };
    const Case cases[] = {
        {AfterThrottling::sendLast, true, {0, 3}},
        {AfterThrottling::sendLast, false, {0, 3}},
        {AfterThrottling::sendFirst, false, {0, 1}},
        {AfterThrottling::none, false, {0}},
    };
    for (const auto& c : cases) {
        seen.clear();
        source = Signal<int>::make(DispatchQueue::main());
        auto out = limited(c.after, c.viaDebounce);
        send(0);
        ASSERT_TRUE(runMainUntil([&] { return seen.size() == 1; }));
        EXPECT_EQ(seen, std::vector<int>{0}) << "the leading value passes at once";
        for (int v : {1, 2, 3}) send(v);
        if (c.atWindowEnd.size() > 1) endWindowExpecting(c.atWindowEnd.size());
        auto expected = c.atWindowEnd;
        expected.push_back(9);
        if (c.after == AfterThrottling::none) {
            // Values are dropped while the window is open; once it has closed, 9 passes at once.
            clock->advanceSeconds(interval);
            ASSERT_TRUE(runMainUntil([&] {
                if (seen.size() < expected.size()) send(9);
                return seen.size() >= expected.size();
            }));
        } else {
            // The window that the held value opened ends with nothing held. 9 then passes at once,
            // or, if it raced the end of that window, is held and follows when it ends.
            send(9);
            ASSERT_TRUE(runMainUntil([&] {
                if (seen.size() < expected.size()) clock->advanceSeconds(interval);
                return seen.size() >= expected.size();
            }));
        }
        drainMainQueue();
        EXPECT_EQ(seen, expected) << "after " << static_cast<int>(c.after);
    }
}

TEST_F(VoduThrottleTest, HeldValueIsDeliveredAtOnceForATruncatedInterval) {
    auto out = source->throttle(1e-7, AfterThrottling::sendLast);  // 0 microseconds
    out->onUpdate(DispatchQueue::main(), [this](const int& v) { seen.push_back(v); });
    send(1);
    send(2);
    ASSERT_TRUE(runMainUntil([&] { return !seen.empty() && seen.back() == 2; }));
    EXPECT_EQ(seen.front(), 1);
}

TEST_F(VoduThrottleTest, ReplayedCurrentValueLeadsTheFirstWindow) {
    source->update(5);
    auto out = limited(AfterThrottling::sendLast, true);
    ASSERT_TRUE(runMainUntil([&] { return seen.size() == 1; }));
    EXPECT_EQ(seen, std::vector<int>{5});
}

// Values arrive on one thread while windows end on the timer thread: the last value of the burst
// always comes out.
TEST_F(VoduThrottleTest, LastValueOfABurstIsNeverLost) {
    for (int round = 0; round < 20; ++round) {
        auto serialSource = Signal<int>::make(DispatchQueue::make("test.VoduThrottle.source"));
        auto out = serialSource->throttle(interval, AfterThrottling::sendLast);
        constexpr int last = 300;
        for (int i = 1; i <= last; ++i) {
            serialSource->update(i);
            if (i % 7 == 0) clock->advanceSeconds(interval);
        }
        ASSERT_TRUE(runMainUntil([&] {
            clock->advanceSeconds(interval);
            return out->currentValue() == last;
        })) << "round " << round << " ended at " << out->currentValue().value_or(-1);
    }
}

// A source on a concurrent queue delivers its values to handlers that may run at the same time;
// the window still takes them in the order they were stored, so what comes out never goes back
// and ends with the last value.
TEST_F(VoduThrottleTest, ValuesFromAConcurrentQueueKeepTheirOrder) {
    for (int round = 0; round < 10; ++round) {
        seen.clear();
        auto concurrentSource = Signal<int>::make(DispatchQueue::global());
        auto out = concurrentSource->throttle(interval, AfterThrottling::sendLast);
        out->onUpdate(DispatchQueue::main(), [this](const int& v) { seen.push_back(v); });
        constexpr int last = 200;
        for (int i = 1; i <= last; ++i) {
            concurrentSource->update(i);
            if (i % 50 == 0) clock->advanceSeconds(interval);
        }
        ASSERT_TRUE(runMainUntil([&] {
            clock->advanceSeconds(interval);
            return !seen.empty() && seen.back() == last;
        })) << "round " << round << " ended at " << (seen.empty() ? -1 : seen.back());
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << "round " << round;
    }
}

}  // namespace
