/*
 * Checks the arithmetic on intervals given as seconds in a double: clock text, whole units,
 * milliseconds, and sums built from parts. Whole units drop the fraction towards zero and keep the
 * sign, and the clock text shows that sign on each nonzero part. Values that no 64-bit integer can
 * hold are pinned to its limits instead of overflowing.
 */
#include "Divodizara/core/TimeIntervals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace divodizara {
namespace {

TEST(DateIntervals, ClockText) {
    struct Case {
        double seconds;
        const char* expected;
    };
    // The first part is padded to two places with a space and hours appear from 3'600 on. Each
    // part has its own sign: -3'725 is -1 hour, -2 minutes and -5 seconds, hence "-1:-02:-05". A
    // zero part shows none, as in " 0:-05".
    const Case cases[] = {
        {0, " 0:00"},
        {5, " 0:05"},
        {65, " 1:05"},
        {65.9, " 1:05"},  // the fraction is dropped, not rounded
        {599, " 9:59"},
        {600, "10:00"},
        {3'599, "59:59"},
        {3'600, " 1:00:00"},
        {3'725, " 1:02:05"},
        {36'000, "10:00:00"},
        {360'000, "100:00:00"},
        {-5, " 0:-05"},
        {-65, "-1:-05"},
        {-3'599, "-59:-59"},
        {-3'725, "-1:-02:-05"},
    };
    for (const auto& c : cases) EXPECT_EQ(asStr(c.seconds), c.expected) << c.seconds;
}

TEST(DateIntervals, WholeUnitsTruncateTowardZero) {
    struct Case {
        double seconds;
        std::int64_t secTotal, secTotalAbs, minsTotal, minsTotalAbs, hoursTotal, daysTotal, secVal, minsVal;
    };
    // The Val columns are remainders: -90'061 seconds are -1'501 minutes with -1 second left, and
    // those are -25 hours with -1 minute left.
    const Case cases[] = {
        {3'725, 3'725, 3'725, 62, 62, 1, 0, 5, 2},
        {3'725.99, 3'725, 3'725, 62, 62, 1, 0, 5, 2},
        {172'799, 172'799, 172'799, 2'879, 2'879, 47, 1, 59, 59},
        {-125, -125, 125, -2, 2, 0, 0, -5, -2},
        {-0.5, 0, 0, 0, 0, 0, 0, 0, 0},
        {-90'061, -90'061, 90'061, -1'501, 1'501, -25, -1, -1, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(secTotal(c.seconds), c.secTotal) << c.seconds;
        EXPECT_EQ(secTotalAbs(c.seconds), c.secTotalAbs) << c.seconds;
        EXPECT_EQ(minsTotal(c.seconds), c.minsTotal) << c.seconds;
        EXPECT_EQ(minsTotalAbs(c.seconds), c.minsTotalAbs) << c.seconds;
        EXPECT_EQ(hoursTotal(c.seconds), c.hoursTotal) << c.seconds;
        EXPECT_EQ(daysTotal(c.seconds), c.daysTotal) << c.seconds;
        EXPECT_EQ(secVal(c.seconds), c.secVal) << c.seconds;
        EXPECT_EQ(minsVal(c.seconds), c.minsVal) << c.seconds;
    }
}

TEST(DateIntervals, MillisecondsKeepTheSign) {
    // A value like 1.2345 has no exact binary form, so the check allows a tiny error.
    EXPECT_NEAR(msVal(1.2345), 234.5, 1e-9);
    EXPECT_NEAR(msVal(-1.5), -500, 1e-9);
    EXPECT_EQ(msVal(3.0), 0.0);
    EXPECT_NEAR(msVal(0.001), 1.0, 1e-9);
}

TEST(DateIntervals, BuiltFromParts) {
    EXPECT_EQ(doubleFrom(1, 1, 1, 1), 90'061.0);
    EXPECT_EQ(doubleFrom(0, 0, 0, 0), 0.0);
    // One day back and 30 seconds forward: -86'400 + 30.
    EXPECT_EQ(doubleFrom(-1, 0, 0, 30), -86'370.0);
    EXPECT_EQ(doubleFrom(0, 2, -120, 0), 0.0);
    // Beyond 64 bits the sum is made in floating point instead of overflowing.
    constexpr auto big = std::numeric_limits<std::int64_t>::max();
    // This is the smallest number of days whose seconds no longer fit in 64 bits.
    EXPECT_DOUBLE_EQ(doubleFrom(big / 86'400 + 1, 0, 0, 0), 86'400.0 * static_cast<double>(big / 86'400 + 1));
    EXPECT_DOUBLE_EQ(doubleFrom(0, 0, 0, big), static_cast<double>(big));
}

TEST(DateIntervals, IntervalsOutsideTheIntegerRangeAreHeldToIt) {
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    EXPECT_EQ(secTotal(std::nan("")), 0);
    EXPECT_EQ(asStr(std::nan("")), " 0:00");
    EXPECT_EQ(secTotal(INFINITY), max);
    EXPECT_EQ(secTotal(-INFINITY), min);
    EXPECT_EQ(secTotal(1e300), max);
    // The lowest integer has no positive counterpart, so its absolute value is held to the
    // maximum.
    EXPECT_EQ(secTotalAbs(-1e300), max);
    // Divided into minutes, the same limit can be negated without overflow.
    EXPECT_EQ(minsTotalAbs(-1e300), min / -60);
    // This double equals the lowest integer exactly, so it is still inside the range.
    EXPECT_EQ(secTotal(-9223372036854775808.0), min);
    EXPECT_FALSE(asStr(1e300).empty());
}

}  // namespace
}  // namespace divodizara
