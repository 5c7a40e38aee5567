// The list state: generations and memoised kind lists, the mutations, de-duplication by path key,
// the collapse of dense grouped folders, and the main-thread rule.

#include "app/model/GroupOverrideStore.h"
#include "app/pipeline/RecentsStore.h"
#include "app/noise/FolderGroupingManager.h"
#include "app/startup/EngineServices.h"

#include "platform/core/Clock.h"
#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>
#include <unordered_set>

namespace {

using lumbra::FileFilterMode;
using lumbra::RecentsStore;
using lumbra::SortKey;
using platform::Date;
using platform::URL;

// The kind lists collapse the process's grouped folders, brought up as the start-up does.
class RecentsStoreTest : public ::testing::Test {
protected:
    void SetUp() override { lumbra::startEngineServices(); }
    std::string home_ = platform::test::tempHome();
    bool grouping_ = false;
    RecentsStore store_{[this] { return grouping_; }};

    URL file(const std::string& relative) {
        platform::test::writeFile(relative, "x");
        return URL::fileURLWithPath(home_ + "/" + relative, false);
    }
    URL folder(const std::string& relative) {
        platform::test::writeFile(relative + "/.keep", "");
        return URL::fileURLWithPath(home_ + "/" + relative, true);
    }
    // Keys that order the URLs as listed, newest first.
    static SortKey::KeyMap keysInOrder(const std::vector<URL>& urls) {
        SortKey::KeyMap keys;
        double date = 1000;
        for (const auto& url : urls) keys[url.standardized().path()] = SortKey{Date(date--), SortKey::Tier::appeared, url.path()};
        return keys;
    }
};

TEST_F(RecentsStoreTest, AFreshStoreIsEmptyAndAllRecentsIsNeverComputed) {
    for (auto mode : lumbra::allFileFilterModes) EXPECT_TRUE(store_.items(mode).empty());
    EXPECT_EQ(store_.state().generation, 0u);
    EXPECT_TRUE(store_.state().categories.find(FileFilterMode::allRecents) == store_.state().categories.end());
    store_.apply(RecentsStore::SetCategory{FileFilterMode::allRecents, {URL::fileURLWithPath("/x", false)}});
    EXPECT_TRUE(store_.items(FileFilterMode::allRecents).empty());
    EXPECT_FALSE(store_.state().categories.contains(FileFilterMode::allRecents));
}

TEST_F(RecentsStoreTest, GenerationsDecideWhenAKindListIsRecomputed) {
    const URL a = file("a.png"), b = file("b.png"), t = file("t.txt");
    const std::vector<URL> source = {b, t, a};
    const auto keys = keysInOrder({a, b, t});
    store_.apply(RecentsStore::ReplaceAll{source, source, keys, FileFilterMode::allRecents, std::nullopt});
    EXPECT_EQ(store_.items(FileFilterMode::images), (std::vector<URL>{a, b}));  // filtered and sorted
    EXPECT_EQ(store_.state().freshGeneration.at(FileFilterMode::images), 1u);

    // A list written for a fresh mode is returned as stored: unsorted, not de-duplicated.
    store_.apply(RecentsStore::SetCategory{FileFilterMode::images, {b, a, b}});
    EXPECT_EQ(store_.items(FileFilterMode::images), (std::vector<URL>{b, a, b}));

    // setAll changes the corpus only.
    store_.apply(RecentsStore::SetAll{{t}});
    EXPECT_EQ(store_.items(FileFilterMode::allRecents), std::vector<URL>{t});
    EXPECT_EQ(store_.items(FileFilterMode::images), (std::vector<URL>{b, a, b}));

    // A batch with the active list hands that list in; every other mode is stale, and a list
    // written for a stale mode is lost at its next read.
    store_.apply(RecentsStore::ReplaceAll{source, {a}, keys, FileFilterMode::video, std::vector<URL>{t}});
    EXPECT_EQ(store_.state().generation, 2u);
    EXPECT_EQ(store_.items(FileFilterMode::video), std::vector<URL>{t});
    store_.apply(RecentsStore::SetCategory{FileFilterMode::images, {b}});
    EXPECT_EQ(store_.items(FileFilterMode::images), std::vector<URL>{a});
}

TEST_F(RecentsStoreTest, ReadinessAndDedupeByPathKey) {
    store_.apply(RecentsStore::SetReadyAll{true});
    EXPECT_EQ(store_.state().readyModes.size(), 7u);
    store_.apply(RecentsStore::SetReady{FileFilterMode::images, false});
    EXPECT_FALSE(store_.state().readyModes.contains(FileFilterMode::images));
    store_.apply(RecentsStore::SetReadyAll{false});
    EXPECT_TRUE(store_.state().readyModes.empty());

    auto u = [](const char* p) { return URL::fileURLWithPath(p, false); };
    // Letter case makes two items on Linux; "." and ".." segments and a trailing "/" merge.
    EXPECT_EQ(RecentsStore::dedupe({u("/home/a/Doc.TXT"), u("/home/a/doc.txt"), u("/home/a/./doc.txt"),
                                    u("/home/b/../a/doc.txt"), URL::fileURLWithPath("/home/a/doc.txt/", true)}),
              (std::vector<URL>{u("/home/a/Doc.TXT"), u("/home/a/doc.txt")}));
    EXPECT_TRUE(RecentsStore::dedupe({}).empty());
}

// The "is it listed" look-up is kept between changes: after any sequence of writes it answers as
// a set built from `all` at that moment would.
TEST_F(RecentsStoreTest, TheListedPathsLookUpEqualsARebuildAfterAnySequenceOfWrites) {
    auto u = [](const std::string& p) { return URL::fileURLWithPath(p, p.ends_with('/')); };
    std::vector<URL> pool;
    for (int i = 0; i < 12; ++i) pool.push_back(u("/home/a/f" + std::to_string(i) + ".txt"));
    pool.push_back(u("/home/a/./f1.txt"));  // the same key as f1, another path
    pool.push_back(u("/home/a/dir/"));
    auto rebuilt = [&] {
        std::unordered_set<std::string> out;
        for (const auto& url : store_.state().all) out.insert(url.path());
        return out;
    };
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        std::mt19937 rng(seed);
        auto pick = [&] {
            std::vector<URL> out;
            const auto n = rng() % 8;
            for (unsigned i = 0; i < n; ++i) out.push_back(pool[rng() % pool.size()]);
            return out;
        };
        for (int step = 0; step < 40; ++step) {
            switch (rng() % 6) {
            case 0: store_.apply(RecentsStore::SetAll{pick()}); break;
            case 1: {
                auto all = pick();
                store_.apply(RecentsStore::ReplaceAll{all, all, keysInOrder(all), FileFilterMode::allRecents, std::nullopt});
                break;
            }
            case 2: store_.apply(RecentsStore::SetCategory{FileFilterMode::documents, pick()}); break;
            case 3: {
                auto& all = store_.mutableState().all;
                if (!all.empty()) all.erase(all.begin() + static_cast<std::ptrdiff_t>(rng() % all.size()));
                break;
            }
            case 4: {
                const auto leaving = pick();
                store_.erase(FileFilterMode::allRecents,
                             [&](const URL& url) { return std::find(leaving.begin(), leaving.end(), url) != leaving.end(); });
                break;
            }
            default: break;  // a read twice in a row
            }
            ASSERT_EQ(store_.listedPaths(), rebuilt()) << "seed " << seed << ", step " << step;
        }
    }
}

TEST_F(RecentsStoreTest, DenseGroupedFoldersCollapseToTheFolder) {
    grouping_ = true;
    // Folders grouped through always-collapse overrides, as the grouping imports them.
    const std::vector<std::string> names = {"two", "threeOfFour", "threeOfFive", "threeOfThree", "unkeyed"};
    for (const auto& n : names) folder(n);
    lumbra::GroupOverrideStore::shared().state().access([&](auto& m) {
        for (const auto& n : names)
            lumbra::GroupOverrideStore::setMode(m, lumbra::GroupOverride::Mode::alwaysCollapse, home_ + "/" + n);
    });
    lumbra::FolderGroupingManager::shared().importGroupedFolders();

    std::vector<URL> source;
    auto add = [&](const std::string& dir, int images, int others) {
        for (int i = 0; i < images; ++i) source.push_back(file(dir + "/i" + std::to_string(i) + ".png"));
        for (int i = 0; i < others; ++i) source.push_back(file(dir + "/o" + std::to_string(i) + ".txt"));
    };
    add("two", 2, 0);
    add("threeOfFour", 3, 1);
    add("threeOfFive", 3, 2);
    add("threeOfThree", 3, 0);
    add("unkeyed", 3, 0);
    source.push_back(folder("threeOfFour/sub"));  // folders do not count toward the total
    std::vector<URL> keyed = source;
    for (const auto& n : {"two", "threeOfFour", "threeOfFive", "threeOfThree"})
        keyed.push_back(URL::fileURLWithPath(home_ + "/" + n, true));
    const auto keys = keysInOrder(keyed);

    const auto images = RecentsStore::categoryList(FileFilterMode::images, source, keys, true);
    auto has = [&](const std::string& relative, bool dir = false) {
        return std::find(images.begin(), images.end(), URL::fileURLWithPath(home_ + "/" + relative, dir)) != images.end();
    };
    EXPECT_TRUE(has("two/i0.png") && has("two/i1.png"));                 // two never collapse
    EXPECT_TRUE(has("threeOfFour", true) && !has("threeOfFour/i0.png"));  // 0.75
    EXPECT_TRUE(has("threeOfFive/i0.png") && !has("threeOfFive", true));  // 0.6
    EXPECT_TRUE(has("threeOfThree", true));                                // 1.0
    EXPECT_TRUE(has("unkeyed/i0.png") && !has("unkeyed", true));         // no key for the folder
    // The folders list is never collapsed; with the setting off nothing is.
    const auto folders = RecentsStore::categoryList(FileFilterMode::folders, source, keys, true);
    EXPECT_EQ(folders, std::vector<URL>{URL::fileURLWithPath(home_ + "/threeOfFour/sub", true)});
    EXPECT_EQ(RecentsStore::categoryList(FileFilterMode::images, source, keys, false).size(), 14u);
}

// A splice of many removals and insertions at once (a live pass that files the list's head
// again) leaves the list, its index and the listed paths as sorting the survivors and the new
// items by key would; removed keys that are not listed, or named twice, change nothing.
TEST_F(RecentsStoreTest, ASpliceEqualsSortingTheSurvivorsAndTheNewItems) {
    auto u = [](int n) { return URL::fileURLWithPath("/home/s/f" + std::to_string(n) + ".txt", false); };
    // Distinct dates, so no two keys are equal.
    auto key = [&](int n, int date) { return SortKey{Date(date), SortKey::Tier::appeared, u(n).path()}; };
    struct Case {
        const char* name;
        int listed, removed, inserted;
    };
    const Case cases[] = {
        {"into an empty list", 0, 0, 5},
        {"removals only", 30, 12, 0},
        {"insertions only", 30, 0, 12},
        {"everything replaced", 20, 20, 20},
        {"a few of a long list", 300, 3, 3},
        {"many of a long list", 300, 150, 150},
    };
    for (const auto& c : cases)
        for (unsigned seed : {1u, 2u, 3u}) {
            std::mt19937 rng(seed);
            std::vector<int> dates(2000);
            for (size_t i = 0; i < dates.size(); ++i) dates[i] = static_cast<int>(i) + 1;
            std::shuffle(dates.begin(), dates.end(), rng);
            std::vector<std::pair<URL, SortKey>> listed;
            for (int i = 0; i < c.listed; ++i) listed.emplace_back(u(i), key(i, dates[static_cast<size_t>(i)]));
            std::sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) { return b.second < a.second; });
            std::vector<URL> all;
            std::vector<std::pair<std::string, SortKey>> keys;
            for (const auto& [url, k] : listed) {
                all.push_back(url);
                keys.emplace_back(url.path(), k);
            }
            store_.apply(RecentsStore::SetAll{all});
            ASSERT_TRUE(store_.setIndex(FileFilterMode::allRecents, keys));
            store_.listedPaths();  // kept current by the splice from here

            RecentsStore::Splice splice{FileFilterMode::allRecents, {}, {}};
            std::unordered_set<std::string> removed;
            for (int i = 0; i < c.removed; ++i) {
                const std::string path = listed[rng() % listed.size()].first.path();
                splice.removed.push_back(path);  // at times twice
                removed.insert(path);
            }
            splice.removed.push_back("/home/s/not-listed.txt");
            std::vector<std::pair<URL, SortKey>> expected;
            for (const auto& item : listed)
                if (!removed.contains(item.first.path())) expected.push_back(item);
            for (int i = 0; i < c.inserted; ++i) {
                const int n = 1000 + i;
                splice.inserted.emplace_back(u(n), key(n, dates[static_cast<size_t>(n)]));
                expected.push_back(splice.inserted.back());
            }
            std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return b.second < a.second; });
            store_.apply(std::move(splice));

            const std::string where = std::string(c.name) + ", seed " + std::to_string(seed);
            std::vector<URL> expectedAll;
            std::unordered_set<std::string> expectedPaths;
            for (const auto& [url, k] : expected) {
                expectedAll.push_back(url);
                expectedPaths.insert(url.path());
            }
            ASSERT_EQ(store_.state().all, expectedAll) << where;
            EXPECT_EQ(store_.listedPaths(), expectedPaths) << where;
            const auto* index = store_.index(FileFilterMode::allRecents);
            ASSERT_NE(index, nullptr) << where;
            ASSERT_EQ(index->byPathKey.size(), expected.size()) << where;
            for (size_t i = 0; i < expected.size(); ++i) {
                EXPECT_EQ(index->keys[i], expected[i].second) << where << ", item " << i;
                EXPECT_EQ(index->position(expected[i].first.path()), i) << where << ", item " << i;
            }
        }
}

// A removal takes items out where they stand: the list keeps its index, which answers as one made
// again for the list left would, and a kind list not derived yet for this generation is derived
// first, so that what it would list of the removed items never shows.
TEST_F(RecentsStoreTest, AnEraseKeepsTheIndexValidAndDerivesAStaleKindListFirst) {
    auto u = [](int n) { return URL::fileURLWithPath("/home/e/f" + std::to_string(n) + ".pdf", false); };
    std::vector<URL> all;
    for (int i = 0; i < 40; ++i) all.push_back(u(i));
    const auto keys = keysInOrder(all);
    store_.apply(RecentsStore::ReplaceAll{all, all, keys, FileFilterMode::allRecents, std::nullopt});
    std::vector<std::pair<std::string, SortKey>> indexKeys;
    for (const auto& url : all) indexKeys.emplace_back(url.path(), keys.at(url.path()));
    ASSERT_TRUE(store_.setIndex(FileFilterMode::allRecents, indexKeys));
    store_.listedPaths();

    const auto gone = [](const URL& url) {
        const auto name = url.lastPathComponent();
        return name.ends_with("3.pdf") || name.ends_with("0.pdf");  // eight of the forty, spread out
    };
    EXPECT_EQ(store_.erase(FileFilterMode::allRecents, gone), 8u);
    EXPECT_EQ(store_.erase(FileFilterMode::allRecents, gone), 0u);
    std::vector<URL> expected;
    for (const auto& url : all)
        if (!gone(url)) expected.push_back(url);
    ASSERT_EQ(store_.state().all, expected);
    const auto* index = store_.index(FileFilterMode::allRecents);
    ASSERT_NE(index, nullptr);
    ASSERT_EQ(index->byPathKey.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(index->keys[i], keys.at(expected[i].path())) << i;
        EXPECT_EQ(index->position(expected[i].path()), i) << i;
    }
    EXPECT_EQ(store_.listedPaths(), std::unordered_set<std::string>(
                                        [&] { std::unordered_set<std::string> p; for (const auto& url : expected) p.insert(url.path()); return p; }()));

    // The documents list of this generation was never read: it is made, then the removed leave it.
    EXPECT_EQ(store_.erase(FileFilterMode::documents, gone), 8u);
    EXPECT_EQ(store_.items(FileFilterMode::documents).size(), expected.size());
    for (const auto& url : store_.items(FileFilterMode::documents)) EXPECT_FALSE(gone(url)) << url.path();
}

TEST_F(RecentsStoreTest, ChangingTheStoreOffTheMainThreadStopsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            std::thread([&] { store_.apply(RecentsStore::SetReadyAll{true}); }).join();
        },
        "main thread");
}

}  // namespace
