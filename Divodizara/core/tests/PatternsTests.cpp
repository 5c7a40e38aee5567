/*
 * Checks the regular-expression helpers, the email test and the SHA-512 helper on fixed inputs.
 * Matches are found in UTF-16 units while the text is UTF-8, so several cases mix characters of
 * different widths to prove the conversion back. The helpers differ in how they report trouble:
 * some return an empty answer, others a failure that tells a bad pattern from a missing match. The
 * digest and email tests are tables of known answers.
 */
#include "Divodizara/core/Patterns.h"

#include "Divodizara/core/Errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace divodizara;
using Strings = std::vector<std::string>;

TEST(Patterns, MatchesComeBackAsPiecesOfTheText) {
    // ".*" is greedy but has to leave "/b/" to match, so the one piece is "/a/b/" and the final
    // "c" is not part of it.
    EXPECT_EQ(regex("/a/b/c", ".*/b/"), Strings{"/a/b/"});
    EXPECT_EQ(regex("a1b2", "[0-9]"), (Strings{"1", "2"}));
    EXPECT_EQ(arrayOfMatchesFor("a1b2", "[0-9]"), (Strings{"1", "2"}));
    EXPECT_EQ(regex("abc", "[0-9]"), Strings{});
}

TEST(Patterns, NonASCIITextConvertsUTF16RangesBackToTheText) {
    // "é" (2 UTF-8 bytes, 1 UTF-16 unit), "👍🏽" (two surrogate pairs), "日本" (3 bytes each): the
    // engine's ranges are in UTF-16 units and must come back as the right UTF-8 pieces.
    const std::string text = "caf\xC3\xA9 \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD \xE6\x97\xA5\xE6\x9C\xAC 42";
    // The emoji are not letters, so they separate the two words; digits are not matched either.
    EXPECT_EQ(regex(text, "\\p{L}+"), (Strings{"caf\xC3\xA9", "\xE6\x97\xA5\xE6\x9C\xAC"}));
    EXPECT_EQ(regex(text, "[0-9]+"), Strings{"42"});
    EXPECT_EQ(regex(text, "\\x{1F44D}\\x{1F3FD}"), Strings{"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"});
    EXPECT_EQ(extract(text, "\\p{Han}+").value(), "\xE6\x97\xA5\xE6\x9C\xAC");

    // The engine's own results count UTF-16 units: "café " is 5 units, the emoji pair 4 more.
    auto expression = platform::RegularExpression::make("[0-9]+");
    ASSERT_TRUE(expression);
    auto found = matches(expression.value(), text);
    ASSERT_EQ(found.size(), 1u);
    // Counting on: 5 units for "café ", 4 for the emoji, 1 space, 2 for the Japanese word and 1
    // space put "42" at 13. Its UTF-8 byte offset is 22, so using the range directly as a byte
    // index would cut the wrong piece.
    EXPECT_EQ(found[0].range, (platform::NSRange{13, 2}));

    // The engine works on code points, so half of a surrogate pair never matches on its own.
    EXPECT_EQ(regex(text, "\\x{D83D}"), Strings{});
}

TEST(Patterns, InvalidPatternAndMissingMatchAreReportedPerOperation) {
    const std::string unbalanced = "(ab";
    // These four swallow the pattern error and answer with an empty list, false or nothing, so
    // their callers cannot tell a bad pattern from a missing match.
    EXPECT_EQ(regex("ab", unbalanced), Strings{});
    EXPECT_EQ(arrayOfMatchesFor("ab", unbalanced), Strings{});
    EXPECT_FALSE(isMatchToRegex("ab", unbalanced));
    EXPECT_FALSE(extractRegExp("ab", unbalanced));
    auto failed = extract("ab", unbalanced);
    ASSERT_TRUE(failed.isFailure());
    EXPECT_EQ(failed.error().domain(), platform::ErrorDomain::cocoa);
    EXPECT_EQ(failed.error().code(), platform::RegularExpression::invalidPatternCode);
    // The error carries the rejected pattern, so a caller can show which one was at fault.
    EXPECT_EQ(failed.error().userInfoValue("NSInvalidValue"), unbalanced);
    ASSERT_TRUE(extractAll("ab", unbalanced).isFailure());
    EXPECT_EQ(extractAll("ab", unbalanced).error(), failed.error());

    // The pattern is valid here but matches nothing. For extract that is still a failure, told
    // apart from a bad pattern by its domain.
    auto missing = extract("abc", "[0-9]+");
    ASSERT_TRUE(missing.isFailure());
    EXPECT_EQ(missing.error().domain(), wtfErrorDomain);
    EXPECT_EQ(missing.error().code(), 0);
    EXPECT_EQ(missing.error().localizedDescription(), "can't find first match for RegExt: [0-9]+");
    EXPECT_FALSE(extractRegExp("abc", "[0-9]+"));
    // For extractAll the same situation is a success with an empty list, so testing for failure
    // alone does not tell whether something was found.
    auto none = extractAll("abc", "[0-9]+");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none.value().empty());
}

TEST(Patterns, ExtractionTakesTheFirstOrEveryMatch) {
    EXPECT_EQ(extract("ab12cd34", "[0-9]+").value(), "12");
    EXPECT_EQ(extractRegExp("ab12cd34", "[0-9]+"), "12");
    // Matches come back in text order, and extract above returns the first of them.
    EXPECT_EQ(extractAll("ab12cd34", "[0-9]+").value(), (Strings{"12", "34"}));
    // Capture groups are never extracted: the whole match is.
    EXPECT_EQ(extract("key=value", "key=(\\w+)").value(), "key=value");
}

TEST(Patterns, IsMatchToRegexNeedsTheFirstMatchToBeTheWholeText) {
    EXPECT_TRUE(isMatchToRegex("123", "[0-9]+"));
    // The first match is "123", one character short of the text. In the next case it covers the
    // end but starts at position 1, so both ends have to agree.
    EXPECT_FALSE(isMatchToRegex("123a", "[0-9]+"));
    EXPECT_FALSE(isMatchToRegex("a123", "[0-9]+"));
    EXPECT_TRUE(isMatchToRegex("", "[0-9]*")) << "the empty match of the empty text is the whole text";
}

TEST(Patterns, ReplaceUsesTemplates) {
    // The groups are 2024, 05 and 06, and the template puts them back in reverse order.
    EXPECT_EQ(replace("2024-05-06", "([0-9]+)-([0-9]+)-([0-9]+)", "$3.$2.$1"), "06.05.2024");
    // The dot is escaped, as a bare one would match each character; both dots are replaced, not
    // just the first.
    EXPECT_EQ(replace("a.b.c", "\\.", "/"), "a/b/c");
    EXPECT_EQ(replace("abc", "(", "x"), "abc") << "an invalid pattern leaves the text";
}

TEST(Patterns, EmailAddresses) {
    struct Case {
        const char* text;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"a@b.cd", true},
        {"first.last+tag@mail.example.co", true},
        {"a@b.c", false},            // top label of one letter
        {"a@b.abcdefghi", false},    // top label of nine letters
        {".a@b.cd", false},          // local part starts with a dot
        {"a@b.cd ", false},          // something follows the top label
        {"a@b.cd\nx", false},
        {"a@b-.cd", false},          // label ends with a hyphen
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isEmail(c.text), c.valid) << c.text;
    // Pins the length of the pattern, so an edit that adds or loses a character fails here even if
    // the cases above still pass.
    EXPECT_EQ(emailPattern.size(), 113u);
}

TEST(Patterns, Sha512KnownVectors) {
    struct Case {
        std::string text;
        const char* hex;
    };
    const std::vector<Case> cases = {
        {"", "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"},
        {"abc", "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "204a8fc6dda82f0a0ced7beb8e08a41657c16ef468b228a8279be331a703c33596fd15c13b1b07f9aa1d3bea57789ca031ad85c7a71dd70354ec631238ca3445"},
    };
    for (const auto& c : cases) {
        auto digest = sha512(c.text);
        // The digest is optional, and the lines below dereference it.
        ASSERT_TRUE(digest) << c.text;
        // 512 bits are 64 bytes, which hexString writes as 128 digits.
        EXPECT_EQ(digest->size(), 64u);
        EXPECT_EQ(digest->hexString(), c.hex) << c.text;
    }
    EXPECT_FALSE(sha512("\xFF\xFE")) << "bytes that are not UTF-8 have no lossless UTF-8 form";
}
