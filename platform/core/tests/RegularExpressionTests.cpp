/*
 * Checks regular expressions over UTF-16 text, where every range is a location and a length in
 * UTF-16 units. A pattern is compiled by make(), which yields either an expression or an error,
 * and the expression is then run over a range of the text. The tests cover group numbering, how
 * the search range limits a match, the options, and escaping.
 */
#include "platform/core/RegularExpression.h"

#include "platform/core/UTF16.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::NSNotFound;
using platform::NSRange;
using platform::RegularExpression;

TEST(RegularExpression, MatchesCountUTF16UnitsAndReportGroups) {
    auto re = RegularExpression::make("(\\p{L}+)(-(\\d+))?");
    ASSERT_TRUE(re);
    // Groups are numbered by their opening parenthesis: 1 is the letters, 2 the "-12" with its
    // dash, 3 the digits nested in it.
    EXPECT_EQ(re.value().numberOfCaptureGroups(), 3u);
    // In units: emoji 0-1, space 2, "café" 3-6, "-" 7, "12" 8-9, space 10, "x" 11. The é takes two
    // bytes in UTF-8 but one unit here.
    const std::u16string text = platform::toUTF16("\xF0\x9F\x98\x80 caf\xC3\xA9-12 x");
    const auto found = re.value().matches(text, {0, static_cast<std::ptrdiff_t>(text.size())});
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].range, (NSRange{3, 7})) << "the emoji is two units";
    EXPECT_EQ(found[0].rangeAt(1), (NSRange{3, 4}));
    EXPECT_EQ(found[0].rangeAt(3), (NSRange{8, 2}));
    EXPECT_EQ(found[1].rangeAt(2), (NSRange{NSNotFound, 0})) << "a group that took no part";
}

TEST(RegularExpression, SearchRangeBoundsAreOpaqueAndAnchoring) {
    auto re = RegularExpression::make("^b+");
    ASSERT_TRUE(re);
    const std::u16string text = u"abbb";
    EXPECT_TRUE(re.value().matches(text, {0, 4}).empty());
    // "^" matches at the start of the range, not only at that of the text, and "b+" stops at the
    // range's end although another b follows at index 3.
    const auto inRange = re.value().matches(text, {1, 2});
    ASSERT_EQ(inRange.size(), 1u);
    EXPECT_EQ(inRange[0].range, (NSRange{1, 2}));
    EXPECT_TRUE(re.value().matches(text, {3, 5}).empty()) << "a range past the end finds nothing";
}

TEST(RegularExpression, OptionsAndInvalidPatterns) {
    // "A\nb" fails because "." does not match the line break, which leaves "axb" at 5; with
    // dotMatchesLineSeparators both count.
    EXPECT_EQ(RegularExpression::make("a.B", RegularExpression::caseInsensitive).value().matches(u"xA\nbxaxb", {0, 8}).size(), 1u);
    EXPECT_EQ(RegularExpression::make("a.b", RegularExpression::caseInsensitive | RegularExpression::dotMatchesLineSeparators)
                  .value()
                  .matches(u"xA\nbxaxb", {0, 8})
                  .size(),
              2u);
    // Taken literally, "a.b" skips "axb" and is found only at index 4.
    EXPECT_EQ(RegularExpression::make("a.b", RegularExpression::ignoreMetacharacters).value().matches(u"axb a.b", {0, 7}).size(), 1u);

    auto invalid = RegularExpression::make("a(b");
    ASSERT_TRUE(invalid.isFailure());
    EXPECT_EQ(invalid.error().code(), RegularExpression::invalidPatternCode);
    EXPECT_EQ(invalid.error().localizedDescription(), "The value \u201Ca(b\u201D is invalid.");
}

TEST(RegularExpression, EscapedPatternMatchesItsTextLiterally) {
    // Texts chosen to break simple quoting: "\E" would end a \Q...\E section early, and blanks and
    // "#" lose their literal meaning once comments and whitespace are allowed in a pattern.
    const std::vector<std::string> texts = {"a.b", "\\E", "\\Q.*\\E+", "$1 (x) [y] {2,} ^|?", "# a b\t", "caf\xC3\xA9 /-_~`'\""};
    for (const auto& text : texts) {
        for (RegularExpression::Options options : {0u, static_cast<unsigned>(RegularExpression::allowCommentsAndWhitespace)}) {
            auto re = RegularExpression::make(RegularExpression::escapedPattern(text), options);
            ASSERT_TRUE(re) << text;
            const std::u16string utf16 = platform::toUTF16(text);
            EXPECT_TRUE(re.value().matchesEntirely(utf16, {0, static_cast<std::ptrdiff_t>(utf16.size())})) << text;
        }
    }
}
