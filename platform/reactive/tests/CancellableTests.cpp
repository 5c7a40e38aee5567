// Lifetimes: AnyCancellable and CancellableBag end subscriptions and release what they captured.

#include "platform/reactive/Reactive.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

// Follows one token through replacement, move and destruction. The first handler sees only 1; the
// second sees 2 and 3, because the move in between leaves its subscription running.
TEST(AnyCancellable, ReplacingOrDestroyingCancelsMovingDoesNot) {
    PassthroughSubject<int> subject;
    std::vector<int> first, second;
    AnyCancellable token = subject.sink([&](int v) { first.push_back(v); });
    subject.send(1);
    token = subject.sink([&](int v) { second.push_back(v); });  // the first subscription ends here
    subject.send(2);
    AnyCancellable moved = std::move(token);  // a move keeps the subscription
    EXPECT_FALSE(token);
    subject.send(3);
    EXPECT_EQ(first, (std::vector<int>{1}));
    EXPECT_EQ(second, (std::vector<int>{2, 3}));
    {
        AnyCancellable scoped = std::move(moved);
    }
    subject.send(4);
    EXPECT_EQ(second, (std::vector<int>{2, 3}));
    // Ended subscriptions must leave the subject's list, not just stop receiving.
    EXPECT_EQ(subject.subscriberCount(), 0u);
}

// The function has three chances to run, two explicit cancels and the destructor, and must run
// once.
TEST(AnyCancellable, WrapsAFunctionCalledOnce) {
    int calls = 0;
    {
        AnyCancellable c([&] { ++calls; });
        c.cancel();
        c.cancel();
    }
    EXPECT_EQ(calls, 1);
}

struct Owner {
    CancellableBag bag;
    std::vector<int> seen;
};

TEST(AnyCancellable, AFunctionTokenCancelledFromManyThreadsAtOnceRunsItOnce) {
    for (int round = 0; round < 50; ++round) {
        std::atomic<int> calls{0};
        // The payload gives the function heap memory of its own, so releasing the captures twice
        // or during the call has a chance to show.
        auto token = makeCancellable([&calls, payload = std::make_shared<std::string>(64, 'x')] { ++calls; });
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < 6; ++t)
            threads.emplace_back([&] {
                // Threads spin until go is set, so that their cancels fall close together.
                while (!go.load()) {
                }
                token->cancel();
            });
        go = true;
        for (auto& thread : threads) thread.join();
        EXPECT_EQ(calls.load(), 1);
    }
}

TEST(CancellableBag, SubscriptionsEndWhenTheOwnerIsFreed) {
    PassthroughSubject<int> subject;
    auto resource = std::make_shared<int>(0);
    std::weak_ptr<int> watch = resource;
    auto owner = std::make_shared<Owner>();
    std::weak_ptr<Owner> weakOwner = owner;
    // The handler holds the owner weakly: a strong capture would form a cycle through the owner's
    // bag, and owner.reset() would free nothing.
    subject.sink([weakOwner, resource](int v) {
               if (auto o = weakOwner.lock()) o->seen.push_back(v);
           })
        .store(owner->bag);
    owner->bag.insert(subject.map([](int v) { return v; }).sink([](int) {}));
    // From here the handler's copy is the only owner of the resource, so watch expires exactly
    // when the handler is destroyed.
    resource.reset();
    subject.send(1);
    EXPECT_EQ(owner->seen, (std::vector<int>{1}));
    EXPECT_EQ(owner->bag.size(), 2u);
    owner.reset();
    EXPECT_EQ(subject.subscriberCount(), 0u);
    EXPECT_TRUE(watch.expired()) << "the handler's captures outlived the owner";
    // Sending after the owner is gone must simply reach nobody.
    subject.send(2);
}

// The first handler is cleared before any value and adds nothing, so the final count of 1 comes
// from the subscription stored after clear().
TEST(CancellableBag, ClearCancelsAndTheBagStaysUsable) {
    PassthroughSubject<int> subject;
    int count = 0;
    CancellableBag bag;
    subject.sink([&](int) { ++count; }).store(bag);
    bag.clear();
    subject.send(1);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(bag.empty());
    subject.sink([&](int) { ++count; }).store(bag);
    subject.send(2);
    EXPECT_EQ(count, 1);
}

}  // namespace
}  // namespace platform
