// The flat map of sort keys: it must behave as the standard map it stands for (contents after
// any mix of insertions, assignments and erasures; iteration; copies and moves) and keep every
// entry in place while others come and go, as callers hold pointers into it.

#include "app/noise/SortKey.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using lumbra::SortKey;
using Tier = SortKey::Tier;
using platform::Date;

SortKey keyOf(const std::string& path, int date) { return SortKey{Date(double(date)), Tier::appeared, path}; }

// Every entry once, with the reference's value, and nothing else.
void expectSameContents(const SortKey::KeyMap& map, const std::unordered_map<std::string, SortKey>& reference) {
    ASSERT_EQ(map.size(), reference.size());
    std::map<std::string, int> visits;
    for (const auto& [key, value] : map) {
        ++visits[key];
        const auto it = reference.find(key);
        ASSERT_NE(it, reference.end()) << key;
        EXPECT_EQ(value, it->second) << key;
    }
    EXPECT_EQ(visits.size(), reference.size());
    for (const auto& [key, count] : visits) EXPECT_EQ(count, 1) << key;
    for (const auto& [key, value] : reference) {
        ASSERT_TRUE(map.contains(key)) << key;
        EXPECT_EQ(map.at(key), value) << key;
    }
}

// Seeded runs of mixed operations on few keys, so that keys share buckets, leave gaps when erased
// and come back: after every step the map holds what a std::unordered_map holds.
TEST(SortKeyMap, MixedOperationsMatchAStandardMap) {
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        SortKey::KeyMap map;
        std::unordered_map<std::string, SortKey> reference;
        const int pool = seed % 2 ? 40 : 300;  // few keys: long probe runs; more: growth
        for (int step = 0; step < 3000; ++step) {
            const std::string key = "/h/" + std::to_string(rng() % pool);
            const SortKey value = keyOf(key, int(rng() % 1000));
            switch (rng() % 6) {
            case 0:
            case 1: {
                const bool inserted = map.try_emplace(key, value).second;
                EXPECT_EQ(inserted, reference.try_emplace(key, value).second);
                break;
            }
            case 2:
                map.insert_or_assign(key, value);
                reference.insert_or_assign(key, value);
                break;
            case 3:
                map[key] = value;
                reference[key] = value;
                break;
            default:
                EXPECT_EQ(map.erase(key), reference.erase(key));
                break;
            }
            const auto found = map.find(key);
            const auto expected = reference.find(key);
            ASSERT_EQ(found == map.end(), expected == reference.end()) << "step " << step;
            if (found != map.end()) {
                EXPECT_EQ(found->second, expected->second);
            }
            if (step % 100 == 0) expectSameContents(map, reference);
        }
        expectSameContents(map, reference);
        // Erase everything: nothing left to find or visit.
        for (const auto& [key, value] : reference) EXPECT_EQ(map.erase(key), 1u);
        EXPECT_TRUE(map.empty());
        EXPECT_TRUE(map.begin() == map.end());
        EXPECT_FALSE(map.contains("/h/1"));
    }
}

// Pointers into the map stay valid while thousands of entries are added after them, others are
// erased, and the map itself is moved; a copy is equal and independent.
TEST(SortKeyMap, EntriesStayInPlaceAndCopiesAreIndependent) {
    SortKey::KeyMap map;
    SortKey* first = &map.try_emplace(std::string("/first"), keyOf("/first", 1)).first->second;
    const std::string* firstKey = &map.find("/first")->first;
    for (int i = 0; i < 5000; ++i) map.emplace("/n/" + std::to_string(i), keyOf("/n", i));
    for (int i = 0; i < 5000; i += 2) map.erase("/n/" + std::to_string(i));
    SortKey::KeyMap moved = std::move(map);
    EXPECT_EQ(&moved.find("/first")->second, first);
    EXPECT_EQ(&moved.find("/first")->first, firstKey);
    EXPECT_EQ(*first, keyOf("/first", 1));
    EXPECT_EQ(moved.size(), 2501u);
    EXPECT_TRUE(map.empty());

    SortKey::KeyMap copy = moved;
    EXPECT_EQ(copy, moved);
    copy.at("/first").date = Date(99);
    copy.erase("/n/1");
    EXPECT_EQ(moved.at("/first"), keyOf("/first", 1));
    EXPECT_TRUE(moved.contains("/n/1"));
    EXPECT_NE(copy, moved);
    EXPECT_THROW((void)copy.at("/n/1"), std::out_of_range);

    moved.clear();
    EXPECT_TRUE(moved.empty());
    moved.emplace(std::string("/again"), keyOf("/again", 2));
    EXPECT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved.begin()->first, "/again");
}

}  // namespace
