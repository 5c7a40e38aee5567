// Sort keys: the derivation from facts, activity and noise class, the order, the stable sort and
// the merge.

#include "app/model/LBCollectionCache.h"
#include "app/model/EditBatchTracker.h"
#include "app/model/PathKey.h"
#include "app/model/PlacePaths.h"
#include "app/noise/SortKey.h"
#include "app/model/BurstDetector.h"
#include "app/noise/NoiseClassifier.h"
#include "app/noise/NoiseConfig.h"

#include "platform/core/Clock.h"
#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using lumbra::FileActivityStore;
using lumbra::ItemFacts;
using lumbra::NoiseClass;
using lumbra::SortKey;
using Source = FileActivityStore::ActivitySource;
using Tier = SortKey::Tier;
using platform::Date;
using platform::URL;

constexpr double day = 86400.0;

struct Case {
    const char* what;
    std::string path = "/home/ann/doc.txt";
    std::optional<double> added, modified, attrChange, creation;  // seconds relative to now
    std::optional<std::pair<Source, double>> activity;
    bool appearanceBurst = false, inEditBatch = false;
    NoiseClass cls = NoiseClass::clean;
    double expectedDate;  // relative to now; NaN for the distant past
    Tier expectedTier;
};

TEST(SortKeyDerivation, OneTableOfTheRules) {
    platform::ScopedManualClock clock;
    const Date now = Date::now();
    const std::string cloud = lumbra::PlacePaths::current()->cloudRoots.front();
    const double past = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases = {
        {.what = "created 29 days ago", .added = -40 * day, .activity = {{Source::created, -29 * day}},
         .expectedDate = -29 * day, .expectedTier = Tier::userAction},
        {.what = "created 31 days ago", .added = -40 * day, .activity = {{Source::created, -31 * day}},
         .expectedDate = -40 * day, .expectedTier = Tier::appeared},
        {.what = "old modified activity", .added = -400 * day, .activity = {{Source::modified, -365 * day}},
         .expectedDate = -365 * day, .expectedTier = Tier::trustedEdit},
        {.what = "spotlight activity", .added = -10 * day, .activity = {{Source::spotlight, -1 * day}},
         .expectedDate = -10 * day, .expectedTier = Tier::appeared},
        {.what = "activity 10 min ahead", .added = -1 * day, .activity = {{Source::created, 600}},
         .expectedDate = -1 * day, .expectedTier = Tier::appeared},
        {.what = "activity 4 min ahead", .added = -1 * day, .activity = {{Source::created, 240}},
         .expectedDate = 240, .expectedTier = Tier::userAction},
        {.what = ".txt +1 s", .added = -100, .modified = -99, .expectedDate = -100, .expectedTier = Tier::appeared},
        {.what = ".txt +3 s", .added = -100, .modified = -97, .expectedDate = -97, .expectedTier = Tier::trustedEdit},
        {.what = ".json +4 s", .path = "/home/ann/c.json", .added = -100, .modified = -96, .expectedDate = -100,
         .expectedTier = Tier::appeared},
        {.what = ".json +6 s is still no content kind", .path = "/home/ann/c.json", .added = -100, .modified = -94,
         .expectedDate = -100, .expectedTier = Tier::appeared},
        {.what = ".toml +6 s", .path = "/home/ann/c.toml", .added = -100, .modified = -94, .expectedDate = -94,
         .expectedTier = Tier::trustedEdit},
        {.what = "edit batch", .added = -100, .modified = -50, .inEditBatch = true, .expectedDate = -100,
         .expectedTier = Tier::appeared},
        {.what = "suspicious", .added = -100, .modified = -50, .activity = {{Source::created, -10}},
         .cls = NoiseClass::suspicious, .expectedDate = -100, .expectedTier = Tier::appeared},
        {.what = ".min.js", .path = "/home/ann/app.min.js", .added = -100, .modified = -50, .expectedDate = -100,
         .expectedTier = Tier::appeared},
        {.what = ".o", .path = "/home/ann/main.o", .added = -100, .modified = -50, .expectedDate = -100,
         .expectedTier = Tier::appeared},
        {.what = "derived keeps its activity", .added = -100, .modified = -50, .activity = {{Source::dropped, -60}},
         .cls = NoiseClass::derived, .expectedDate = -60, .expectedTier = Tier::userAction},
        {.what = "equal dates: user action wins", .added = -100, .modified = -20,
         .activity = {{Source::created, -20}}, .expectedDate = -20, .expectedTier = Tier::userAction},
        {.what = "equal dates: edit beats appearance", .added = -20, .modified = -20,
         .activity = {{Source::modified, -20}}, .expectedDate = -20, .expectedTier = Tier::trustedEdit},
        {.what = "attribute change only", .attrChange = -5 * day, .expectedDate = -5 * day, .expectedTier = Tier::fallback},
        {.what = "attribute change far ahead", .attrChange = 301, .expectedDate = past, .expectedTier = Tier::fallback},
        {.what = "cloud re-add in a burst", .path = cloud + "/x/old.txt", .added = -1 * day,
         .modified = -3 * day, .appearanceBurst = true, .expectedDate = -3 * day, .expectedTier = Tier::appeared},
        {.what = "re-add without a burst", .path = cloud + "/x/old.txt", .added = -1 * day, .modified = -3 * day,
         .expectedDate = -1 * day, .expectedTier = Tier::appeared},
        {.what = "burst outside the cloud", .added = -1 * day, .modified = -3 * day, .appearanceBurst = true,
         .expectedDate = -1 * day, .expectedTier = Tier::appeared},
    };
    for (const auto& c : cases) {
        ItemFacts facts;
        facts.url = URL::fileURLWithPath(c.path, false);
        facts.pathKey = c.path;
        auto at = [&](std::optional<double> s) { return s ? std::optional<Date>(now + *s) : std::nullopt; };
        facts.dateAdded = at(c.added);
        facts.contentModified = at(c.modified);
        facts.attrChange = at(c.attrChange);
        facts.creation = at(c.creation);
        std::optional<FileActivityStore::FileActivity> activity;
        if (c.activity) activity = FileActivityStore::FileActivity{facts.url, now + c.activity->second, c.activity->first};
        const SortKey key = lumbra::deriveSortKey(facts, activity ? &*activity : nullptr, c.appearanceBurst,
                                                  c.inEditBatch, c.cls, now);
        const Date expected = c.expectedDate != c.expectedDate ? Date::distantPast() : now + c.expectedDate;
        EXPECT_EQ(key.date, expected) << c.what;
        EXPECT_EQ(key.tier, c.expectedTier) << c.what;
        EXPECT_EQ(key.path, c.path) << c.what;
    }
}

TEST(SortKeyOrder, TiersDatesAndPaths) {
    const Date d(100);
    EXPECT_LT((SortKey{Date(99), Tier::userAction, "/a"}), (SortKey{d, Tier::fallback, "/a"}));
    EXPECT_LT((SortKey{d, Tier::appeared, "/a"}), (SortKey{d, Tier::trustedEdit, "/a"}));
    // On equal date and tier the smaller path is the greater key.
    EXPECT_LT((SortKey{d, Tier::appeared, "/a/y"}), (SortKey{d, Tier::appeared, "/a/x"}));
    // Canonically equivalent paths are equal in order; non-UTF-8 paths compare by bytes.
    EXPECT_EQ(lumbra::comparePathText("/a/caf\xc3\xa9", "/a/cafe\xcc\x81"), 0);
    EXPECT_LT(lumbra::comparePathText("/a/caf\xc3\xa9", "/a/caf\xc3\xaa"), 0);
    EXPECT_LT(lumbra::comparePathText("/a/\xe9", "/a/\xea"), 0);
    EXPECT_EQ(SortKey::tierFromRawValue(4), Tier::userAction);
    EXPECT_EQ(SortKey::tierFromRawValue(0), std::nullopt);
    EXPECT_EQ(SortKey::tierFromRawValue(5), std::nullopt);
}

TEST(SortKeyOrder, SortIsStableAndMergePutsTheSecondListFirstOnTies) {
    auto u = [](const char* p) { return URL::fileURLWithPath(p, false); };
    SortKey::KeyMap keys = {
        {"/a/x", {Date(10), Tier::appeared, "/a/x"}},
        {"/a/y", {Date(10), Tier::appeared, "/a/y"}},
        {"/new", {Date(20), Tier::appeared, "/new"}},
        {"/tie", {Date(5), Tier::appeared, "/tie"}},
    };
    // /a/x before /a/y; unkeyed items last, in input order; two spellings of one key keep order.
    const std::vector<URL> input = {u("/a/y"), u("/unkeyed2"), u("/a/x"), u("/new"), u("/unkeyed1"), u("/a/./x")};
    const std::vector<URL> expected = {u("/new"), u("/a/x"), u("/a/./x"), u("/a/y"), u("/unkeyed1"), u("/unkeyed2")};
    // The fallback key's path is the URL's own path: /unkeyed1 sorts before /unkeyed2.
    EXPECT_EQ(SortKey::sort(input, keys), expected);
    EXPECT_EQ(SortKey::sort({u("/only")}, keys), std::vector<URL>{u("/only")});

    EXPECT_EQ(SortKey::mergeSorted({u("/x")}, {}, keys), std::vector<URL>{u("/x")});
    EXPECT_EQ(SortKey::mergeSorted({}, {u("/x")}, keys), std::vector<URL>{u("/x")});
    const auto merged = SortKey::mergeSorted({u("/new"), u("/tie")}, {u("/a/x"), u("/tie")}, keys);
    EXPECT_EQ(merged, (std::vector<URL>{u("/new"), u("/a/x"), u("/tie"), u("/tie")}));
}

// find() searches a plain file URL's key by its path in place and builds the key only for other
// spellings; it must find exactly what a search by the built key finds.
TEST(SortKeyOrder, FindByURLMatchesTheSearchByPathKey) {
    SortKey::KeyMap keys = {
        {"/a/b", {Date(1), Tier::appeared, "/a/b"}},
        {"/a/b c%", {Date(2), Tier::appeared, "/a/b c%"}},
        {"/x/y", {Date(3), Tier::appeared, "/x/y"}},
        {"/", {Date(4), Tier::appeared, "/"}},
    };
    const std::pair<URL, const char*> cases[] = {
        {URL::fileURLWithPath("/a/b", false), "/a/b"},
        {URL::fileURLWithPath("/a/b", true), "/a/b"},  // the directory flag is not in the key
        {URL::fileURLWithPath("/a/./b", false), "/a/b"},
        {URL::fileURLWithPath("/a/c/../b", false), "/a/b"},
        {URL::fileURLWithPath("/a/b c%", false), "/a/b c%"},
        {*URL::fromString("file:///a/b%20c%25"), "/a/b c%"},
        {*URL::fromString("https://h/x/y"), "/x/y"},
        {URL::fileURLWithPath("/", true), "/"},
        {URL::fileURLWithPath("/a/bb", false), nullptr},
        {URL::fileURLWithPath("/a/.b", false), nullptr},
        {URL(), nullptr},
    };
    for (const auto& [url, expected] : cases) {
        SCOPED_TRACE(url.absoluteString());
        const auto it = keys.find(lumbra::pathKey(url));
        const SortKey* found = SortKey::find(keys, url);
        EXPECT_EQ(found, it == keys.end() ? nullptr : &it->second);
        EXPECT_EQ(found ? found->path : std::string("(none)"), expected ? expected : "(none)");
    }
}

}  // namespace

namespace {

// The stores compute() reads, private to a test.
struct Stores {
    explicit Stores(const std::string& activityFile) : bursts(batches), activities(activityFile, bursts, batches) {}
    lumbra::EditBatchTracker batches;
    lumbra::BurstDetector bursts;
    lumbra::FileActivityStore activities;
    lumbra::LBCollectionCache tiles;
    lumbra::NoiseVerdictCache verdicts;
    SortKey::Services services() { return {&bursts, &batches, &activities, &tiles, &verdicts}; }
};

}  // namespace

// A batch's keys are each item's own: whatever compute() shares across the items of one pass
// (one activity lookup, a folder's burst verdict, records read in place, the first spelling of a
// key) must give every item the key it gets when keyed alone. Seeded corpora mix plain, cloud and
// "/./" spellings, duplicates, activities, an appearance burst and edit batches.
TEST(SortKeyCompute, ABatchGivesEachItemItsOwnKey) {
    using lumbra::BurstKind;
    platform::ScopedManualClock clock{Date(800000000.0)};
    const std::string home = platform::test::tempHome();
    const std::string cloud = lumbra::PlacePaths::current()->cloudRoots.front();
    const lumbra::NoiseConfig config = lumbra::NoiseConfig::make({}, std::vector<std::string>{});
    const char* const extensions[] = {"txt", "png", "md", "toml", "jpg", "pdf"};
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(seed);
        const Date now = Date::now();
        Stores stores(home + "/activity-" + std::to_string(seed) + ".json");
        auto& [batches, bursts, activities, tiles, verdicts] = stores;
        const SortKey::Services services = stores.services();
        std::mt19937 rng(seed);
        auto chance = [&](int percent) { return int(rng() % 100) < percent; };
        auto ago = [&](double most) { return now - std::uniform_real_distribution<double>(-400, most)(rng); };
        // Folders: plain ones, a cloud folder in an appearance burst and a cloud folder without one.
        const std::vector<std::string> folders = {home + "/a", home + "/b/c", cloud + "/burst", cloud + "/calm"};
        for (int i = 0; i < lumbra::BurstDetector::burstSize; ++i)
            bursts.record(folders[2] + "/seen" + std::to_string(i), BurstKind::appearance, now - 10);
        std::vector<URL> urls;
        for (int i = 0; i < 240; ++i) {
            const std::string& folder = folders[rng() % folders.size()];
            const std::string path = folder + "/f" + std::to_string(rng() % 120) + "." + extensions[rng() % 6];
            lumbra::RecentFile record;
            record.url = URL::fileURLWithPath(path, false);
            record.name = record.url.lastPathComponent();
            const Date modified = ago(60 * day);
            record.contentModificationDate = modified;
            // A cloud client's re-add: added a day or more after the last modification.
            if (chance(70)) record.addedToDirectoryDate = chance(50) ? modified + 2 * day : modified - 5;
            if (chance(50)) record.fsCreationDate = ago(90 * day);
            if (chance(40)) record.attributeChangeDate = ago(10 * day);
            tiles.store(record);
            if (chance(25)) {
                const Source sources[] = {Source::created, Source::moved, Source::modified, Source::renamed, Source::spotlight};
                activities.record(record.url, sources[rng() % 5], ago(40 * day));
            }
            if (chance(10))
                for (int e = 0; e < lumbra::EditBatchTracker::batchSize; ++e) batches.recordEdit(path, now - e);
            // The same item again, spelled with a "." segment: one key, the first spelling's.
            urls.push_back(chance(15) ? URL::fileURLWithPath(folder + "/./" + record.name, false) : record.url);
            if (chance(10)) urls.push_back(urls[rng() % urls.size()]);
        }
        const auto batch = SortKey::compute(urls, now, config, false, services);
        SortKey::KeyMap alone;
        for (const auto& url : urls) {
            const std::string k = lumbra::pathKey(url);
            if (!alone.contains(k)) alone.emplace(k, SortKey::compute({url}, now, config, false, services).at(k));
        }
        EXPECT_EQ(batch, alone);
        EXPECT_EQ(SortKey::sort(urls, batch), SortKey::sort(urls, alone));
    }
}

// The sort against the plain definition of its order: a stable sort that looks both keys up on
// every comparison (a URL without a key takes its fallback). Seeded lists are made to tie: few
// dates, every tier, paths that differ only after a shared prefix, composed and decomposed
// spellings of one name, bytes that are not UTF-8, unkeyed items and the same URL twice.
TEST(SortKeyOrder, SortMatchesAPlainStableSortOfTheKeys) {
    const std::vector<std::string> names = {"a", "b", "ab", "caf\xc3\xa9", "cafe\xcc\x81", "\xe9t\xe9", "Z", "a b"};
    for (unsigned seed : {11u, 12u, 13u, 14u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        SortKey::KeyMap keys;
        std::vector<URL> urls;
        for (int i = 0; i < 400; ++i) {
            const std::string path = "/h/" + std::to_string(rng() % 5) + "/" + names[rng() % names.size()] +
                                     std::to_string(rng() % 7);
            const URL url = URL::fileURLWithPath(path, false);
            if (rng() % 10 != 0) {
                const SortKey key{Date(double(rng() % 4)), static_cast<Tier>(1 + rng() % 4), path};
                keys.try_emplace(path, key);
            }
            urls.push_back(url);
            if (rng() % 8 == 0) urls.push_back(url);
        }
        auto keyOf = [&](const URL& url) {
            auto it = keys.find(url.path());
            return it != keys.end() ? it->second : SortKey::fallbackKey(url);
        };
        std::vector<URL> expected = urls;
        std::stable_sort(expected.begin(), expected.end(), [&](const URL& p, const URL& q) { return keyOf(q) < keyOf(p); });
        EXPECT_EQ(SortKey::sort(urls, keys), expected);
    }
}

// sort() reads the keys compute() made for a list by position instead of searching them; it must
// give the plain stable sort of the keys searched by path key, for that list and for any other:
// the list reordered or shifted by one, and after keys were erased or replaced. Seeded lists tie
// on date across kinds, mix activities, items without a record (undated), "." spellings and
// repeats.
TEST(SortKeyOrder, SortOfComputedKeysMatchesAPlainStableSortOfTheKeys) {
    platform::ScopedManualClock clock{Date(800000000.0)};
    const std::string home = platform::test::tempHome();
    const lumbra::NoiseConfig config = lumbra::NoiseConfig::make({}, std::vector<std::string>{});
    const char* const extensions[] = {"txt", "png", "mp4", "pdf", "zip"};
    for (unsigned seed : {21u, 22u, 23u}) {
        SCOPED_TRACE(seed);
        const Date now = Date::now();
        Stores stores(home + "/activity-order-" + std::to_string(seed) + ".json");
        std::mt19937 rng(seed);
        std::vector<URL> urls;
        for (int i = 0; i < 300; ++i) {
            const std::string folder = home + "/d" + std::to_string(rng() % 3);
            const std::string name = "f" + std::to_string(rng() % 80) + "." + extensions[rng() % 5];
            const URL url = URL::fileURLWithPath(folder + "/" + name, false);
            if (rng() % 6 != 0) {  // else no record: undated
                lumbra::RecentFile record;
                record.url = url;
                record.name = name;
                record.addedToDirectoryDate = now - double(rng() % 3) * day;  // three dates for all kinds
                record.contentModificationDate = *record.addedToDirectoryDate;
                stores.tiles.store(record);
                if (rng() % 5 == 0) stores.activities.record(url, Source::created, now - double(rng() % 2) * day);
            }
            urls.push_back(rng() % 10 == 0 ? URL::fileURLWithPath(folder + "/./" + name, false) : url);
            if (rng() % 10 == 0) urls.push_back(urls[rng() % urls.size()]);
        }
        SortKey::KeyMap keys = SortKey::compute(urls, now, config, false, stores.services());
        auto plainSort = [&](std::vector<URL> list) {
            auto keyOf = [&](const URL& url) {
                auto it = keys.find(lumbra::pathKey(url));
                return it != keys.end() ? it->second : SortKey::fallbackKey(url);
            };
            std::stable_sort(list.begin(), list.end(), [&](const URL& p, const URL& q) { return keyOf(q) < keyOf(p); });
            return list;
        };
        std::vector<URL> reordered = urls;
        std::shuffle(reordered.begin(), reordered.end(), rng);
        const std::vector<URL> shifted(urls.begin() + 1, urls.end());
        const std::vector<std::pair<const char*, std::function<void()>>> steps = {
            {"as computed", [] {}},
            {"keys erased", [&] {
                 for (std::size_t i = 0; i < urls.size(); i += 7) keys.erase(lumbra::pathKey(urls[i]));
             }},
            {"keys replaced", [&] {
                 for (std::size_t i = 3; i < urls.size(); i += 11)
                     keys.insert_or_assign(lumbra::pathKey(urls[i]), SortKey{now, Tier::fallback, lumbra::pathKey(urls[i])});
             }},
        };
        for (const auto& [what, change] : steps) {
            SCOPED_TRACE(what);
            change();
            EXPECT_EQ(SortKey::sort(urls, keys), plainSort(urls));
            EXPECT_EQ(SortKey::sort(reordered, keys), plainSort(reordered));
            EXPECT_EQ(SortKey::sort(shifted, keys), plainSort(shifted));
        }
    }
}

// The stores keep records, types and verdicts by item number between passes. After each change a
// pass over the kept numbers gives the keys and the order of a pass over fresh stores holding the
// same records: a changed ignore list, a rename to another kind, a record replaced, an item
// removed and added again with other dates. The dates are few, so many keys tie.
TEST(SortKeyCompute, KeysKeptByNumberEqualAFreshPass) {
    platform::ScopedManualClock clock{Date(800000000.0)};
    const std::string home = platform::test::tempHome();
    const Date now = Date::now();
    lumbra::EditBatchTracker batches;
    lumbra::BurstDetector bursts(batches);
    lumbra::FileActivityStore activities(home + "/activity-numbered.json", bursts, batches);
    lumbra::LBCollectionCache tiles;
    lumbra::NoiseVerdictCache verdicts;
    const SortKey::Services kept{&bursts, &batches, &activities, &tiles, &verdicts};
    auto record = [&](const std::string& path, int dateStep, bool edited) {
        lumbra::RecentFile r;
        r.url = URL::fileURLWithPath(path, false);
        r.name = r.url.lastPathComponent();
        r.addedToDirectoryDate = now - dateStep * day;
        // An edit well after the item appeared counts as a trusted edit for a clean item.
        r.contentModificationDate = now - dateStep * day + (edited ? 3 * day : 0);
        return r;
    };
    const char* const extensions[] = {"txt", "png", "md", "jpg"};
    std::vector<URL> urls;
    for (int i = 0; i < 48; ++i) {
        const std::string path = home + (i % 2 ? "/a/" : "/b/") + "f" + std::to_string(i) + "." + extensions[i % 4];
        const auto r = record(path, 4 + i % 3, i % 3 == 0);
        tiles.store(r);
        if (i % 7 == 0) activities.record(r.url, Source::created, now - (i % 2) * day);
        urls.push_back(r.url);
    }
    lumbra::NoiseConfig config = lumbra::NoiseConfig::make({}, std::vector<std::string>{});
    (void)SortKey::compute(urls, now, config, false, kept);  // numbers and verdicts kept from here on

    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"the ignore list changes",
         [&] { config = lumbra::NoiseConfig::make({.ignoredDirs = {home + "/a"}}, std::vector<std::string>{}); }},
        {"renamed to another kind",
         [&] {
             const URL renamed = URL::fileURLWithPath(home + "/b/f0.mp3", false);
             tiles.rename(urls[0].path(), renamed.path());
             tiles.store(record(renamed.path(), 4, true));
             urls[0] = renamed;
         }},
        {"a record replaced", [&] { tiles.store(record(urls[5].path(), 1, false)); }},
        {"removed and added again",
         [&] {
             tiles.forget({urls[9].path()});
             tiles.store(record(urls[9].path(), 2, true));
         }},
        {"the ignore list changes back", [&] { config = lumbra::NoiseConfig::make({}, std::vector<std::string>{}); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        lumbra::LBCollectionCache freshTiles;
        for (const auto& url : urls)
            if (auto r = tiles.existingMeta(url.path()))
                freshTiles.insertMissing({{*r, tiles.fileTypeInfo(url)}});
        lumbra::NoiseVerdictCache freshVerdicts;
        const SortKey::Services fresh{&bursts, &batches, &activities, &freshTiles, &freshVerdicts};
        const auto expected = SortKey::compute(urls, now, config, false, fresh);
        const auto keys = SortKey::compute(urls, now, config, false, kept);
        EXPECT_EQ(keys, expected);
        EXPECT_EQ(SortKey::sort(urls, keys), SortKey::sort(urls, expected));
    }
}
