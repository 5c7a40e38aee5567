/*
 * Checks folds whose step may fail, in two styles: stop at the first failure, or go on and collect
 * the errors by element. The map-like forms build lists in the same two styles, and the pipe
 * operator picks its behaviour from what the closure returns. The last test runs blocks on a
 * shared pool and waits for their results. Steps count their calls where it matters which elements
 * were visited.
 */
#include "Divodizara/core/ReduceCatch.h"

#include "Divodizara/core/Errors.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace divodizara;
using platform::Result;

namespace {
// Adds the element's length; fails for elements that start with "!".
Result<int> addLength(int sum, const std::string& element) {
    // The empty check comes first, so the first character is read only when there is one. An empty
    // element is valid and adds 0.
    if (!element.empty() && element[0] == '!') return WTF("bad " + element, 0);
    return sum + static_cast<int>(element.size());
}
}  // namespace

TEST(ReduceCatch, ReduceStopsAtTheFirstFailure) {
    int calls = 0;
    // Wraps addLength to count visits, so stopping early can be seen and not merely assumed from
    // the result.
    auto counted = [&](int sum, const std::string& e) {
        ++calls;
        return addLength(sum, e);
    };
    // "a" gives 1 and "!b" fails on the second call. The later "!d" would fail as well, so the
    // message also shows which error is kept.
    auto failed = reduce(std::vector<std::string>{"a", "!b", "cc", "!d", "e"}, 0, counted);
    ASSERT_TRUE(failed.isFailure());
    EXPECT_EQ(failed.error().localizedDescription(), "bad !b");
    EXPECT_EQ(calls, 2) << "the remaining elements are not visited";

    calls = 0;
    // The start value takes part in the sum: 10 + 1 + 2 = 13.
    EXPECT_EQ(reduce(std::vector<std::string>{"a", "bb"}, 10, counted).value(), 13);
    calls = 0;
    // With no elements the start value comes back unchanged and the step is not called.
    EXPECT_EQ(reduce(std::vector<std::string>{}, 7, counted).value(), 7);
    EXPECT_EQ(calls, 0);
}

TEST(ReduceCatch, ReduceCatchVisitsEveryElementAndCollectsErrorsPerElement) {
    // A failing element leaves the running sum alone: 1 after "a", still 1 after "!b", then 1 + 3
    // = 4.
    auto caught = reduceCatch(std::vector<std::string>{"a", "!b", "ccc"}, 0, addLength);
    EXPECT_EQ(caught.results, 4) << "accumulated from a and ccc only";
    ASSERT_EQ(caught.errors.size(), 1u);
    // Errors are stored under the element itself, so the element type has to work as a map key.
    EXPECT_EQ(caught.errors.at("!b").localizedDescription(), "bad !b");

    // Two equal elements that both fail keep one entry: the later error.
    int attempt = 0;
    auto twice = reduceCatch(std::vector<std::string>{"x", "y", "x"}, 0, [&](int sum, const std::string& e) -> Result<int> {
        ++attempt;
        // The attempt number in the text tells the two failures of "x" apart: they happen at
        // attempts 1 and 3, and "y" adds 1 between them.
        if (e == "x") return WTF("x failed at attempt " + std::to_string(attempt), 0);
        return sum + 1;
    });
    EXPECT_EQ(twice.results, 1);
    ASSERT_EQ(twice.errors.size(), 1u);
    EXPECT_EQ(twice.errors.at("x").localizedDescription(), "x failed at attempt 3");
}

TEST(ReduceCatch, FlatMapFormsGatherValuesInOrder) {
    auto parse = [](const std::string& e) -> Result<int> {
        if (e.empty() || e[0] == '!') return WTF("not a number: " + e, 0);
        return std::stoi(e);
    };
    EXPECT_EQ(flatMap(std::vector<std::string>{"1", "2", "3"}, parse).value(), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(flatMap(std::vector<std::string>{}, parse).value().empty());
    // One failure makes the whole result a failure, so the 1 parsed before it is lost as well.
    auto failed = flatMap(std::vector<std::string>{"1", "!", "3"}, parse);
    ASSERT_TRUE(failed.isFailure());
    EXPECT_EQ(failed.error().localizedDescription(), "not a number: !");

    auto caught = flatMapCatch(std::vector<std::string>{"1", "!x", "3", "!y"}, parse);
    // The good values keep their order and close up, so positions no longer match the input: 3
    // moves from index 2 to 1.
    EXPECT_EQ(caught.results, (std::vector<int>{1, 3}));
    EXPECT_EQ(caught.errors.size(), 2u);
    EXPECT_TRUE(caught.errors.count("!x") && caught.errors.count("!y"));
}

TEST(ReduceCatch, PipeOperatorMapsFlatMapsOrFolds) {
    const std::vector<int> list{1, 2, 3};
    // A closure that returns a plain value maps one to one.
    EXPECT_EQ(list | [](int v) { return v * 10; }, (std::vector<int>{10, 20, 30}));
    // Returned lists are joined into one; v copies of v give 1, then 2 2, then 3 3 3.
    EXPECT_EQ(list | [](int v) { return std::vector<int>(static_cast<std::size_t>(v), v); },
              (std::vector<int>{1, 2, 2, 3, 3, 3}));
    auto results = list | [](int v) -> Result<int> {
        if (v == 2) return WTF("two", 0);
        return v;
    };
    // The Result wraps the whole list and not each element, so one check covers them all.
    static_assert(std::is_same_v<decltype(results), Result<std::vector<int>>>);
    ASSERT_TRUE(results.isFailure());
    EXPECT_EQ(results.error().localizedDescription(), "two");
}

TEST(ReduceCatch, AsyncBridgesRunOnThePoolAndKeepTheResult) {
    const auto caller = std::this_thread::get_id();
    std::thread::id ran;
    auto ok = asyncFunc([&]() -> Result<int> {
        ran = std::this_thread::get_id();
        return 42;
    });
    // wait has to come before ran is read: the pool thread writes ran through a reference, and the
    // write is finished once the result is there.
    EXPECT_EQ(ok.wait().value(), 42);
    EXPECT_NE(ran, caller) << "the block runs on the shared pool, not on the caller's thread";

    auto failed = asyncFunc([]() -> Result<std::string> { return WTF("nope", 7); });
    auto result = failed.wait();
    ASSERT_TRUE(result.isFailure());
    EXPECT_EQ(result.error(), WTF("nope", 7));
    // Compared separately, because error equality does not take the message into account.
    EXPECT_EQ(result.error().localizedDescription(), "nope");

    // The object form exposes its work as task, which is waited on in the same way.
    AsyncFunc<int> func([] { return Result<int>(5); });
    EXPECT_EQ(func.task.wait().value(), 5);
    // wait turns a Result that is already known into something that can itself be waited on, and
    // an error keeps its code on the way.
    EXPECT_EQ(wait(Result<int>(WTF("x", 1))).wait().error().code(), 1);
}
