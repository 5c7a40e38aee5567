// The list state: generations and memoised kind lists, the mutations, de-duplication by path key,
// the collapse of dense grouped folders, and the main-thread rule.

#include "app/model/GroupOverrideStore.h"
#include "app/pipeline/RecentsStore.h"
#include "app/noise/FolderGroupingManager.h"
#include "app/startup/EngineServices.h"

#include "platform/core/Clock.h"
#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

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
            switch (rng() % 5) {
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

TEST_F(RecentsStoreTest, ChangingTheStoreOffTheMainThreadStopsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            std::thread([&] { store_.apply(RecentsStore::SetReadyAll{true}); }).join();
        },
        "main thread");
}

}  // namespace
