// Subjects: delivery, replay, completion, and the guarantees around cancelling or subscribing while a
// value is being delivered.

#include "platform/reactive/Reactive.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

// Drives subjects through sends, cancels and completions, with handlers logging into local vectors
// that are compared at the end. The single-threaded tests cover who receives which value,
// including when a handler changes the subscriptions in the middle of a delivery. The last test
// repeats subscribing and cancelling against three sending threads. Where the subscriber count is
// checked, it shows that ended or cancelled subscriptions really left the subject.
TEST(PassthroughSubject, DeliversToCurrentSubscribersWithoutReplay) {
    PassthroughSubject<int> subject;
    subject.send(1);  // nobody listens yet
    std::vector<int> first, second;
    auto a = subject.sink([&](int v) { first.push_back(v); });
    subject.send(2);
    auto b = subject.sink([&](int v) { second.push_back(v); });
    subject.send(3);
    EXPECT_EQ(first, (std::vector<int>{2, 3}));
    EXPECT_EQ(second, (std::vector<int>{3}));
}

TEST(PassthroughSubject, CompletionEndsTheStreamForCurrentAndLaterSubscribers) {
    PassthroughSubject<int> subject;
    std::vector<std::string> events;
    // The completion has to pass through map as well, which is why "done" is expected from a
    // chained subscriber.
    auto a = subject.map([](int v) { return v * 10; })
                 .sink([&](int v) { events.push_back(std::to_string(v)); }, [&] { events.push_back("done"); });
    subject.send(1);
    subject.sendCompletion();
    // After completion both a value and a second completion are ignored, so "done" appears once
    // and there is no "20".
    subject.send(2);
    subject.sendCompletion();
    // A subscriber arriving after the end is told so at once and is not kept, so the count below
    // is 0.
    auto late = subject.sink([&](int) { events.push_back("late value"); }, [&] { events.push_back("late done"); });
    EXPECT_EQ(events, (std::vector<std::string>{"10", "done", "late done"}));
    EXPECT_EQ(subject.subscriberCount(), 0u);
}

TEST(PassthroughSubject, SubscriberCancelledByAnEarlierHandlerGetsNothingMore) {
    PassthroughSubject<int> subject;
    std::vector<std::string> events;
    // Declared before the killer so that its handler can capture them; they get their
    // subscriptions afterwards, which also puts them behind it in delivery order.
    AnyCancellable direct, chained;
    auto killer = subject.sink([&](int v) {
        events.push_back("killer " + std::to_string(v));
        // Runs again for the second value, so cancelling an already cancelled subscription must do
        // nothing.
        direct.cancel();
        chained.cancel();
    });
    direct = subject.sink([&](int v) { events.push_back("direct " + std::to_string(v)); });
    chained = subject.map([](int v) { return v; }).sink([&](int v) { events.push_back("chained " + std::to_string(v)); });
    subject.send(1);  // the killer runs first and cancels the others within this very delivery
    subject.send(2);
    EXPECT_EQ(events, (std::vector<std::string>{"killer 1", "killer 2"}));
    EXPECT_EQ(subject.subscriberCount(), 1u);
}

TEST(PassthroughSubject, HandlerMayCancelItselfSubscribeAndSendWithoutDeadlock) {
    PassthroughSubject<int> subject;
    std::vector<std::string> events;
    AnyCancellable self, late;
    self = subject.sink([&](int v) {
        events.push_back("self " + std::to_string(v));
        // The handler is still running and goes on using its captures below, so cancelling must
        // not destroy it before it returns.
        self.cancel();
        // Subscribed during the delivery of 1, it does not get that 1; its first value is the
        // nested 2.
        late = subject.sink([&](int w) { events.push_back("late " + std::to_string(w)); });
        // A non-recursive lock held by the subject while handlers run would deadlock here.
        if (v == 1) subject.send(2);  // re-entrant send from inside a delivery
    });
    subject.send(1);
    subject.send(3);
    EXPECT_EQ(events, (std::vector<std::string>{"self 1", "late 2", "late 3"}));
}

TEST(PassthroughSubject, VoidSubjectTakesHandlersWithoutArguments) {
    PassthroughSubject<Void> subject;
    int count = 0;
    auto c = subject.sink([&] { ++count; });
    subject.send();
    subject.send();
    EXPECT_EQ(count, 2);
}

TEST(CurrentValueSubject, StoresBeforeDeliveringAndReplaysToNewSubscribers) {
    CurrentValueSubject<std::string> subject("a");
    std::vector<std::string> seen, storedDuringDelivery;
    auto c = subject.sink([&](const std::string& v) {
        seen.push_back(v);
        // Reads the subject from inside a delivery: the stored value already equals the delivered
        // one, the reverse of a Published set.
        storedDuringDelivery.push_back(subject.value());
    });
    subject.send("b");
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(storedDuringDelivery, seen);
    std::vector<std::string> late;
    auto d = subject.sink([&](const std::string& v) { late.push_back(v); });
    EXPECT_EQ(late, (std::vector<std::string>{"b"}));
}

// Threads send while the test subscribes and cancels: no crash, no use after free (run under ASan),
// and every subscription is gone at the end.
TEST(PassthroughSubject, ConcurrentSendSubscribeAndCancelAreSafe) {
    PassthroughSubject<int> subject;
    std::atomic<bool> stop{false};
    // Atomic because handlers run on three sender threads at once, and declared outside the loop
    // so that a handler caught in mid-call by a cancel still has a live counter.
    std::atomic<int> delivered{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < 3; ++t)
        senders.emplace_back([&] {
            while (!stop.load()) subject.send(1);
        });
    for (int i = 0; i < 2000; ++i) {
        auto c = subject.filter([](int v) { return v > 0; }).sink([&](int) { delivered.fetch_add(1); });
        // Never cancelled by hand: leaving the loop body destroys it, and that has to unsubscribe
        // it too.
        auto d = subject.sink([&](int) { delivered.fetch_add(1); });
        c.cancel();
    }
    // Must come before the joins, as the senders loop until they see it.
    stop.store(true);
    for (auto& s : senders) s.join();
    EXPECT_EQ(subject.subscriberCount(), 0u);
}

}  // namespace
}  // namespace platform
