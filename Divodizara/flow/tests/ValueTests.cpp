#include "Divodizara/flow/Value.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchTesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace Vodu = divodizara::Vodu;
using platform::test::drainMainQueue;
using platform::test::runMainUntil;

namespace {
// Counts announcements and records the content seen at each one.
struct VVAnnouncements {
    std::vector<int> seen;
    platform::AnyCancellable cancellable;
    explicit VVAnnouncements(const Vodu::Value<int>::Ptr& value) {
        std::weak_ptr<Vodu::Value<int>> weak = value;
        cancellable = value->objectWillChange.sink([this, weak](const platform::Void&) {
            if (auto v = weak.lock()) seen.push_back(v->content());
        });
    }
};
}  // namespace

TEST(VoduValue, AnnouncesOnceAfterCreationAndOncePerWriteAfterStoring) {
    auto value = Vodu::Value<int>::make(1);
    VVAnnouncements announcements(value);
    ASSERT_TRUE(runMainUntil([&] { return announcements.seen.size() == 1; }));
    EXPECT_EQ(announcements.seen, std::vector<int>{1});

    std::vector<int> received;
    value->contentSignal()->onUpdate(platform::DispatchQueue::main(), [&](const int& v) { received.push_back(v); });
    value->setContent(5);
    EXPECT_EQ(value->content(), 5);  // stored at once
    ASSERT_TRUE(runMainUntil([&] { return announcements.seen.size() == 2 && received.size() == 2; }));
    drainMainQueue();
    EXPECT_EQ(announcements.seen, (std::vector<int>{1, 5}));  // the announcement sees the new value
    EXPECT_EQ(received, (std::vector<int>{1, 5}));

    value->modifyContent([](int& v) { v += 2; });
    EXPECT_EQ(value->content(), 7);
    ASSERT_TRUE(runMainUntil([&] { return announcements.seen.size() == 3; }));
}

TEST(VoduValue, MakeWithBlockAndBinding) {
    int seenInBlock = 0;
    auto value = Vodu::Value<int>::make(3, [&](const Vodu::Value<int>::Ptr& v) { seenInBlock = v->content(); });
    EXPECT_EQ(seenInBlock, 3);

    auto binding = value->asBinding();
    // on the signal's own (concurrent) queue the replayed 3 and the new 9 may arrive in any order
    auto gotNine = std::make_shared<std::atomic<bool>>(false);
    value->contentSignal()->onUpdate(nullptr, [gotNine](const int& v) {
        if (v == 9) *gotNine = true;
    });
    binding.set(9);
    EXPECT_EQ(binding.get(), 9);
    EXPECT_EQ(value->content(), 9);
    ASSERT_TRUE(runMainUntil([&] { return gotNine->load(); }));

    // a binding keeps the object alive; the announcing handler does not
    std::weak_ptr<Vodu::Value<int>> weak = value;
    value.reset();
    EXPECT_FALSE(weak.expired());
    binding = {};
    drainMainQueue();
}
