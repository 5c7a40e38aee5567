// Group badges: new items counted per folder (or per always-collapse root), remembered across
// passes, reset by a visit, adjusted live, and the lift of ancestors.

#include "app/model/FileActivityStore.h"
#include "app/noise/FolderSeenStore.h"
#include "app/noise/GroupBadgeCache.h"
#include "app/model/GroupOverrideStore.h"
#include "app/model/PathKey.h"
#include "app/model/PlacePaths.h"
#include "app/noise/GroupingDecider.h"
#include "app/noise/PackMemoryStore.h"
#include "app/startup/EngineServices.h"

#include "platform/core/Clock.h"
#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

namespace {

using lumbra::FolderSeenStore;
using lumbra::GroupBadgeCache;
using lumbra::GroupOverrideStore;
using lumbra::SortKey;
using platform::Date;
using platform::URL;

// The badge pass reads the process's overrides and pack memory, brought up as the start-up does.
class GroupBadgeCacheTest : public ::testing::Test {
protected:
    void SetUp() override { lumbra::startEngineServices(); }
    platform::ScopedManualClock clock_{Date(800000000.0)};
    std::string home_ = platform::test::tempHome();

    URL folder(const std::string& relative) {
        platform::test::writeFile(relative + "/.keep", "");
        return URL::fileURLWithPath(home_ + "/" + relative, true);
    }
    URL file(const std::string& relative) { return URL::fileURLWithPath(home_ + "/" + relative, false); }

    // One pass over the URLs with the given appearance dates (seconds before now).
    void pass(const std::vector<URL>& urls, const std::map<std::string, double>& agoByRelative) {
        const Date now = Date::now();
        SortKey::KeyMap keys;
        std::unordered_map<std::string, Date> appearance;
        std::vector<std::string> pathKeys;
        for (const auto& url : urls) {
            const std::string k = lumbra::pathKey(url);
            pathKeys.push_back(k);
            keys[k] = SortKey{now - 1, SortKey::Tier::appeared, k};
        }
        for (const auto& [relative, ago] : agoByRelative) appearance[home_ + "/" + relative] = now - ago;
        GroupBadgeCache::badgePass(keys, urls, now, true, appearance, pathKeys);
    }
    int count(const URL& url) {
        return GroupBadgeCache::state().read([&](const auto& s) { return GroupBadgeCache::count(s, url); });
    }
};

TEST_F(GroupBadgeCacheTest, ItemsOfTheLastDayCountUntilTheFolderIsSeen) {
    const URL docs = folder("Docs");
    FolderSeenStore::shared().markSeen({docs}, Date::now() - 86400);  // seen yesterday
    pass({docs, file("Docs/new.txt"), file("Docs/old.txt"), file("Docs/new.txt")},
         {{"Docs/new.txt", 2 * 3600}, {"Docs/old.txt", 25 * 3600}});
    EXPECT_EQ(count(docs), 1);  // two URLs of one key count once; 25 hours is never new

    FolderSeenStore::shared().markSeen({docs}, Date::now());
    EXPECT_EQ(count(docs), 0);
    clock_->advanceSeconds(60);
    pass({docs, file("Docs/new.txt")}, {{"Docs/new.txt", 2 * 3600}});
    EXPECT_EQ(count(docs), 0);  // the visit came after it, so it is not new any more
}

TEST_F(GroupBadgeCacheTest, ACountedItemIsRememberedWhileNewEvenWhenNotListed) {
    const URL docs = folder("Docs");
    pass({docs, file("Docs/a.txt")}, {{"Docs/a.txt", 3600}});
    EXPECT_EQ(count(docs), 1);
    clock_->advanceSeconds(3600);
    pass({docs}, {});
    EXPECT_EQ(count(docs), 1);  // counted from its first count on, for 24 hours
    clock_->advanceSeconds(86400);
    pass({docs}, {});
    EXPECT_EQ(count(docs), 0);
    EXPECT_TRUE(GroupBadgeCache::state().read().freshCounted.empty());
}

TEST_F(GroupBadgeCacheTest, ItemsUnderACollapseRootCountTowardTheRoot) {
    const URL root = folder("Proj");
    const URL sub = folder("Proj/src");
    GroupOverrideStore::shared().state().access([&](auto& m) {
        GroupOverrideStore::setMode(m, GroupOverrideStore::Mode::alwaysCollapse, root.path());
    });
    // The override is new and the root never seen: every listed item below it counts, even an
    // old one, unless a folder between them was seen after the item appeared.
    FolderSeenStore::shared().markSeen({sub}, Date::now() - 100);
    pass({root, sub, file("Proj/a.txt"), file("Proj/b.txt"), file("Proj/src/early.c"), file("Proj/src/late.c")},
         {{"Proj/a.txt", 3600}, {"Proj/b.txt", 40 * 86400}, {"Proj/src/early.c", 200}, {"Proj/src/late.c", 50}});
    EXPECT_EQ(count(root), 3);  // a, b and late.c; early.c appeared before src was opened
    EXPECT_EQ(count(sub), 0);
}

// Roots whose override is old: one seen since (an item counts when it appeared after the visit,
// within the day), one never seen but filled within the day (all count), one never seen and
// holding only old items (none count). Several items share each root.
TEST_F(GroupBadgeCacheTest, ItemsUnderOldCollapseRootsCountByTheRootsVisitAndFill) {
    const URL seenRoot = folder("Seen");
    const URL filledRoot = folder("Filled");
    const URL staleRoot = folder("Stale");
    GroupOverrideStore::shared().state().access([&](auto& m) {
        for (const URL& root : {seenRoot, filledRoot, staleRoot})
            GroupOverrideStore::setMode(m, GroupOverrideStore::Mode::alwaysCollapse, root.path());
    });
    clock_->advanceSeconds(2 * 86400);
    FolderSeenStore::shared().markSeen({seenRoot}, Date::now() - 100);
    pass({seenRoot, filledRoot, staleRoot, file("Seen/a.txt"), file("Seen/b.txt"), file("Seen/c.txt"),
          file("Seen/d.txt"), file("Filled/a.txt"), file("Filled/b.txt"), file("Stale/a.txt"), file("Stale/b.txt")},
         {{"Seen/a.txt", 50},
          {"Seen/b.txt", 80},
          {"Seen/c.txt", 200},
          {"Seen/d.txt", 3600},
          {"Filled/a.txt", 3600},
          {"Filled/b.txt", 3 * 86400},
          {"Stale/a.txt", 2 * 86400},
          {"Stale/b.txt", 3 * 86400}});
    EXPECT_EQ(count(seenRoot), 2);  // a and b: c and d appeared before the visit
    EXPECT_EQ(count(filledRoot), 2);
    EXPECT_EQ(count(staleRoot), 0);
}

TEST_F(GroupBadgeCacheTest, LiveAdjustmentsNeverGoBelowZeroAndTheWalkStopsAtHome) {
    const std::string home = lumbra::PlacePaths::current()->home;
    const Date now = Date::now();
    const SortKey key{now, SortKey::Tier::appeared, home + "/a/b/c.txt"};
    GroupBadgeCache::state().access([&](auto& s) {
        GroupBadgeCache::recordFreshItem(s, std::nullopt, now, home + "/a/b/c.txt", true, home + "/a/b", home, key);
        GroupBadgeCache::recordFreshItem(s, now - 5, now, home + "/a/b/c.txt", false, home + "/a/b", home, key);
    });
    auto state = GroupBadgeCache::state().read();
    EXPECT_EQ(state.entries.at(home + "/a/b").count, 1);  // counted once
    EXPECT_EQ(state.entries.at(home + "/a/b").lifted, key);
    EXPECT_EQ(state.entries.at(home + "/a").lifted, key);
    EXPECT_FALSE(state.entries.contains(home));
    EXPECT_EQ(state.freshCounted.at(home + "/a/b/c.txt"), now - 5);  // only the date changed

    // On a volume the walk stops below the folder volumes are mounted in.
    const std::string volumes = lumbra::PlacePaths::current()->volumeRoots.front();  // "/media/<user>/"
    const std::string onVolume = volumes + "Disk/x/y.txt";
    GroupBadgeCache::state().access([&](auto& s) {
        GroupBadgeCache::recordFreshItem(s, now, now, onVolume, true, volumes + "Disk/x", home,
                                         SortKey{now, SortKey::Tier::appeared, onVolume});
    });
    state = GroupBadgeCache::state().read();
    EXPECT_TRUE(state.entries.contains(volumes + "Disk"));
    EXPECT_FALSE(state.entries.contains(volumes.substr(0, volumes.size() - 1)));

    GroupBadgeCache::state().access([&](auto& s) {
        GroupBadgeCache::remove(s, home + "/never/counted.txt", home + "/a/b");
        GroupBadgeCache::remove(s, home + "/a/b/c.txt", home + "/a/b");
        GroupBadgeCache::recordFreshItem(s, now, now, home + "/z/1.txt", false, home + "/z", home, key);
        s.entries[home + "/z"].count = 0;
        GroupBadgeCache::remove(s, home + "/z/1.txt", home + "/z");
    });
    state = GroupBadgeCache::state().read();
    EXPECT_EQ(state.entries.at(home + "/a/b").count, 0);
    EXPECT_EQ(state.entries.at(home + "/z").count, 0);
}

}  // namespace

namespace {

// A pack folder (here one the user forced to collapse, which the grouping publishes as a pack)
// is lifted to the newest lift date its members gave it, never lowered.
TEST_F(GroupBadgeCacheTest, APackFolderIsLiftedToItsNewestMemberDate) {
    const URL pack = folder("Pack");
    const std::string key = lumbra::pathKey(pack);
    lumbra::GroupOverrideStore::shared().state().access([&](auto& m) {
        GroupOverrideStore::setMode(m, GroupOverrideStore::Mode::alwaysCollapse, pack.path());
    });
    auto providers = lumbra::GroupingDecider::Providers::standard();
    (void)lumbra::GroupingDecider::applyPackRules({pack, file("Pack/a.jpg")}, providers);
    ASSERT_TRUE(lumbra::GroupingDecider::packFolderKeys().contains(key));

    const Date now = Date::now();
    auto liftWith = [&](Date memberDate) {
        lumbra::PackMemoryStore::shared().raiseLiftDate(key, memberDate);
        SortKey::KeyMap keys{{key, SortKey{now - 10 * 3600, SortKey::Tier::appeared, key}}};  // 08:00
        GroupBadgeCache::badgePass(keys, {pack}, now, false, {}, {key});
        return keys.at(key);
    };
    EXPECT_EQ(liftWith(now - 11 * 3600).date, now - 10 * 3600);  // a member of 07:00 changes nothing
    EXPECT_EQ(liftWith(now - 8 * 3600), (SortKey{now - 8 * 3600, SortKey::Tier::appeared, key}));  // 10:00
}

}  // namespace
