/*
 * Exercises a hub that routes notices by type, holds the last notice for late subscribers and
 * tells producers about new subscriptions. Handlers run on the main queue and append to locals of
 * the test, so the test pumps that queue with runMainUntil until the expected deliveries are in.
 * The drainMainQueue that follows lets a surplus delivery show up before the exact comparison. The
 * last test swaps the process-wide hub, so it has to put the first one back.
 */
#include "Divodizara/flow/Notifications.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchTesting.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using divodizara::Vodu::Notifications;
using platform::DispatchQueue;
using platform::test::drainMainQueue;
using platform::test::runMainUntil;

struct NTBase {
    virtual ~NTBase() = default;
    int tag = 0;
};
struct NTDerived : NTBase {};

TEST(VoduNotifications, NoticeBeforeSubscriptionIsReplayedAndTypesStayApart) {
    Notifications hub;
    hub.send(std::string("first"));
    hub.send(7);
    EXPECT_EQ(hub.subscribeFor<std::string>(), hub.subscribeFor<std::string>()) << "one signal per type";

    std::vector<std::string> texts;
    std::vector<int> numbers;
    // This handler arrives after "first" was sent and still receives it, then "second" live, which
    // makes two texts. The int sent in between reaches numbers alone.
    hub.subscribeFor<std::string>()->onUpdate(DispatchQueue::main(), [&](const std::string& s) { texts.push_back(s); });
    hub.subscribeFor<int>()->onUpdate(DispatchQueue::main(), [&](const int& n) { numbers.push_back(n); });
    hub.send(std::string("second"));
    ASSERT_TRUE(runMainUntil([&] { return texts.size() == 2 && numbers.size() == 1; }));
    drainMainQueue();
    EXPECT_EQ(texts, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(numbers, std::vector<int>{7});
}

TEST(VoduNotifications, NoticeGoesToTheNamedTypeNotTheDynamicOne) {
    Notifications hub;
    std::vector<int> base, derived;
    hub.subscribeFor<NTBase>()->onUpdate(DispatchQueue::main(), [&](const NTBase& n) { base.push_back(n.tag); });
    hub.subscribeFor<NTDerived>()->onUpdate(DispatchQueue::main(), [&](const NTDerived& n) { derived.push_back(n.tag); });
    NTDerived notice;
    notice.tag = 3;
    // The explicit template argument picks the signal: the object is an NTDerived, yet its tag 3
    // arrives at the NTBase subscriber and derived stays empty.
    hub.send<NTBase>(notice);
    ASSERT_TRUE(runMainUntil([&] { return base.size() == 1; }));
    drainMainQueue();
    EXPECT_EQ(base, std::vector<int>{3});
    EXPECT_TRUE(derived.empty());
}

TEST(VoduNotifications, ProducerLearnsOnlyOfSubscriptionsAfterOnSubscribe) {
    Notifications hub;
    hub.subscribeFor<int>();  // before onSubscribe: nobody is told
    auto notifier = hub.onSubscribe<int>();
    EXPECT_EQ(notifier, hub.onSubscribe<int>());
    EXPECT_FALSE(notifier->currentValue()) << "the earlier subscription left no trace";

    int fired = 0;
    notifier->onUpdate(DispatchQueue::main(), [&](const platform::Void&) { ++fired; });
    hub.subscribeFor<int>();
    ASSERT_TRUE(runMainUntil([&] { return fired == 1; }));
    int late = 0;
    notifier->onUpdate(DispatchQueue::main(), [&](const platform::Void&) { ++late; });
    ASSERT_TRUE(runMainUntil([&] { return late == 1; })) << "the notifier replays to a later handler";
    drainMainQueue();
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(hub.onSubscribe<std::string>()->currentValue());
}

TEST(VoduNotifications, MainHubIsSharedUntilReplaced) {
    auto original = Notifications::main();
    EXPECT_EQ(original, Notifications::main());
    auto replacement = std::make_shared<Notifications>();
    Notifications::setMain(replacement);
    EXPECT_EQ(Notifications::main(), replacement);
    // The main hub is process-wide state, so leaving the replacement in place would leak into
    // whatever test runs next.
    Notifications::setMain(original);
}

}  // namespace
