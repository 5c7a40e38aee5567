/*
 * Checks what can be derived from a future: mapped and flat-mapped futures, writers that store an
 * outcome in an object's member, and forwarders that pass it to another future or signal. Most
 * cases turn on ownership. A source holds the futures derived from it, while a derived future
 * holds its source only weakly, so a chain lives as long as its first future. Writers hold their
 * object weakly, and forwarders hold their target only when told to.
 */
#include "Divodizara/flow/Future.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchTesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using divodizara::Vodu::Future;
using divodizara::Vodu::Signal;
using platform::DispatchQueue;
using platform::Error;
using platform::Result;
using platform::test::drainMainQueue;
using platform::test::runMainUntil;

class VoduFutureCombinatorTest : public ::testing::Test {
protected:
    platform::DispatchQueuePtr work = DispatchQueue::make("test.VoduFutureCombinator.work");
    const platform::DispatchQueuePtr& main = DispatchQueue::main();
    std::shared_ptr<std::atomic<int>> sourceRuns = std::make_shared<std::atomic<int>>(0);

    void flushWork() { work->sync([] {}); }
    // Builds a future whose block completes it with the given outcome, a value or an error, and
    // counts its runs. The block has its own reference to the counter.
    std::shared_ptr<Future<int>> source(Result<int> outcome) {
        return Future<int>::make(work, [runs = sourceRuns, outcome](const Future<int>::Ptr& self) {
            ++*runs;
            self->complete(outcome);
        });
    }
};

TEST_F(VoduFutureCombinatorTest, MapIsLazyAndPassesFailuresThrough) {
    auto transforms = std::make_shared<std::atomic<int>>(0);
    auto src = source(2);
    auto mapped = src->map(nullptr, [transforms](const int& v) {
        ++*transforms;
        return v + 1;
    });
    // Work started too early would have run by the end of this flush, so the zeros below show that
    // mapping alone starts neither the source nor the transform.
    flushWork();
    EXPECT_EQ(sourceRuns->load(), 0);
    EXPECT_EQ(transforms->load(), 0);
    EXPECT_EQ(mapped->wait().value(), 3);

    auto failedSource = source(Error("T", 4));
    auto failed = failedSource->map(nullptr, [transforms](const int& v) {
        ++*transforms;
        return v;
    });
    EXPECT_EQ(failed->wait().error().code(), 4);
    // Still 1 from the first mapping: the failure with code 4 went past the second transform
    // without calling it.
    EXPECT_EQ(transforms->load(), 1);
}

TEST_F(VoduFutureCombinatorTest, ChainsLiveWithTheirFirstFuture) {
    auto first = source(1);
    std::shared_ptr<Future<std::string>> second;
    {
        // The middle future goes out of scope here, but the first one keeps the chain: 1 becomes
        // 10 and then "10".
        auto middle = first->map(nullptr, [](const int& v) { return v * 10; });
        second = middle->map(nullptr, [](const int& v) { return std::to_string(v); });
    }
    std::string seen;
    second->onSuccess(main, [&](const std::string& s) { seen = s; });
    // The handler is still called after the last outside reference to its future is dropped,
    // because the first future holds it.
    second.reset();
    ASSERT_TRUE(runMainUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen, "10");

    // Only the derived future kept: it never completes.
    std::shared_ptr<Future<int>> orphan;
    {
        auto gone = source(5);
        orphan = gone->map(nullptr, [](const int& v) { return v; });
    }
    orphan->onComplete(main, [](const Result<int>&) { FAIL() << "an orphan completed"; });
    // Both queues are emptied, so that a completion, if there were one, would run the failing
    // handler before the test ends.
    flushWork();
    drainMainQueue();
    EXPECT_FALSE(orphan->maybeResult());
}

TEST_F(VoduFutureCombinatorTest, FlatMapWithResultsThrowsAndFutures) {
    // (Each source is kept in a variable: a derived future holds its source only weakly.)
    auto three = source(3);
    EXPECT_EQ(three->flatMap(nullptr, [](const int& v) -> Result<std::string> { return std::string(v, 'x'); })->wait().value(),
              "xxx");
    EXPECT_EQ(three->flatMap(nullptr, [](const int&) -> Result<int> { return Error("T", 8); })->wait().error().code(), 8);
    // An error thrown in the block ends up as the outcome, just like one that is returned.
    auto thrown = three->flatMap(nullptr, [](const int&) -> Result<int> { throw Error("Thrown", 9); })->wait();
    EXPECT_EQ(thrown.error(), Error("Thrown", 9));

    // A future-returning block: the derived future follows the inner one through its completion
    // handler and keeps it alive; nobody else holds the inner promise.
    auto chained = three->flatMap(nullptr, [main = main, q = work](const int& v) {
        auto inner = Future<int>::promise(q);
        // The inner promise is completed from the main queue, so the chained future is still
        // pending when the block returns; 3 then arrives as 6.
        main->async([inner, v] { inner->complete(v * 2); });
        return inner;
    });
    std::optional<int> seen;
    chained->onSuccess(main, [&](const int& v) { seen = v; });
    ASSERT_TRUE(runMainUntil([&] { return seen.has_value(); }));
    EXPECT_EQ(*seen, 6);

    auto one = source(1);
    auto failing = one->flatMap(nullptr, [](const int&) { return Future<int>::failed(Error("Inner", 1)); });
    EXPECT_EQ(failing->wait().error(), Error("Inner", 1));
}

TEST_F(VoduFutureCombinatorTest, KeyPathWritersActOnTheMatchingOutcomeWhileTheObjectLives) {
    struct Target {
        int value = 0;
        std::optional<int> maybe;
        std::vector<int> list;
        Error error;
        std::optional<Error> maybeError;
        std::vector<Error> errors;
    };
    auto target = std::make_shared<Target>();
    auto gone = std::make_shared<Target>();
    auto ok = Future<int>::succeeded(7);
    auto bad = Future<int>::failed(Error("T", 3));
    // Each writer returns a future, so calls can be chained. The same 7 goes into a plain member,
    // an optional one and the end of a list.
    ok->assign(target, &Target::value, main)->assign(target, &Target::maybe, main)->append(target, &Target::list, main);
    // Writers for the other outcome do nothing: a success leaves the error at its default, and the
    // failed future changes neither the value nor the list.
    ok->assignFailure(target, &Target::error, main);
    bad->assign(target, &Target::value, main);
    bad->append(target, &Target::list, main);
    bad->assignFailure(target, &Target::maybeError, main)->appendFailure(target, &Target::errors, main);
    auto promise = Future<int>::promise(work);
    // The object is freed before the promise completes, so this write is dropped without touching
    // freed memory.
    promise->assign(gone, &Target::value, main);
    gone.reset();
    promise->complete(1);
    drainMainQueue();
    EXPECT_EQ(target->value, 7);
    EXPECT_EQ(target->maybe, 7);
    EXPECT_EQ(target->list, std::vector<int>{7});
    EXPECT_EQ(target->error, Error());
    EXPECT_EQ(target->maybeError, Error("T", 3));
    EXPECT_EQ(target->errors, std::vector<Error>{Error("T", 3)});
}

TEST_F(VoduFutureCombinatorTest, ForwardersHoldTheirTargetOnlyWhenAsked) {
    auto src = Future<int>::promise(work);
    std::weak_ptr<Future<int>> kept, dropped;
    {
        auto a = Future<int>::promise(work);
        auto b = Future<int>::promise(work);
        kept = a;
        dropped = b;
        // The last argument decides who holds the target. With true the source keeps it alive past
        // this scope; with false it is gone when the scope ends.
        src->completing(a, nullptr, true)->completing(b, nullptr, false);
    }
    EXPECT_TRUE(dropped.expired());
    auto values = Signal<int>::make(main);
    auto errors = Signal<Error>::make(main);
    // The value signal may be held weakly because the test holds it itself. The error signal stays
    // empty, since the source succeeds.
    src->updating(values, main, false)->updatingError(errors, main, true);
    src->complete(12);
    flushWork();
    drainMainQueue();
    ASSERT_FALSE(kept.expired());
    EXPECT_EQ(kept.lock()->wait().value(), 12);
    EXPECT_EQ(values->currentValue(), 12);
    EXPECT_FALSE(errors->currentValue());

    auto bad = Future<int>::failed(Error("T", 2));
    // The failure reaches the same signal that the success above had left empty.
    bad->updatingError(errors, main, false);
    drainMainQueue();
    EXPECT_EQ(errors->currentValue(), Error("T", 2));
}

}  // namespace
