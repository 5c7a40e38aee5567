/*
 * Checks how time zones, locales and calendars follow the process environment, and how a calendar
 * turns components into dates and back. Zone and locale come from environment variables, so each
 * test installs the ones it needs through a scoped helper and only then asks for current(). The
 * helper local() is passed no zone, so expected values built with it have to be made after the
 * zone is in place. Where the offset itself matters, the expectation is an ISO instant with its
 * offset written out.
 */
#include "Divodizara/core/Calendar.h"

#include "Divodizara/core/tests/DateTestSupport.h"

#include <gtest/gtest.h>

namespace divodizara {
namespace {

using platform::Date;
using test::instant;
using test::local;
using test::ScopedEnvironment;
using test::ScopedZoneAndLocale;
using C = Calendar::Component;

// A leading colon, the zoneinfo directory and a posix/ folder are stripped before the name is
// looked up: ":/usr/share/zoneinfo/posix/Australia/Sydney" ends as "Australia/Sydney". An empty TZ
// means UTC, which differs from an unset one.
TEST(DateCalendar, CurrentTimeZoneIsReadFromTZAtEveryCall) {
    struct Case {
        const char* tz;
        const char* expected;
    };
    const Case cases[] = {
        {"Europe/Berlin", "Europe/Berlin"},
        {":America/New_York", "America/New_York"},
        {"/usr/share/zoneinfo/Asia/Tokyo", "Asia/Tokyo"},
        {":/usr/share/zoneinfo/posix/Australia/Sydney", "Australia/Sydney"},
        {"", "UTC"},
        {"EST5EDT", "EST5EDT"},
    };
    for (const auto& c : cases) {
        // TZ changes in every round, so a zone remembered from the first row would fail on the
        // second.
        ScopedEnvironment env({{"TZ", c.tz}});
        EXPECT_EQ(TimeZone::current().identifier(), c.expected) << "'" << c.tz << "'";
    }
    // The first text is a valid POSIX rule but not a zone name. Which zone comes back depends on
    // the machine, so the test only asks that it can be looked up again.
    for (const char* unnamed : {"CET-1CEST,M3.5.0,M10.5.0/3", "Not/AZone"}) {
        // A TZ that names no zone leaves it to ICU's detection; the answer is a zone ICU knows.
        ScopedEnvironment env({{"TZ", unnamed}});
        EXPECT_TRUE(TimeZone::named(TimeZone::current().identifier())) << unnamed;
    }
    {
        // Without TZ the system's setting is used; whatever it is, it is a zone ICU knows.
        ScopedEnvironment env({{"TZ", nullptr}});
        EXPECT_TRUE(TimeZone::named(TimeZone::current().identifier())) << TimeZone::current().identifier();
    }
}

TEST(DateCalendar, NamedZonesAndOffsets) {
    // Unknown and empty names give no value instead of falling back to GMT.
    EXPECT_EQ(TimeZone::named("Nowhere/Special"), std::nullopt);
    EXPECT_EQ(TimeZone::named(""), std::nullopt);
    auto berlin = TimeZone::named("Europe/Berlin");
    ASSERT_TRUE(berlin);
    // Summer time starts in Berlin at 01:00 UTC on this day. One second apart, the offset goes
    // from 3600 to 7200, so it must be looked up for the instant passed in.
    EXPECT_EQ(berlin->secondsFromGMT(instant("2026-03-29T00:59:59Z")), 3600);
    EXPECT_EQ(berlin->secondsFromGMT(instant("2026-03-29T01:00:00Z")), 7200);
    EXPECT_EQ(TimeZone::gmt().secondsFromGMT(Date(0)), 0);
}

TEST(DateCalendar, LocaleNamesAreNormalised) {
    struct Case {
        const char* posix;
        const char* expected;
    };
    // The codeset and the modifier are cut off and a hyphen becomes an underscore. C, POSIX, the
    // empty name and text that is no locale name all become en_US_POSIX.
    const Case cases[] = {
        {"de_DE.UTF-8@euro", "de_DE"}, {"de_DE.UTF-8", "de_DE"}, {"sr_RS@latin", "sr_RS"},
        {"en_GB", "en_GB"},            {"pt-BR", "pt_BR"},       {"C", "en_US_POSIX"},
        {"C.UTF-8", "en_US_POSIX"},    {"POSIX", "en_US_POSIX"}, {"", "en_US_POSIX"},
        {"../../etc", "en_US_POSIX"},  {"en_US_POSIX", "en_US_POSIX"},
    };
    for (const auto& c : cases) EXPECT_EQ(Locale(c.posix).identifier(), c.expected) << c.posix;

    struct Env {
        const char* all;
        const char* time;
        const char* lang;
        const char* expected;
    };
    // LC_ALL beats LC_TIME, which beats LANG. An empty value counts as unset: in the second row
    // LC_ALL is "" and LC_TIME decides.
    const Env envs[] = {
        {"fr_FR.UTF-8", "de_DE.UTF-8", "en_GB.UTF-8", "fr_FR"},
        {"", "de_DE.UTF-8", "en_GB.UTF-8", "de_DE"},
        {nullptr, nullptr, "en_GB.UTF-8", "en_GB"},
        {nullptr, nullptr, nullptr, "en_US_POSIX"},
    };
    for (const auto& e : envs) {
        // All three variables are given in each round, null ones included, so that the settings of
        // the machine running the test cannot decide the result.
        ScopedEnvironment env({{"LC_ALL", e.all}, {"LC_TIME", e.time}, {"LANG", e.lang}});
        EXPECT_EQ(Locale::current().identifier(), e.expected);
    }
}

TEST(DateCalendar, WeekRulesComeFromTheLocale) {
    struct Case {
        const char* locale;
        int firstWeekday;
        int minimumDays;
    };
    // Weekdays count from Sunday as 1, so 2 is Monday and 7 is Saturday. With a minimum of 1 day
    // the week holding 1 January is the first of the year; with 4 it needs at least four days in
    // the new year.
    const Case cases[] = {{"en_US", 1, 1}, {"de_DE", 2, 4}, {"en_GB", 2, 4}, {"ar_EG", 7, 1}};
    for (const auto& c : cases) {
        const Calendar calendar(TimeZone::gmt(), Locale(c.locale));
        EXPECT_EQ(calendar.firstWeekday(), c.firstWeekday) << c.locale;
        EXPECT_EQ(calendar.minimumDaysInFirstWeek(), c.minimumDays) << c.locale;
    }
    // Thai dates are still Gregorian here.
    ScopedZoneAndLocale settings("Asia/Bangkok", "th_TH.UTF-8");
    // The Buddhist calendar would give 2567 for this date.
    EXPECT_EQ(Calendar::current().component(C::year, instant("2024-06-01T00:00:00Z")), 2024);
    EXPECT_EQ(Calendar::current().monthSymbols().size(), 12u);
}

TEST(DateCalendar, ComponentsCarryIntoLargerUnits) {
    ScopedZoneAndLocale settings("Europe/Berlin");
    const Calendar calendar = Calendar::current();
    DateComponents components;
    components.year = 2024;
    components.month = 3;
    components.day = 5;
    components.hour = 23;
    components.minute = 60;
    // 23:60 on the 5th is 24:00, which carries into midnight of the 6th.
    EXPECT_EQ(calendar.date(components), local(2024, 3, 6, 0, 0));
    components.minute = 0;
    components.day = 0;
    // Day 0 is the day before the first: 0 March 2024 is 29 February. The same components object
    // is reused, so the year and the hour 23 stay set from above.
    EXPECT_EQ(calendar.date(components), local(2024, 2, 29, 23));
    components.month = 13;
    components.day = 1;
    // Month 13 of 2024 is January 2025.
    EXPECT_EQ(calendar.date(components), local(2025, 1, 1, 23));
    // The components' own zone wins over the calendar's.
    components.timeZone = TimeZone::named("Asia/Tokyo");
    EXPECT_EQ(calendar.date(components), instant("2025-01-01T23:00:00+09:00"));
    // A time inside the hour skipped in spring lies after it.
    DateComponents skipped;
    skipped.year = 2026;
    skipped.month = 3;
    skipped.day = 29;
    skipped.hour = 2;
    skipped.minute = 30;
    // 02:30 does not exist on this day. Read with the winter offset of +01:00 it is 01:30 UTC,
    // which the clock shows as 03:30 in summer time.
    EXPECT_EQ(calendar.date(skipped), instant("2026-03-29T03:30:00+02:00"));
}

TEST(DateCalendar, SettingAComponentFindsTheNextMatch) {
    ScopedZoneAndLocale settings("America/New_York");
    const Calendar calendar = Calendar::current();
    const Date date = local(2024, 5, 3, 10, 20, 30) + 0.75;  // Friday
    struct Case {
        C component;
        std::int64_t value;
        std::optional<Date> expected;
    };
    // A date that already has the value comes back unchanged, fraction included. Otherwise the
    // result is the start of the next match: hour 5 is past at 10:20, so it lands on the 4th at
    // 05:00. The fifth Wednesday-type ordinal starts on day 29, as (29 - 1) / 7 + 1 = 5.
    // Nanoseconds are replaced within the same second, even backwards from .75 to .25. Past years
    // and values out of range give nothing.
    const Case cases[] = {
        {C::hour, 10, date},
        {C::hour, 5, local(2024, 5, 4, 5)},
        {C::hour, 11, local(2024, 5, 3, 11)},
        {C::minute, 0, local(2024, 5, 3, 11, 0)},
        {C::second, 31, local(2024, 5, 3, 10, 20, 31)},
        {C::day, 31, local(2024, 5, 31)},
        {C::day, 1, local(2024, 6, 1)},
        {C::month, 2, local(2025, 2, 1)},
        {C::year, 2030, local(2030, 1, 1)},
        {C::year, 2020, std::nullopt},
        {C::weekday, 1, local(2024, 5, 5)},
        {C::weekdayOrdinal, 5, local(2024, 5, 29)},
        {C::yearForWeekOfYear, 2025, local(2024, 12, 29)},
        {C::era, 0, std::nullopt},
        {C::nanosecond, 250'000'000, local(2024, 5, 3, 10, 20, 30) + 0.25},
        {C::nanosecond, 1'000'000'000, std::nullopt},
        {C::month, 0, std::nullopt},
        {C::calendar, 1, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(calendar.dateBySetting(c.component, c.value, date), c.expected) << int(c.component) << "=" << c.value;
}

TEST(DateCalendar, RangesWithinLargerUnits) {
    ScopedZoneAndLocale settings("UTC");
    const Calendar calendar = Calendar::current();
    using R = Calendar::Range;
    // The upper bound is exclusive: the 29 days of February 2024 are {1, 30}. Days and months
    // count from 1, hours and nanoseconds from 0.
    EXPECT_EQ(calendar.range(C::day, C::month, local(2024, 2, 10)), (R{1, 30}));
    EXPECT_EQ(calendar.range(C::day, C::month, local(2023, 2, 10)), (R{1, 29}));
    EXPECT_EQ(calendar.range(C::day, C::month, local(2024, 12, 31)), (R{1, 32}));
    EXPECT_EQ(calendar.range(C::month, C::year, local(2024, 2, 10)), (R{1, 13}));
    EXPECT_EQ(calendar.range(C::hour, C::day, local(2024, 2, 10)), (R{0, 24}));
    EXPECT_EQ(calendar.range(C::nanosecond, C::second, local(2024, 2, 10)), (R{0, 1'000'000'000}));
    // Days within a year are not answered, so callers must handle an empty result for such a pair.
    EXPECT_EQ(calendar.range(C::day, C::year, local(2024, 2, 10)), std::nullopt);
}

TEST(DateCalendar, SameWeekAcrossTheTurnOfTheYear) {
    ScopedZoneAndLocale settings("Europe/Berlin", "de_DE.UTF-8");
    const Calendar calendar = Calendar::current();
    // The German week runs from Monday 30 December to Sunday 5 January, so these dates share it
    // although their years differ.
    EXPECT_TRUE(calendar.isDate(local(2024, 12, 31), local(2025, 1, 5, 23), C::weekOfYear));
    EXPECT_FALSE(calendar.isDate(local(2024, 12, 29), local(2024, 12, 30), C::weekOfYear));
    EXPECT_FALSE(calendar.isDate(local(2024, 12, 31), local(2025, 1, 1), C::year));
    // Five days of that week lie in 2025, more than the four required, so both dates belong to
    // week-year 2025.
    EXPECT_TRUE(calendar.isDate(local(2024, 12, 31), local(2025, 1, 1), C::yearForWeekOfYear));
    EXPECT_TRUE(calendar.isDate(local(2024, 5, 3, 10, 20, 30) + 0.1, local(2024, 5, 3, 10, 20, 30) + 0.9, C::second));
    EXPECT_FALSE(calendar.isDate(Date(0.5), Date(0.25), C::nanosecond));
}

}  // namespace
}  // namespace divodizara
