/*
 * Pins down the contract of the free-function collection helpers: indexing that answers nullopt
 * instead of reading out of bounds, searches whose predicate may fail, conversions to
 * dictionaries, and the slicing, chunking, copying and trimming of arrays. The tests share no
 * state, so they can run in any order. Results come in two shapes: owning vectors, compared whole,
 * and ArraySlice views, which keep the positions of the array they were cut from instead of
 * counting from zero. Expected values are written out literally, so a change in order, clamping or
 * the treatment of duplicates shows up as a failed comparison.
 */
#include "Divodizara/core/Collections.h"

#include "platform/core/Error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace divodizara;
using divodizara::operator+;
using divodizara::operator+=;

namespace {

using Ints = std::vector<int>;
using Positions = std::vector<std::ptrdiff_t>;

// Walks from startIndex up to, but not including, endIndex, so an empty slice gives an empty list.
// No element is read, which lets a test check positions apart from values.
template <class T>
Positions positionsOf(const ArraySlice<T>& slice) {
    Positions out;
    for (auto p = slice.startIndex(); p < slice.endIndex(); ++p) out.push_back(p);
    return out;
}

TEST(CollectionIndexing, SafeSubscriptAnswersOnlyValidPositions) {
    const Ints three{10, 20, 30};
    EXPECT_EQ(subscriptSafe(three, 0), 10);
    EXPECT_EQ(subscriptSafe(three, 2), 30);
    EXPECT_EQ(subscriptSafe(three, -1), std::nullopt);
    EXPECT_EQ(subscriptSafe(three, 3), std::nullopt);
    // With a count of 0 even position 0 is out of range.
    EXPECT_EQ(subscriptSafe(Ints{}, 0), std::nullopt);
    // Other integer-indexed collections answer the same way.
    EXPECT_EQ(subscriptSafe(std::deque<char>{'a'}, 0), 'a');
}

TEST(CollectionIndexing, SafeSubscriptOfASliceUsesTheArrayPositions) {
    const Ints seven{0, 1, 2, 3, 4, 5, 6};
    const auto tail = last(seven, 3);  // positions 4 ... 6
    // The array's values equal their positions, so position 4 holds 4. A slice counting from zero
    // would stop at position 2 and answer nullopt here.
    EXPECT_EQ(subscriptSafe(tail, 4), 4);
    EXPECT_EQ(subscriptSafe(tail, 0), std::nullopt);
    // The half-open range 0..<6 meets the slice's positions 4, 5 and 6 in 4 and 5 only; 6 is cut
    // off by the range, not by the slice.
    EXPECT_EQ(subscriptSafeIdxs(tail, IntRange{0, 6}), (Ints{4, 5}));
}

TEST(CollectionIndexing, SafeIndexListsAndRanges) {
    const std::vector<std::string> three{"a", "b", "c"};
    // The list is followed in the order given: 2 gives "c", 9 is dropped, 0 gives "a", and the
    // repeated 2 gives "c" again.
    EXPECT_EQ(subscriptSafeIdxs(three, Positions{2, 9, 0, 2}), (std::vector<std::string>{"c", "a", "c"}));
    EXPECT_EQ(subscriptSafeIdxs(three, IntRange{1, 10}), (std::vector<std::string>{"b", "c"}));
    // A closed range includes its upper bound, so -4...0 still reaches position 0.
    EXPECT_EQ(subscriptSafeIdxs(three, ClosedIntRange{-4, 0}), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(subscriptSafeIdxs(three, IntRange{5, 1}).empty());
    // Position 2 is valid here, so the empty answer comes from the reversed bounds alone.
    EXPECT_TRUE(subscriptSafeIdxs(three, ClosedIntRange{2, 1}).empty());
}

TEST(CollectionIndexing, InfinityIndexWrapsAroundTheCount) {
    const Ints five{0, 1, 2, 3, 4};
    // Each pair is a position and the expected element, which equals the wrapped position. The %
    // operator keeps the sign of the dividend: -6 % 5 is -1 and needs 5 added to reach 4, while -5
    // % 5 is 0 and must stay 0.
    const std::pair<std::ptrdiff_t, int> cases[] = {{7, 2}, {-1, 4}, {-5, 0}, {0, 0}, {5, 0}, {-6, 4}};
    for (auto [position, expected] : cases) EXPECT_EQ(subscriptInfinityIdx(five, position), expected) << position;
    // A count of 0 cannot be divided by, so the empty case has to be answered before any wrapping.
    EXPECT_EQ(subscriptInfinityIdx(Ints{}, 3), std::nullopt);
}

TEST(CollectionSearch, FirstIndexIntWithPlainAndFalliblePredicates) {
    const Ints values{5, 6, 7, 8};
    EXPECT_EQ(firstIndexInt(values, [](int v) { return v == 5; }), 0);
    EXPECT_EQ(firstIndexInt(values, [](int v) { return v > 6; }), 2);
    EXPECT_EQ(firstIndexInt(values, [](int v) { return v > 100; }), std::nullopt);
    // Offsets, not keys, for collections that are not arrays.
    const std::map<std::string, int> byName{{"a", 1}, {"b", 2}};
    // A map iterates in key order, so "b" is the second entry and has offset 1. The predicate
    // receives the key-value pair.
    EXPECT_EQ(firstIndexInt(byName, [](const auto& entry) { return entry.second == 2; }), 1);

    int visited = 0;
    // The explicit return type lets one lambda return either a bool or an Error. The counter tells
    // an early stop from a search that ran on.
    auto failsOnSix = [&](int v) -> platform::Result<bool> {
        ++visited;
        if (v == 6) return platform::Error("Test", 1, "six");
        return v == 8;
    };
    // 8 would match at offset 3, but 6 fails first. The answer is the same nullopt as for no
    // match, so a caller cannot tell the two apart.
    EXPECT_EQ(firstIndexInt(values, failsOnSix), std::nullopt);
    EXPECT_EQ(visited, 2);  // the failure ends the search
    EXPECT_EQ(firstIndexInt(values, [](int v) -> platform::Result<bool> { return v == 7; }), 2);
}

TEST(CollectionSearch, AtLeastOneSatisfyPassesTheErrorOn) {
    const Ints values{1, 2, 3};
    EXPECT_TRUE(atLeastOneSatisfy(values, [](int v) { return v == 3; }));
    EXPECT_FALSE(atLeastOneSatisfy(values, [](int v) { return v == 4; }));
    EXPECT_FALSE(atLeastOneSatisfy(Ints{}, [](int) { return true; }));

    auto failsOnTwo = [](int v) -> platform::Result<bool> {
        if (v == 2) return platform::Error("Test", 42, "two");
        return v == 3;
    };
    // 1 gives false and 2 fails before 3 can match. Unlike firstIndexInt, a fallible predicate
    // makes the answer a Result, so the caller sees the error itself.
    auto failed = atLeastOneSatisfy(values, failsOnTwo);
    ASSERT_TRUE(failed.isFailure());
    EXPECT_EQ(failed.error().code(), 42);
    EXPECT_TRUE(atLeastOneSatisfy(values, [](int v) -> platform::Result<bool> { return v == 1; }).value());
}

// Carries a key and a number that tells apart elements sharing that key. Equality compares both
// fields, so {"a", 1} and {"a", 3} differ.
struct Named {
    std::string name;
    int size = 0;
    bool operator==(const Named&) const = default;
};

TEST(CollectionConversions, ToDictionaryLaterEntriesReplaceEarlierOnes) {
    const std::vector<Named> items{{"a", 1}, {"b", 2}, {"a", 3}};
    std::vector<std::string> order;
    auto byName = toDictionary(items, &Named::name, [&](const Named& n) {
        order.push_back(n.name);
        return n.size;
    });
    EXPECT_EQ(byName, (std::unordered_map<std::string, int>{{"a", 3}, {"b", 2}}));
    // The value function runs for the replaced element too: "a" is recorded twice although only
    // its last value, 3, remains.
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "a"}));

    // With a single function the element itself is the key, so the repeated 2 collapses into one
    // entry, 2 to 4.
    EXPECT_EQ(toDictionary(Ints{1, 2, 2}, [](int v) { return v * v; }), (std::unordered_map<int, int>{{1, 1}, {2, 4}}));
    // Elements inside a group keep their input order; the order of the groups plays no part in
    // comparing unordered maps.
    EXPECT_EQ(toDictionaryGroupedBy(Ints{1, 2, 3, 4, 5}, [](int v) { return v % 2; }),
              (std::unordered_map<int, Ints>{{1, {1, 3, 5}}, {0, {2, 4}}}));
}

TEST(ArrayHelpers, MapToPairsPositionsOfTheLongerArray) {
    using Pair = std::pair<std::optional<std::string>, std::optional<int>>;
    // Both parameters are optional because the function is called for each position of the longer
    // array, with nullopt where the shorter one has run out.
    auto pair = [](std::optional<std::string> a, std::optional<int> b) { return Pair(a, b); };
    EXPECT_EQ(mapTo(std::vector<std::string>{"a"}, Ints{}, pair), (std::vector<Pair>{{"a", std::nullopt}}));
    EXPECT_EQ(mapTo(std::vector<std::string>{"a", "b", "c"}, Ints{9}, pair),
              (std::vector<Pair>{{"a", 9}, {"b", std::nullopt}, {"c", std::nullopt}}));
    EXPECT_EQ(mapTo(std::vector<std::string>{}, Ints{1, 2}, pair),
              (std::vector<Pair>{{std::nullopt, 1}, {std::nullopt, 2}}));
    EXPECT_TRUE(mapTo(std::vector<std::string>{}, Ints{}, pair).empty());
}

TEST(ArrayHelpers, SumAndJoin) {
    const std::vector<Named> items{{"ab", 2}, {"c", 5}};
    EXPECT_EQ(sum(items, [](const Named& n) { return n.size; }), 7);
    // The total takes the type the function returns: 1.0 + 2.5 is 3.5, which an int accumulator
    // would cut short.
    EXPECT_DOUBLE_EQ(sum(items, [](const Named& n) { return n.size / 2.0; }), 3.5);
    EXPECT_EQ(join(items, [](const Named& n) { return n.name; }), "abc");
    EXPECT_EQ(sum(std::vector<Named>{}, [](const Named& n) { return n.size; }), 0);
    EXPECT_EQ(join(std::vector<Named>{}, [](const Named& n) { return n.name; }), "");
}

TEST(ArrayHelpers, SplitBySharesStorageAndKeepsPositions) {
    const Ints seven{0, 1, 2, 3, 4, 5, 6};
    auto slices = splitBy(seven, 3);
    ASSERT_EQ(slices.size(), 3u);
    EXPECT_EQ(positionsOf(slices[0]), (Positions{0, 1, 2}));
    EXPECT_EQ(positionsOf(slices[1]), (Positions{3, 4, 5}));
    EXPECT_EQ(positionsOf(slices[2]), (Positions{6}));
    EXPECT_EQ(slices[1].startIndex(), 3);
    // Slices are subscripted by array position, so 3 names the first element of the second slice.
    EXPECT_EQ(slices[1][3], 3);
    // Equal addresses show that a slice is a view, so the array must outlive its slices.
    EXPECT_EQ(slices[1].elements().data(), seven.data() + 3);
    EXPECT_EQ(asArray(slices[2]), (Ints{6}));

    const Ints none;
    EXPECT_TRUE(splitBy(none, 3).empty());
    // A negative size gives no slices at all, whereas chunkedBy treats sizes below one as one.
    EXPECT_TRUE(splitBy(seven, -1).empty());
    EXPECT_EQ(splitBy(seven, 10).size(), 1u);
}

TEST(ArrayHelpers, ChunkedCopies) {
    const Ints seven{0, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(chunkedBy(seven, 3), (std::vector<Ints>{{0, 1, 2}, {3, 4, 5}, {6}}));
    const std::vector<Ints> singles{{0}, {1}, {2}, {3}, {4}, {5}, {6}};
    EXPECT_EQ(chunkedBy(seven, 0), singles);
    EXPECT_EQ(chunkedBy(seven, -2), singles);
    EXPECT_TRUE(chunkedBy(Ints{}, 2).empty());

    const Ints ten{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The argument is the number of chunks wanted. 10 / 3 rounds down to chunks of 3, so the
    // leftover 9 forms a fourth chunk.
    EXPECT_EQ(chunkedInto(ten, 3), (std::vector<Ints>{{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {9}}));
    // 2 / 5 rounds down to 0, which acts as a size of one: two chunks, not five.
    EXPECT_EQ(chunkedInto(Ints{1, 2}, 5), (std::vector<Ints>{{1}, {2}}));
}

TEST(ArrayHelpers, RecursiveFlatMapListsEachLevelAfterItsParents) {
    const std::map<std::string, std::vector<std::string>> children{{"A", {"B", "C"}}, {"B", {"D"}}, {"X", {"Y"}}};
    auto childrenOf = [&](const std::string& node) {
        auto it = children.find(node);
        return it == children.end() ? std::vector<std::string>{} : it->second;
    };
    EXPECT_EQ(recursiveFlatMap(std::vector<std::string>{"A"}, childrenOf), (std::vector<std::string>{"A", "B", "C", "D"}));
    // This is not a plain breadth-first order: the whole subtree below A, with D, is listed before
    // X's child Y. Only siblings stay together ahead of their own children.
    EXPECT_EQ(recursiveFlatMap(std::vector<std::string>{"A", "X"}, childrenOf),
              (std::vector<std::string>{"A", "X", "B", "C", "D", "Y"}));
    EXPECT_TRUE(recursiveFlatMap(std::vector<std::string>{}, childrenOf).empty());
}

TEST(ArrayHelpers, CopyingVariantsLeaveTheArrayAlone) {
    const Ints base{1, 2, 3};
    EXPECT_EQ(inserting(base, 9, 0), (Ints{9, 1, 2, 3}));
    EXPECT_EQ(inserting(base, 9, 3), (Ints{1, 2, 3, 9}));
    EXPECT_EQ(inserting(base, 9, 99), (Ints{1, 2, 3, 9}));  // outside 0...count: clamped
    EXPECT_EQ(insertingContentsOf(base, Ints{7, 8}, 1), (Ints{1, 7, 8, 2, 3}));
    EXPECT_EQ(appending(base, 4), (Ints{1, 2, 3, 4}));
    EXPECT_EQ(appendingContentsOf(base, Ints{4, 5}), (Ints{1, 2, 3, 4, 5}));
    EXPECT_EQ(base + 4, (Ints{1, 2, 3, 4}));
    EXPECT_EQ(replacingAllValues(Ints{1, 2, 1}, 1, 0), (Ints{0, 2, 0}));
    EXPECT_EQ(base, (Ints{1, 2, 3}));

    Ints grown{1};
    grown += 2;
    EXPECT_EQ(grown, (Ints{1, 2}));
}

TEST(ArrayHelpers, FirstLastAndTakeClamp) {
    const Ints four{10, 11, 12, 13};
    EXPECT_EQ(asArray(first(four, 2)), (Ints{10, 11}));
    EXPECT_EQ(asArray(first(four, 9)), four);
    EXPECT_TRUE(first(four, -1).empty());
    EXPECT_EQ(asArray(last(four, 2)), (Ints{12, 13}));
    EXPECT_EQ(last(four, 2).startIndex(), 2);
    EXPECT_EQ(asArray(last(four, 9)), four);

    struct Case {
        ClosedIntRange range;
        Positions positions;
    };
    // Bounds are clamped to positions 0...3: -5...1 becomes 0...1 and 3...10 becomes 3. A range
    // wholly past the end, or a reversed one, selects nothing.
    const Case cases[] = {
        {{-5, 1}, {0, 1}}, {{3, 10}, {3}}, {{5, 9}, {}}, {{1, 2}, {1, 2}}, {{2, 1}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.range.lowerBound << "..." << c.range.upperBound);
        EXPECT_EQ(positionsOf(take(four, c.range)), c.positions);
    }
    const Ints none;
    EXPECT_TRUE(take(none, ClosedIntRange{0, 3}).empty());
}

TEST(ArrayHelpers, DistinctKeepsFirstOccurrences) {
    EXPECT_EQ(distinct(Ints{3, 1, 3, 2, 1}), (Ints{3, 1, 2}));
    EXPECT_EQ(distinctAlter(Ints{3, 1, 3, 2, 1}), (Ints{3, 1, 2}));
    EXPECT_TRUE(distinct(Ints{}).empty());

    Ints changing{2, 2, 1, 2};
    removeDuplicates(changing);
    EXPECT_EQ(changing, (Ints{2, 1}));

    // Kept elements are moved forward over the dropped ones: a moved-from (empty) slot is never
    // taken for the empty value, nor a later repeat of a moved element for a new one.
    const std::string a(40, 'a'), b(40, 'b'), c(40, 'c');
    // Forty characters exceed the inline buffer of the usual std::string implementations, so a
    // move empties its source. Here b moves from position 2 to 1, "" from 3 to 2 and c from 5 to
    // 3.
    std::vector<std::string> names{a, a, b, "", b, c, "", a, c};
    removeDuplicates(names);
    EXPECT_EQ(names, (std::vector<std::string>{a, b, "", c}));
}

TEST(ArrayHelpers, DistinctByKeyKeepsTheLastElementPerKey) {
    const std::vector<Named> items{{"k1", 1}, {"k2", 2}, {"k1", 3}};
    auto kept = distinct(items, &Named::name);
    // Sorting by size gives one fixed order, so the test does not depend on the order in which
    // distinct returns the kept elements.
    std::sort(kept.begin(), kept.end(), [](const Named& a, const Named& b) { return a.size < b.size; });
    EXPECT_EQ(kept, (std::vector<Named>{{"k2", 2}, {"k1", 3}}));
}

TEST(ArrayHelpers, CircleIterationWrapsAtTheEnds) {
    const std::vector<char> abc{'a', 'b', 'c'};
    EXPECT_EQ(circleIterationNext(abc, 'a'), 'b');
    EXPECT_EQ(circleIterationNext(abc, 'c'), 'a');
    EXPECT_EQ(circleIterationPrev(abc, 'a'), 'c');
    EXPECT_EQ(circleIterationPrev(abc, 'b'), 'a');
    EXPECT_EQ(circleIterationNext(abc, 'z'), std::nullopt);
    EXPECT_EQ(circleIterationPrev(abc, 'z'), std::nullopt);
    // A single element is its own neighbour, since stepping past the end wraps back to it.
    EXPECT_EQ(circleIterationNext(std::vector<char>{'x'}, 'x'), 'x');
}

TEST(ArrayHelpers, RemovingInPlace) {
    std::vector<std::string> items{"a", "b", "a"};
    EXPECT_TRUE(remove(items, "a"));
    EXPECT_EQ(items, (std::vector<std::string>{"b", "a"}));
    EXPECT_FALSE(remove(items, "z"));
    EXPECT_EQ(items, (std::vector<std::string>{"b", "a"}));

    Ints values{1, 4, 6, 8};
    // Only the first match goes: 4 is removed, while 6 and 8, also even, stay.
    removeFirst(values, [](int v) { return v % 2 == 0; });
    EXPECT_EQ(values, (Ints{1, 6, 8}));
    removeFirst(values, [](int v) { return v > 100; });
    EXPECT_EQ(values, (Ints{1, 6, 8}));
}

}  // namespace
