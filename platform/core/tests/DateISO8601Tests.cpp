/*
 * Checks ISO 8601 text against dates counted in seconds from the start of 2001 in UTC. Formatting
 * is tried with whole seconds and with milliseconds, and parsing with zones, fractions and texts
 * it must refuse. One parsed date is formatted again to show that its milliseconds survive.
 */
#include "platform/core/Date.h"

#include <gtest/gtest.h>

using platform::Date;

namespace {
// 2024-01-01T00:00:00Z
constexpr double kNewYear2024 = 725760000.0;
}  // namespace

TEST(DateISO8601Tests, FormatsInUTCWithAndWithoutMilliseconds) {
    struct Case {
        double seconds;
        const char* whole;
        const char* millis;
    };
    // 59 days after 1 January 2024 is 29 February, and 3723 seconds are 01:02:03. The last value
    // lies half a second before 1970, so the cut must go down to 23:59:59; cutting toward zero
    // would print midnight.
    const Case cases[] = {
        {0.0, "2001-01-01T00:00:00Z", "2001-01-01T00:00:00.000Z"},
        {kNewYear2024 + 0.25, "2024-01-01T00:00:00Z", "2024-01-01T00:00:00.250Z"},
        {kNewYear2024 + 0.123, "2024-01-01T00:00:00Z", "2024-01-01T00:00:00.123Z"},
        {kNewYear2024 + 59.9999, "2024-01-01T00:00:59Z", "2024-01-01T00:00:59.999Z"},  // cut, never rounded up
        {kNewYear2024 + 59 * 86400 + 3723, "2024-02-29T01:02:03Z", "2024-02-29T01:02:03.000Z"},
        {-978307200.5, "1969-12-31T23:59:59Z", "1969-12-31T23:59:59.500Z"},  // before 1970
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.whole);
        EXPECT_EQ(Date(c.seconds).ISO8601Format(), c.whole);
        EXPECT_EQ(Date(c.seconds).ISO8601Format(true), c.millis);
    }
}

TEST(DateISO8601Tests, ParsesZonesAndFractions) {
    EXPECT_EQ(Date::fromISO8601("2001-01-01T00:00:00Z"), Date(0.0));
    // 02:00 at two hours ahead and 19:30 at four and a half hours behind are the same instant,
    // midnight UTC.
    EXPECT_EQ(Date::fromISO8601("2001-01-01T02:00:00+02:00"), Date(0.0));
    EXPECT_EQ(Date::fromISO8601("2000-12-31T19:30:00-0430"), Date(0.0));
    auto withMillis = Date::fromISO8601("2024-01-01T00:00:00.250Z");
    ASSERT_TRUE(withMillis);
    EXPECT_DOUBLE_EQ(withMillis->timeIntervalSinceReferenceDate(), kNewYear2024 + 0.25);
    EXPECT_EQ(withMillis->ISO8601Format(true), "2024-01-01T00:00:00.250Z");

    const char* invalid[] = {"",
                             "2024-01-01",
                             "2024-01-01T00:00:00",  // no zone
                             "2024-02-30T00:00:00Z",
                             "2023-02-29T00:00:00Z",
                             "2024-13-01T00:00:00Z",
                             "2024-01-01T24:00:00Z",
                             "2024-01-01 00:00:00Z",
                             "2024-01-01T00:00:00.Z",
                             "2024-01-01T00:00:00Zjunk",
                             "2024-01-01T00:00:00+2"};
    for (const char* text : invalid) EXPECT_FALSE(Date::fromISO8601(text)) << text;
}
