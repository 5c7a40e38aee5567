/*
 * Checks the way of a signal from the signals service through the bus to its subscribers. The
 * fixture hooks LBBus::send into the service, so what a test sends there reaches the bus, and
 * sinkOnMain delivers it on the main queue. Nothing arrives until drainMainQueue() runs, which
 * lets a test free an owner between sending and delivery. The service and the bus's subjects are
 * shared by the whole process, so tests undo the hook and count subscribers relative to a starting
 * value.
 */
#include "app/base/LBBus.h"
#include "app/base/LBSignal.h"

#include "platform/basalt/Basalt.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/futures/Executor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using lumbra::LBBus;
using lumbra::LBSignal;
using platform::test::drainMainQueue;

// A subscriber in the manner of the recents watcher: it subscribes in its constructor.
class Listener : public LBBus::Owner {
public:
    // The handlers get the owner as `self` and capture nothing, so a queued delivery holds no raw
    // pointer of its own to a listener that may be gone.
    explicit Listener(std::vector<std::string>& log) : log_(log) {
        lumbra::sinkOnMain(LBBus::typed<LBSignal::Recents::Deleted>(), *this,
                           [](Listener& self, const LBSignal::Recents::Deleted& d) {
                               self.log_.push_back("deleted " + d.paths.at(0));
                           });
        lumbra::sinkOnMain(LBBus::typed<LBSignal::Recents::ModifiedAccumulated>(), *this,
                           [](Listener& self, const LBSignal::Recents::ModifiedAccumulated& m) {
                               self.log_.push_back("modified " + m.paths.at(0));
                           });
    }

private:
    // A reference to the test's vector, which must outlive the listener; the tests declare the log
    // first.
    std::vector<std::string>& log_;
};

class LBBusTests : public ::testing::Test {
protected:
    void SetUp() override { basalt::Basalt::signals().setHook(&LBBus::send); }
    void TearDown() override {
        // The hook goes first, so nothing new reaches the bus from the service while the drain
        // runs off what is still queued for the next test to trip over.
        basalt::Basalt::signals().setHook(nullptr);
        drainMainQueue();
    }
};

TEST_F(LBBusTests, SignalsReachTypedSubscribersOnTheMainQueueInOrder) {
    std::vector<std::string> log;
    Listener listener(log);
    EXPECT_EQ(LBBus::storedCount(listener), 2u) << "both subscriptions live in the owner's one bag";

    auto& signals = basalt::Basalt::signals();
    signals.send(LBSignal::Recents::Deleted{{"/a"}});
    signals.send(LBSignal::Recents::ModifiedAccumulated{{"/b"}});
    signals.send(LBSignal::Recents::Deleted{{"/c"}});
    signals.send(LBSignal::Volumes::Unmounted{"/media/x"});  // nobody narrows to it: ignored
    EXPECT_TRUE(log.empty()) << "delivery waits for the main queue, also when sent from it";
    drainMainQueue();
    // The two signal types have separate subscriptions, yet their deliveries keep the order of
    // sending between them as well as within each type.
    EXPECT_EQ(log, (std::vector<std::string>{"deleted /a", "modified /b", "deleted /c"}));
}

TEST_F(LBBusTests, ValuesSentFromAnotherThreadArriveInOrder) {
    std::vector<std::string> log;
    Listener listener(log);
    std::thread sender([] {
        for (int i = 0; i < 50; ++i) basalt::Basalt::signals().send(LBSignal::Recents::Deleted{{std::to_string(i)}});
    });
    // After the join all fifty values have been sent, so one drain must deliver every one, from
    // "deleted 0" to "deleted 49".
    sender.join();
    drainMainQueue();
    ASSERT_EQ(log.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(log[i], "deleted " + std::to_string(i));
}

TEST_F(LBBusTests, AFreedOwnerReceivesNothingAndItsSubscriptionsEnd) {
    std::vector<std::string> log;
    auto subscribers = [] {
        return LBBus::typedSubject<LBSignal::Recents::Deleted>().subscriberCount() +
               LBBus::typedSubject<LBSignal::Recents::ModifiedAccumulated>().subscriberCount();
    };
    // The subjects belong to the process and may have other subscribers, so the test compares with
    // this count instead of with zero.
    auto before = subscribers();
    auto listener = std::make_unique<Listener>(log);
    EXPECT_EQ(subscribers(), before + 2);

    basalt::Basalt::signals().send(LBSignal::Recents::Deleted{{"/queued"}});
    listener.reset();  // values are already queued for it on the main queue
    drainMainQueue();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(subscribers(), before) << "freeing the bag cancels both subscriptions";

    // The first signal was queued before the listener went away; this one is sent afterwards.
    // Neither may reach the log.
    basalt::Basalt::signals().send(LBSignal::Recents::Deleted{{"/later"}});
    drainMainQueue();
    EXPECT_TRUE(log.empty());
}

// Owners held by a shared_ptr may go away on any thread; the handler keeps its owner alive while
// it runs and finds it gone afterwards.
struct SharedOwner : LBBus::Owner, std::enable_shared_from_this<SharedOwner> {
    int received = 0;
};

// Covers an owner held by a shared_ptr: the subscription leaves the use count at 1, a live owner
// gets its value, and one freed on another thread is skipped.
TEST_F(LBBusTests, SharedOwnersAreHeldWeakly) {
    auto owner = std::make_shared<SharedOwner>();
    std::weak_ptr<SharedOwner> weak = owner;
    lumbra::sinkOnMain(LBBus::typed<LBSignal::SheetClose>(), *owner, [](SharedOwner& o, const auto&) { ++o.received; });
    EXPECT_EQ(weak.use_count(), 1) << "the subscription does not keep its owner";

    // Sent straight to the bus, without passing through the service and its hook.
    LBBus::send(LBSignal::SheetClose{});
    drainMainQueue();
    EXPECT_EQ(owner->received, 1);

    LBBus::send(LBSignal::SheetClose{});
    // The last reference moves into the thread and is released there, after the value was queued.
    // Joining first makes the expired() check certain to run after the release.
    std::thread([o = std::move(owner)]() mutable { o.reset(); }).join();
    EXPECT_TRUE(weak.expired());
    drainMainQueue();  // the queued value finds no owner
}

// A list of paths reaches every subscriber as the list that was sent, not as copies of it.
TEST_F(LBBusTests, PathListsReachEverySubscriberUncopied) {
    struct Keeper : LBBus::Owner {
        std::vector<lumbra::SharedList<std::string>> received;
    };
    Keeper first, second;
    for (Keeper* k : {&first, &second})
        lumbra::sinkOnMain(LBBus::typed<LBSignal::Recents::Deleted>(), *k,
                           [](Keeper& self, const LBSignal::Recents::Deleted& d) { self.received.push_back(d.paths); });

    // Kept in a variable so its list can be compared at the end. The received lists must have the
    // same address, since equal contents alone would also pass for copies.
    LBSignal::Recents::Deleted sent{std::vector<std::string>{"/a", "/b", "/c"}};
    basalt::Basalt::signals().send(sent);
    drainMainQueue();
    for (Keeper* k : {&first, &second}) {
        ASSERT_EQ(k->received.size(), 1u);
        EXPECT_EQ(k->received[0], (std::vector<std::string>{"/a", "/b", "/c"}));
        EXPECT_EQ(k->received[0].shared().get(), sent.paths.shared().get());
    }
}

TEST_F(LBBusTests, TheServiceAlsoHandsOutTypedChannels) {
    auto& signals = basalt::Basalt::signals();
    std::vector<bool> cleans;
    auto actions = signals.subscribeFor<LBSignal::Recents::Action>();
    // This subscription is made with the service itself, not through LBBus::typed, and names its
    // executor directly instead of an owner.
    actions.onUpdate(platform::Executor::main(),
                     [&](const LBSignal::Recents::Action& a) {
                         EXPECT_EQ(a.action, lumbra::LBCAction::MakeFirstResponder());
                         cleans.push_back(a.filterStrClean);
                     });
    signals.send(LBSignal::Recents::Action{lumbra::LBCAction::MakeFirstResponder(), false});
    signals.send(LBSignal::Recents::Action{lumbra::LBCAction::MakeFirstResponder(), true});
    drainMainQueue();
    // The two signals differ only in this flag, so the recorded values show that both arrived, in
    // the order sent.
    EXPECT_EQ(cleans, (std::vector<bool>{false, true}));
}

}  // namespace
