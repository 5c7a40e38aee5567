#pragma once

// The calendar period around a date: where it starts and ends, the date pulled to the nearest five,
// ten, fifteen, thirty or sixty minutes, yes-or-no tests (past, future, today, weekend, current
// week, between two dates, within some units of another date), and random dates in a range.
//
// Every operation reads Calendar::current() (time zone, first weekday and weekend of the user's
// region) at the call; "now" is platform::Date::now(). Nothing is kept between calls.

#include "divodizara_export.h"
#include "Divodizara/core/Calendar.h"
#include "platform/core/Date.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <random>

namespace divodizara {

// Half-open range of dates, lowerBound ..< upperBound.
struct DateRange {
    platform::Date lowerBound;
    platform::Date upperBound;
    friend bool operator==(const DateRange&, const DateRange&) = default;
};

// Closed range of dates, lowerBound ... upperBound.
struct ClosedDateRange {
    platform::Date lowerBound;
    platform::Date upperBound;
    friend bool operator==(const ClosedDateRange&, const ClosedDateRange&) = default;
};

// Periods: the first moment of the second, minute, hour, day, week (weekOfYear and weekOfMonth
// alike: the locale's first weekday at 00:00), month or year that holds the date, and the last whole
// second of it (the start of the next one minus one second: 23:59:59 for a day; for a second, the
// second itself). No fractions of a second. Nothing for any other component.
DIVODIZARA_EXPORT std::optional<platform::Date> beginning(platform::Date date, Calendar::Component of);
DIVODIZARA_EXPORT std::optional<platform::Date> end(platform::Date date, Calendar::Component of);

// Rounding to the nearest step of minutes; seconds take no part (for five minutes 10:02:59 gives
// 10:00 and 10:03:00 gives 10:05), a remainder of half the step or more goes up (for an even step),
// and a minute of 60 carries into the next hour and day.
DIVODIZARA_EXPORT platform::Date nearestFiveMinutes(platform::Date date);
DIVODIZARA_EXPORT platform::Date nearestTenMinutes(platform::Date date);
DIVODIZARA_EXPORT platform::Date nearestQuarterHour(platform::Date date);
DIVODIZARA_EXPORT platform::Date nearestHalfHour(platform::Date date);
// The start of the date's hour, or of the next hour from minute 30 on.
DIVODIZARA_EXPORT platform::Date nearestHour(platform::Date date);

// Tests.

DIVODIZARA_EXPORT bool isInFuture(platform::Date date);
DIVODIZARA_EXPORT bool isInPast(platform::Date date);
DIVODIZARA_EXPORT bool isInToday(platform::Date date);
DIVODIZARA_EXPORT bool isInYesterday(platform::Date date);
DIVODIZARA_EXPORT bool isInTomorrow(platform::Date date);
// The locale's region decides which days are the weekend.
DIVODIZARA_EXPORT bool isInWeekend(platform::Date date);
DIVODIZARA_EXPORT bool isWorkday(platform::Date date);
DIVODIZARA_EXPORT bool isInCurrentWeek(platform::Date date);
DIVODIZARA_EXPORT bool isInCurrentMonth(platform::Date date);
DIVODIZARA_EXPORT bool isInCurrentYear(platform::Date date);
// Whether the date lies in the same unit of the component as now (Calendar::isDate).
DIVODIZARA_EXPORT bool isInCurrent(platform::Date date, Calendar::Component component);
// Whether the date lies between the bounds, given in either order; a date equal to a bound counts
// only with includeBounds.
DIVODIZARA_EXPORT bool isBetween(platform::Date date, platform::Date date1, platform::Date date2, bool includeBounds);
// Whether the calendar's difference from the date to `of`, in whole units of the component, is at
// most `value` either way. False for calendar and timeZone, which have no number.
DIVODIZARA_EXPORT bool isWithin(platform::Date date, std::uint64_t value, Calendar::Component component,
                                platform::Date of);

// Random dates, drawn uniformly on the seconds since the reference date. The range's bounds must be
// in order and a half-open range must not be empty; where they are not, the lower bound is the
// answer.

namespace detail {
DIVODIZARA_EXPORT std::mt19937_64& dateRandomEngine();

template <class Generator>
platform::Date randomBetween(double lower, double upper, bool closed, Generator& generator) {
    if (!(lower < upper)) return platform::Date(lower);
    // A closed range includes its upper bound: draw below the next double above it.
    const double top = closed ? std::nextafter(upper, INFINITY) : upper;
    double value = std::uniform_real_distribution<double>(lower, top)(generator);
    // The distribution may round up to its (excluded) upper end.
    if (value >= top) value = closed ? upper : std::nextafter(upper, lower);
    return platform::Date(value);
}
}  // namespace detail

template <class Generator>
platform::Date random(const DateRange& in, Generator& using_) {
    return detail::randomBetween(in.lowerBound.timeIntervalSinceReferenceDate(),
                                 in.upperBound.timeIntervalSinceReferenceDate(), false, using_);
}

template <class Generator>
platform::Date random(const ClosedDateRange& in, Generator& using_) {
    return detail::randomBetween(in.lowerBound.timeIntervalSinceReferenceDate(),
                                 in.upperBound.timeIntervalSinceReferenceDate(), true, using_);
}

// With the system's generator (seeded from the operating system, one per thread).
DIVODIZARA_EXPORT platform::Date random(const DateRange& in);
DIVODIZARA_EXPORT platform::Date random(const ClosedDateRange& in);

}  // namespace divodizara
