/*
 * Checks date arithmetic under fixed zones, locales and clock moments, so the results do not
 * depend on the machine's settings. A ScopedZoneAndLocale sets the zone that local(), the
 * component readers and the calendar additions work in, so it has to exist before a local date is
 * built. Where the offset matters, the expected value is an instant() with its UTC offset spelled
 * out, independent of that zone. Many cases sit on nights when the clocks change, because a
 * calendar day and 24 elapsed hours differ there. Most of the larger tests run a table of cases
 * through one loop.
 */
#include "Divodizara/core/DateArithmetic.h"

#include "Divodizara/core/tests/DateTestSupport.h"
#include "platform/core/Clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace divodizara {
namespace {

using platform::Date;
using platform::ScopedManualClock;
using test::instant;
using test::local;
using test::ScopedZoneAndLocale;
using C = Calendar::Component;

TEST(DateArithmetic, StartOfTodayAndTomorrowFollowTheClockAndTheZone) {
    ScopedZoneAndLocale zone("Europe/Berlin");
    // One minute before midnight, so the start of today lies almost a full day back while tomorrow
    // is only a minute away.
    ScopedManualClock clock(local(2024, 3, 5, 23, 59));
    EXPECT_EQ(todayBeginning(), local(2024, 3, 5));
    EXPECT_EQ(tomorrow(), local(2024, 3, 6));

    // The night the clocks go forward the day is 23 hours long; tomorrow is still midnight.
    clock->setNow(local(2026, 3, 29, 12));
    EXPECT_EQ(todayBeginning(), instant("2026-03-29T00:00:00+01:00"));
    EXPECT_EQ(tomorrow(), instant("2026-03-30T00:00:00+02:00"));
    // Subtracting dates gives seconds. The offset grows from +01:00 to +02:00 between the two
    // midnights, which takes one hour out of the day.
    EXPECT_EQ(tomorrow() - todayBeginning(), 23 * 3600.0);

    // Another zone at the same instant: the zone is read at each call.
    ScopedZoneAndLocale tokyo("Asia/Tokyo");
    // Noon in Berlin is 19:00 in Tokyo on the same date, but that day began there at 15:00 UTC on
    // 28 March, eight hours before Berlin's.
    EXPECT_EQ(todayBeginning(), instant("2026-03-29T00:00:00+09:00"));
}

TEST(DateArithmetic, RemovingTheTimeGivesTheFirstMomentOfTheDay) {
    {
        ScopedZoneAndLocale zone("America/New_York");
        // The added half second checks that fractions are removed along with hours, minutes and
        // seconds.
        EXPECT_EQ(removingTimeStamp(local(2024, 3, 5, 14, 30, 15) + 0.5), local(2024, 3, 5));
        EXPECT_EQ(dateWithoutTime(local(2024, 3, 5, 14, 30, 15)), local(2024, 3, 5));
        // A date already at the start of its day comes back unchanged.
        EXPECT_EQ(removingTimeStamp(local(2024, 3, 5)), local(2024, 3, 5));
    }
    {
        // Chile moves its clocks at midnight: 8 September 2024 begins at 01:00.
        ScopedZoneAndLocale zone("America/Santiago");
        // Local midnight does not exist on this day, so merely setting the hour to zero would not
        // name a real moment. The answer has to be the first moment that does exist.
        EXPECT_EQ(removingTimeStamp(instant("2024-09-08T12:00:00-03:00")), instant("2024-09-08T01:00:00-03:00"));
        EXPECT_EQ(Calendar::current().startOfDay(instant("2024-09-08T12:00:00-03:00")),
                  instant("2024-09-08T01:00:00-03:00"));
    }
}

TEST(DateArithmetic, NeighbouringDaysKeepTheTimeOfDay) {
    ScopedZoneAndLocale zone("Europe/Berlin");
    EXPECT_EQ(tomorrow(local(2024, 3, 5, 14)), local(2024, 3, 6, 14));
    EXPECT_EQ(yesterday(local(2024, 3, 5, 14)), local(2024, 3, 4, 14));
    EXPECT_EQ(tomorrow(local(2024, 12, 31, 14)), local(2025, 1, 1, 14));
    EXPECT_EQ(tomorrow(local(2026, 3, 28, 14)), local(2026, 3, 29, 14));
    // 14:00 is 13:00 UTC on the 28th but 12:00 UTC on the 29th, hence 23 hours. Adding 86,400
    // seconds would land at 15:00 instead.
    EXPECT_EQ(tomorrow(local(2026, 3, 28, 14)) - local(2026, 3, 28, 14), 23 * 3600.0);
}

TEST(DateArithmetic, CalendarDaysAcrossDaylightSavingChangesKeepTheTimeOfDay) {
    struct Case {
        const char* zone;
        const char* start;         // noon the day before a change
        const char* nextNoon;      // noon after the change
        double elapsedHours;       // between the two
    };
    const Case cases[] = {
        {"Europe/Berlin", "2026-03-28T12:00:00+01:00", "2026-03-29T12:00:00+02:00", 23},
        {"Europe/Berlin", "2026-10-24T12:00:00+02:00", "2026-10-25T12:00:00+01:00", 25},
        {"America/New_York", "2026-03-07T12:00:00-05:00", "2026-03-08T12:00:00-04:00", 23},
        {"America/New_York", "2026-10-31T12:00:00-04:00", "2026-11-01T12:00:00-05:00", 25},
    };
    for (const auto& c : cases) {
        ScopedZoneAndLocale zone(c.zone);
        const Date start = instant(c.start);
        // Adding a calendar day keeps the clock reading at noon, and the changed offset absorbs
        // the missing or extra hour. Subtracting the day again must lead back to the exact start.
        EXPECT_EQ(plusDays(start, 1), instant(c.nextNoon)) << c.zone << " " << c.start;
        EXPECT_EQ(plusDays(instant(c.nextNoon), -1), start) << c.zone << " " << c.start;
        EXPECT_EQ(adding(start, C::day, 1), instant(c.nextNoon)) << c.zone;
        // Hours count elapsed time: 24 hours after noon on 28 March in Berlin is 13:00 summer
        // time, not noon.
        EXPECT_EQ(plusHours(start, 24), start + 24 * 3600.0) << c.zone;
        // The plain interval ignores the calendar.
        EXPECT_EQ(adding(start, 1, 0, 0, 0), start + 86'400.0) << c.zone;
        // Checks the table itself, so a mistyped offset in a row fails here and is not mistaken
        // for an arithmetic error.
        EXPECT_EQ(instant(c.nextNoon) - start, c.elapsedHours * 3600) << c.zone;
    }
    // An hour added at 01:30 on the night of the change lands at 03:30 summer time.
    ScopedZoneAndLocale zone("Europe/Berlin");
    EXPECT_EQ(plusHours(local(2026, 3, 29, 1, 30), 1), instant("2026-03-29T03:30:00+02:00"));
    // Two minutes after 01:59 is 01:01 UTC, which reads 03:01 because the hour from 02:00 to 03:00
    // is skipped.
    EXPECT_EQ(plusMins(local(2026, 3, 29, 1, 59), 2), instant("2026-03-29T03:01:00+02:00"));
    // The quarter second must survive the addition. 0.25 is exact in binary, so plain equality is
    // enough.
    EXPECT_EQ(plusSeconds(local(2026, 3, 29, 1, 59, 59) + 0.25, 1), instant("2026-03-29T03:00:00.25+02:00"));
}

TEST(DateArithmetic, MonthsCarryToTheLastDayOfShorterMonths) {
    ScopedZoneAndLocale zone("America/New_York");
    struct Case {
        Date from;
        std::int64_t months;
        Date expected;
    };
    // The day is kept if the target month has it and otherwise drops to that month's last day: one
    // month after 31 January is 29 February in 2024 but 28 February in 2023. The time of day,
    // 10:15, is not touched.
    const Case cases[] = {
        {local(2024, 1, 31, 10, 15), 1, local(2024, 2, 29, 10, 15)},
        {local(2023, 1, 31, 10, 15), 1, local(2023, 2, 28, 10, 15)},
        {local(2024, 3, 31, 10, 15), 1, local(2024, 4, 30, 10, 15)},
        {local(2024, 3, 31, 10, 15), -1, local(2024, 2, 29, 10, 15)},
        {local(2024, 11, 30, 10, 15), 3, local(2025, 2, 28, 10, 15)},
        {local(2024, 2, 29), 12, local(2025, 2, 28)},
        {local(2024, 1, 15), 0, local(2024, 1, 15)},
    };
    for (const auto& c : cases) EXPECT_EQ(addingMonth(c.from, c.months), c.expected) << c.months;

    Date date = local(2024, 1, 31);
    // add changes its argument in place, while adding, used at the end of this test, returns a new
    // date.
    add(date, C::month, 1);
    EXPECT_EQ(date, local(2024, 2, 29));
    // A week is seven days, so 29 February moves to 7 March.
    add(date, C::weekOfYear, 1);
    EXPECT_EQ(date, local(2024, 3, 7));
    add(date, C::timeZone, 1);  // no such addition: unchanged
    EXPECT_EQ(date, local(2024, 3, 7));
    EXPECT_EQ(adding(date, C::calendar, 1), date);
}

TEST(DateArithmetic, PlainIntervalsSumAllParts) {
    const Date start(1000.0);
    // The arguments after the date are days, hours, minutes and seconds: 86,400 + 3,600 + 60 + 1
    // is 90,061.
    EXPECT_EQ(adding(start, 1, 1, 1, 1), Date(1000.0 + 90'061));
    // Parts may have different signs and are simply summed: -60 + 30 is -30.
    EXPECT_EQ(adding(start, 0, 0, -1, 30), Date(970.0));
    // The result is the first date minus the second, so it is negative when the first one is
    // earlier.
    EXPECT_EQ(secondsSince(Date(100), Date(160)), -60.0);
    EXPECT_EQ(minutesSince(Date(160), Date(100)), 1.0);
    EXPECT_EQ(hoursSince(Date(7200), Date(0)), 2.0);
    // The result is fractional and not rounded to whole days: -43,200 / 86,400 is -0.5.
    EXPECT_EQ(daysSince(Date(0), Date(43'200)), -0.5);
    // Date counts seconds from its own reference moment, which lies this many seconds after the
    // Unix epoch. The two conversions add and subtract the same offset.
    EXPECT_EQ(unixTimestamp(Date(0)), 978'307'200.0);
    EXPECT_EQ(dateFromUnixTimestamp(0), Date(-978'307'200.0));
}

TEST(DateArithmetic, ComponentsReadInTheCurrentZone) {
    // Half an hour before the year ends in UTC, the same instant is already 08:30 on 1 January
    // 2025 in Tokyo, so year, month, day and weekday all differ between the two blocks.
    const Date date = instant("2024-12-31T23:30:45.123456Z");
    {
        ScopedZoneAndLocale zone("UTC");
        EXPECT_EQ(era(date), 1);
        EXPECT_EQ(year(date), 2024);
        EXPECT_EQ(month(date), 12);
        EXPECT_EQ(day(date), 31);
        EXPECT_EQ(monthDay(date), 31);
        EXPECT_EQ(hour(date), 23);
        EXPECT_EQ(minute(date), 30);
        EXPECT_EQ(second(date), 45);
        // The fraction .123456 is cut to whole milliseconds.
        EXPECT_EQ(millisecond(date), 123);
        // Weekdays count from Sunday as 1, so Tuesday is 3.
        EXPECT_EQ(weekday(date), 3);  // Tuesday
        EXPECT_EQ(weekDay(date), 3);
        EXPECT_EQ(quarter(date), 4);
        EXPECT_EQ(weekOfYear(date), 1);  // the week of 1 January 2025 in the US rules
    }
    {
        ScopedZoneAndLocale zone("Asia/Tokyo");
        EXPECT_EQ(year(date), 2025);
        EXPECT_EQ(month(date), 1);
        EXPECT_EQ(day(date), 1);
        EXPECT_EQ(hour(date), 8);
        EXPECT_EQ(weekDay(date), 4);
    }
    ScopedZoneAndLocale zone("UTC");
    EXPECT_EQ(weekDay(instant("2024-03-03T12:00:00Z")), 1);  // a Sunday
    EXPECT_EQ(calendar(date), Calendar::current());
}

TEST(DateArithmetic, QuarterOfEveryMonth) {
    ScopedZoneAndLocale zone("Europe/Berlin", "de_DE.UTF-8");
    // Indexed by month minus one, as the array starts at 0 and months at 1.
    const int expected[] = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
    for (int m = 1; m <= 12; ++m) EXPECT_EQ(quarter(local(2024, m, 15)), expected[m - 1]) << m;
}

TEST(DateArithmetic, SettersAcceptOnlyValuesInRangeAndAddTheDifference) {
    ScopedZoneAndLocale zone("Europe/Berlin");
    struct Case {
        const char* name;
        Date from;
        // Holding each setter call as a function lets one loop run different setters. It works on
        // a copy of the starting date, so rows cannot affect each other.
        std::function<void(Date&)> set;
        Date expected;
    };
    const Date may3 = local(2024, 5, 3, 10, 20, 30);
    // A value out of range leaves the date unchanged; one in range is reached by adding the
    // difference, so the month-end rule applies: 2023 set on 29 February 2024 adds -1 year and
    // gives 28 February. The limit for days depends on the month: 31 is refused in April and does
    // not spill into May. For hours, 01:00 set to 4 adds three elapsed hours.
    const Case cases[] = {
        {"year 2020", may3, [](Date& d) { setYear(d, 2020); }, local(2020, 5, 3, 10, 20, 30)},
        {"year 0", may3, [](Date& d) { setYear(d, 0); }, may3},
        {"year -5", may3, [](Date& d) { setYear(d, -5); }, may3},
        {"year of 29 Feb", local(2024, 2, 29), [](Date& d) { setYear(d, 2023); }, local(2023, 2, 28)},
        {"month 2 of 31 Jan", local(2024, 1, 31, 8), [](Date& d) { setMonth(d, 2); }, local(2024, 2, 29, 8)},
        {"month 13", may3, [](Date& d) { setMonth(d, 13); }, may3},
        {"month 0", may3, [](Date& d) { setMonth(d, 0); }, may3},
        {"day 31 in April", local(2024, 4, 10), [](Date& d) { setDay(d, 31); }, local(2024, 4, 10)},
        {"day 30 in April", local(2024, 4, 10), [](Date& d) { setDay(d, 30); }, local(2024, 4, 30)},
        {"hour 23", may3, [](Date& d) { setHour(d, 23); }, local(2024, 5, 3, 23, 20, 30)},
        {"hour 24", may3, [](Date& d) { setHour(d, 24); }, may3},
        {"minute 59", may3, [](Date& d) { setMinute(d, 59); }, local(2024, 5, 3, 10, 59, 30)},
        {"minute 60", may3, [](Date& d) { setMinute(d, 60); }, may3},
        {"second 0", may3, [](Date& d) { setSecond(d, 0); }, local(2024, 5, 3, 10, 20)},
        {"second -1", may3, [](Date& d) { setSecond(d, -1); }, may3},
        // Elapsed hours: 01:00 set to 04:00 on the night the clocks go forward is 05:00 summer time.
        {"hour across the change", local(2026, 3, 29, 1), [](Date& d) { setHour(d, 4); },
         instant("2026-03-29T05:00:00+02:00")},
    };
    for (const auto& c : cases) {
        Date date = c.from;
        c.set(date);
        EXPECT_EQ(date, c.expected) << c.name;
    }
}

TEST(DateArithmetic, MillisecondsAndNanosecondsStayWithinTheSecond) {
    ScopedZoneAndLocale zone("UTC");
    auto built = dateFromComponents({.year = 2024, .month = 5, .day = 3, .hour = 10, .minute = 20, .second = 30,
                                     .nanosecond = 123'456'789});
    // Stops the test before an empty optional would be dereferenced below.
    ASSERT_TRUE(built);
    Date date = *built;
    EXPECT_EQ(millisecond(date), 123);
    // The date lies about 736 million seconds from the reference moment, where neighbouring
    // doubles are some 119 nanoseconds apart. The nanoseconds therefore come back only
    // approximately.
    EXPECT_NEAR(nanosecond(date), 123'456'789, 200);

    setMillisecond(date, 500);
    // Half a second is exact in binary, so no tolerance is needed here.
    EXPECT_EQ(nanosecond(date), 500'000'000);
    EXPECT_EQ(date, instant("2024-05-03T10:20:30.5Z"));
    // Past the middle of the second, the second is kept as well.
    Date late = instant("2024-05-03T10:20:30.75Z");
    setMillisecond(late, 250);
    EXPECT_EQ(late, instant("2024-05-03T10:20:30.25Z"));
    // 1000 is the first value past the range. Two billion milliseconds would overflow a 32-bit int
    // if converted to nanoseconds before the range check.
    for (int bad : {1000, -1, 2'000'000'000}) {
        Date unchanged = late;
        setMillisecond(unchanged, bad);
        EXPECT_EQ(unchanged, late) << bad;
    }
    setNanosecond(late, 0);
    EXPECT_EQ(late, instant("2024-05-03T10:20:30Z"));
    // One billion nanoseconds would be a whole second, so it is out of range and the date stays as
    // it was.
    setNanosecond(late, 1'000'000'000);
    EXPECT_EQ(late, instant("2024-05-03T10:20:30Z"));
}

TEST(DateArithmetic, ChangingAnswersTheNewDateOrNothing) {
    ScopedZoneAndLocale zone("America/New_York");
    const Date may3 = local(2024, 5, 3, 10, 20);  // a Friday
    EXPECT_EQ(changing(may3, C::year, 0), std::nullopt);
    EXPECT_EQ(changing(may3, C::month, 13), std::nullopt);
    EXPECT_EQ(changing(may3, C::day, 15), local(2024, 5, 15, 10, 20));
    // Setting the value the date already has counts as success and gives the same date, not
    // nullopt.
    EXPECT_EQ(changing(may3, C::day, 3), may3);
    // Other components: the next moment with that value, at the start of its unit.
    EXPECT_EQ(changing(may3, C::weekday, 2), local(2024, 5, 6));
    // 3 May is already a Friday, weekday 6, so the date comes back with its time of day instead of
    // moving to the start of the next Friday.
    EXPECT_EQ(changing(may3, C::weekday, 6), may3);
    EXPECT_EQ(changing(may3, C::weekday, 8), std::nullopt);
    // May is in the second quarter, so the next first quarter begins in the following year.
    EXPECT_EQ(changing(may3, C::quarter, 1), local(2025, 1, 1));
    // Under the US rules, week 20 of 2024 begins on Sunday, 12 May.
    EXPECT_EQ(changing(may3, C::weekOfYear, 20), local(2024, 5, 12));
    EXPECT_EQ(changing(may3, C::timeZone, 1), std::nullopt);
    EXPECT_EQ(may3, local(2024, 5, 3, 10, 20));
}

TEST(DateArithmetic, DistanceCountsWholeCalendarUnits) {
    ScopedZoneAndLocale zone("Europe/Berlin");
    struct Case {
        Date from;
        Date to;
        C unit;
        std::int64_t expected;
    };
    // Only completed units count, and the sign follows the direction. From 29 February 2020 to 28
    // February 2024 the fourth year is one day short, giving 3. January and February 2024 have 31
    // + 29 = 60 days. Weeks, quarters and eras are not counted: weekOfYear gives 0 even across
    // those 60 days.
    const Case cases[] = {
        {local(2024, 1, 1), local(2024, 3, 1), C::month, 2},
        {local(2024, 1, 1), local(2024, 3, 1), C::day, 60},
        {local(2023, 1, 1), local(2023, 3, 1), C::day, 59},
        {local(2024, 1, 1), local(2024, 3, 1), C::weekOfYear, 0},
        {local(2024, 3, 1), local(2024, 1, 1), C::month, -2},
        // A month from 31 January is the last day of February, as additions carry.
        {local(2024, 1, 31), local(2024, 2, 28), C::month, 0},
        {local(2024, 1, 31), local(2024, 2, 29), C::month, 1},
        {local(2020, 2, 29), local(2024, 2, 28), C::year, 3},
        {local(2020, 2, 29), local(2024, 2, 29), C::year, 4},
        // Midnight to midnight over the change to summer time: two days of 47 hours.
        {local(2026, 3, 28), local(2026, 3, 30), C::day, 2},
        {local(2026, 3, 28), local(2026, 3, 30), C::hour, 47},
        {local(2024, 1, 1, 10), local(2024, 1, 1, 10, 1, 59), C::minute, 1},
        {local(2024, 1, 1, 10), local(2024, 1, 1, 10, 1, 59), C::second, 119},
        {local(2024, 1, 1, 10), local(2024, 1, 1, 10) + 1.5, C::nanosecond, 1'500'000'000},
        {local(2024, 1, 1, 10), local(2024, 1, 1, 10) - 1.5, C::nanosecond, -1'500'000'000},
        {local(2024, 1, 1), local(2024, 3, 1), C::era, 0},
        {local(2024, 1, 1), local(2024, 3, 1), C::quarter, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(distance(c.from, c.to, c.unit), c.expected) << int(c.unit) << " " << c.expected;
}

TEST(DateArithmetic, DateFromComponentsDefaultsToTheCurrentMoment) {
    ScopedZoneAndLocale zone("Europe/Berlin");
    // The clock stands at 10:20:30.25 Berlin summer time; fields left out of a call are filled in
    // from this moment.
    ScopedManualClock clock(instant("2024-05-03T08:20:30.25Z"));

    auto now = dateFromComponents();
    ASSERT_TRUE(now);
    EXPECT_NEAR(now->timeIntervalSinceReferenceDate(), Date::now().timeIntervalSinceReferenceDate(), 1e-6);

    // Only hour, minute and second are given, so the day and the quarter second come from the
    // clock. The date is rebuilt from its fields, hence the small tolerance.
    auto nineThirty = dateFromComponents({.hour = 9, .minute = 30, .second = 0});
    ASSERT_TRUE(nineThirty);
    EXPECT_NEAR(nineThirty->timeIntervalSinceReferenceDate(),
                instant("2024-05-03T09:30:00.25+02:00").timeIntervalSinceReferenceDate(), 1e-6);

    // Leaving the calendar out gets the default, but passing nullopt removes it, and then no date
    // can be built. The next check shows that a full set of other fields does not help.
    EXPECT_EQ(dateFromComponents({.calendar = std::nullopt}), std::nullopt);
    EXPECT_EQ(dateFromComponents({.calendar = std::nullopt, .timeZone = TimeZone::gmt(), .era = 1, .year = 2024,
                                  .month = 1, .day = 1, .hour = 0, .minute = 0, .second = 0, .nanosecond = 0}),
              std::nullopt);

    // A zone and calendar of the caller's choosing.
    auto tokyo = dateFromComponents({.timeZone = *TimeZone::named("Asia/Tokyo"), .year = 2024, .month = 1, .day = 1,
                                     .hour = 0, .minute = 0, .second = 0, .nanosecond = 0});
    // The zone passed in takes the place of the current Berlin zone: the result is midnight in
    // Tokyo.
    EXPECT_EQ(tokyo, instant("2024-01-01T00:00:00+09:00"));
    const Calendar newYork(*TimeZone::named("America/New_York"), Locale("en_US"));
    auto inNewYork = dateFromComponents({.calendar = newYork, .timeZone = std::nullopt, .year = 2024, .month = 7,
                                         .day = 4, .hour = 12, .minute = 0, .second = 0, .nanosecond = 0});
    // With the time zone set to nullopt, the calendar's own zone applies, so noon is read at New
    // York's summer offset.
    EXPECT_EQ(inNewYork, instant("2024-07-04T12:00:00-04:00"));
}

TEST(DateArithmetic, DaysInMonthAndFlags) {
    const Calendar gregorian(TimeZone::gmt(), Locale("en_US"));
    EXPECT_EQ(numberOfDaysInMonth(gregorian, instant("2024-02-10T00:00:00Z")), 29);
    EXPECT_EQ(numberOfDaysInMonth(gregorian, instant("2023-02-10T00:00:00Z")), 28);
    // At 23:00 GMT on the last day it is still April, which has 30 days; the Tokyo calendar below
    // reads the same instant as 08:00 on 1 May.
    EXPECT_EQ(numberOfDaysInMonth(gregorian, instant("2024-04-30T23:00:00Z")), 30);
    // The calendar's own zone decides the month: 1 May in Tokyo.
    const Calendar tokyo(*TimeZone::named("Asia/Tokyo"), Locale("ja_JP"));
    EXPECT_EQ(numberOfDaysInMonth(tokyo, instant("2024-04-30T23:00:00Z")), 31);

    // Each letter becomes the regional indicator at the same place in the alphabet, counted from
    // U+1F1E6 for A: D is three further on, U+1F1E9, and E is four, U+1F1EA.
    EXPECT_EQ(flagEmoji("DE"), "\U0001F1E9\U0001F1EA");
    EXPECT_EQ(flagEmoji("US"), "\U0001F1FA\U0001F1F8");
    // Lower case is refused, not converted, and so are codes of the wrong length. "XX" has the
    // right form but names no country, so checking the form alone is not enough.
    for (const char* bad : {"de", "XX", "", "DEU", "D"}) EXPECT_EQ(flagEmoji(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace divodizara
