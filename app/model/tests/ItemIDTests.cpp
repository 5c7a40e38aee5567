// Item identities: the file identity through any spelling and across a rename, the path
// fallback, the bounded path cache, the text and coded forms.

#include "app/model/ItemID.h"

#include "platform/core/JSONCoding.h"
#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unordered_set>

namespace {

using lumbra::FileItem;
using lumbra::ItemID;
using lumbra::ItemIDPathCache;
using platform::URL;

TEST(ItemIDTest, OneFileHasOneIdentityThroughDotSegmentsAndARename) {
    const std::string file = platform::test::writeFile("a/doc.txt", "x");
    const std::string home = platform::test::tempHome();
    ItemIDPathCache cache;  // its own, so the count is this test's whatever ran before
    ItemID plain(URL::fileURLWithPath(file, false), &cache);
    ItemID dotted(URL::fileURLWithPath(home + "/a/./doc.txt", false), &cache);
    EXPECT_FALSE(plain.isFallback);
    EXPECT_EQ(plain, dotted);
    EXPECT_EQ(cache.count(), 2u);  // two spellings, two entries

    ASSERT_EQ(std::rename(file.c_str(), (home + "/a/renamed.txt").c_str()), 0);
    EXPECT_EQ(ItemID(URL::fileURLWithPath(home + "/a/renamed.txt", false), &cache), plain);
    // The old path keeps its cached identity until the tile data cache removes it.
    EXPECT_EQ(ItemID(URL::fileURLWithPath(file, false), &cache), plain);
    cache.remove(file);
    EXPECT_TRUE(ItemID(URL::fileURLWithPath(file, false), &cache).isFallback);
}

TEST(ItemIDTest, MissingItemsFallBackToTheirRawPathBytes) {
    ItemID a(URL::fileURLWithPath("/nowhere/caf\xe9.txt", false));
    ItemID b(URL::fileURLWithPath("/nowhere/caf\xe8.txt", false));
    EXPECT_TRUE(a.isFallback);
    EXPECT_EQ(a.data, "/nowhere/caf\xe9.txt");
    EXPECT_NE(a, b);  // two foreign-encoded names never share an identity
    EXPECT_EQ(a.description(), "F:2f6e6f7768657265");
    EXPECT_EQ(ItemID("\x01\xab", false).description(), "I:01ab");
    EXPECT_EQ(ItemID("", true).description(), "F:");
}

TEST(ItemIDTest, ThePathCacheEmptiesWhenFullBeforeStoring) {
    // A cache of its own: the shared one holds what earlier tests in this process looked up.
    ItemIDPathCache cache;
    for (int i = 0; i < 20000; ++i) cache.insert("/p/" + std::to_string(i), ItemID("x", true));
    EXPECT_EQ(cache.count(), 20000u);  // the 20,000th is stored without emptying
    cache.insert("/p/next", ItemID("x", true));
    EXPECT_EQ(cache.count(), 1u);
}

TEST(ItemIDTest, FileItemsAreEqualByIdentityAlone) {
    FileItem a{ItemID("abc", false), URL::fileURLWithPath("/x/one", false)};
    FileItem b{ItemID("abc", false), URL::fileURLWithPath("/y/two", false)};
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<FileItem>()(a), std::hash<FileItem>()(b));
    EXPECT_NE(ItemID("abc", false), ItemID("abc", true));
    EXPECT_EQ(a.description(), "FileItem(I:616263, one)");
    std::unordered_set<FileItem> set{a, b};
    EXPECT_EQ(set.size(), 1u);
}

TEST(ItemIDTest, CodedAsDataAndFlagBothRequired) {
    auto text = platform::encodeJSON(ItemID("ab", true));
    ASSERT_TRUE(text.isSuccess());
    EXPECT_EQ(text.value(), R"({"data":"YWI=","isFallback":true})");
    auto back = platform::decodeJSON<ItemID>(text.value());
    ASSERT_TRUE(back.isSuccess());
    EXPECT_EQ(back.value(), ItemID("ab", true));
    EXPECT_TRUE(platform::decodeJSON<ItemID>(R"({"data":"YWI="})").isFailure());
    EXPECT_TRUE(platform::decodeJSON<ItemID>(R"({"isFallback":false})").isFailure());
}

}  // namespace
