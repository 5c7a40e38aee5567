/*
 * Checks stepping through the cases of an enum, with and without wrapping round, and the listing
 * and membership functions of character sets. The enums take part by specialising AllCases, whose
 * array fixes the order that the stepping functions follow. The character-set tests are
 * independent of this and compare small sets with literal members.
 */
#include "Divodizara/core/CaseStepping.h"
#include "Divodizara/core/CharacterSets.h"

#include "platform/core/CharacterSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace {
// The values have gaps, so adding 1 to a case would not give another one; stepping has to go by
// position in the AllCases array.
enum class Step { a = 10, b = 20, c = 30 };
enum class Only { one };
}  // namespace

// A specialisation must be declared before the first use that would instantiate the template,
// hence its place ahead of the tests.
template <>
struct divodizara::AllCases<Step> {
    static constexpr std::array value{Step::a, Step::b, Step::c};
};
template <>
struct divodizara::AllCases<Only> {
    static constexpr std::array value{Only::one};
};

namespace {

using namespace divodizara;

TEST(CaseStepping, ThreeCases) {
    struct Case {
        Step from;
        Step nextCircular, prevCircular;
        std::optional<Step> next, prev;
    };
    // Columns follow the struct: from, nextCircular, prevCircular, next, prev. At the ends the
    // circular functions wrap round (c to a, a to c), while next and prev give nullopt.
    const Case cases[] = {
        {Step::a, Step::b, Step::c, Step::b, std::nullopt},
        {Step::b, Step::c, Step::a, Step::c, Step::a},
        {Step::c, Step::a, Step::b, std::nullopt, Step::b},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.from));
        EXPECT_EQ(nextCircular(c.from), c.nextCircular);
        EXPECT_EQ(prevCircular(c.from), c.prevCircular);
        EXPECT_EQ(next(c.from), c.next);
        EXPECT_EQ(prev(c.from), c.prev);
    }
}

TEST(CaseStepping, OneCase) {
    EXPECT_EQ(nextCircular(Only::one), Only::one);
    EXPECT_EQ(prevCircular(Only::one), Only::one);
    EXPECT_EQ(next(Only::one), std::nullopt);
    EXPECT_EQ(prev(Only::one), std::nullopt);
}

TEST(CharacterSetMembers, InCodePointOrder) {
    EXPECT_EQ(allCharacters(platform::CharacterSet::characters("cab")), (std::vector<Character>{"a", "b", "c"}));
    EXPECT_TRUE(allCharacters(platform::CharacterSet()).empty());
    // Members outside the Basic Multilingual Plane come after it.
    EXPECT_EQ(allCharacters(platform::CharacterSet::characters("\U0001F600z")),
              (std::vector<Character>{"z", "\U0001F600"}));

    const auto white = allCharacters(platform::CharacterSet::whitespacesAndNewlines());
    ASSERT_FALSE(white.empty());
    // Tab (U+0009) has the lowest code point in the set, so it comes first in the ordered list.
    EXPECT_EQ(white.front(), Character("\t"));
    EXPECT_NE(std::find(white.begin(), white.end(), Character(" ")), white.end());
}

TEST(CharacterSetMembers, PlaneTests) {
    const auto set = platform::CharacterSet::characters("a\U0001F600");
    // The argument is a plane number, the code point divided by 0x10000: "a" lies in plane 0 and
    // U+1F600 in plane 1. Unicode ends with plane 16, so 17 is out of range and gives false.
    EXPECT_TRUE(set.hasMember(0));
    EXPECT_TRUE(set.hasMember(1));
    EXPECT_FALSE(set.hasMember(2));
    EXPECT_FALSE(set.hasMember(17));
    EXPECT_TRUE(set.contains(U'a'));
    EXPECT_FALSE(set.contains(U'b'));
    EXPECT_TRUE(platform::CharacterSet().isEmpty());
}

}  // namespace
