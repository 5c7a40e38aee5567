#include "platform/core/BoundedCache.h"

#include <gtest/gtest.h>

#include <string>

using platform::BoundedCache;

// A full cache lets go of the entry used least recently: a find counts as a use, and keeping a
// value for a held key replaces it without letting another go.
TEST(BoundedCache, TheLeastRecentlyUsedGoesWhenFull) {
    BoundedCache<std::string, int> cache(3);
    cache.insert("a", 1);
    cache.insert("b", 2);
    cache.insert("c", 3);
    ASSERT_NE(cache.find("a"), nullptr);  // "b" is now the least recently used
    EXPECT_EQ(cache.insert("c", 30), 30);  // replaced: nothing goes
    ASSERT_NE(cache.find("b"), nullptr);
    EXPECT_EQ(*cache.find("c"), 30);
    cache.insert("d", 4);  // "a" goes: "b" and "c" were used after it
    EXPECT_EQ(cache.find("a"), nullptr);
    for (const auto& [key, value] : {std::pair<std::string, int>{"b", 2}, {"c", 30}, {"d", 4}}) {
        const int* kept = cache.find(key);
        ASSERT_NE(kept, nullptr) << key;
        EXPECT_EQ(*kept, value) << key;
    }
}
