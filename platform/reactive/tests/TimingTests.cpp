// debounce, throttle and receiveOn, driven by the manual clock and the main queue drained by hand.

#include "platform/reactive/Reactive.h"

#include "platform/core/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchTesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

using namespace std::chrono_literals;

// Plays timed input through an operator on a manual clock and compares the values that come out,
// each with its time in milliseconds. One helper steps the clock, drains the main queue and sends
// the input; a table of cases and the completion tests both go through it. The remaining tests
// drive a subject directly to check cancellation and delivery on the main queue. Nothing here
// waits for real time to pass in the debounce and throttle tests, so their times are exact.
struct At {
    int ms;
    int value;
    bool operator==(const At&) const = default;
};

// Makes failures readable: {300, 1} prints as 1@300, the value first although the initializer has
// the time first.
std::ostream& operator<<(std::ostream& os, const At& a) { return os << a.value << "@" << a.ms; }

// finishedAt stays -1 when no completion came out.
struct Timeline {
    std::vector<At> delivered;
    bool finished = false;
    int finishedAt = -1;
};

// Sends `input` (each value at its time) through `op` and records when each value comes out. Time
// moves in 10 ms steps; the main queue is drained after every step and after every send.
Timeline run(const std::function<AnyPublisher<int>(AnyPublisher<int>)>& op, const std::vector<At>& input, int endMs,
             bool completeAfterInput = false) {
    // Installed before the start time is read, so that both ends of every elapsed time come from
    // the manual clock.
    ScopedManualClock clock;
    const auto start = DispatchTime::now().uptime;
    auto elapsedMs = [&] { return int((DispatchTime::now().uptime - start) / 1ms); };
    PassthroughSubject<int> subject;
    Timeline out;
    auto sub = op(subject.eraseToAnyPublisher())
                   .sink([&](int v) { out.delivered.push_back({elapsedMs(), v}); },
                         [&] {
                             out.finished = true;
                             out.finishedAt = elapsedMs();
                         });
    std::size_t next = 0;
    // Input times must be ascending multiples of 10 up to endMs. A value at 105 would never equal
    // t, and it would hold back the values after it.
    for (int t = 0; t <= endMs; t += 10) {
        if (t > 0) clock->advance(10ms);
        // Lets timers due at t fire before the values of time t are sent. With debounce and input
        // at 0 and 300, the first value comes out at 300; sending first would restart its quiet
        // period and lose it.
        test::drainMainQueue();
        while (next < input.size() && input[next].ms == t) subject.send(input[next++].value);
        // Sent in the same step as the last value, so the input must not be empty. The operator
        // may hold the completion back, leaving finished false for many steps; the time check
        // keeps it from being sent again in each of them.
        if (completeAfterInput && next == input.size() && !out.finished && t == input.back().ms) subject.sendCompletion();
        // Delivers what the sends have just queued while the clock still shows t; otherwise it
        // would be recorded 10 ms late.
        test::drainMainQueue();
    }
    return out;
}

struct TimingCase {
    std::string name;
    std::function<AnyPublisher<int>(AnyPublisher<int>)> op;
    std::vector<At> input;
    std::vector<At> expected;
};

// Found by GoogleTest through the type's namespace; prints the case's name in place of its raw
// bytes.
void PrintTo(const TimingCase& c, std::ostream* os) { *os << c.name; }

class TimedOperator : public ::testing::TestWithParam<TimingCase> {};

TEST_P(TimedOperator, DeliversAtTheRightTimes) {
    const auto& c = GetParam();
    // The latest expected delivery is at 1300 ms, so running on to 2500 also exposes surplus
    // values.
    EXPECT_EQ(run(c.op, c.input, 2500).delivered, c.expected);
}

auto debounce300 = [](AnyPublisher<int> p) { return p.debounce(300ms, DispatchQueue::main()); };
// The last argument picks which value of an interval comes out. For 1@0, 2@100, 3@200 both
// variants pass 1 at once; at 500, true gives 3 and false gives 2.
auto throttleLatest500 = [](AnyPublisher<int> p) { return p.throttle(500ms, DispatchQueue::main(), true); };
auto throttleFirst500 = [](AnyPublisher<int> p) { return p.throttle(500ms, DispatchQueue::main(), false); };

std::vector<At> every100(int count) {
    std::vector<At> v;
    for (int i = 0; i < count; ++i) v.push_back({i * 100, i});
    return v;
}

// In the steady streams, values 1 to 4 arrive before the boundary at 500. The value 5 is sent at
// 500 after the drain, so it belongs to the next interval: latest gives 4 then 9, first gives 1
// then 5.
const TimingCase kTimingCases[] = {
    {"debounceSingle", debounce300, {{0, 1}}, {{300, 1}}},
    {"debounceBurstDeliversOnlyItsTail", debounce300, {{0, 1}, {100, 2}, {200, 3}}, {{500, 3}}},
    {"debounceTwoBursts", debounce300, {{0, 1}, {100, 2}, {600, 3}}, {{400, 2}, {900, 3}}},
    {"debounceLongBurstKeepsTheTail", debounce300, every100(11), {{1300, 10}}},
    {"debounceValueExactlyAtQuietEnd", debounce300, {{0, 1}, {300, 2}}, {{300, 1}, {600, 2}}},
    {"throttleLatestFirstValueAtOnceThenLatestOfInterval", throttleLatest500, {{0, 1}, {100, 2}, {200, 3}}, {{0, 1}, {500, 3}}},
    {"throttleFirstFirstValueAtOnceThenFirstOfInterval", throttleFirst500, {{0, 1}, {100, 2}, {200, 3}}, {{0, 1}, {500, 2}}},
    {"throttleLatestSteadyStream", throttleLatest500, every100(10), {{0, 0}, {500, 4}, {1000, 9}}},
    {"throttleFirstSteadyStream", throttleFirst500, every100(10), {{0, 0}, {500, 1}, {1000, 5}}},
    {"throttleValueAfterAQuietIntervalPassesAtOnce", throttleLatest500, {{0, 1}, {700, 2}}, {{0, 1}, {700, 2}}},
};

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Timing, TimedOperator, ::testing::ValuesIn(kTimingCases),
                         [](const auto& info) { return info.param.name; });

TEST(Debounce, CompletionWaitsForTheHeldValue) {
    // The completion is sent at 100 while 2 is held until 100 + 300 = 400; it must follow that
    // value, not overtake or discard it.
    auto t = run(debounce300, {{0, 1}, {100, 2}}, 1000, /*completeAfterInput=*/true);
    EXPECT_EQ(t.delivered, (std::vector<At>{{400, 2}}));
    EXPECT_TRUE(t.finished);
    EXPECT_EQ(t.finishedAt, 400);
}

TEST(Throttle, CompletionWaitsForTheHeldValue) {
    // 1 passes at once, and 2 is still held when the completion arrives at 100, so the end has to
    // wait for the interval to close at 500.
    auto t = run(throttleLatest500, {{0, 1}, {100, 2}}, 1000, /*completeAfterInput=*/true);
    EXPECT_EQ(t.delivered, (std::vector<At>{{0, 1}, {500, 2}}));
    EXPECT_TRUE(t.finished);
}

TEST(Debounce, CancelledBeforeTheQuietPeriodEndsDeliversNothing) {
    ScopedManualClock clock;
    PassthroughSubject<int> subject;
    int delivered = 0;
    auto sub = subject.debounce(200ms, DispatchQueue::main()).sink([&](int) { ++delivered; });
    subject.send(1);
    sub.cancel();
    // Goes well past the 200 ms quiet period, so a timer that survived the cancel would deliver
    // during the drain.
    clock->advance(1s);
    test::drainMainQueue();
    EXPECT_EQ(delivered, 0);
}

TEST(ReceiveOn, MainQueueDeliversLaterInOrderOnTheMainThread) {
    PassthroughSubject<int> subject;
    std::vector<int> out;
    bool onMain = true;
    bool finished = false;
    auto sub = subject.receiveOn(DispatchQueue::main()).sink(
        [&](int v) {
            out.push_back(v);
            // Once false it stays false, so a single delivery off the main thread fails the test.
            onMain = onMain && isMainThread();
        },
        [&] { finished = true; });
    for (int i = 0; i < 5; ++i) subject.send(i);
    // Queued behind the five values, so it must not reach the subscriber before them.
    subject.sendCompletion();
    EXPECT_TRUE(out.empty()) << "delivered inside the sender's call";
    test::drainMainQueue();
    EXPECT_EQ(out, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(finished);
    EXPECT_TRUE(onMain);
}

TEST(ReceiveOn, ValuesSentFromAnotherThreadArriveInOrder) {
    PassthroughSubject<int> subject;
    std::vector<int> out;
    // Atomic because a wrong delivery would write it from the sender's thread.
    std::atomic<bool> offMain{false};
    auto sub = subject.receiveOn(DispatchQueue::main()).sink([&](int v) {
        if (!isMainThread()) offMain = true;
        out.push_back(v);
    });
    std::thread sender([&] {
        for (int i = 0; i < 500; ++i) subject.send(i);
    });
    // All 500 values are sent before the main queue is run, so the order checked below is the
    // order in which they were queued.
    sender.join();
    ASSERT_TRUE(test::runMainUntil([&] { return out.size() == 500; }));
    std::vector<int> expected(500);
    for (int i = 0; i < 500; ++i) expected[i] = i;
    EXPECT_EQ(out, expected);
    EXPECT_FALSE(offMain.load());
}

TEST(ReceiveOn, ValuesQueuedBeforeCancelAreDropped) {
    PassthroughSubject<int> subject;
    int delivered = 0;
    auto sub = subject.receiveOn(DispatchQueue::main()).sink([&](int) { ++delivered; });
    subject.send(1);
    subject.send(2);
    // Both values are already waiting in the main queue; the drain must not hand them to the
    // cancelled subscriber.
    sub.cancel();
    test::drainMainQueue();
    EXPECT_EQ(delivered, 0);
}

}  // namespace
}  // namespace platform
