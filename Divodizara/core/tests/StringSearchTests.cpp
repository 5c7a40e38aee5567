/*
 * Exercises how UTF-8 text is divided into user-perceived characters, and how searching,
 * comparing, replacing, splitting and UTF-16 conversion respect that division. The larger tests
 * walk a table of cases with EXPECT checks, so one failing row does not stop the rows after it. A
 * StringRange is written as start and end byte offsets, whereas an NSRange is a location and a
 * length in UTF-16 units. Rows that mix precomposed and decomposed text pin down canonical
 * matching, which the literal option turns off. The tests share nothing but constant strings, so
 * their order does not matter.
 */
#include "Divodizara/core/Character.h"
#include "Divodizara/core/tests/SampleTexts.h"
#include "Divodizara/core/StringSearch.h"

#include "platform/core/CharacterSet.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace divodizara;
using platform::NSRange;

namespace {

using namespace divodizara::test;

// The first scalar of the family sequence. Its four bytes do occur in that text, which is what
// makes the search for it below a real test of character boundaries.
const std::string man = "\U0001F468";
const std::string thumbsUpMedium = "\U0001F44D\U0001F3FD";

TEST(TextCharacters, CountsUserPerceivedCharacters) {
    struct Case {
        std::string text;
        std::size_t count;
    };
    // Counts follow neither bytes nor scalars. The family text has seven scalars in 25 bytes (four
    // emoji of 4 bytes, three joiners of 3) and still counts as 1. The two flags are four regional
    // indicators in a row, which pair off from the left into 2 characters.
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"a\r\nb", 3},                         // CR LF is one character
        {"caf" + eAcute, 4},
        {"caf" + eDecomposed, 4},
        {"e\u0301\u0302", 1},                  // several combining marks stay with their base
        {family, 1},
        {flagFR + flagDE, 2},
        {thumbsUpMedium + "!", 2},             // emoji with skin-tone modifier
        {"\u1112\u1161\u11AB", 1},             // Hangul syllable as conjoining jamo
        {"x" + family + "y", 3},
        {"\xFF", 1},                           // an ill-formed byte is one character
    };
    for (const auto& c : cases) EXPECT_EQ(characterCount(c.text), c.count) << c.text;
}

TEST(TextCharacters, BoundariesAreByteOffsets) {
    // Empty text still has the boundary 0, so the list holds one entry more than there are
    // characters.
    EXPECT_EQ(characterBoundaries(""), (std::vector<std::size_t>{0}));
    // The last entry is the byte length: "a" takes one byte and the precomposed letter two, which
    // gives 0, 1, 3.
    EXPECT_EQ(characterBoundaries("a" + eAcute), (std::vector<std::size_t>{0, 1, 3}));
    EXPECT_EQ(characterBoundaries(flagFR + "x"), (std::vector<std::size_t>{0, 8, 9}));
}

TEST(TextCharacters, CharactersCompareAsCanonicallyEquivalent) {
    EXPECT_EQ(Character(eAcute), Character(eDecomposed));
    EXPECT_EQ(Character("K"), Character("\u212A"));        // Kelvin sign decomposes to K
    EXPECT_EQ(Character("\u00C5"), Character("\u212B"));   // Angstrom sign
    EXPECT_FALSE(Character("a") == Character("b"));
    // Canonical equality does not ignore accents; a base letter differs from the same letter with
    // a mark.
    EXPECT_FALSE(Character("e") == Character(eDecomposed));
    EXPECT_EQ(Character::fromScalar(U'\U0001F600').utf8(), "\U0001F600");
    EXPECT_EQ(Character::fromScalar(0xD800).utf8(), "\uFFFD");  // a surrogate is no scalar
    EXPECT_TRUE(canonicallyEquivalent("caf" + eAcute, "caf" + eDecomposed));
    EXPECT_FALSE(canonicallyEquivalent("cafe", "caf" + eDecomposed));
    EXPECT_EQ(asString(std::vector<Character>{"a", Character(family), "b"}), "a" + family + "b");
}

TEST(TextSearch, RangeOfWithCompareOptions) {
    using O = CompareOptions;
    struct Case {
        const char* what;
        std::string text;
        std::string target;
        CompareOptions options;
        std::optional<StringRange> expected;
    };
    // Offsets count bytes even where matching ignores case, accents or width. In the "diacritics
    // and case" row the text takes 1+2+1+1+1+2 = 8 bytes, so the six-letter target matches 0 to 8;
    // three full-width letters of 3 bytes each give 0 to 9. An empty target and a malformed
    // pattern both count as not found. With anchored, a match must touch the start of the text, or
    // its end when backwards is added.
    const Case cases[] = {
        {"plain", "abc", "b", O::none, StringRange{1, 2}},
        {"empty target", "abc", "", O::none, std::nullopt},
        {"missing", "abc", "d", O::none, std::nullopt},
        {"precomposed in decomposed", "caf" + eDecomposed, eAcute, O::none, StringRange{3, 6}},
        {"decomposed in precomposed", "caf" + eAcute, eDecomposed, O::none, StringRange{3, 5}},
        {"never splits a character", "caf" + eDecomposed, "e", O::none, std::nullopt},
        {"literal compares scalars", "caf" + eDecomposed, "e", O::literal, StringRange{3, 4}},
        {"literal is not canonical", "caf" + eAcute, eDecomposed, O::literal, std::nullopt},
        {"case-insensitive ASCII", "ABC", "b", O::caseInsensitive, StringRange{1, 2}},
        {"case-insensitive", "x\u00C4BC", "\u00E4b", O::caseInsensitive, StringRange{1, 4}},
        {"diacritics and case", "R\u00E9sum\u00E9", "resume", O::caseInsensitive | O::diacriticInsensitive, StringRange{0, 8}},
        {"full width", "\uFF21\uFF22\uFF23", "abc", O::widthInsensitive | O::caseInsensitive, StringRange{0, 9}},
        {"backwards finds the last", "abcabc", "abc", O::backwards, StringRange{3, 6}},
        {"anchored at the start", "abcabc", "ab", O::anchored, StringRange{0, 2}},
        {"anchored elsewhere", "abcabc", "bc", O::anchored, std::nullopt},
        {"anchored at the end", "abcabc", "bc", O::backwards | O::anchored, StringRange{4, 6}},
        {"CR LF is one character", "a\r\nb", "\n", O::none, std::nullopt},
        {"CR LF literal", "a\r\nb", "\n", O::literal, StringRange{2, 3}},
        {"part of a ZWJ sequence", "x" + family + "y", man, O::none, std::nullopt},
        {"whole ZWJ sequence", "x" + family + "y", family, O::none, StringRange{1, 1 + family.size()}},
        {"second flag", flagFR + flagDE, flagDE, O::none, StringRange{8, 16}},
        {"flag across a pair", flagFR + flagDE, "\U0001F1F7\U0001F1E9", O::none, std::nullopt},
        {"regular expression", "a1b22c", "[0-9]+", O::regularExpression, StringRange{1, 2}},
        {"regular expression after emoji", family + "a22", "[0-9]+", O::regularExpression,
         StringRange{family.size() + 1, family.size() + 3}},
        {"invalid pattern", "ab(", "(", O::regularExpression, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(rangeOf(c.text, c.target, c.options), c.expected) << c.what;

    // The occurrence at 0 begins before the search range, so the one at 3 is found. The result is
    // still measured from the start of the whole text, not from the range.
    EXPECT_EQ(rangeOf("abcabc", "abc", O::none, StringRange{1, 6}), (StringRange{3, 6}));
    // The second occurrence ends at 6, one byte past the range, and a match has to lie wholly
    // inside it.
    EXPECT_EQ(rangeOf("abcabc", "abc", O::none, StringRange{1, 5}), std::nullopt);
}

TEST(TextSearch, CompareOrdersWithoutLocale) {
    using O = CompareOptions;
    using R = ComparisonResult;
    struct Case {
        std::string a;
        std::string b;
        CompareOptions options;
        ComparisonResult expected;
    };
    // Without numeric, "1.10" and "1.9" are decided at their third character, where 1 sorts before
    // 9; with numeric, the digit runs compare as 10 and 9 and the order turns round. Leading zeros
    // carry no weight then, so orderedSame does not mean that the texts are identical.
    const Case cases[] = {
        {"abc", "abd", O::none, R::orderedAscending},
        {"ab", "abc", O::none, R::orderedAscending},
        {"b", "a", O::none, R::orderedDescending},
        {"caf" + eAcute, "caf" + eDecomposed, O::none, R::orderedSame},
        {"abc", "ABC", O::caseInsensitive, R::orderedSame},
        {"1.10", "1.9", O::none, R::orderedAscending},
        {"1.10", "1.9", O::numeric, R::orderedDescending},
        {"file2", "file10", O::numeric, R::orderedAscending},
        {"007", "7", O::numeric, R::orderedSame},
        {"a10b", "a10c", O::numeric, R::orderedAscending},
    };
    for (const auto& c : cases) EXPECT_EQ(compare(c.a, c.b, c.options), c.expected) << c.a << " vs " << c.b;
}

TEST(TextSearch, ReplacingOccurrences) {
    using O = CompareOptions;
    struct Case {
        std::string text, target, replacement;
        CompareOptions options;
        std::string expected;
    };
    // Matches do not overlap, and the direction decides which ones are taken: in "aaa" a backwards
    // search takes the last two letters and leaves the first, giving "ab". Anchored replaces just
    // the match at the start, so the second "ab" of "abab" stays. An empty target or a malformed
    // pattern returns the text unchanged. For regular expressions, $1 and $2 in the replacement
    // stand for the captured groups.
    const Case cases[] = {
        {"aaaa", "aa", "b", O::none, "bb"},
        {"a.b.c", ".", "/", O::literal, "a/b/c"},
        {"aaa", "aa", "b", O::backwards, "ab"},
        {"abab", "ab", "x", O::anchored, "xab"},
        {"caf" + eDecomposed + " caf" + eAcute, eAcute, "E", O::none, "cafE cafE"},
        {"x", "", "y", O::none, "x"},
        {"John Smith", "(\\w+) (\\w+)", "$2 $1", O::regularExpression, "Smith John"},
        {"AbAB", "ab", "-", O::regularExpression | O::caseInsensitive, "--"},
        {"abc", "(", "x", O::regularExpression, "abc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(replacingOccurrences(c.text, c.target, c.replacement, c.options), c.expected) << c.text;
}

TEST(TextSearch, ComponentsKeepEmptyPieces) {
    using Pieces = std::vector<std::string>;
    EXPECT_EQ(componentsSeparatedBy("a,b,,c", ","), (Pieces{"a", "b", "", "c"}));
    // An empty separator does not split; the whole text comes back as one piece.
    EXPECT_EQ(componentsSeparatedBy("abc", ""), (Pieces{"abc"}));
    // Empty text gives one empty piece rather than an empty list, so callers can rely on a first
    // element here.
    EXPECT_EQ(componentsSeparatedBy("", ","), (Pieces{""}));
    EXPECT_EQ(componentsSeparatedBy("a\u0301,b", "a"), (Pieces{"a\u0301,b"}));  // "a" is part of "á"
    // Every character of the set separates on its own. Three separators give four pieces, with an
    // empty one at each end.
    EXPECT_EQ(componentsSeparatedBy(",a;b,", platform::CharacterSet::characters(",;")), (Pieces{"", "a", "b", ""}));
}

TEST(TextSearch, UTF16Conversions) {
    const std::string text = "\U0001F600x";  // 4 bytes, 2 UTF-16 units, then x
    EXPECT_EQ(utf16Count(text), 3u);
    EXPECT_EQ(utf16Offset(text, 4), 2u);
    // Four emoji outside the Basic Multilingual Plane take two units each and the three joiners
    // one each: 8 + 3 = 11.
    EXPECT_EQ(utf16Count(family), 11u);
    struct Case {
        NSRange range;
        std::optional<StringRange> expected;
    };
    // The text has 3 units in 5 bytes. Units 2 to 3 are the x, hence bytes 4 to 5. An empty range
    // at the very end is still valid and maps to 5, 5, but a range that would cut a surrogate pair
    // gives no result instead of being rounded.
    const Case cases[] = {
        {{0, 2}, StringRange{0, 4}},
        {{2, 1}, StringRange{4, 5}},
        {{3, 0}, StringRange{5, 5}},
        {{1, 1}, std::nullopt},            // inside the surrogate pair
        {{0, 4}, std::nullopt},            // past the end
        {{-1, 1}, std::nullopt},
        {{platform::NSNotFound, 0}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stringRange(text, c.range), c.expected) << c.range.location << "," << c.range.length;
}

}  // namespace
