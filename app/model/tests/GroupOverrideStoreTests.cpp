// Per-folder group overrides: load-time pruning and migration, renames and removals by prefix,
// and what is written.

#include "app/model/FileActivityStore.h"
#include "app/model/GroupOverrideStore.h"

#include "platform/core/Clock.h"
#include "platform/core/Data.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

namespace {

using lumbra::FileActivityStore;
using lumbra::GroupOverride;
using lumbra::GroupOverrideStore;
using Mode = GroupOverride::Mode;
using platform::Date;
using platform::URL;

// A test that seeds defaults_ or activity_ does so before it builds the store, because loading,
// pruning and migration happen in the constructor.
class GroupOverrideStoreTest : public ::testing::Test {
protected:
    platform::ScopedManualClock clock_{Date(800000000.0)};
    platform::UserDefaults defaults_{platform::test::tempHome() + "/defaults.json"};
    FileActivityStore activity_{platform::test::tempHome() + "/activity.json"};

    void storeJSON(const char* key, const std::string& json) { defaults_.set(platform::Data::fromString(json), key); }
    // A missing value reads as an empty text, which differs from the "{}" that an empty map is
    // saved as.
    std::string storedJSON() {
        auto data = defaults_.dataForKey(GroupOverrideStore::storageKey);
        return data ? data->toString() : std::string();
    }
    // Builds one member of the stored object, with the path both as key and as field: entry("/g",
    // "alwaysExpand", 5) gives "/g":{"path":"/g","mode":"alwaysExpand","createdAt":5}. The path
    // goes in unescaped, so it must hold no quote or backslash, and the cast drops fractions of a
    // second.
    static std::string entry(const std::string& path, const char* mode, double createdAt) {
        return "\"" + path + "\":{\"path\":\"" + path + "\",\"mode\":\"" + mode +
               "\",\"createdAt\":" + std::to_string(static_cast<long long>(createdAt)) + "}";
    }
};

TEST_F(GroupOverrideStoreTest, StaleExpandChoicesAreDroppedAtLoadCollapseChoicesStay) {
    const double now = Date::now().timeIntervalSinceReferenceDate();
    // This activity, 3 days old, is all that sets /w/active apart from /w/stale, as both choices
    // are 40 days old.
    activity_.record(URL::fileURLWithPath("/w/active", true), FileActivityStore::ActivitySource::created,
                     Date::now() - 3 * 86400);
    // The age limit for expand choices lies between the 10 days of /w/young and the 40 days of
    // /w/stale. The collapse choice stays even at 365 days.
    storeJSON(GroupOverrideStore::storageKey,
              "{" + entry("/w/stale", "alwaysExpand", now - 40 * 86400) + "," +
                  entry("/w/active", "alwaysExpand", now - 40 * 86400) + "," +
                  entry("/w/young", "alwaysExpand", now - 10 * 86400) + "," +
                  entry("/w/old", "alwaysCollapse", now - 365 * 86400) + "}");
    GroupOverrideStore store(defaults_, activity_);
    auto map = store.state().read();
    EXPECT_FALSE(map.contains("/w/stale"));
    EXPECT_TRUE(map.contains("/w/active"));
    EXPECT_TRUE(map.contains("/w/young"));
    EXPECT_TRUE(map.contains("/w/old"));
    EXPECT_EQ(storedJSON().find("stale"), std::string::npos);  // the load saved the pruned map
    EXPECT_EQ(store.state().read([](const auto& m) { return GroupOverrideStore::allPaths(m); }),
              std::vector<std::string>{"/w/old"});
}

TEST_F(GroupOverrideStoreTest, LegacyForceGroupChoicesMigrateOnceAndTheOldKeyGoes) {
    const double now = Date::now().timeIntervalSinceReferenceDate();
    // /kept also gets a legacy entry below that says the opposite; the choice already stored in
    // the new form must win.
    storeJSON(GroupOverrideStore::storageKey, "{" + entry("/kept", "alwaysExpand", now) + "}");
    auto legacy = [&](const std::string& path, double until, const char* action) {
        return "\"" + path + "\":{\"path\":\"" + path + "\",\"until\":" + std::to_string(static_cast<long long>(until)) +
               ",\"action\":\"" + action + "\"}";
    };
    // Of these four, /g alone comes over: /u forces the other way, /expired ended a second ago,
    // and /kept already has its entry. Together with /kept that makes the two entries counted
    // below.
    storeJSON(GroupOverrideStore::legacyManualOverridesKey,
              "{" + legacy("/g", now + 86400, "forceGroup") + "," + legacy("/u", now + 86400, "forceUngroup") + "," +
                  legacy("/expired", now - 1, "forceGroup") + "," + legacy("/kept", now + 86400, "forceGroup") + "}");
    GroupOverrideStore store(defaults_, activity_);
    auto map = store.state().read();
    EXPECT_EQ(map.size(), 2u);
    // The migrated choice is dated at the load, not by its until value.
    EXPECT_EQ(map.at("/g"), (GroupOverride{"/g", Mode::alwaysCollapse, Date::now()}));
    EXPECT_EQ(map.at("/kept").mode, Mode::alwaysExpand);
    EXPECT_FALSE(defaults_.objectForKey(GroupOverrideStore::legacyManualOverridesKey));
    // The saved JSON writes a slash as \/, so the search text must carry the backslashes too.
    EXPECT_NE(storedJSON().find(R"("\/g":{"path":"\/g","mode":"alwaysCollapse")"), std::string::npos) << storedJSON();
}

TEST_F(GroupOverrideStoreTest, UnreadableStoredValuesLoadEmptyAndAreReplaced) {
    // "sometimes" is no known mode, and the legacy value set next is a plain string instead of
    // data. Neither stops the load: the first is overwritten, the second removed.
    storeJSON(GroupOverrideStore::storageKey, R"({"\/a":{"path":"\/a","mode":"sometimes","createdAt":1}})");
    defaults_.set("not data", GroupOverrideStore::legacyManualOverridesKey);
    GroupOverrideStore store(defaults_, activity_);
    EXPECT_TRUE(store.state().read().empty());
    EXPECT_EQ(storedJSON(), "{}");
    EXPECT_FALSE(defaults_.objectForKey(GroupOverrideStore::legacyManualOverridesKey));
}

TEST_F(GroupOverrideStoreTest, RenamesAndRemovalsWorkByPathPrefix) {
    GroupOverrideStore store(defaults_, activity_);
    store.state().access([](auto& m) {
        // /a/bb and /a/bc begin with the letters of /a/b but do not lie below it, so a rename must
        // match whole path components.
        for (const char* p : {"/a/b", "/a/b/x", "/a/bb", "/a/bc"}) GroupOverrideStore::setMode(m, Mode::alwaysCollapse, p);
        GroupOverrideStore::setMode(m, Mode::alwaysExpand, "/A/B");  // another folder: case counts
    });
    const Date created = Date::now();
    // Time moves on here so that a rename which dated the entry anew would fail the comparison
    // with created.
    clock_->advanceSeconds(60);
    store.rename("/a/b", "/a/c");
    auto map = store.state().read();
    EXPECT_EQ(map.at("/a/c"), (GroupOverride{"/a/c", Mode::alwaysCollapse, created}));
    EXPECT_EQ(map.at("/a/c/x").path, "/a/c/x");
    EXPECT_TRUE(map.contains("/a/bb"));
    EXPECT_FALSE(map.contains("/a/b"));
    EXPECT_TRUE(map.contains("/A/B"));
    EXPECT_NE(storedJSON().find(R"(c\/x)"), std::string::npos);

    const std::string before = storedJSON();
    store.rename("/a/bb", "/a/bb");  // to its own path: nothing changes, nothing is written
    EXPECT_EQ(storedJSON(), before);

    // remove takes the path itself and the same path with a slash, which covers what lies below
    // it, and answers whether anything was removed.
    EXPECT_TRUE(store.state().access([](auto& m) { return GroupOverrideStore::remove(m, "/a/c", "/a/c/"); }));
    EXPECT_FALSE(store.state().access([](auto& m) { return GroupOverrideStore::remove(m, "/none", "/none/"); }));
    map = store.state().read();
    EXPECT_FALSE(map.contains("/a/c") || map.contains("/a/c/x"));
    EXPECT_TRUE(map.contains("/a/bc"));
    EXPECT_EQ(GroupOverrideStore::mode(map, "/a/bc/x"), std::nullopt);  // parents are not consulted
    EXPECT_EQ(GroupOverrideStore::mode(map, "/A/B"), Mode::alwaysExpand);
}

TEST_F(GroupOverrideStoreTest, PathsThatAreNotUTF8AreKeptButNotWritten) {
    GroupOverrideStore store(defaults_, activity_);
    store.state().access([](auto& m) {
        GroupOverrideStore::setMode(m, Mode::alwaysCollapse, "/w/caf\xe9");
        GroupOverrideStore::setMode(m, Mode::alwaysCollapse, "/w/plain");
    });
    store.save();
    EXPECT_EQ(store.state().read().size(), 2u);
    EXPECT_NE(storedJSON().find("plain"), std::string::npos);
    GroupOverrideStore reloaded(defaults_, activity_);
    // Just /w/plain comes back, since the other path was never written.
    EXPECT_EQ(reloaded.state().read().size(), 1u);
}

}  // namespace
