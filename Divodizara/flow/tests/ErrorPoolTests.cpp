/*
 * Checks the pool that collects errors, the forwarding from one pool to another, and the view
 * model that shows the latest error. The pool holds shared pointers and tells errors apart by
 * object, not by content, and this is what lets forwarding between pools end. An append shows in
 * errors() at once, while forwarding and the model's updates go through the main queue, so the
 * tests drain it before they look at a target pool or at a model's later errors.
 */
#include "Divodizara/flow/ErrorPool.h"
#include "Divodizara/flow/ErrorsViewModel.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/reactive/CancellableBag.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using divodizara::ErrorFlow;
using divodizara::ErrorPool;
using divodizara::ErrorRef;
using divodizara::ErrorsViewModel;
using platform::DispatchQueue;
using platform::Error;
using platform::Result;
using platform::test::drainMainQueue;
using platform::test::runMainUntil;

// Gives a shared pointer, so a test can append the very same error object twice; appending a plain
// Error makes a new object each time.
ErrorRef err(int code, std::string message = {}) { return std::make_shared<const Error>("T", code, std::move(message)); }

std::vector<int> codes(const std::vector<ErrorRef>& errors) {
    std::vector<int> out;
    for (const auto& e : errors) out.push_back(e->code());
    return out;
}

class VoduErrorPoolTest : public ::testing::Test {
protected:
    std::shared_ptr<ErrorPool> pool = ErrorPool::make();
};

TEST_F(VoduErrorPoolTest, KeepsEveryErrorAndTheMostRecentUntilCleared) {
    EXPECT_FALSE(pool->recentError()->currentValue());
    pool->append(Error("T", 1));
    pool->append(Error("T", 2));
    EXPECT_EQ(codes(pool->errors()), (std::vector<int>{1, 2}));
    EXPECT_EQ((*pool->recentError()->currentValue())->code(), 2);

    // Clearing empties only the recent error: a new subscriber is sent nothing until 3 is
    // appended, while the full list still has 1 and 2.
    pool->clearRecent();
    std::vector<int> seen;
    pool->recentError()->onUpdate(nullptr, [&](const ErrorRef& e) { seen.push_back(e->code()); });
    drainMainQueue();
    EXPECT_TRUE(seen.empty());
    pool->append(Error("T", 3));
    drainMainQueue();
    EXPECT_EQ(seen, std::vector<int>{3});
    EXPECT_EQ(codes(pool->errors()), (std::vector<int>{1, 2, 3}));
}

TEST_F(VoduErrorPoolTest, EqualErrorsCountTwiceButTheSameErrorOnce) {
    // Two equal values become two objects and both stay; the shared pointer appended twice is one
    // object and counts once, which gives 1, 1, 2.
    pool->append(Error("T", 1));
    pool->append(Error("T", 1));
    auto same = err(2);
    pool->append(same);
    pool->append(same);
    EXPECT_EQ(codes(pool->errors()), (std::vector<int>{1, 1, 2}));
}

TEST_F(VoduErrorPoolTest, ForwardingPassesTheCurrentAndLaterErrorsWhileTheTargetLives) {
    pool->append(Error("T", 1));
    auto target = ErrorPool::make();
    pool->forwardErrors(target);
    EXPECT_TRUE(target->errors().empty()) << "forwarded on the main queue";
    drainMainQueue();
    pool->append(Error("T", 2));
    drainMainQueue();
    EXPECT_EQ(codes(target->errors()), (std::vector<int>{1, 2}));
    EXPECT_EQ(target->errors()[0], pool->errors()[0]) << "the same error travels";

    // The forwarding must not keep its target alive. With the target gone, the next append is
    // still recorded in the source pool and goes nowhere else.
    std::weak_ptr<ErrorPool> weakTarget = target;
    target.reset();
    EXPECT_TRUE(weakTarget.expired()) << "held weakly";
    pool->append(Error("T", 3));
    drainMainQueue();
    EXPECT_EQ(pool->errors().size(), 3u);
}

TEST_F(VoduErrorPoolTest, ForwardingCyclesStop) {
    auto other = ErrorPool::make();
    pool->forwardErrors(other);
    other->forwardErrors(pool);
    pool->forwardErrors(pool);
    // Error 1 travels to the other pool and back, where the same object is already listed, so it
    // goes no further. The other pool lists 2 first because its own append takes effect at once,
    // while 1 arrives through the main queue.
    pool->append(Error("T", 1));
    other->append(Error("T", 2));
    // A cycle that did not stop would keep the main queue busy for ever.
    int ran = 0;
    // Sums the counts returned by several drains, so that work queued by an earlier drain is
    // included. A cycle that kept going would push the sum past the limit.
    for (int i = 0; i < 5; ++i) ran += drainMainQueue();
    EXPECT_LT(ran, 100);
    EXPECT_EQ(codes(pool->errors()), (std::vector<int>{1, 2}));
    EXPECT_EQ(codes(other->errors()), (std::vector<int>{2, 1}));
}

TEST_F(VoduErrorPoolTest, FailingRoutesFailuresAtOnce) {
    std::shared_ptr<ErrorFlow> flow = pool;
    EXPECT_EQ(divodizara::failing(Result<int>(4), *pool).value(), 4);
    EXPECT_TRUE(pool->errors().empty());
    auto failed = divodizara::failing(Result<int>(Error("T", 5)), flow);
    EXPECT_EQ(failed.error().code(), 5);
    EXPECT_EQ(codes(pool->errors()), std::vector<int>{5}) << "before the call returns";
    // With a null flow the failure is still returned to the caller, but recorded nowhere: the pool
    // keeps its single error.
    auto none = divodizara::failing(Result<int>(Error("T", 6)), std::shared_ptr<ErrorFlow>());
    EXPECT_EQ(none.error().code(), 6);
    EXPECT_EQ(pool->errors().size(), 1u);
}

class VoduErrorsViewModelTest : public VoduErrorPoolTest {
protected:
    // Every error a model shows, in order.
    std::shared_ptr<std::vector<int>> shown(const std::shared_ptr<ErrorsViewModel>& model, platform::CancellableBag& bag) {
        auto out = std::make_shared<std::vector<int>>();
        // A null error is noted as -1, so a cleared state would show up in the list. The list is
        // shared with the closure, and the subscription lasts as long as the bag.
        model->recentError.publisher().sink([out](const ErrorRef& e) { out->push_back(e ? e->code() : -1); }).store(bag);
        return out;
    }
};

TEST_F(VoduErrorsViewModelTest, ShowsTheCurrentErrorAtOnceThenEachLaterOneOnce) {
    pool->append(Error("T", 1));
    auto model = ErrorsViewModel::make(pool);
    // Read before any drain: the model takes the pool's current error while it is made.
    ASSERT_TRUE(model->recentError.get());
    EXPECT_EQ(model->recentError.get()->code(), 1);
    platform::CancellableBag bag;
    auto seen = shown(model, bag);
    pool->append(Error("T", 2));
    // Draining after each append lets 2 and 3 reach the model one at a time. The 1 in the list is
    // the value the model already had when the sink was attached.
    drainMainQueue();
    pool->append(Error("T", 3));
    drainMainQueue();
    EXPECT_EQ(*seen, (std::vector<int>{1, 2, 3}));

    auto fresh = ErrorsViewModel::make(ErrorPool::make());
    EXPECT_FALSE(fresh->recentError.get());
    EXPECT_EQ(fresh->shortDescription(), "");
    fresh->pool()->append(Error("T", 4));
    drainMainQueue();
    EXPECT_EQ(fresh->recentError.get()->code(), 4);
}

// Errors appended from another thread while models are made: every model ends showing the last
// error, none is skipped.
TEST_F(VoduErrorsViewModelTest, NoErrorIsSkippedWhileTheModelIsMade) {
    for (int round = 0; round < 30; ++round) {
        auto errors = ErrorPool::make();
        errors->append(Error("T", 0));
        std::atomic<bool> go{false};
        std::thread appender([&] {
            while (!go) std::this_thread::yield();
            for (int i = 1; i <= 50; ++i) errors->append(Error("T", i));
        });
        std::vector<std::shared_ptr<ErrorsViewModel>> models;
        // Released just before the models are made, the appender runs while they read the current
        // error and subscribe. An error that falls between these two steps must not be lost.
        go = true;
        for (int i = 0; i < 20; ++i) models.push_back(ErrorsViewModel::make(errors));
        appender.join();
        drainMainQueue();
        for (const auto& model : models) {
            ASSERT_TRUE(model->recentError.get());
            // Not reached by numbering.
            ASSERT_EQ(model->recentError.get()->code(), 50) << "round " << round;
        }
    }
}

TEST_F(VoduErrorsViewModelTest, ShortDescriptionKeepsTheFirstHundredCharacters) {
    struct Case {
        std::string description;
        std::string expected;
    };
    // The limit is 100 characters, not bytes: 99 and 100 letters stay whole and 103 are cut to
    // 100. The 120 accented letters take 240 bytes and are cut to 100 letters, or 200 bytes; a cut
    // at 100 bytes would leave only 50.
    const std::string e99(99, 'e'), e100(100, 'e');
    const std::string accented = "\xC3\xA9";  // é, two bytes, one character
    std::string a120;
    for (int i = 0; i < 120; ++i) a120 += accented;
    std::string a100;
    for (int i = 0; i < 100; ++i) a100 += accented;
    const Case cases[] = {{e99, e99}, {e100, e100}, {e100 + "xyz", e100}, {a120, a100}};
    for (const auto& c : cases) {
        auto errors = ErrorPool::make();
        errors->append(Error("T", 1, c.description));
        EXPECT_EQ(ErrorsViewModel::make(errors)->shortDescription(), c.expected);
    }
}

}  // namespace
