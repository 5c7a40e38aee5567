/*
 * Checks how attributed text divides into runs, stretches of text that share the same attributes.
 * One test lays overlapping attributes over a text with characters of different UTF-16 lengths and
 * follows the run boundaries. The other joins texts and compares values that were built in
 * different ways.
 */
#include "platform/core/AttributedString.h"

#include <gtest/gtest.h>

#include <string>

using platform::AttributedString;
using platform::NSRange;
using platform::TextAttributes;
namespace AttributeName = platform::AttributeName;

namespace {
const std::string underline(AttributeName::underlineStyle);
const std::string color(AttributeName::foregroundColor);
}  // namespace

TEST(AttributedString, RunsSplitAndMergeOverUTF16Ranges) {
    // "é" is one UTF-16 unit, "😀" two.
    AttributedString text("\xC3\xA9\xF0\x9F\x98\x80xyz");
    EXPECT_EQ(text.length(), 6);
    EXPECT_EQ(text.runs().size(), 1u);

    // The emoji's two units, 1 and 2, become a run of their own between "é" and "xyz".
    text.addAttributes({{underline, std::int64_t{1}}}, {1, 2});
    ASSERT_EQ(text.runs().size(), 3u);
    NSRange effective;
    EXPECT_EQ(text.attributes(2, &effective).count(underline), 1u);
    EXPECT_EQ(effective, (NSRange{1, 2}));

    // The range is cut to units 2 to 5. It starts inside the emoji, which leaves the runs 0, 1, 2
    // and 3 to 5.
    text.addAttributes({{color, platform::TextColor{0, 0, 1, 1}}}, {2, 10});  // cut to the text
    ASSERT_EQ(text.runs().size(), 4u);
    EXPECT_EQ(text.runs()[3].range, (NSRange{3, 3}));

    // Giving the rest the same attributes merges the runs into one.
    text.addAttributes({{underline, std::int64_t{1}}, {color, platform::TextColor{0, 0, 1, 1}}}, {0, 6});
    EXPECT_EQ(text.runs().size(), 1u);
    EXPECT_EQ(text.string(), "\xC3\xA9\xF0\x9F\x98\x80xyz");
}

TEST(AttributedString, AppendKeepsEachPartsAttributesAndEqualityComparesThem) {
    AttributedString a("ab", {{underline, std::int64_t{1}}});
    AttributedString b("cd");
    AttributedString joined = a;
    joined.append(b);
    ASSERT_EQ(joined.runs().size(), 2u);
    EXPECT_EQ(joined.runs()[1].range, (NSRange{2, 2}));
    EXPECT_TRUE(joined.attributes(3).empty());
    // An index past the end gives no attributes instead of failing.
    EXPECT_TRUE(joined.attributes(99).empty());

    AttributedString same("abcd");
    same.addAttributes({{underline, std::int64_t{1}}}, {0, 2});
    EXPECT_EQ(joined, same) << "equal text and attributes, however they were built";
    same.addAttributes({{underline, std::int64_t{2}}}, {0, 1});
    EXPECT_NE(joined, same);
    EXPECT_TRUE(AttributedString("", {{underline, std::int64_t{1}}}).runs().empty());
}
