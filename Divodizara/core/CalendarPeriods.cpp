/*
 * Finds the bounds of the calendar period around a date, rounds dates to steps of minutes, tests
 * them against now or other dates, and draws random ones. Periods and rounding mostly split a date
 * into calendar components, drop or change the smaller ones and build a date from the rest. A
 * period's end is worked out from the start of the following one. These functions fetch the
 * current calendar once and use it for all their steps, so a settings change midway cannot mix two
 * time zones. The random engine, one per thread, is the state that lasts between calls.
 */
#include "Divodizara/core/CalendarPeriods.h"

#include <cstdlib>
#include <limits>

namespace divodizara {

using platform::Date;
using C = Calendar::Component;

namespace {

// The first moment of the unit that holds the date, built from the components that name the unit.
std::optional<Date> startOf(const Calendar& calendar, Date date, C unit) {
    switch (unit) {
    case C::second:
        return calendar.date(calendar.dateComponents({C::year, C::month, C::day, C::hour, C::minute, C::second}, date));
    case C::minute: return calendar.date(calendar.dateComponents({C::year, C::month, C::day, C::hour, C::minute}, date));
    case C::hour: return calendar.date(calendar.dateComponents({C::year, C::month, C::day, C::hour}, date));
    case C::day: return calendar.startOfDay(date);
    // The week's own year must go with the week number: under ISO week rules 30 December 2024 lies
    // in week 1 of 2025, and pairing that week with 2024 would land a year early.
    case C::weekOfYear:
    case C::weekOfMonth: return calendar.date(calendar.dateComponents({C::yearForWeekOfYear, C::weekOfYear}, date));
    case C::month: return calendar.date(calendar.dateComponents({C::year, C::month}, date));
    case C::year: return calendar.date(calendar.dateComponents({C::year}, date));
    default: return std::nullopt;
    }
}

// The start of the next unit minus one second.
std::optional<Date> endOf(const Calendar& calendar, Date date, C unit) {
    std::optional<Date> next;
    switch (unit) {
    case C::weekOfYear:
    case C::weekOfMonth: {
        auto start = startOf(calendar, date, unit);
        if (!start) return std::nullopt;
        // Calendar days, not 168 elapsed hours, so the result keeps the start's time of day across
        // a daylight-saving change.
        next = calendar.dateByAdding(C::day, 7, *start);
        break;
    }
    case C::second:
    case C::minute:
    case C::hour:
    case C::day:
    case C::month:
    case C::year: {
        // Adding before cutting down is enough even when the day is clamped: 31 January plus a
        // month is the last day of February, whose month starts on 1 February, so the end is 31
        // January 23:59:59.
        auto later = calendar.dateByAdding(unit, 1, date);
        if (!later) return std::nullopt;
        next = startOf(calendar, *later, unit);
        break;
    }
    default: return std::nullopt;
    }
    if (!next) return std::nullopt;
    return calendar.dateByAdding(C::second, -1, *next);
}

// Rounding by steps of minutes: a remainder up to `limit` goes down, a larger one up.
Date nearestMinutes(Date date, std::int64_t step, std::int64_t limit) {
    const Calendar calendar = Calendar::current();
    auto components = calendar.dateComponents({C::year, C::month, C::day, C::hour, C::minute}, date);
    if (!components.minute) return date;
    const std::int64_t minute = *components.minute;
    const std::int64_t remainder = minute % step;
    // With step 5 and limit 2, minute 57 leaves 2 and goes down to 55, while 58 leaves 3 and
    // becomes 60, which the calendar carries into the next hour.
    components.minute = remainder <= limit ? minute - remainder : minute + step - remainder;
    components.second = 0;
    components.nanosecond = 0;
    return calendar.date(components).value_or(date);
}

int compare(Date a, Date b) {
    if (a < b) return -1;
    if (a > b) return 1;
    return 0;
}

}  // namespace

std::optional<Date> beginning(Date date, Calendar::Component of) {
    return startOf(Calendar::current(), date, of);
}

std::optional<Date> end(Date date, Calendar::Component of) {
    return endOf(Calendar::current(), date, of);
}

Date nearestFiveMinutes(Date date) { return nearestMinutes(date, 5, 2); }
Date nearestTenMinutes(Date date) { return nearestMinutes(date, 10, 4); }
Date nearestQuarterHour(Date date) { return nearestMinutes(date, 15, 7); }
Date nearestHalfHour(Date date) { return nearestMinutes(date, 30, 14); }

Date nearestHour(Date date) {
    const Calendar calendar = Calendar::current();
    auto minute = calendar.component(C::minute, date);
    auto start = calendar.date(calendar.dateComponents({C::year, C::month, C::day, C::hour}, date));
    if (!minute || !start) return date;
    if (*minute < 30) return *start;
    // From 23:30 on this gives the next day's first hour, as the added hour carries.
    return calendar.dateByAdding(C::hour, 1, *start).value_or(*start);
}

// Both tests are strict, so a date equal to the clock reading is neither future nor past.
bool isInFuture(Date date) { return date > Date::now(); }
bool isInPast(Date date) { return date < Date::now(); }
bool isInToday(Date date) { return Calendar::current().isDateInToday(date); }
bool isInYesterday(Date date) { return Calendar::current().isDateInYesterday(date); }
bool isInTomorrow(Date date) { return Calendar::current().isDateInTomorrow(date); }
bool isInWeekend(Date date) { return Calendar::current().isDateInWeekend(date); }
// Only the region's weekend counts; a public holiday on a weekday is still a workday.
bool isWorkday(Date date) { return !isInWeekend(date); }
bool isInCurrentWeek(Date date) { return isInCurrent(date, C::weekOfYear); }
bool isInCurrentMonth(Date date) { return isInCurrent(date, C::month); }
bool isInCurrentYear(Date date) { return isInCurrent(date, C::year); }

bool isInCurrent(Date date, Calendar::Component component) {
    return Calendar::current().isDate(date, Date::now(), component);
}

bool isBetween(Date date, Date date1, Date date2, bool includeBounds) {
    // The signs agree when the date lies strictly between the bounds, in either order (-1 * -1 or
    // 1 * 1), differ when it lies outside, and give 0 when it equals a bound.
    const int product = compare(date1, date) * compare(date, date2);
    return includeBounds ? product >= 0 : product > 0;
}

// The difference is cut toward zero, so a date 1 day and 23 hours away is within 1 day.
bool isWithin(Date date, std::uint64_t value, Calendar::Component component, Date of) {
    auto difference = Calendar::current().difference(component, date, of);
    if (!difference) return false;
    // The magnitude as unsigned, so the smallest 64-bit value has one too.
    const std::uint64_t magnitude = *difference < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(*difference)
                                                    : static_cast<std::uint64_t>(*difference);
    return magnitude <= value;
}

namespace detail {
// Seeded on a thread's first call. The engine needs no lock, but the reference must not be passed
// to another thread.
std::mt19937_64& dateRandomEngine() {
    thread_local std::mt19937_64 engine{std::random_device{}()};
    return engine;
}
}  // namespace detail

Date random(const DateRange& in) {
    return random(in, detail::dateRandomEngine());
}

Date random(const ClosedDateRange& in) {
    return random(in, detail::dateRandomEngine());
}

}  // namespace divodizara
