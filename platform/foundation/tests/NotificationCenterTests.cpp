/*
 * Checks how a NotificationCenter hands posts to its observers: inline on the posting thread when
 * an observer was added with a null queue, later when it was added with the main queue. Observers
 * append to a local vector or counter, and the test compares that with the calls it expects. A
 * registration lasts only as long as its token, so the tokens are kept in named variables while
 * delivery is wanted. Several tests then move, drop or remove a token, some of them while a post
 * is being delivered.
 */
#include "platform/foundation/NotificationCenter.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchTesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

using Token = NotificationCenter::ObserverToken;

TEST(NotificationCenterTest, PostDeliversInObserverOrderOnThePostingThread) {
    NotificationCenter center;
    std::vector<std::string> calls;
    auto a = center.addObserver("mainWndShown", nullptr, [&](const Notification& n) { calls.push_back("a:" + n.name); });
    // No name means every name, so this observer answers both posts below.
    auto all = center.addObserver(std::nullopt, nullptr, [&](const Notification& n) { calls.push_back("all:" + n.name); });
    auto b = center.addObserver("mainWndShown", nullptr, [&](const Notification&) { calls.push_back("b"); });
    auto other = center.addObserver("mainWndClosing", nullptr, [&](const Notification&) { calls.push_back("other"); });
    // An empty name matches every post too, just as nullopt does.
    auto empty = center.addObserver("", nullptr, [&](const Notification& n) { calls.push_back("empty:" + n.name); });

    center.post("mainWndShown");
    // The order is that of registration: "all" comes between "a" and "b" rather than after the
    // observers of the exact name.
    EXPECT_EQ(calls, (std::vector<std::string>{"a:mainWndShown", "all:mainWndShown", "b", "empty:mainWndShown"}));

    calls.clear();
    center.post("refreshGateApplyPending");
    EXPECT_EQ(calls, (std::vector<std::string>{"all:refreshGateApplyPending", "empty:refreshGateApplyPending"}));
}

TEST(NotificationCenterTest, ObjectAndUserInfoReachTheObserver) {
    NotificationCenter center;
    int sender = 0;
    std::optional<Notification> received;
    auto token = center.addObserver("lbLanguageDidChange", nullptr, [&](const Notification& n) { received = n; });
    center.post("lbLanguageDidChange", &sender, {{"language", std::string("de")}, {"count", 2}});
    ASSERT_TRUE(received);
    // any_cast wants the exact type that was posted: &sender is an int*, so asking for another
    // pointer type would throw.
    EXPECT_EQ(std::any_cast<int*>(received->object), &sender);
    EXPECT_EQ(std::any_cast<std::string>(received->userInfo.at("language")), "de");
    EXPECT_EQ(std::any_cast<int>(received->userInfo.at("count")), 2);
}

TEST(NotificationCenterTest, QueuedObserversRunLaterInPostOrder) {
    NotificationCenter center;
    std::vector<std::string> calls;
    bool onMain = true;
    auto token = center.addObserver("n", DispatchQueue::main(), [&](const Notification& n) {
        onMain = onMain && isMainThread();
        calls.push_back(std::any_cast<std::string>(n.object));
    });
    center.post("n", std::string("1"));
    // The join ends this post before the next one starts, which fixes "2" ahead of "3".
    std::thread([&] { center.post("n", std::string("2")); }).join();
    center.post("n", std::string("3"));
    EXPECT_TRUE(calls.empty());  // never inline, even on the main thread

    test::drainMainQueue();
    EXPECT_EQ(calls, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_TRUE(onMain);
}

TEST(NotificationCenterTest, RemovedObserversGetNothingMoreEvenDuringDelivery) {
    NotificationCenter center;
    std::vector<std::string> calls;
    // Declared ahead of the observers because the callbacks reach the tokens by reference, while
    // the tokens are assigned only after addObserver returns.
    Token second;
    Token self;
    auto first = center.addObserver("n", nullptr, [&](const Notification&) {
        calls.push_back("first");
        center.removeObserver(second);  // removed while this post is being delivered
    });
    second = center.addObserver("n", nullptr, [&](const Notification&) { calls.push_back("second"); });
    self = center.addObserver("n", nullptr, [&](const Notification&) {
        calls.push_back("self");
        self.remove();  // an observer may remove itself
    });
    center.post("n");
    center.post("n");
    // Post one runs "first", which removes the second observer, then "self", which removes itself.
    // Post two finds only "first".
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "self", "first"}));
    EXPECT_FALSE(second);
    EXPECT_FALSE(self);
}

TEST(NotificationCenterTest, QueuedDeliveryIsDroppedWhenTheObserverGoesFirst) {
    NotificationCenter center;
    int calls = 0;
    {
        auto token = center.addObserver("n", DispatchQueue::main(), [&](const Notification&) { ++calls; });
        center.post("n");
    }  // the token goes before the main queue runs
    test::drainMainQueue();
    EXPECT_EQ(calls, 0);
}

TEST(NotificationCenterTest, ObserversMayPostAndObserveFromInsideADelivery) {
    NotificationCenter center;
    std::vector<std::string> calls;
    // Keeps the tokens made inside the callback; a dropped token would end its registration before
    // the next post.
    std::vector<Token> added;
    auto outer = center.addObserver("outer", nullptr, [&](const Notification&) {
        calls.push_back("outer");
        // Added during the delivery: gets the next post, not this one.
        added.push_back(center.addObserver("outer", nullptr, [&](const Notification&) { calls.push_back("late"); }));
        // Runs the inner observer to its end before the outer callback returns.
        center.post("inner");
    });
    auto inner = center.addObserver("inner", nullptr, [&](const Notification&) { calls.push_back("inner"); });
    center.post("outer");
    EXPECT_EQ(calls, (std::vector<std::string>{"outer", "inner"}));
    // With the outer observer gone, the next post reaches only the one added during the delivery.
    outer.remove();
    center.post("outer");
    EXPECT_EQ(calls, (std::vector<std::string>{"outer", "inner", "late"}));
}

TEST(NotificationCenterTest, TokensMoveAndOutliveTheirCentre) {
    int calls = 0;
    Token kept;
    {
        NotificationCenter center;
        Token token = center.addObserver("n", nullptr, [&](const Notification&) { ++calls; });
        // The registration moves along with the token: the source becomes empty, and the post
        // below still counts once.
        kept = std::move(token);
        EXPECT_FALSE(token);
        center.post("n");
    }
    EXPECT_EQ(calls, 1);
    kept.remove();  // the centre is gone: nothing to do, nothing breaks
}

TEST(NotificationCenterTest, ConcurrentPostsAndRemovalsAreSafe) {
    NotificationCenter center;
    std::atomic<int> calls{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> posters;
    for (int i = 0; i < 3; ++i)
        posters.emplace_back([&] {
            while (!stop.load()) center.post("n");
        });
    // Each round adds an observer and drops it again while three threads post, so removals overlap
    // with deliveries.
    for (int i = 0; i < 200; ++i) {
        auto token = center.addObserver("n", nullptr, [&](const Notification&) { ++calls; });
        std::this_thread::yield();
    }
    stop = true;
    for (auto& t : posters) t.join();
    // Read after the joins, when no poster can still raise the count.
    int after = calls.load();
    center.post("n");
    EXPECT_EQ(calls.load(), after);  // every observer is gone
}

TEST(NotificationCenterTest, PublisherDeliversUntilCancelled) {
    NotificationCenter center;
    std::vector<std::string> names;
    // The subscription must be kept in a variable, since it is what cancel() is later called on.
    auto subscription = center.publisher("mainWndShown").sink([&](const Notification& n) { names.push_back(n.name); });
    center.post("mainWndShown");
    center.post("mainWndClosing");
    EXPECT_EQ(names, (std::vector<std::string>{"mainWndShown"}));

    subscription.cancel();
    center.post("mainWndShown");
    EXPECT_EQ(names.size(), 1u);
}

TEST(NotificationCenterTest, DefaultCenterIsOneInstance) {
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
}

}  // namespace
}  // namespace platform
