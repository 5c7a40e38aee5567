// Published properties and ObservableObject: the willSet order (objectWillChange, then the value's
// own announcement, then the store), replay on subscribe, and assignment into published members.

#include "platform/reactive/Reactive.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace platform {
namespace {

// Runs small scenarios against observable properties, logging what subscribers see into local
// vectors or counters and comparing the log at the end. The model binds three announcing members
// to itself through `this` and has one ordinary int that announces nothing. Tests that need a
// model build their own, so no state passes between them. Handlers capture locals by reference,
// which is why those locals are declared before the subscriptions that use them.
struct Model : ObservableObject {
    Published<int> count{this, 0};
    Published<std::string> text{this, "a"};
    Published<std::set<int>> ids{this};
    int plain = 0;
};

TEST(Published, AnnouncesBeforeStoring) {
    Model model;
    std::vector<std::string> events;
    // Subscribing here logs nothing, since objectWillChange has no current value to replay; the
    // value publisher below logs 0 at once.
    auto will = model.objectWillChange.sink([&] { events.push_back("will, stored " + std::to_string(model.count.get())); });
    auto values = model.count.publisher().sink([&](int v) {
        events.push_back("value " + std::to_string(v) + ", stored " + std::to_string(model.count.get()));
    });
    model.count = 5;
    EXPECT_EQ(model.count.get(), 5);
    EXPECT_EQ(events, (std::vector<std::string>{"value 0, stored 0",  // replay on subscribe
                                                "will, stored 0", "value 5, stored 0"}));
}

TEST(Published, AnnouncesEverySetAndReplaysTheCurrentValue) {
    Model model;
    // Set before anyone subscribes, so the replay has to be "b" and not the initial "a".
    model.text.set("b");
    std::vector<std::string> seen;
    int wills = 0;
    auto will = model.objectWillChange.sink([&] { ++wills; });
    auto c = model.text.publisher().sink([&](const std::string& v) { seen.push_back(v); });
    model.text.set("b");  // unchanged value: still announced
    model.text.set("c");
    EXPECT_EQ(seen, (std::vector<std::string>{"b", "b", "c"}));
    EXPECT_EQ(wills, 2);
}

TEST(Published, WithoutOwnerStillPublishes) {
    Published<int> standalone{7};
    std::vector<int> seen;
    // dropFirst swallows the replayed 7, which leaves the 8 as the sole value seen.
    auto c = standalone.publisher().dropFirst().sink([&](int v) { seen.push_back(v); });
    standalone = 8;
    EXPECT_EQ(seen, (std::vector<int>{8}));
}

TEST(Published, SetFromAHandlerDuringAnnouncementWins) {
    // A subscriber that corrects the value (a clamp) sets it again while the first set is being
    // announced; the property must end with the correction, not with the outer value.
    Model model;
    auto clamp = model.count.publisher().sink([&](int v) {
        // The nested set announces 10 to this same handler. As 10 > 10 is false, the recursion
        // ends there; then the outer set of 50 resumes and must not store over the 10.
        if (v > 10) model.count = 10;
    });
    model.count = 50;
    EXPECT_EQ(model.count.get(), 10);
}

TEST(Published, SubscriberAttachingDuringAnnouncementGetsTheNewValueOnce) {
    Model model;
    std::vector<int> late;
    AnyCancellable lateSub;
    // dropFirst skips the replayed 0, so the late subscription is first made while 3 is being
    // announced and not yet stored. It must receive that 3 exactly once: neither the old 0 from a
    // replay, nor 3 a second time from the delivery in progress.
    auto c = model.count.publisher().dropFirst().sink([&](int) {
        // The check keeps the first late subscription when 4 arrives, so 4 reaches it as an
        // ordinary delivery.
        if (!lateSub) lateSub = model.count.publisher().sink([&](int v) { late.push_back(v); });
    });
    model.count = 3;
    model.count = 4;
    EXPECT_EQ(late, (std::vector<int>{3, 4}));
}

TEST(Published, ModifyChangesACopyAndAnnouncesIt) {
    Model model;
    std::vector<std::size_t> sizes;
    // The replayed empty set accounts for the leading 0 in the expected sizes.
    auto c = model.ids.publisher().sink([&](const std::set<int>& s) { sizes.push_back(s.size()); });
    model.ids.modify([](std::set<int>& s) { s.insert(1); });
    model.ids.modify([](std::set<int>& s) { s.insert(2); });
    EXPECT_EQ(sizes, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(model.ids.get(), (std::set<int>{1, 2}));
}

TEST(Published, UpdateChangesTheStoredValueThenAnnouncesItAndReadSeesItWithoutACopy) {
    Model model;
    std::vector<std::string> events;
    // Runs before the change, so it logs the old size: 0 for the first update, 1 for the second.
    auto will = model.objectWillChange.sink([&] { events.push_back("will " + std::to_string(model.ids.get().size())); });
    auto c = model.ids.publisher().dropFirst().sink([&](const std::set<int>& s) {
        events.push_back("value " + std::to_string(s.size()) + ", stored " + std::to_string(model.ids.get().size()));
    });
    // Unlike a set, an update has already stored the change when the value is announced, hence
    // "value 1, stored 1".
    model.ids.update([](std::set<int>& s) { s.insert(1); });
    model.ids.update([](std::set<int>& s) { s.insert(2); });
    EXPECT_EQ(events, (std::vector<std::string>{"will 0", "value 1, stored 1", "will 1", "value 2, stored 2"}));
    EXPECT_EQ(model.ids.read([](const std::set<int>& s) { return s.size(); }), 2u);
    // A set made while an update is announced is newer: it stays, and so does a later update's change.
    auto clamp = model.count.publisher().dropFirst().sink([&](int v) {
        if (v > 10) model.count = 10;
    });
    // Stores 50 and announces it; the clamp then sets 10 from inside that announcement, and the 10
    // must remain once the update returns.
    model.count.update([](int& v) { v = 50; });
    EXPECT_EQ(model.count.get(), 10);
    // Works on the corrected value: 10 - 1 = 9, which the clamp leaves alone.
    model.count.update([](int& v) { v -= 1; });
    EXPECT_EQ(model.count.get(), 9);
}

TEST(Published, AssignWritesPlainAndPublishedMembersOfAWeaklyHeldObject) {
    auto model = std::make_shared<Model>();
    PassthroughSubject<int> source;
    int wills = 0;
    auto will = model->objectWillChange.sink([&] { ++wills; });
    auto a = source.assign(&Model::plain, std::weak_ptr<Model>(model));
    auto b = source.assign(&Model::count, std::weak_ptr<Model>(model));
    source.send(4);
    EXPECT_EQ(model->plain, 4);
    EXPECT_EQ(model->count.get(), 4);
    EXPECT_EQ(wills, 1);  // only the published member announces
    will.cancel();
    // Drops the only strong reference, so both assignments now hold expired pointers.
    model.reset();
    source.send(5);  // the object is gone: dropped without harm
}

TEST(Published, AssignKeepsAStronglyHeldObjectAliveUntilCancelled) {
    auto model = std::make_shared<Model>();
    std::weak_ptr<Model> watch = model;
    PassthroughSubject<int> source;
    // The subscription shares ownership of the model, so the reset below does not destroy it.
    auto a = source.assign(&Model::plain, model);
    model.reset();
    source.send(9);
    // An assertion that stops the test, because the next line dereferences the locked pointer.
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(watch.lock()->plain, 9);
    a.cancel();
    EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace platform
