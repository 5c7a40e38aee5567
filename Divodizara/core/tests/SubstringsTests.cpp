/*
 * Exercises reading and writing parts of a string by integer position, then searching, extracting
 * text between delimiters and splitting. Three units of position occur side by side: integer
 * subscripts count characters, the index and range searches return byte offsets, and indexInt and
 * the NSRange subscripts count UTF-16 units. Texts with emoji and combining marks make the three
 * differ, so a mix-up shows as a wrong result. Out-of-range input is expected to give clamped,
 * empty or absent results, depending on the function.
 */
#include "Divodizara/core/Substrings.h"
#include "Divodizara/core/tests/SampleTexts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace divodizara;
using platform::NSRange;

namespace {

using namespace divodizara::test;

const std::string grin = "\U0001F600";  // outside the Basic Multilingual Plane: two UTF-16 units

TEST(IntegerSubscripts, ClampedAccess) {
    struct Case {
        const char* what;
        std::string actual;
        std::string expected;
    };
    // A single position outside the text gives empty text, while a range is cut down to the part
    // that exists: 1 to 10 becomes 1 to 3 and gives "bc", and -3 to 2 becomes 0 to 2 and gives
    // "ab". A range wholly before the start gives nothing. A UTF-16 range that splits a surrogate
    // pair is not widened; it gives empty text.
    const Case cases[] = {
        {"[1]", subscript("abc", 1), "b"},
        {"[5]", subscript("abc", 5), ""},
        {"[-1]", subscript("abc", -1), ""},
        {"[1..<10]", subscript("abc", IntRange{1, 10}), "bc"},
        {"[-3..<2]", subscript("abc", IntRange{-3, 2}), "ab"},
        {"[-5..<-1]", subscript("abc", IntRange{-5, -1}), ""},
        {"substringFrom 5", substringFrom("abc", 5), ""},
        {"substringFrom -2", substringFrom("abc", -2), "abc"},
        {"substringFrom 1", substringFrom("abc", 1), "bc"},
        {"first -1", first("abc", -1), ""},
        {"first 9", first("abc", 9), "abc"},
        {"substringTo 2", substringTo("abc", 2), "ab"},
        // Positions count characters.
        {"flag at 1", subscript(flagFR + flagDE + "x", 1), flagDE},
        {"combining mark", subscript("caf" + eDecomposed + "s", IntRange{3, 4}), eDecomposed},
        {"after a ZWJ sequence", substringFrom(family + "ab", 1), "ab"},
        {"UTF-16 range", subscript(grin + "x", NSRange{2, 1}), "x"},
        {"UTF-16 range inside a pair", subscript(grin + "x", NSRange{1, 1}), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
}

TEST(IntegerSubscripts, Setters) {
    struct Case {
        const char* what;
        std::string text;
        // A plain function pointer, so the lambdas in the table must not capture anything.
        void (*change)(std::string&);
        std::string expected;
    };
    // Writing to a position outside the text does nothing, and position 3 of "abc" is already
    // outside, so this cannot be used to append. Ranges are clamped before the replacement: -2 to
    // 2 covers "ab" and gives "Zc". A UTF-16 range that starts inside a pair leaves the text as it
    // was.
    const Case cases[] = {
        {"position", "abc", [](std::string& s) { setSubscript(s, 1, "XYZ"); }, "aXYZc"},
        {"position outside", "abc", [](std::string& s) { setSubscript(s, 3, "X"); }, "abc"},
        {"negative position", "abc", [](std::string& s) { setSubscript(s, -1, "X"); }, "abc"},
        {"ZWJ sequence", "a" + family + "b", [](std::string& s) { setSubscript(s, 1, "-"); }, "a-b"},
        {"clamped range", "abc", [](std::string& s) { setSubscript(s, IntRange{-2, 2}, "Z"); }, "Zc"},
        {"range past the end", "abc", [](std::string& s) { setSubscript(s, IntRange{2, 9}, ""); }, "ab"},
        {"UTF-16 range", grin + "x", [](std::string& s) { setSubscript(s, NSRange{0, 2}, "a"); }, "ax"},
        {"UTF-16 range that does not convert", grin + "x", [](std::string& s) { setSubscript(s, NSRange{1, 2}, "a"); },
         grin + "x"},
        // In-place modification is a read followed by a write at the same position.
        {"modify", "abc", [](std::string& s) { setSubscript(s, 2, subscript(s, 2) + "!"); }, "abc!"},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        c.change(text);
        EXPECT_EQ(text, c.expected) << c.what;
    }
}

TEST(IntegerSubscripts, SafeAndUncheckedRanges) {
    EXPECT_EQ(subscriptSafe("abc", IntRange{3, 5}), "");
    EXPECT_EQ(subscriptSafe("abc", ClosedIntRange{-5, -1}), "");
    EXPECT_EQ(subscriptSafe("abc", ClosedIntRange{1, 9}), "bc");
    EXPECT_EQ(subscriptSafe("abc", IntRange{-2, 2}), "ab");
    // A range whose end lies before its start gives empty text instead of failing.
    EXPECT_EQ(subscriptSafe("abc", IntRange{2, 1}), "");
    EXPECT_EQ(subscriptSafe("", ClosedIntRange{0, 0}), "");

    EXPECT_EQ(subscriptUnsafe("abc", IntRange{0, 2}), "ab");
    EXPECT_EQ(subscriptUnsafe("abc", ClosedIntRange{1, 2}), "bc");
    EXPECT_EQ(subscriptUnsafe("abc", ClosedIntRange{1, 7}), "bc");  // outside the contract: clamped

    // Returns an optional character, so a position outside the text is reported as absent, unlike
    // subscript, which returns empty text.
    EXPECT_EQ(subscriptI("abc", 3), std::nullopt);
    EXPECT_EQ(subscriptI("abc", -1), std::nullopt);
    EXPECT_EQ(subscriptI("abc", 0), Character("a"));
    EXPECT_EQ(subscriptI(eDecomposed + "x", 0), Character("\u00E9"));
}

TEST(IntegerSubscripts, GetSubstringByLocationAndLength) {
    struct Case {
        std::ptrdiff_t location, length;
        std::optional<std::string> expected;
    };
    // The location decides whether there is a result at all: 0 to 3 is accepted for "abc", with 3
    // being the end, and anything else gives nullopt. The length is merely clamped, so 10 from
    // location 1 gives "bc" and -1 gives empty text.
    const Case cases[] = {
        {1, 10, "bc"}, {4, 0, std::nullopt}, {3, 0, ""}, {-1, -1, std::nullopt},
        {1, -1, ""},   {0, 2, "ab"},         {0, 3, "abc"}, {-1, 2, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getSubstring("abc", c.location, c.length), c.expected) << c.location << "," << c.length;
    // An NSRange is read as a character location and count here, not as UTF-16 units.
    EXPECT_EQ(getSubstring(grin + "xy", NSRange{1, 1}), "x");
}

TEST(TextSearches, IndicesAndRanges) {
    EXPECT_EQ(index("hello", "ll"), 2u);
    // The end is exclusive: "ll" occupies bytes 2 and 3, so its end index is 4.
    EXPECT_EQ(endIndex("hello", "ll"), 4u);
    EXPECT_EQ(index("hello", "z"), std::nullopt);
    EXPECT_EQ(index("Hello", "h", CompareOptions::caseInsensitive), 0u);

    // The search resumes after each match, so the occurrence at 1 that overlaps both others is not
    // reported.
    EXPECT_EQ(ranges("aaaa", "aa"), (std::vector<StringRange>{{0, 2}, {2, 4}}));
    EXPECT_EQ(indices("aaaa", "aa"), (std::vector<StringIndex>{0, 2}));
    EXPECT_EQ(indices("xAxa", "a", CompareOptions::caseInsensitive), (std::vector<StringIndex>{1, 3}));
    EXPECT_TRUE(ranges("abc", "").empty());
    // The first word takes 3 + 1 + 2 = 6 bytes and the space one more, so the second word starts
    // at 7 and its accented letter at 10.
    EXPECT_EQ(indices("caf" + eDecomposed + " caf\u00E9", "\u00E9"), (std::vector<StringIndex>{3, 10}));
    // Empty matches move on by one character.
    EXPECT_EQ(ranges("ab", "x*", CompareOptions::regularExpression), (std::vector<StringRange>{{0, 0}, {1, 1}}));
}

TEST(TextSearches, IndexIntCountsUTF16Units) {
    EXPECT_EQ(indexInt(grin + "x", "x"), 2u);
    EXPECT_EQ(indexInt(grin + "x", Character("x")), 2u);
    // The combining mark is one UTF-16 unit of its own: 3 + 1 + 1 = 5. As a byte offset the same
    // place would be 6.
    EXPECT_EQ(indexInt("caf" + eDecomposed + "!", std::string("!")), 5u);
    EXPECT_EQ(indexInt(family + "x", Character("x")), 11u);
    EXPECT_EQ(indexInt("abc", "z"), std::nullopt);
}

TEST(TextSearches, TextBetweenDelimiters) {
    EXPECT_EQ(substringToFirst("key=value", "="), "key");
    EXPECT_EQ(substringToFirst("abc", "="), std::nullopt);

    EXPECT_EQ(substringBetween("a[b]c", "[", "]"), "b");
    EXPECT_EQ(substringBetween("a]b[c", "[", "]"), std::nullopt);  // no ] after the [
    EXPECT_EQ(substringBetween("abc", "[", "]"), std::nullopt);
    EXPECT_EQ(substringBetween("[]", "[", "]"), "");

    // The opening delimiter is part of the result and the closing one is not.
    EXPECT_EQ(substringFromToFirst("a[b]c", "[", "]"), "[b");
    // The two failures differ: a missing opening delimiter gives empty text, but a missing closing
    // one gives nullopt, as the next check shows.
    EXPECT_EQ(substringFromToFirst("abc", "[", "]"), "");
    EXPECT_EQ(substringFromToFirst("a[bc", "[", "]"), std::nullopt);
    // The second search starts where the first delimiter starts.
    EXPECT_EQ(substringFromToFirst("xaby", "ab", "b"), "a");
}

TEST(TextSplitting, SeparatorsAndCharacterSets) {
    using Pieces = std::vector<std::string>;
    // Separators here are whole strings, so "::" splits once and leaves no empty piece between its
    // colons. splitByCharsIn treats each character of its second argument as a separator, and two
    // in a row do give an empty piece.
    EXPECT_EQ(splitBySeparators("a,b;c", {",", ";"}), (Pieces{"a", "b", "c"}));
    EXPECT_EQ(splitBySeparators("a,b;c", {}), (Pieces{"a,b;c"}));
    EXPECT_EQ(splitBySeparators("a::b", {"::"}), (Pieces{"a", "b"}));
    EXPECT_EQ(splitByCharsIn("a,,b", ",;"), (Pieces{"a", "", "b"}));
    EXPECT_EQ(splitByCharsIn("a;b", ""), (Pieces{"a;b"}));
}

}  // namespace
