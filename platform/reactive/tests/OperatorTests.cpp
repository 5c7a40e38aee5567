// Value operators, combineLatest and merge.

#include "platform/reactive/Reactive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace platform {
namespace {

// One row of the table below: input is sent one value at a time through the operator that apply
// builds, and expected is what must come out, in order.
struct OperatorCase {
    std::string name;
    std::function<AnyPublisher<int>(AnyPublisher<int>)> apply;
    std::vector<int> input;
    std::vector<int> expected;
    bool finishesEarly = false;  // the operator completes (and cancels upstream) by itself
};

// GoogleTest finds this by argument-dependent lookup and prints the case name on failure instead
// of the raw bytes of the struct.
void PrintTo(const OperatorCase& c, std::ostream* os) { *os << c.name; }

class ValueOperator : public ::testing::TestWithParam<OperatorCase> {};

// Runs each case through a fresh subject. Output and completion are checked before the source
// completes, so an operator that ends by itself is told apart from one that only passes the
// source's completion on.
TEST_P(ValueOperator, TransformsTheSequence) {
    const auto& c = GetParam();
    PassthroughSubject<int> subject;
    std::vector<int> out;
    bool finished = false;
    // The token has to be kept in a variable: a discarded one would cancel the subscription before
    // the first value.
    auto sub = c.apply(subject.eraseToAnyPublisher()).sink([&](int v) { out.push_back(v); }, [&] { finished = true; });
    for (int v : c.input) subject.send(v);
    EXPECT_EQ(out, c.expected);
    EXPECT_EQ(finished, c.finishesEarly);
    if (c.finishesEarly) {
        EXPECT_EQ(subject.subscriberCount(), 0u) << "upstream still subscribed";
    }
    // Every operator forwards completion.
    subject.sendCompletion();
    EXPECT_TRUE(finished);
}

// The chain case shows that order matters: 0, 1, 1, 2, 0, 2 becomes 0, 1, 2, 0, 2 without
// duplicates, then 1, 2, 2 after the filter, and 2, 2 after dropFirst. The two equal values stay
// because duplicates were removed before the filter took out the 0 between them. In
// firstWhereNoMatch nothing matches, so the stream ends only with its source.
const OperatorCase kOperatorCases[] = {
    {"map", [](auto p) { return p.map([](int v) { return v * 2; }); }, {1, 2, 3}, {2, 4, 6}},
    {"mapToOtherTypeAndBack",
     [](auto p) { return p.map([](int v) { return std::to_string(v) + "0"; }).map([](const std::string& s) { return std::stoi(s); }); },
     {1, 2},
     {10, 20}},
    {"compactMap",
     [](auto p) { return p.compactMap([](int v) { return v % 2 ? std::optional<int>(v) : std::nullopt; }); },
     {1, 2, 3, 4},
     {1, 3}},
    {"filter", [](auto p) { return p.filter([](int v) { return v > 2; }); }, {1, 3, 2, 4}, {3, 4}},
    {"removeDuplicates", [](auto p) { return p.removeDuplicates(); }, {1, 1, 2, 2, 2, 1, 3, 3}, {1, 2, 1, 3}},
    {"removeDuplicatesComparesWithLastPassedValue",
     [](auto p) { return p.removeDuplicates([](int prev, int cur) { return std::abs(prev - cur) < 2; }); },
     {10, 11, 12, 13, 20},  // 12 is within 2 of 11 but 11 was dropped: compared against 10
     {10, 12, 20}},
    {"dropFirst", [](auto p) { return p.dropFirst(); }, {1, 2, 3}, {2, 3}},
    {"dropFirstMoreThanSent", [](auto p) { return p.dropFirst(5); }, {1, 2, 3}, {}},
    {"dropWhile", [](auto p) { return p.dropWhile([](int v) { return v < 3; }); }, {1, 2, 3, 1, 4}, {3, 1, 4}},
    {"firstWhere", [](auto p) { return p.first([](int v) { return v > 1; }); }, {1, 2, 3}, {2}, true},
    {"first", [](auto p) { return p.first(); }, {5, 6}, {5}, true},
    {"firstWhereNoMatch", [](auto p) { return p.first([](int v) { return v > 9; }); }, {1, 2}, {}},
    {"chain", [](auto p) { return p.removeDuplicates().filter([](int v) { return v != 0; }).dropFirst(); }, {0, 1, 1, 2, 0, 2}, {2, 2}},
};

// The case name becomes part of the test name, so names must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Operators, ValueOperator, ::testing::ValuesIn(kOperatorCases),
                         [](const auto& info) { return info.param.name; });

TEST(Operators, StatePerSubscription) {
    // Two subscriptions to one dropFirst publisher each drop their own first value.
    PassthroughSubject<int> subject;
    auto dropped = subject.dropFirst();
    std::vector<int> a, b;
    auto ca = dropped.sink([&](int v) { a.push_back(v); });
    subject.send(1);
    // Subscribes after 1 was sent, so its dropped value is 2 and it sees only 3, while the earlier
    // subscription has already dropped 1 and sees both.
    auto cb = dropped.sink([&](int v) { b.push_back(v); });
    subject.send(2);
    subject.send(3);
    EXPECT_EQ(a, (std::vector<int>{2, 3}));
    EXPECT_EQ(b, (std::vector<int>{3}));
}

TEST(Operators, CancelReleasesTheWholeChain) {
    PassthroughSubject<int> subject;
    auto tracker = std::make_shared<int>(0);
    std::weak_ptr<int> watch = tracker;
    // The intermediate publishers are temporaries that die with this statement. After
    // tracker.reset() only the live subscription can keep the captured pointer alive.
    auto c = subject.map([tracker](int v) { return v + *tracker; }).filter([](int) { return true; }).sink([](int) {});
    tracker.reset();
    EXPECT_EQ(subject.subscriberCount(), 1u);
    EXPECT_FALSE(watch.expired());
    // c stays in scope through the checks below, so it is cancel() itself, not the token's
    // destruction, that has to release the captures.
    c.cancel();
    EXPECT_EQ(subject.subscriberCount(), 0u);
    EXPECT_TRUE(watch.expired());
}

// Nothing comes out until both sources have a value, and then only the latest of each counts: a's
// 1 is replaced by 2 before b sends, so the first tuple is 2 with x.
TEST(CombineLatest, WaitsForEverySourceThenEmitsOnEachChange) {
    PassthroughSubject<int> a;
    PassthroughSubject<std::string> b;
    std::vector<std::tuple<int, std::string>> out;
    auto c = a.combineLatest(b).sink([&](const std::tuple<int, std::string>& t) { out.push_back(t); });
    a.send(1);
    a.send(2);
    EXPECT_TRUE(out.empty());
    b.send("x");
    a.send(3);
    b.send("y");
    using T = std::tuple<int, std::string>;
    EXPECT_EQ(out, (std::vector<T>{T{2, "x"}, T{3, "x"}, T{3, "y"}}));
}

TEST(CombineLatest, ThreeSourcesWithReplayingSourcesEmitAtOnce) {
    CurrentValueSubject<int> a(1);
    Published<bool> b{true};
    PassthroughSubject<char> c;
    std::vector<std::tuple<int, bool, char>> out;
    // a and b hand over 1 and true on subscription, so only c is missing. Its first value
    // completes the tuple, and the later change of b reuses the stored 1 and q.
    auto sub = a.combineLatest(b.publisher(), c).sink([&](const auto& t) { out.push_back(t); });
    EXPECT_TRUE(out.empty());  // c has not produced a value yet
    c.send('q');
    b = false;
    using T = std::tuple<int, bool, char>;
    EXPECT_EQ(out, (std::vector<T>{T{1, true, 'q'}, T{1, false, 'q'}}));

    CurrentValueSubject<int> x(7);
    CurrentValueSubject<int> y(8);
    std::vector<std::tuple<int, int>> both;
    // Both sources replay, so the single tuple arrives while sink() is still running, with no send
    // at all.
    auto sub2 = x.combineLatest(y).sink([&](const auto& t) { both.push_back(t); });
    EXPECT_EQ(both, (std::vector<std::tuple<int, int>>{{7, 8}}));
}

// One finished source is not the end, since the other may still send. The second half checks that
// a single cancel removes the subscription from both sources.
TEST(CombineLatest, FinishesWhenAllSourcesFinishAndCancelsAllOfThem) {
    PassthroughSubject<int> a, b;
    bool finished = false;
    auto c = a.combineLatest(b).sink([](const auto&) {}, [&] { finished = true; });
    a.sendCompletion();
    EXPECT_FALSE(finished);
    b.sendCompletion();
    EXPECT_TRUE(finished);

    PassthroughSubject<int> x, y;
    auto d = x.combineLatest(y).sink([](const auto&) {});
    EXPECT_EQ(x.subscriberCount() + y.subscriberCount(), 2u);
    d.cancel();
    EXPECT_EQ(x.subscriberCount() + y.subscriberCount(), 0u);
}

// Values come out in the order they were sent, whichever source they came from. c still gets 5
// through after a and b have finished, and the merged stream completes only with the last source.
TEST(Merge, InterleavesAndFinishesAfterAllSources) {
    PassthroughSubject<int> a, b, c;
    std::vector<int> out;
    bool finished = false;
    auto sub = a.merge(b, c).sink([&](int v) { out.push_back(v); }, [&] { finished = true; });
    a.send(1);
    b.send(2);
    c.send(3);
    a.send(4);
    a.sendCompletion();
    b.sendCompletion();
    c.send(5);
    EXPECT_FALSE(finished);
    c.sendCompletion();
    EXPECT_TRUE(finished);
    EXPECT_EQ(out, (std::vector<int>{1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace platform
