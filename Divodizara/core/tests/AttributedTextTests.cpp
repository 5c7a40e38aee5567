/*
 * Checks the attributed-text helpers and the predicate operators by comparing results with literal
 * expected values. Most text tests style or join small strings with one shared red attribute set
 * and read the outcome back through redRanges, which turns attribute runs into ranges; the others
 * look directly at the attributes returned for a text. Two tests also look at an operand
 * afterwards, because the helpers return new texts. The predicate test builds compounds from two
 * block predicates and compares them with plain boolean arithmetic. The tests share only
 * constants, so their order does not matter.
 */
#include "Divodizara/core/AttributedText.h"

#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

using namespace divodizara;
using platform::AttributedString;
using platform::NSRange;
using platform::TextAttributes;
using platform::TextColor;
using platform::TextFont;
namespace AttributeName = platform::AttributeName;

namespace {
const TextColor red{1, 0, 0, 1};
const TextAttributes redText{{std::string(AttributeName::foregroundColor), red}};

// The ranges that carry the red foreground colour.
std::vector<NSRange> redRanges(const AttributedString& text) {
    // Only the presence of the key is tested, so a text carrying another foreground colour would
    // be reported too; tests that use this helper apply redText and no other colour. Each run
    // gives one entry, so the expected lists rely on a stretch with equal attributes being a
    // single run.
    std::vector<NSRange> out;
    for (const auto& run : text.runs())
        if (run.attributes.count(std::string(AttributeName::foregroundColor))) out.push_back(run.range);
    return out;
}
}  // namespace

TEST(AttributedText, StylingTheWholeText) {
    const AttributedString plain("Hello");
    const auto styled = underlined(struckthrough(colored(plain, red)));
    // The three helpers each cover the whole text, so their attributes end up together on one run
    // instead of splitting it.
    EXPECT_EQ(styled.runs().size(), 1u);
    const auto at0 = attributes(styled);
    EXPECT_EQ(at0.at(std::string(AttributeName::underlineStyle)), platform::AttributeValue(std::int64_t{1}));
    EXPECT_EQ(at0.at(std::string(AttributeName::strikethroughStyle)), platform::AttributeValue(std::int64_t{1}));
    EXPECT_EQ(at0.at(std::string(AttributeName::foregroundColor)), platform::AttributeValue(red));
    EXPECT_TRUE(attributes(plain).empty()) << "the operand is unchanged";
    EXPECT_TRUE(attributes(AttributedString()).empty());
    EXPECT_EQ(applying(AttributedString(), redText), AttributedString());
}

TEST(AttributedText, BoldedKeepsTheSizeOfTheFirstFont) {
    AttributedString sized("ab", {{std::string(AttributeName::font), TextFont::systemFont(17)}});
    // The appended "cd" has no font, which leaves two runs. bolded must take size 17 from the
    // first one and spread the bold font over both.
    sized += "cd";
    const auto bold = bolded(sized);
    ASSERT_EQ(bold.runs().size(), 1u) << "the bold font covers the whole text";
    EXPECT_EQ(attributes(bold).at(std::string(AttributeName::font)), platform::AttributeValue(TextFont::boldSystemFont(17)));

    EXPECT_EQ(attributes(bolded(AttributedString("x"))).at(std::string(AttributeName::font)),
              platform::AttributeValue(TextFont::boldSystemFont(TextFont::systemFontSize)));
    // The font key may hold a value that is no TextFont. It then counts as having no font: the
    // size falls back to systemFontSize, and the 20 inside the string is not read.
    const AttributedString notAFont("x", {{std::string(AttributeName::font), std::string("Inter 20")}});
    EXPECT_EQ(attributes(bolded(notAFont)).at(std::string(AttributeName::font)),
              platform::AttributeValue(TextFont::boldSystemFont(TextFont::systemFontSize)));
    EXPECT_EQ(bolded(AttributedString()), AttributedString());
}

TEST(AttributedText, OccurrencesAreFoundLiterallyWhateverTheTargetHolds) {
    struct Case {
        const char* name;
        std::string text;
        std::string target;
        std::vector<NSRange> expected;
    };
    // Ranges are {location, length} in UTF-16 units. In the non-ASCII case the emoji takes two
    // units and the space one, so the first match starts at 3; counted in UTF-8 bytes it would
    // start at 5. The \E rows matter because \E ends a \Q quotation in a regular expression: a
    // target merely wrapped in \Q and \E would leave its remaining characters active as pattern
    // syntax.
    const std::vector<Case> cases = {
        {"a dot is not a wildcard", "a.b axb a.b", "a.b", {{0, 3}, {8, 3}}},
        {"a target holding \\E", "x\\Ey \\E", "\\E", {{1, 2}, {5, 2}}},
        {"\\E followed by pattern syntax", "a\\E.*b a\\Exb", "\\E.*", {{1, 4}}},
        {"\\Q and \\E", "\\Q(\\E)", "\\Q(\\E)", {{0, 6}}},
        {"metacharacters", "cost $1 (x) [y] {2} ^|+?", "$1 (x) [y] {2} ^|+?", {{5, 19}}},
        {"spaces and #", "a # b", " # ", {{1, 3}}},
        {"non-ASCII: UTF-16 ranges", "\xF0\x9F\x91\x8D caf\xC3\xA9 caf\xC3\xA9", "caf\xC3\xA9", {{3, 4}, {8, 4}}},
        {"no occurrence", "abc", "z", {}},
    };
    for (const auto& c : cases) {
        const auto styled = applyingToOccurrencesOf(AttributedString(c.text), redText, c.target);
        EXPECT_EQ(styled.string(), c.text) << c.name;
        std::vector<NSRange> found = redRanges(styled);
        EXPECT_EQ(found, c.expected) << c.name;
    }
}

TEST(AttributedText, RangesMatchingAPattern) {
    const AttributedString text("one 1 two 22");
    // Here the target is a real pattern: "1" stands at index 4 and "22" at 10, and "+" makes the
    // two digits one range.
    EXPECT_EQ(redRanges(applyingToRangesMatching(text, redText, "[0-9]+")), (std::vector<NSRange>{{4, 1}, {10, 2}}));
    EXPECT_EQ(redRanges(applyingToRangesMatching(text, redText, "ONE", platform::RegularExpression::caseInsensitive)),
              (std::vector<NSRange>{{0, 3}}));
    EXPECT_EQ(applyingToRangesMatching(text, redText, "(unbalanced"), text) << "an invalid pattern changes nothing";
}

TEST(AttributedText, ConcatenationAndJoiningKeepEachPartsAttributes) {
    const AttributedString a("ab", redText);
    const AttributedString sep(", ");
    const auto joinedText = joined({a, AttributedString("cd"), a}, sep);
    EXPECT_EQ(joinedText.string(), "ab, cd, ab");
    // The separators stay uncoloured: "ab" fills 0-1, ", cd, " fills 2-7, and the second red "ab"
    // starts at 8.
    EXPECT_EQ(redRanges(joinedText), (std::vector<NSRange>{{0, 2}, {8, 2}}));
    EXPECT_EQ(joined({a, a}, " & ").string(), "ab & ab");
    EXPECT_EQ(joined(std::vector<AttributedString>{}, sep), AttributedString());
    EXPECT_EQ(joined({a}, sep), a) << "one element: a copy without separator";

    const auto sum = a + AttributedString("cd") + "ef";
    EXPECT_EQ(sum.string(), "abcdef");
    EXPECT_EQ(redRanges(sum), (std::vector<NSRange>{{0, 2}}));
    AttributedString grown = a;
    grown += "x";
    grown += a;
    EXPECT_EQ(grown.string(), "abxab");
    // Plain text added after a red part does not take over its colour: "x" at index 2 separates
    // {0, 2} from {3, 2}.
    EXPECT_EQ(redRanges(grown), (std::vector<NSRange>{{0, 2}, {3, 2}}));
    EXPECT_EQ(a.string(), "ab") << "operands are unchanged";
}

TEST(AttributedText, PredicateOperatorsBuildCompounds) {
    // any_cast<int> throws when the object holds another type, so these predicates must be
    // evaluated with an int, as the loop below does.
    const auto p = platform::Predicate::withBlock([](const std::any& o) { return std::any_cast<int>(o) % 2 == 0; });
    const auto q = platform::Predicate::withBlock([](const std::any& o) { return std::any_cast<int>(o) % 3 == 0; });
    using Type = platform::CompoundPredicate::LogicalType;

    // Subtraction means "p and not q", so its outer type is and_; only the evaluation below tells
    // it apart from p + q.
    EXPECT_EQ((p - q).compoundPredicateType(), Type::and_);
    EXPECT_EQ((p | q).compoundPredicateType(), Type::or_);
    EXPECT_EQ((p + q).compoundPredicateType(), Type::and_);
    EXPECT_EQ((!p).compoundPredicateType(), Type::not_);
    EXPECT_EQ(and_(p, q).subpredicates().size(), 2u);
    // Divisibility by 2 and by 3 repeats every 6 numbers, so 0 to 11 meets each combination twice:
    // 0 is both, 2 only even, 3 only a multiple of three, 1 neither.
    for (int v = 0; v < 12; ++v) {
        const bool even = v % 2 == 0;
        const bool three = v % 3 == 0;
        EXPECT_EQ((p - q).evaluate(v), even && !three) << v;
        EXPECT_EQ((p + q).evaluate(v), even && three) << v;
        EXPECT_EQ(and_(p, q).evaluate(v), even && three) << v;
        EXPECT_EQ((p | q).evaluate(v), even || three) << v;
        EXPECT_EQ(or_(p, q).evaluate(v), even || three) << v;
        EXPECT_EQ((!p).evaluate(v), !even) << v;
        EXPECT_EQ(not_(p).evaluate(v), (!p).evaluate(v)) << v;
    }
}
