/*
 * Exercises the general string helpers, from prefix tests, trimming and truncation to conversions
 * and the comparison of dotted versions. In many tables the actual column already holds the
 * helper's result: the calls run while the table is being built, and the loop just compares and
 * names the failing row. Many rows probe the edges, such as empty lists, counts beyond the text
 * and negative counts. Others use combining marks, flags and joined emoji to show that lengths and
 * positions count whole characters rather than bytes.
 */
#include "Divodizara/core/Strings.h"
#include "Divodizara/core/tests/SampleTexts.h"

#include "Divodizara/core/Errors.h"
#include "platform/core/CharacterSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace divodizara;
using divodizara::operator*;

namespace {

using namespace divodizara::test;

const std::string ellipsis = "\u2026";

TEST(StringLists, PrefixSuffixAndContainsTests) {
    struct Case {
        const char* what;
        bool actual;
        bool expected;
    };
    // An empty list makes the "one of" tests false but containsAllOf true, as no entry is left
    // unmet. In the last row the bytes of the target do end the text, yet they are the second half
    // of a flag, so the suffix test fails.
    const Case cases[] = {
        {"hasPrefix empty list", hasPrefix("abc", {}), false},
        {"hasPrefix second", hasPrefix("abc", {"x", "ab"}), true},
        {"hasPrefix none", hasPrefix("abc", {"b", "c"}), false},
        {"hasSuffix", hasSuffix("abc", {"bc"}), true},
        {"hasSuffix empty list", hasSuffix("abc", {}), false},
        {"startsWith", startsWith("/tmp/x", {"/var", "/tmp"}), true},
        {"endsWith", endsWith("a.txt", {".md"}), false},
        {"equalTo canonical", equalTo("caf" + eAcute, {"x", "caf" + eDecomposed}), true},
        {"equalTo empty list", equalTo("a", {}), false},
        {"containsOneOf empty list", containsOneOf("abc", {}), false},
        {"containsOneOf", containsOneOf("/a/node_modules/b", {".cache/", "node_modules/"}), true},
        {"containsAllOf empty list", containsAllOf("abc", {}), true},
        {"containsAllOf", containsAllOf("abc", {"a", "c"}), true},
        {"containsAllOf missing", containsAllOf("abc", {"a", "z"}), false},
        // The prefix and suffix tests compare whole characters, canonically.
        {"starts precomposed", starts(eDecomposed + "x", eAcute), true},
        {"starts base letter only", starts(eDecomposed + "x", "e"), false},
        {"ends decomposed", ends("caf" + eAcute, eDecomposed), true},
        {"starts CR of CR LF", starts("\r\nx", "\r"), false},
        {"ends LF of CR LF", ends("x\r\n", "\n"), false},
        {"starts empty", starts("abc", ""), true},
        {"starts longer", starts("ab", "abc"), false},
        {"ends flag", ends(flagFR + flagDE, flagDE), true},
        {"ends half a flag pair", ends(flagFR + flagDE, "\U0001F1EA"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
}

TEST(StringDropping, DropFirstCustomAndFriends) {
    struct Case {
        const char* what;
        std::string actual;
        std::string expected;
    };
    // Dropping exactly as many characters as there are gives empty text, but asking for even one
    // more gives a newline, also when the text was empty to begin with. force pads on the right
    // with spaces up to a number of characters: the decomposed letter is one character, so a width
    // of 2 adds one space. stringAfter and stringBefore split at the first delimiter. stringAfter
    // returns empty text both when the delimiter is missing and when nothing follows it, so the
    // result alone cannot tell these apart.
    const Case cases[] = {
        {"drop all", dropFirstCustom("abc", 3), ""},
        {"drop beyond the count", dropFirstCustom("abc", 4), "\n"},
        {"drop far beyond", dropFirstCustom("abc", 100), "\n"},
        {"drop from empty", dropFirstCustom("", 1), "\n"},
        {"drop locale prefix", dropFirstCustom("en_US", 3), "US"},
        {"drop none", dropFirstCustom("abc", 0), "abc"},
        {"drop a ZWJ sequence", dropFirstCustom(family + "x", 1), "x"},
        {"force pads", force("ab", 5), "ab   "},
        {"force keeps longer", force("abcdef", 5), "abcdef"},
        {"force counts characters", force(eDecomposed, 2), eDecomposed + " "},
        {"repeat", std::string("ab") * 3, "ababab"},
        {"repeat count first", 2 * std::string("x"), "xx"},
        {"repeat zero", std::string("ab") * 0, ""},
        {"removePostfix", removePostfix("a.txt", ".txt"), "a"},
        {"removePostfix shorter", removePostfix("txt", ".txt"), "txt"},
        {"removePostfix other case", removePostfix("a.TXT", ".txt"), "a.TXT"},
        {"removePostfix canonical", removePostfix("caf" + eAcute, eDecomposed), "caf"},
        {"stringAfter", stringAfter("k=v=w", "="), "v=w"},
        {"stringBefore", stringBefore("k=v=w", "="), "k"},
        {"stringAfter missing", stringAfter("kvw", "="), ""},
        {"stringBefore missing", stringBefore("kvw", "="), ""},
        {"stringAfter last", stringAfter("k=", "="), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
}

TEST(StringTrimming, RunsOfListedCharacters) {
    struct Case {
        const char* what;
        std::string actual;
        std::string expected;
    };
    // Trimming stops at the first character that is not listed, which is why inner spaces survive.
    // Listed characters match canonically: a single precomposed entry removes both the decomposed
    // and the precomposed letter in front of the exclamation mark.
    const Case cases[] = {
        {"trailing slashes", trimEnd("a//", "/"), "a"},
        {"only slashes", trimEnd("///", "/"), ""},
        {"empty", trimEnd("", "/"), ""},
        {"inner ones stay", trimStart(" \t a b", {" ", "\t"}), "a b"},
        {"nothing to trim", trimStart("ab ", " "), "ab "},
        {"white space only", trim(" \n \n", whitespaceChars()), ""},
        {"both ends", trim("\t x y \u2028\n", whitespaceChars()), "x y"},
        {"no-break space is white space", trim("\u00A0x", whitespaceChars()), "x"},
        {"canonical equivalents", trimStart(eDecomposed + eAcute + "!", Character(eAcute)), "!"},
        {"one character", trim("--a-b--", "-"), "a-b"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
}

TEST(StringTrimming, WhitespaceCharsListsTheSetInOrder) {
    // Bound by reference because the last check compares addresses; a copy made here would make
    // that check fail.
    const auto& chars = whitespaceChars();
    // Stops the test if the list is empty, since calling front() on an empty vector is undefined.
    ASSERT_FALSE(chars.empty());
    // The tab, U+0009, has the lowest code point of the white space characters, so it comes first
    // in a list sorted by code point.
    EXPECT_EQ(chars.front(), Character("\t"));
    for (const char* member : {" ", "\n", "\r", "\u0085", "\u00A0", "\u2028", "\u3000"})
        EXPECT_NE(std::find(chars.begin(), chars.end(), Character(member)), chars.end()) << member;
    EXPECT_EQ(std::find(chars.begin(), chars.end(), Character("x")), chars.end());
    EXPECT_EQ(&whitespaceChars(), &chars);  // made once
}

TEST(StringTruncation, ByCharacterCounts) {
    struct Case {
        const char* what;
        std::string actual;
        std::string expected;
    };
    const std::string ten = "abcdefghij";
    // truncCenter keeps half the count, rounded down, on each side and puts the marker between.
    // Both 5 and 4 keep two and two, so a limit of 4 still yields the five characters "abTij"; 1
    // keeps none and leaves just the marker. truncEnd and truncStart keep the full count and add
    // the marker on top, so "abcdef" cut to 3 becomes "abcT". Text that already fits comes back
    // without a marker, and negative counts behave like zero.
    const Case cases[] = {
        {"center 5", truncCenter(ten, 5, "T"), "abTij"},
        {"center 4", truncCenter(ten, 4, "T"), "abTij"},
        {"center 10", truncCenter(ten, 10, "T"), ten},
        {"center 11", truncCenter(ten, 11, "T"), ten},
        {"center 1", truncCenter(ten, 1, "T"), "T"},
        {"center negative", truncCenter(ten, -3, "T"), "T"},
        {"center with ellipsis", truncCenter("a" + flagFR + flagDE + "b", 2, ellipsis), "a" + ellipsis + "b"},
        {"end 3", truncEnd("abcdef", 3, "T"), "abcT"},
        {"end at count", truncEnd("abcdef", 6, "T"), "abcdef"},
        {"end negative", truncEnd("abcdef", -1, "T"), "T"},
        {"end keeps a ZWJ sequence whole", truncEnd(family + flagFR + "x", 1, ellipsis), family + ellipsis},
        {"start 3", truncStart("abcdef", 3, "T"), "Tdef"},
        {"start negative", truncStart("abcdef", -1, "T"), "T"},
        {"start combining mark", truncStart("ab" + eDecomposed, 1, ""), eDecomposed},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
}

TEST(StringCapitalisation, FirstLetter) {
    struct Case {
        std::string text;
        std::string first;
        std::string firstOnly;
    };
    // The first variant changes the first character and leaves the rest alone, while the "only"
    // variant also lower-cases the rest. That happens even when the first character has no upper
    // case, so "1ABC" becomes "1abc".
    const Case cases[] = {
        {"hELLO", "HELLO", "Hello"},
        {"", "", ""},
        {"\u00DFa", "SSa", "SSa"},                         // ß upper-cases to two letters
        {"\u00E9LAN", "\u00C9LAN", "\u00C9lan"},
        {eDecomposed + "X", "E\u0301X", "E\u0301x"},       // the mark stays with its letter
        {"1ABC", "1ABC", "1abc"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(capitalizingFirstLetter(c.text), c.first) << c.text;
        EXPECT_EQ(capitalizingFirstLetterOnly(c.text), c.firstOnly) << c.text;
        // The in-place variants work on a copy, because the table is constant, and must agree with
        // the variants that return a new string.
        std::string changed = c.text;
        capitalizeFirstLetter(changed);
        EXPECT_EQ(changed, c.first);
        // Start again from the original text; otherwise the second variant would receive a first
        // letter that is already capitalised, and a failure to capitalise it would go unnoticed.
        changed = c.text;
        capitalizeFirstLetterOnly(changed);
        EXPECT_EQ(changed, c.firstOnly);
    }
}

TEST(StringReplacement, LiteralListsAndSymbols) {
    struct Case {
        const char* what;
        std::string actual;
        std::string expected;
    };
    // withReplacing works on scalars: the e of a decomposed letter is replaced and its mark stays
    // behind, now on the E. replacingAllOf tries longer targets first whatever their place in the
    // list: in "abc", taking "ab" before "a" gives "xc", where the listed order would give "xbc".
    // In replacingAllSymbolsIn each character of the second argument is a target of its own, and a
    // flag counts as one such character.
    const Case cases[] = {
        {"withReplacing", withReplacing("a.b.c", ".", ""), "abc"},
        {"withReplacing is literal", withReplacing("caf" + eDecomposed, "e", "E"), "cafE\u0301"},
        {"longer targets first", replacingAllOf("abc", {"a", "ab"}, "x"), "xc"},
        {"equal lengths keep their order", replacingAllOf("ab", {"a", "b"}, "b"), "bb"},
        {"empty list", replacingAllOf("abc", {}, "x"), "abc"},
        {"with options", replacingAllOf("ABab", {"ab"}, "-", CompareOptions::caseInsensitive), "--"},
        {"symbols", replacingAllSymbolsIn("a-b_c", "-_", " "), "a b c"},
        {"symbols removed", replacingAllSymbolsIn("a-b", "-", ""), "ab"},
        {"symbols longer", replacingAllSymbolsIn("a/b", "/", "::"), "a::b"},
        {"symbol flag", replacingAllSymbolsIn("x" + flagFR + "y", flagFR, "F"), "xFy"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
}

TEST(StringConversions, DataCharactersAndFilters) {
    auto data = asData("h" + eAcute);
    // ASSERT rather than EXPECT, since the next line reads the value and that makes sense only
    // after a success.
    ASSERT_TRUE(data.isSuccess());
    EXPECT_EQ(data.value().bytes(), (std::vector<std::uint8_t>{'h', 0xC3, 0xA9}));
    EXPECT_TRUE(asData("").isSuccess());

    // The byte FF can never occur in well-formed UTF-8, so the conversion fails, and the error's
    // description repeats the offending text.
    auto bad = asData("a\xFF");
    ASSERT_TRUE(bad.isFailure());
    EXPECT_EQ(bad.error().domain(), wtfErrorDomain);
    EXPECT_EQ(bad.error().code(), 0);
    EXPECT_EQ(bad.error().localizedDescription(), "can't convert string to data: a\xFF");

    // asString repairs what asData rejects: the bad byte turns into U+FFFD. The literal is written
    // in two parts because a hex escape takes in every hex digit after it, and b is one.
    EXPECT_EQ(asString("a\xFF" "b"), "a\uFFFDb");
    EXPECT_EQ(asString(static_cast<const char*>(nullptr)), "");
    EXPECT_EQ(asString(std::string_view("abc").substr(1)), "bc");
    EXPECT_EQ(asString(Character(family)), family);

    const auto chars = asCharArr("a" + family + eDecomposed);
    // Compares canonically, so the decomposed letter equals the precomposed one here. The next
    // check compares bytes and shows that the original spelling was kept.
    EXPECT_EQ(chars, (std::vector<Character>{"a", Character(family), Character(eAcute)}));
    EXPECT_EQ(asString(chars), "a" + family + eDecomposed);

    const auto digits = platform::CharacterSet::characters("0123456789");
    // The escape takes exactly eight hex digits, so the final 3 is a separate digit character. The
    // two filters divide the text between them, and the emoji passes through whole.
    EXPECT_EQ(filterContains("a1b2\U0001F6003", digits), "123");
    EXPECT_EQ(filterNotContains("a1b2\U0001F6003", digits), "ab\U0001F600");
}

// Offers nothing but description(), so asStr has to take its text from that member.
struct Described {
    std::string description() const { return "described"; }
};

TEST(StringConversions, AsStrDescribesValues) {
    EXPECT_EQ(asStr(3), "3");
    EXPECT_EQ(asStr(-12L), "-12");
    // A whole-number double keeps its ".0", which sets it apart from the integer 3 above.
    EXPECT_EQ(asStr(3.0), "3.0");
    EXPECT_EQ(asStr(0.1), "0.1");
    EXPECT_EQ(asStr(1e20), "1e+20");
    EXPECT_EQ(asStr(true), "true");
    EXPECT_EQ(asStr('x'), "x");
    EXPECT_EQ(asStr(std::string("text")), "text");
    EXPECT_EQ(asStr(Described{}), "described");
}

TEST(StringVersions, DottedComparison) {
    struct Case {
        const char* version;
        const char* other;
        bool equal, greater, less;
    };
    // Components compare as numbers from left to right, and the first difference decides: 10 beats
    // 9, and 02 equals 2. A missing component counts as zero, so "1.2" equals "1.2.0". Exactly one
    // of the three flags is true in each row.
    const Case cases[] = {
        {"1.2", "1.2.0", true, false, false},
        {"1.10", "1.9", false, true, false},
        {"2", "1.9.9", false, true, false},
        {"1.9", "1.10", false, false, true},
        {"1.0.1", "1.0.1", true, false, false},
        {"1.02", "1.2", true, false, false},
        {"10.0", "9.9.9", false, true, false},
    };
    for (const auto& c : cases) {
        // Adds the pair of versions to any failure below, as the checks themselves do not name the
        // row.
        SCOPED_TRACE(testing::Message() << c.version << " vs " << c.other);
        EXPECT_EQ(isVersionEqualTo(c.version, c.other), c.equal);
        EXPECT_EQ(isVersionGreaterThan(c.version, c.other), c.greater);
        EXPECT_EQ(isVersionLessThan(c.version, c.other), c.less);
        // The two inclusive comparisons are derived from the strict columns: "at least" is "not
        // less", and "at most" is "not greater".
        EXPECT_EQ(isVersionGreaterThanOrEqualTo(c.version, c.other), !c.less);
        EXPECT_EQ(isVersionLessThanOrEqualTo(c.version, c.other), !c.greater);
    }
}

}  // namespace
