/*
 * Checks the helpers that handle, read, transform and build Result values, and the bridges from
 * optionals. Most tests feed one success and one failure through a helper and confirm that the
 * unused branch is not run, often with a call counter. Where a helper accepts closures of several
 * kinds, the return type decides whether the answer is wrapped or passed on flat. A small
 * countdown type stands in for a source that yields values, ends or fails, and the final test
 * covers copying of chosen fields, grouping and lazy debug printing.
 */
#include "Divodizara/core/ResultHelpers.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <stdexcept>

using divodizara::WTF;
using divodizara::operator|;
using platform::Error;
using platform::Result;

namespace {

// These two build the inputs for most tests below; the explicit return type is what turns a plain
// int or an error into a Result.
Result<int> ok(int v) { return v; }
Result<int> bad(const char* text, int code = 0) { return WTF(text, code); }

}  // namespace

TEST(ResultHandlers, RunOnTheMatchingCaseAndReturnTheResultUnchanged) {
    std::vector<std::string> calls;
    auto onBoth = [&](Result<int> r) {
        // onSuccess runs first and hands its Result on to onFailure, so the calls can be chained.
        // Each input triggers exactly one of the two handlers.
        return divodizara::onFailure(divodizara::onSuccess(std::move(r), [&](int v) { calls.push_back("ok " + std::to_string(v)); }),
                                     [&](const Error& e) { calls.push_back("err " + e.localizedDescription()); });
    };
    auto a = onBoth(ok(4));
    auto b = onBoth(bad("no"));
    EXPECT_EQ(calls, (std::vector<std::string>{"ok 4", "err no"}));
    EXPECT_EQ(a.value(), 4);
    EXPECT_EQ(b.error().localizedDescription(), "no");

    // A Result<void> has no value to pass, so its success handler takes no argument.
    int voidCalls = 0;
    (void)divodizara::onSuccess(Result<void>(), [&] { ++voidCalls; });
    EXPECT_EQ(voidCalls, 1);
}

TEST(ResultHandlers, DumpPrintsContentOrError) {
    // Redirects stdout until GetCapturedStdout below, which also ends the capture; the two have to
    // stay paired.
    testing::internal::CaptureStdout();
    (void)divodizara::dump(ok(7));
    (void)divodizara::dump(bad("broken"));
    (void)divodizara::dump(Result<void>());
    // A void success has no content to print and is shown as "()".
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "content: 7\nERROR: broken\ncontent: ()\n");
}

TEST(ResultHandlers, AssignWritesOnlyOnItsCase) {
    struct Model {
        int value = 0;
        std::optional<Error> error;
    } model;
    (void)divodizara::assignRError(bad("first"), &Model::error, model);
    (void)divodizara::assignRSuccess(ok(5), &Model::value, model);
    (void)divodizara::assignRSuccess(bad("x"), &Model::value, model);
    // A later success does not clear the stored error.
    (void)divodizara::assignRError(ok(6), &Model::error, model);
    // Still 5: the failed result that was assigned after it did not touch the field.
    EXPECT_EQ(model.value, 5);
    ASSERT_TRUE(model.error);
    EXPECT_EQ(model.error->localizedDescription(), "first");
}

TEST(ResultReading, MaybeAndAsVoid) {
    EXPECT_EQ(divodizara::maybeSuccess(ok(1)), 1);
    // The error is dropped here, so the caller learns that something failed but not what.
    EXPECT_EQ(divodizara::maybeSuccess(bad("x")), std::nullopt);
    EXPECT_EQ(divodizara::maybeFailure(ok(1)), std::nullopt);
    EXPECT_EQ(divodizara::maybeFailure(bad("x", 2)), WTF("x", 2));
    EXPECT_TRUE(divodizara::asVoid(ok(1)).isSuccess());
    // asVoid drops the value but keeps the error, including its code.
    EXPECT_EQ(divodizara::asVoid(bad("x", 9)).error().code(), 9);
}

TEST(ResultTransforms, PipeMapsAndFlatMapsAndPassesFailuresWithoutCalling) {
    // The closure returns a plain string, so the pipe wraps it in a Result again: 2 becomes 20 and
    // then "20".
    Result<std::string> mapped = ok(2) | [](int v) { return std::to_string(v * 10); };
    EXPECT_EQ(mapped.value(), "20");
    // The closure returns a Result itself, which is passed on flat and not nested, so a success
    // can still turn into a failure here.
    Result<int> flat = ok(2) | [](int v) -> Result<int> { return v > 1 ? bad("too big") : Result<int>(v); };
    EXPECT_EQ(flat.error().localizedDescription(), "too big");

    int calls = 0;
    // The input has already failed, so the closure is skipped and the first error travels on
    // unchanged.
    Result<int> passed = bad("first") | [&](int v) { ++calls; return v; };
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(passed.error().localizedDescription(), "first");
}

TEST(ResultTransforms, FlatMapTryTurnsThrowsIntoFailures) {
    EXPECT_EQ(divodizara::flatMapTry(ok(3), [](int v) { return v + 1; }).value(), 4);
    // For a standard exception the what() text becomes the error's description.
    auto thrown = divodizara::flatMapTry(ok(3), [](int) -> int { throw std::runtime_error("boom"); });
    EXPECT_EQ(thrown.error().localizedDescription(), "boom");
    // A thrown Error is kept as it is, with its domain and code, and not wrapped in a new one.
    auto thrownError = divodizara::flatMapTry(ok(3), [](int) -> int { throw Error("D", 4, "m"); });
    // The right side has no message and still compares equal, so equality does not look at the
    // text.
    EXPECT_EQ(thrownError.error(), Error("D", 4));
    // An input that has already failed keeps its own error.
    EXPECT_EQ(divodizara::flatMapTry(bad("x"), [](int v) { return v; }).error().localizedDescription(), "x");
}

TEST(ResultTransforms, ConditionalForms) {
    struct Item {
        bool enabled;
        int n;
    };
    // Returns a closure that works for both int and Item, so the same helper can serve as either
    // branch in all the cases below.
    auto toText = [](const char* prefix) {
        return [prefix](const auto& v) -> Result<std::string> {
            // The choice has to be made at compile time: std::to_string has no form for Item, so
            // an ordinary if would not compile. The decay is needed because v is a const
            // reference.
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, Item>)
                return prefix + std::to_string(v.n);
            else
                return prefix + std::to_string(v);
        };
    };
    auto even = [](int v) { return v % 2 == 0; };
    auto doubled = [](int v) -> Result<int> { return v * 2; };

    // The predicate sees the value and picks one of two closures: 4 is even and takes the first, 3
    // takes the second.
    EXPECT_EQ(divodizara::flatMap(ok(4), even, toText("then "), toText("else ")).value(), "then 4");
    EXPECT_EQ(divodizara::flatMap(ok(3), even, toText("then "), toText("else ")).value(), "else 3");

    EXPECT_EQ(divodizara::if_(ok(4), even, doubled).value(), 8);
    // Without an else closure the value passes through untouched when the condition is false. The
    // closure therefore has to give back the same type, as doubled does.
    EXPECT_EQ(divodizara::if_(ok(3), even, doubled).value(), 3);
    // The condition may also be a plain bool, settled before the value is known, so 3 is doubled
    // although it is odd.
    EXPECT_EQ(divodizara::if_(ok(3), true, doubled).value(), 6);
    EXPECT_EQ(divodizara::if_(ok(3), false, doubled).value(), 3);
    // With both closures present the type may change, here from int to string, as long as the two
    // agree.
    EXPECT_EQ(divodizara::if_(ok(3), false, toText("t"), toText("e")).value(), "e3");
    EXPECT_EQ(divodizara::if_(ok(4), even, toText("t"), toText("e")).value(), "t4");

    Result<Item> item = Item{true, 1};
    // A pointer to a bool member works as the condition and is read from the value itself.
    EXPECT_EQ(divodizara::if_(item, &Item::enabled, toText("on"), toText("off")).value(), "on1");
    item = Item{false, 2};
    EXPECT_EQ(divodizara::if_(item, &Item::enabled, toText("on"), toText("off")).value(), "off2");

    // A true condition does not run the closure on a failure; the error passes through.
    EXPECT_EQ(divodizara::if_(bad("x"), true, doubled).error().localizedDescription(), "x");
}

TEST(ResultTransforms, IfErrorReplacesOnlyFailuresWithTheCode) {
    int calls = 0;
    auto recover = [&]() -> Result<int> { ++calls; return 42; };
    EXPECT_EQ(divodizara::ifError(ok(1), 4, recover).value(), 1);
    EXPECT_EQ(calls, 0);
    // Code 5 is not the wanted 4, so the failure goes through with its own code and recover is not
    // called.
    EXPECT_EQ(divodizara::ifError(bad("other", 5), 4, recover).error().code(), 5);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(divodizara::ifError(bad("match", 4), 4, recover).value(), 42);
    EXPECT_EQ(calls, 1);
    // The recovery closure may also take the error, here to compute 4 * 10 = 40 from its code.
    EXPECT_EQ(divodizara::ifError(bad("m", 4), 4, [](const Error& e) -> Result<int> { return e.code() * 10; }).value(), 40);
}

TEST(ResultMaking, CombineGivesTheTupleOrTheFirstFailure) {
    auto both = divodizara::combine(ok(1), Result<std::string>("a"));
    EXPECT_EQ(both.value(), std::make_tuple(1, std::string("a")));
    // With several failures the leftmost one is reported and the others are dropped.
    EXPECT_EQ(divodizara::combine(bad("a"), bad("b")).error().localizedDescription(), "a");
    EXPECT_EQ(divodizara::combine(ok(1), ok(2), ok(3), ok(4)).value(), std::make_tuple(1, 2, 3, 4));
    // The third argument has failed as well as the fourth, so "c" is reported. The next line moves
    // the first failure to the end to cover the last position too.
    EXPECT_EQ(divodizara::combine(ok(1), ok(2), bad("c"), bad("d")).error().localizedDescription(), "c");
    EXPECT_EQ(divodizara::combine(ok(1), ok(2), ok(3), bad("d")).error().localizedDescription(), "d");
    EXPECT_EQ(divodizara::result(std::string("v")).value(), "v");
}

namespace {
// A source for all(): it counts down from remaining to 1, then reports the end, and can be told to
// fail at a given call.
struct Countdown {
    using Success = int;
    int remaining;
    // Calls are numbered from 1, so -1 matches none of them and means no failure.
    int failAtCall = -1;
    int calls = 0;
    Result<std::optional<int>> nextResult() {
        ++calls;
        if (calls == failAtCall) return WTF("third", 0);
        // An empty optional inside a success marks the end, which keeps "finished" apart from
        // "failed".
        if (remaining == 0) return std::optional<int>();
        // The value is taken before the decrement, so a start of 3 yields 3, 2, 1 and not 2, 1, 0.
        return std::optional<int>(remaining--);
    }
};
// Checked at compile time, so a change to the concept that leaves this type out is reported here
// and not deep inside all().
static_assert(divodizara::ResultIterator<Countdown>);
}  // namespace

TEST(ResultMaking, AllCollectsUntilTheEndOrStopsAtTheFirstFailure) {
    Countdown empty{0};
    EXPECT_EQ(divodizara::all(empty).value(), std::vector<int>{});
    Countdown three{3};
    EXPECT_EQ(divodizara::all(three).value(), (std::vector<int>{3, 2, 1}));
    // Would yield ten values but fails at the third call, after 10 and 9; those two are not
    // returned.
    Countdown failing{10, 3};
    EXPECT_EQ(divodizara::all(failing).error().localizedDescription(), "third");
    // Shows that the source is not asked again after a failure.
    EXPECT_EQ(failing.calls, 3);
}

TEST(ResultMaking, ValidatingUTF8) {
    EXPECT_EQ(divodizara::validatingUTF8("h\xC3\xA9").value(), "h\xC3\xA9");
    // Three ways to be invalid: a lead byte without its continuation, bytes that cannot occur in
    // UTF-8, and a surrogate encoded as three bytes.
    for (const char* badText : {"\xC3", "\xFF\xFE", "\xED\xA0\x80"}) {
        auto r = divodizara::validatingUTF8(badText);
        ASSERT_TRUE(r.isFailure()) << badText;
        EXPECT_EQ(r.error().localizedDescription(), "can't validate cString");
    }
    // A null pointer gives a failure like any bad text, and is not dereferenced.
    EXPECT_TRUE(divodizara::validatingUTF8(nullptr).isFailure());
}

namespace demo {
// Lives in a named namespace so that the message below can show that the qualifier is left out:
// "Thing", not "demo::Thing".
struct Thing {};
}  // namespace demo

TEST(OptionalBridges, AsNonOptionalNamesTheWrappedType) {
    EXPECT_EQ(divodizara::asNonOptional(std::optional<int>(3)).value(), 3);
    struct Case {
        Error error;
        std::string text;
    };
    // The type appears under its short name, and the optional label goes in front in brackets, as
    // in "[size] nil for optional value of type <int>".
    for (const auto& c : {
             Case{divodizara::asNonOptional(std::optional<int>()).error(), "nil for optional value of type <int>"},
             Case{divodizara::asNonOptional(std::optional<std::string>()).error(), "nil for optional value of type <string>"},
             Case{divodizara::asNonOptional(std::optional<demo::Thing>()).error(), "nil for optional value of type <Thing>"},
             Case{divodizara::asNonOptional(std::optional<int>(), "size").error(), "[size] nil for optional value of type <int>"},
         }) {
        EXPECT_EQ(c.error.localizedDescription(), c.text);
        EXPECT_EQ(c.error.code(), 0);
        EXPECT_EQ(c.error.domain(), "FTW");
    }
}

TEST(OptionalBridges, AsResultMapsOrFlatMaps) {
    // As with the pipe, a plain return value is wrapped (2 * 3 = 6), while a returned Result is
    // passed on as it is, including its failure.
    EXPECT_EQ(divodizara::asResult(std::optional<int>(2), [](int v) { return v * 3; }).value(), 6);
    EXPECT_EQ(divodizara::asResult(std::optional<int>(2), [](int) -> Result<int> { return WTF("inner"); })
                  .error().localizedDescription(), "inner");
    int calls = 0;
    // An empty optional becomes the same type-naming error as asNonOptional gives, and the closure
    // is not called.
    auto empty = divodizara::asResult(std::optional<int>(), [&](int v) { ++calls; return v; });
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(empty.error().localizedDescription(), "nil for optional value of type <int>");
}

TEST(GenericHelpers, CopyAndGroup) {
    struct Rec {
        std::string name;
        int size = 0;
        bool flag = false;
    };
    Rec destination{"d", 1, false};
    // Just the listed members are copied, so size and flag change while name keeps its old "d". A
    // field added to Rec has to be named here to be carried over.
    divodizara::copy(destination, Rec{"s", 9, true}, &Rec::size, &Rec::flag);
    EXPECT_EQ(destination.name, "d");
    EXPECT_EQ(destination.size, 9);
    EXPECT_TRUE(destination.flag);

    std::vector<Rec> records{{"a", 1}, {"bb", 2}, {"c", 3}, {"dd", 4}};
    // The key is the length of the name: "a" and "c" share key 1, "bb" and "dd" share key 2.
    auto byLength = divodizara::group(records, [](const Rec& r) { return r.name.size(); });
    ASSERT_EQ(byLength.size(), 2u);
    EXPECT_EQ(byLength[1].size(), 2u);
    // Members of a group keep the order of the input, so "c" comes after "a".
    EXPECT_EQ(byLength[1][1].name, "c");
    // The extra member pointer chooses what is stored, so the groups hold the sizes and not whole
    // records.
    auto sizes = divodizara::group(records, [](const Rec& r) { return r.name.size(); }, &Rec::size);
    EXPECT_EQ(sizes[1], (std::vector<int>{1, 3}));
    EXPECT_EQ(sizes[2], (std::vector<int>{2, 4}));

    bool evaluated = false;
    // The value is passed as a closure so that it can be left unbuilt. With these arguments
    // printDbg must not call it, or evaluated would turn true.
    divodizara::printDbg([&] { evaluated = true; return 1; }, "sep", "\n", 0, true);
    EXPECT_FALSE(evaluated);
}
