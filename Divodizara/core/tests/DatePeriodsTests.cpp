/*
 * Checks the bounds of calendar units, rounding to steps of minutes, tests against the present
 * moment, distances between dates and random dates. Everything that depends on a calendar reads
 * the scoped zone and locale, so local() is called only after these are set. Tests about the
 * present also hold Date::now() still with a manual clock, which is set after the zone because its
 * time is built with local(). Many dates sit on clock changes, year ends or week borders, where
 * plain arithmetic on seconds gives a wrong answer.
 */
#include "Divodizara/core/CalendarPeriods.h"

#include "Divodizara/core/tests/DateTestSupport.h"
#include "platform/core/Clock.h"

#include <gtest/gtest.h>

#include <random>

namespace divodizara {
namespace {

using platform::Date;
using platform::ScopedManualClock;
using test::instant;
using test::local;
using test::ScopedZoneAndLocale;
using C = Calendar::Component;

TEST(DatePeriods, BeginningAndEndOfEachUnit) {
    for (const char* zone : {"Europe/Berlin", "America/New_York", "Asia/Kathmandu"}) {
        ScopedZoneAndLocale settings(zone);
        // The quarter second makes sure that both bounds drop the fraction.
        const Date date = local(2024, 5, 17, 14, 30, 10) + 0.25;
        struct Case {
            C unit;
            Date start;
            Date end;
        };
        // The end of a unit is its last whole second and not the start of the next unit, so for a
        // single second start and end are equal.
        const Case cases[] = {
            {C::second, local(2024, 5, 17, 14, 30, 10), local(2024, 5, 17, 14, 30, 10)},
            {C::minute, local(2024, 5, 17, 14, 30), local(2024, 5, 17, 14, 30, 59)},
            {C::hour, local(2024, 5, 17, 14), local(2024, 5, 17, 14, 59, 59)},
            {C::day, local(2024, 5, 17), local(2024, 5, 17, 23, 59, 59)},
            {C::month, local(2024, 5, 1), local(2024, 5, 31, 23, 59, 59)},
            {C::year, local(2024, 1, 1), local(2024, 12, 31, 23, 59, 59)},
        };
        for (const auto& c : cases) {
            EXPECT_EQ(beginning(date, c.unit), c.start) << zone << " " << int(c.unit);
            EXPECT_EQ(end(date, c.unit), c.end) << zone << " " << int(c.unit);
        }
        // These units have no bounds and give an empty result. That includes quarter, although
        // isInCurrent accepts it.
        for (C unit : {C::quarter, C::era, C::weekday, C::nanosecond, C::weekdayOrdinal, C::calendar, C::timeZone}) {
            EXPECT_EQ(beginning(date, unit), std::nullopt) << int(unit);
            EXPECT_EQ(end(date, unit), std::nullopt) << int(unit);
        }
    }
}

TEST(DatePeriods, DaysThatAreNotTwentyFourHoursLong) {
    ScopedZoneAndLocale settings("Europe/Berlin");
    EXPECT_EQ(beginning(local(2026, 3, 29, 12), C::day), instant("2026-03-29T00:00:00+01:00"));
    // This day has only 23 hours. Adding 24 hours less a second to its start would give 00:59:59
    // on the 30th.
    EXPECT_EQ(end(local(2026, 3, 29, 12), C::day), instant("2026-03-29T23:59:59+02:00"));
    // This day has 25 hours: it starts at +02:00 and ends at +01:00.
    EXPECT_EQ(end(local(2026, 10, 25, 12), C::day), instant("2026-10-25T23:59:59+01:00"));
    // The month starts in winter time and ends in summer time, so the offset must be that of its
    // end.
    EXPECT_EQ(end(local(2026, 3, 1), C::month), instant("2026-03-31T23:59:59+02:00"));
    EXPECT_EQ(end(local(2024, 2, 10), C::month), local(2024, 2, 29, 23, 59, 59));
}

TEST(DatePeriods, WeeksStartOnTheLocalesFirstWeekday) {
    struct Case {
        const char* locale;
        // The bounds are functions because the table is built before the zone is set; calling
        // local() right there would use whatever zone was in force.
        Date (*start)();
        Date (*end)();
    };
    // Wednesday 15 May 2024: weeks from Monday 13 in Germany, from Sunday 12 in the United States.
    const Case cases[] = {
        {"de_DE.UTF-8", [] { return local(2024, 5, 13); }, [] { return local(2024, 5, 19, 23, 59, 59); }},
        {"en_US.UTF-8", [] { return local(2024, 5, 12); }, [] { return local(2024, 5, 18, 23, 59, 59); }},
    };
    for (const auto& c : cases) {
        ScopedZoneAndLocale settings("Europe/Berlin", c.locale);
        const Date wednesday = local(2024, 5, 15, 9, 45);
        // Both week units must give the same seven days.
        for (C unit : {C::weekOfYear, C::weekOfMonth}) {
            EXPECT_EQ(beginning(wednesday, unit), c.start()) << c.locale;
            EXPECT_EQ(end(wednesday, unit), c.end()) << c.locale;
        }
    }
    // A week that spans two years starts in the old one.
    ScopedZoneAndLocale settings("Europe/Berlin", "de_DE.UTF-8");
    // 1 January 2025 is a Wednesday, so its German week starts on Monday 30 December.
    EXPECT_EQ(beginning(local(2025, 1, 1, 12), C::weekOfYear), local(2024, 12, 30));
    EXPECT_EQ(end(local(2024, 12, 31), C::weekOfYear), local(2025, 1, 5, 23, 59, 59));
}

TEST(DatePeriods, RoundingToStepsOfMinutes) {
    struct Case {
        Date (*round)(Date);
        int fromHour, fromMinute, fromSecond;
        int day, hour, minute;  // expected, on 5 March (6 when the day carries)
    };
    // Only whole minutes count: 10:02:59 goes down to 10:00 although it is past the midpoint of
    // 10:02:30, and 10:03 goes up. An exact half goes up, as 10:05 does to 10:10 in steps of ten.
    // Rounding up at the end of the day carries into the next: 23:53 becomes 00:00 on the 6th.
    const Case cases[] = {
        {nearestFiveMinutes, 10, 2, 59, 5, 10, 0},
        {nearestFiveMinutes, 10, 3, 0, 5, 10, 5},
        {nearestFiveMinutes, 10, 58, 0, 5, 11, 0},
        {nearestTenMinutes, 10, 4, 0, 5, 10, 0},
        {nearestTenMinutes, 10, 5, 0, 5, 10, 10},
        {nearestQuarterHour, 10, 7, 0, 5, 10, 0},
        {nearestQuarterHour, 10, 8, 0, 5, 10, 15},
        {nearestQuarterHour, 23, 53, 0, 6, 0, 0},
        {nearestHalfHour, 10, 14, 0, 5, 10, 0},
        {nearestHalfHour, 10, 15, 0, 5, 10, 30},
        {nearestHalfHour, 10, 45, 0, 5, 11, 0},
        {nearestHour, 10, 29, 59, 5, 10, 0},
        {nearestHour, 10, 30, 0, 5, 11, 0},
        {nearestHour, 23, 30, 0, 6, 0, 0},
    };
    // Kathmandu is 5:45 ahead of UTC: rounding in UTC would land on other local minutes.
    for (const char* zone : {"Europe/Berlin", "Asia/Kathmandu", "America/St_Johns"}) {
        ScopedZoneAndLocale settings(zone);
        for (const auto& c : cases) {
            // The extra half second must vanish too, since the results are compared exactly.
            const Date from = local(2024, 3, 5, c.fromHour, c.fromMinute, c.fromSecond) + 0.5;
            EXPECT_EQ(c.round(from), local(2024, 3, c.day, c.hour, c.minute))
                << zone << " " << c.fromHour << ":" << c.fromMinute << ":" << c.fromSecond;
        }
    }
}

TEST(DatePeriods, TodayYesterdayTomorrowAroundMidnight) {
    ScopedZoneAndLocale settings("America/New_York");
    // The clock stands at 23:30, so the day ends half an hour later and 00:10 is already tomorrow.
    ScopedManualClock clock(local(2024, 3, 5, 23, 30));
    const Date now = Date::now();
    EXPECT_TRUE(isInToday(local(2024, 3, 5)));
    EXPECT_TRUE(isInToday(local(2024, 3, 5, 23, 59, 59)));
    EXPECT_FALSE(isInToday(local(2024, 3, 6, 0, 10)));
    EXPECT_TRUE(isInTomorrow(local(2024, 3, 6, 0, 10)));
    EXPECT_TRUE(isInYesterday(local(2024, 3, 4, 23, 59)));
    EXPECT_FALSE(isInYesterday(local(2024, 3, 5, 0, 0)));
    // Both comparisons are strict: the present moment itself is neither future nor past.
    EXPECT_TRUE(isInFuture(now + 0.001));
    EXPECT_FALSE(isInFuture(now));
    EXPECT_TRUE(isInPast(now - 0.001));
    EXPECT_FALSE(isInPast(now));

    // The same instant is already "tomorrow's" day in Berlin.
    ScopedZoneAndLocale berlin("Europe/Berlin");
    // The clock has not moved: 23:30 in New York is 05:30 on the 6th in Berlin, so the 6th is now
    // today.
    EXPECT_TRUE(isInToday(instant("2024-03-06T05:00:00+01:00")));
}

TEST(DatePeriods, CurrentWeekMonthAndYear) {
    struct Case {
        const char* locale;
        bool sundayBefore;  // 12 May
        bool sundayAfter;   // 19 May
    };
    // 15 May 2024 is a Wednesday. Its week runs from the 13th to the 19th in Germany and from the
    // 12th to the 18th in the United States, so exactly one of the two Sundays belongs to it.
    const Case cases[] = {{"de_DE.UTF-8", false, true}, {"en_US.UTF-8", true, false}};
    for (const auto& c : cases) {
        ScopedZoneAndLocale settings("Europe/Berlin", c.locale);
        ScopedManualClock clock(local(2024, 5, 15, 12));
        EXPECT_EQ(isInCurrentWeek(local(2024, 5, 12, 12)), c.sundayBefore) << c.locale;
        EXPECT_EQ(isInCurrentWeek(local(2024, 5, 19, 12)), c.sundayAfter) << c.locale;
        EXPECT_TRUE(isInCurrentWeek(local(2024, 5, 15))) << c.locale;
        // The same day a year earlier must not match, so comparing week numbers alone is not
        // enough.
        EXPECT_FALSE(isInCurrentWeek(local(2023, 5, 15))) << c.locale;
        EXPECT_TRUE(isInCurrentMonth(local(2024, 5, 31, 23, 59, 59)));
        EXPECT_FALSE(isInCurrentMonth(local(2024, 6, 1)));
        EXPECT_FALSE(isInCurrentMonth(local(2023, 5, 15)));
        EXPECT_TRUE(isInCurrentYear(local(2024, 1, 1)));
        EXPECT_FALSE(isInCurrentYear(local(2025, 1, 1)));
        EXPECT_TRUE(isInCurrent(local(2024, 5, 15, 12, 59), C::hour));
        EXPECT_FALSE(isInCurrent(local(2024, 5, 15, 13), C::hour));
        // April and May share the second quarter.
        EXPECT_TRUE(isInCurrent(local(2024, 4, 1), C::quarter));
        // A time zone is no stretch of time, so even the present moment is not inside it.
        EXPECT_FALSE(isInCurrent(local(2024, 5, 15, 12), C::timeZone));
    }
}

TEST(DatePeriods, TheRepeatedHourIsTwoHours) {
    // 25 October 2026 in Berlin: 02:30 comes twice, an hour apart.
    ScopedZoneAndLocale settings("Europe/Berlin");
    ScopedManualClock clock(instant("2026-10-25T02:30:00+02:00"));
    // In UTC the clock stands at 00:30 and this date is 00:10, within the same hour.
    EXPECT_TRUE(isInCurrent(instant("2026-10-25T02:10:00+02:00"), C::hour));
    // This is 01:30 UTC. The wall clock shows 02:30 just as the present does, so comparing hour
    // numbers would wrongly match.
    EXPECT_FALSE(isInCurrent(instant("2026-10-25T02:30:00+01:00"), C::hour));
    EXPECT_TRUE(isInCurrent(instant("2026-10-25T02:30:00+01:00"), C::day));
}

TEST(DatePeriods, WeekendDependsOnTheRegion) {
    struct Case {
        const char* locale;
        bool weekend[7];  // Monday 13 May 2024 to Sunday 19 May
    };
    // Index 0 is Monday. In Israel the weekend is Friday and Saturday, so Sunday is a workday
    // there.
    const Case cases[] = {
        {"en_US.UTF-8", {false, false, false, false, false, true, true}},
        {"de_DE.UTF-8", {false, false, false, false, false, true, true}},
        {"he_IL.UTF-8", {false, false, false, false, true, true, false}},
    };
    for (const auto& c : cases) {
        ScopedZoneAndLocale settings("UTC", c.locale);
        for (int i = 0; i < 7; ++i) {
            const Date noon = local(2024, 5, 13 + i, 12);
            EXPECT_EQ(isInWeekend(noon), c.weekend[i]) << c.locale << " day " << 13 + i;
            EXPECT_EQ(isWorkday(noon), !c.weekend[i]) << c.locale << " day " << 13 + i;
        }
    }
}

TEST(DatePeriods, BetweenTwoDatesInEitherOrder) {
    const Date a(100), b(200);
    struct Case {
        Date date;
        bool inclusive;
        bool exclusive;
    };
    const Case cases[] = {
        {Date(150), true, true},
        {Date(100), true, false},
        {Date(200), true, false},
        {Date(99), false, false},
        {Date(201), false, false},
    };
    // Each date is tried with the bounds in both orders, which must not change the answer. The
    // flag decides whether the bounds themselves belong.
    for (const auto& c : cases) {
        EXPECT_EQ(isBetween(c.date, a, b, true), c.inclusive) << c.date.timeIntervalSinceReferenceDate();
        EXPECT_EQ(isBetween(c.date, b, a, true), c.inclusive) << c.date.timeIntervalSinceReferenceDate();
        EXPECT_EQ(isBetween(c.date, a, b, false), c.exclusive) << c.date.timeIntervalSinceReferenceDate();
        EXPECT_EQ(isBetween(c.date, b, a, false), c.exclusive) << c.date.timeIntervalSinceReferenceDate();
    }
    // With equal bounds the inclusive range holds that one point and the exclusive range holds
    // nothing.
    EXPECT_TRUE(isBetween(a, a, a, true));
    EXPECT_FALSE(isBetween(a, a, a, false));
}

TEST(DatePeriods, WithinSomeUnitsEitherWay) {
    ScopedZoneAndLocale settings("Europe/Berlin");
    // This is noon on the day before summer time starts, so the later dates lie across a 23-hour
    // day and days have to be counted by the calendar.
    const Date date = local(2026, 3, 28, 12);
    EXPECT_TRUE(isWithin(date, 2, C::day, local(2026, 3, 30, 12)));
    EXPECT_TRUE(isWithin(date, 2, C::day, local(2026, 3, 26, 12)));
    EXPECT_FALSE(isWithin(date, 2, C::day, local(2026, 3, 31, 12)));
    EXPECT_TRUE(isWithin(date, 2, C::day, local(2026, 3, 31, 11)));  // two whole days and 23 hours
    // The dates are 27 days apart, which is no whole month, so a limit of 0 is enough.
    EXPECT_TRUE(isWithin(date, 0, C::month, local(2026, 3, 1)));
    // Two weeks would be complete at 12:00 on 11 April. An hour earlier only one whole week has
    // passed.
    EXPECT_TRUE(isWithin(date, 1, C::weekOfYear, local(2026, 4, 11, 11)));
    EXPECT_FALSE(isWithin(date, 1, C::weekOfYear, local(2026, 4, 11, 12)));
    // Units that measure no time give false, even for equal dates and a huge limit.
    EXPECT_FALSE(isWithin(date, 1'000'000, C::calendar, date));
    EXPECT_FALSE(isWithin(date, 1'000'000, C::timeZone, date));
    // The largest limit must stay large: turned into a signed number it would be -1 and refuse
    // everything.
    EXPECT_TRUE(isWithin(Date(0), UINT64_MAX, C::nanosecond, Date(1e9)));
}

TEST(DatePeriods, RandomDatesStayInTheirRange) {
    EXPECT_EQ(random(ClosedDateRange{Date(42), Date(42)}), Date(42));
    // The fixed seed makes the engine produce the same sequence in every run.
    std::mt19937_64 generator(7);
    EXPECT_EQ(random(ClosedDateRange{Date(42), Date(42)}, generator), Date(42));
    // Ranges out of order or empty give their lower bound.
    EXPECT_EQ(random(DateRange{Date(42), Date(42)}), Date(42));
    EXPECT_EQ(random(DateRange{Date(50), Date(42)}, generator), Date(50));

    const DateRange halfOpen{Date(-10), Date(10)};
    const ClosedDateRange closed{Date(0), Date(1)};
    // Each starts at the opposite end of the range, so the first draws replace them.
    double lowest = 10, highest = -10;
    for (int i = 0; i < 2000; ++i) {
        const double h = random(halfOpen, generator).timeIntervalSinceReferenceDate();
        // ASSERT stops at the first draw outside the range instead of reporting up to 2000 of
        // them. The upper bound of a half-open range must never be drawn.
        ASSERT_GE(h, -10);
        ASSERT_LT(h, 10);
        lowest = std::min(lowest, h);
        highest = std::max(highest, h);
        // Without a generator the draws are not under the test's control, so only the bounds are
        // checked; here both may occur.
        const double c = random(closed).timeIntervalSinceReferenceDate();
        ASSERT_GE(c, 0);
        ASSERT_LE(c, 1);
    }
    EXPECT_LT(lowest, -9);  // spread over the range, not stuck at one end
    EXPECT_GT(highest, 9);

    // The caller's generator decides the draws and advances.
    std::mt19937_64 one(99), two(99);
    // Equal seeds must give equal first draws. The second draw from the same engine must differ,
    // which shows that the caller's engine itself moves on and not a copy of it.
    const Date first = random(halfOpen, one);
    EXPECT_EQ(first, random(halfOpen, two));
    EXPECT_NE(random(halfOpen, one), first);
}

}  // namespace
}  // namespace divodizara
