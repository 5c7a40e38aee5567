// What the user just did with folders: export acknowledgements and the folder-seen store.

#include "app/model/ExportAckRegistry.h"
#include "app/noise/FolderSeenStore.h"
#include "app/noise/GroupBadgeCache.h"
#include "app/model/PathKey.h"

#include "platform/core/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

namespace {

using lumbra::ExportAckRegistry;
using lumbra::FolderSeenStore;
using lumbra::GroupBadgeCache;
using platform::Date;
using platform::URL;

// The times are passed in by hand as offsets from t, so expiry is tested without a clock. An
// acknowledgement made at t still holds at t + 30 and is gone at t + 60.
TEST(ExportAckRegistryTest, FolderAcknowledgementsAreConsumedOnceAndExpire) {
    const std::string home = platform::test::tempHome();
    platform::test::writeFile("Reports/x.txt", "x");
    platform::test::writeFile("a.txt", "x");
    ExportAckRegistry registry;
    const Date t(1000);
    registry.acknowledge({URL::fileURLWithPath(home + "/Reports", true), URL::fileURLWithPath(home + "/a.txt", false)}, t);
    EXPECT_TRUE(registry.isAcknowledged("Reports", t + 30));
    // The question above left the entry in place. This call takes it, so asking again a second
    // later fails although its lifetime is not over.
    EXPECT_TRUE(registry.consumeFolderAck("Reports", t + 30));
    EXPECT_FALSE(registry.consumeFolderAck("Reports", t + 31));
    // A file's acknowledgement is no folder's, and stays until it expires.
    EXPECT_FALSE(registry.isAcknowledged("a.txt", t + 1));
    EXPECT_FALSE(registry.consumeFolderAck("a.txt", t + 1));
    EXPECT_EQ(registry.count(), 1u);
    EXPECT_FALSE(registry.isAcknowledged("a.txt", t + 60));  // expiresAt not later than now: gone
    EXPECT_EQ(registry.count(), 0u);

    // Two items of one name share an entry; the later registration wins.
    registry.acknowledge({URL::fileURLWithPath(home + "/Reports", true)}, t);
    // Entries go by last path component, so this file in another directory replaces the Reports
    // folder registered above.
    registry.acknowledge({URL::fileURLWithPath(home + "/elsewhere/Reports", false)}, t + 10);
    EXPECT_FALSE(registry.isAcknowledged("Reports", t + 20));
    EXPECT_FALSE(registry.isAcknowledged("Reports", t + 61));
}

class FolderSeenStoreTest : public ::testing::Test {
protected:
    // The clock stands still at this date, so repeated calls of Date::now() agree and dates can be
    // compared exactly.
    platform::ScopedManualClock clock_{Date(800000000.0)};
    platform::UserDefaults defaults_{platform::test::tempHome() + "/defaults.json"};
};

TEST_F(FolderSeenStoreTest, NewMeansAfterTheLastVisitAndWithinADay) {
    FolderSeenStore store(defaults_);
    const Date now = Date::now();
    const std::string folder = "/home/ann/Docs";
    // Without a visit the reference is one day back: 25 * 3600 = 90000 s lies beyond 86400 s,
    // while the 3600 s of the next check lie within it.
    EXPECT_FALSE(store.isNewer(now - 25 * 3600, folder, now));  // never seen, older than a day
    EXPECT_TRUE(store.isNewer(now - 3600, folder, now));
    store.markSeen({URL::fileURLWithPath(folder, true)}, now - 600);
    // The visit 600 s ago is now the reference, so the same date that was new before the marking
    // is new no longer.
    EXPECT_FALSE(store.isNewer(now - 3600, folder, now));
    EXPECT_TRUE(store.isNewer(now - 60, folder, now));
    EXPECT_FALSE(store.isNewer(now - 600, folder, now));  // equal to the reference is not new
}

TEST_F(FolderSeenStoreTest, MarkingWritesPrunesAndResetsBadges) {
    const Date now = Date::now();
    {
        FolderSeenStore store(defaults_);
        // The badge state is reached through a static call and not through the store, so a count
        // other than 0 is planted here to make the reset visible.
        GroupBadgeCache::state().access([](auto& s) { s.entries["/home/ann/Docs"] = {4, std::nullopt}; });
        store.markSeen({URL::fileURLWithPath("/home/ann/Old", true)}, now - 31 * 86400);
        store.markSeen({URL::fileURLWithPath("/home/ann/Docs/", true), URL::fileURLWithPath("/home/ann/./Docs", true)},
                       now);
        EXPECT_EQ(GroupBadgeCache::state().read().entries.at("/home/ann/Docs").count, 0);
        auto stored = defaults_.dictionaryForKey(FolderSeenStore::storageKey);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->size(), 1u);  // one key for both spellings; the 31-day-old one pruned
        EXPECT_EQ(*stored->at("/home/ann/Docs").getIf<double>(), now.timeIntervalSince1970());
        store.markSeen({URL::fileURLWithPath("/home/ann/caf\xe9", true)}, now);
        EXPECT_EQ(defaults_.dictionaryForKey(FolderSeenStore::storageKey)->size(), 1u);  // kept in memory only
        EXPECT_TRUE(store.state().read([](const auto& m) { return FolderSeenStore::lastSeen(m, "/home/ann/caf\xe9"); }));
    }
    // The first store is gone at the end of the block, so the date checked below can only come
    // from the defaults.
    FolderSeenStore reloaded(defaults_);
    EXPECT_EQ(reloaded.state().read([](const auto& m) { return FolderSeenStore::lastSeen(m, "/home/ann/Docs"); }), now);
}

TEST_F(FolderSeenStoreTest, AStoredValueOfTheWrongShapeLoadsEmpty) {
    // One good entry stands beside a bad one: the whole dictionary is refused, /a included.
    platform::DefaultsValue::Dictionary bad{{"/a", platform::DefaultsValue(1.0)}, {"/b", platform::DefaultsValue("x")}};
    defaults_.set(platform::DefaultsValue(bad), FolderSeenStore::storageKey);
    FolderSeenStore store(defaults_);
    EXPECT_TRUE(store.state().read().empty());
    store.markSeen({URL::fileURLWithPath("/c", true)}, Date::now());
    // The one entry is /c: marking wrote the map in memory over the two old entries instead of
    // adding to them.
    EXPECT_EQ(defaults_.dictionaryForKey(FolderSeenStore::storageKey)->size(), 1u);
}

}  // namespace
