#pragma once

// Calendar arithmetic on dates: the start of a day, adding amounts, differences, reading and
// changing one component, building a date from components.
//
// Unless a calendar is passed, every operation uses Calendar::current() read at the call, so
// results follow the user's time zone and week rules at that moment, and "now" is
// platform::Date::now() (the manual clock in tests). Additions of days and larger keep the time of
// day across daylight-saving changes; hours and smaller add elapsed time.
//
// Where the calendar cannot give a date (an amount that carries the date out of the calendar's
// span, or a date that is not a finite number), the additions return the date unchanged.

#include "divodizara_export.h"
#include "Divodizara/core/Calendar.h"
#include "platform/core/Date.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace divodizara {

using CalendarComponent = Calendar::Component;

// Start of a day and neighbouring days.

// 00:00:00 of the date's day in the current time zone (the first moment of the day where a time
// change skips midnight), rebuilt from the date's era, year, month and day.
DIVODIZARA_EXPORT platform::Date removingTimeStamp(platform::Date date);
// The start of today.
DIVODIZARA_EXPORT platform::Date todayBeginning();
// 00:00 of tomorrow: one calendar day after todayBeginning().
DIVODIZARA_EXPORT platform::Date tomorrow();
// The date rebuilt from its year, month and day alone.
DIVODIZARA_EXPORT platform::Date dateWithoutTime(platform::Date date);
// One calendar day before (after) the date, the time of day kept; now when the calendar gives no
// date.
DIVODIZARA_EXPORT platform::Date yesterday(platform::Date date);
DIVODIZARA_EXPORT platform::Date tomorrow(platform::Date date);

// Adding amounts (a negative amount goes back).

DIVODIZARA_EXPORT platform::Date plusSeconds(platform::Date date, std::int64_t seconds);
DIVODIZARA_EXPORT platform::Date plusHours(platform::Date date, std::int64_t hours);
DIVODIZARA_EXPORT platform::Date plusMins(platform::Date date, std::int64_t mins);
DIVODIZARA_EXPORT platform::Date plusDays(platform::Date date, std::int64_t days);
// Months carry: 31 January plus one month is the last day of February.
DIVODIZARA_EXPORT platform::Date addingMonth(platform::Date date, std::int64_t month);
DIVODIZARA_EXPORT platform::Date adding(platform::Date date, CalendarComponent component, std::int64_t value);
// Replaces the date with adding(date, component, value); leaves it unchanged when the calendar
// gives no date.
DIVODIZARA_EXPORT void add(platform::Date& date, CalendarComponent component, std::int64_t value);
// sec + 60 × mins + 3,600 × hrs + 86,400 × days seconds of elapsed time; no calendar involved.
DIVODIZARA_EXPORT platform::Date adding(platform::Date date, std::int64_t days, std::int64_t hrs, std::int64_t mins,
                                        std::int64_t sec);

// Differences and timestamps. (The seconds between two dates are platform::Date's operator-.)

// Seconds from `other` to the date (negative when the date is earlier), and the same in minutes,
// hours and days of 60, 3,600 and 86,400 seconds.
DIVODIZARA_EXPORT double secondsSince(platform::Date date, platform::Date other);
DIVODIZARA_EXPORT double minutesSince(platform::Date date, platform::Date other);
DIVODIZARA_EXPORT double hoursSince(platform::Date date, platform::Date other);
DIVODIZARA_EXPORT double daysSince(platform::Date date, platform::Date other);
// Whole units of the component from the date to `to` (year, month, day, hour, minute, second or
// nanosecond); 0 for any other component or when the calendar gives no value.
DIVODIZARA_EXPORT std::int64_t distance(platform::Date date, platform::Date to, CalendarComponent type);
// Seconds since 1 January 1970 00:00:00 UTC.
DIVODIZARA_EXPORT double unixTimestamp(platform::Date date);
DIVODIZARA_EXPORT platform::Date dateFromUnixTimestamp(double unixTimestamp);

// Reading components with the current calendar (weekday: 1 is Sunday).

DIVODIZARA_EXPORT int era(platform::Date date);
DIVODIZARA_EXPORT int year(platform::Date date);
DIVODIZARA_EXPORT int month(platform::Date date);
DIVODIZARA_EXPORT int day(platform::Date date);
DIVODIZARA_EXPORT int weekday(platform::Date date);
DIVODIZARA_EXPORT int hour(platform::Date date);
DIVODIZARA_EXPORT int minute(platform::Date date);
DIVODIZARA_EXPORT int second(platform::Date date);
DIVODIZARA_EXPORT int nanosecond(platform::Date date);
DIVODIZARA_EXPORT int weekOfYear(platform::Date date);
DIVODIZARA_EXPORT int weekOfMonth(platform::Date date);
// The nanosecond divided by 1,000,000, truncated.
DIVODIZARA_EXPORT int millisecond(platform::Date date);
// month ÷ (number of months × 0.25), rounded up: 1 for January to March, 4 for October to December.
DIVODIZARA_EXPORT int quarter(platform::Date date);
DIVODIZARA_EXPORT std::optional<int> weekDay(platform::Date date);
// The day of the month; always present.
DIVODIZARA_EXPORT std::optional<int> monthDay(platform::Date date);
// The current calendar.
DIVODIZARA_EXPORT Calendar calendar(platform::Date date);

// Changing one component. A value outside the component's range within the next larger unit of
// the date (years: 0 or less), or one for which the calendar gives no date, leaves the date
// unchanged. The change adds the difference to the current value with the calendar, so setting the
// month of 31 January to 2 gives the last day of February.

DIVODIZARA_EXPORT void setYear(platform::Date& date, int value);
DIVODIZARA_EXPORT void setMonth(platform::Date& date, int value);
DIVODIZARA_EXPORT void setDay(platform::Date& date, int value);
DIVODIZARA_EXPORT void setHour(platform::Date& date, int value);
DIVODIZARA_EXPORT void setMinute(platform::Date& date, int value);
DIVODIZARA_EXPORT void setSecond(platform::Date& date, int value);
DIVODIZARA_EXPORT void setNanosecond(platform::Date& date, int value);
// Sets the nanosecond to value × 1,000,000 within the date's second.
DIVODIZARA_EXPORT void setMillisecond(platform::Date& date, int value);
// The date with the component changed as the setters do it (year to nanosecond), or for any other
// component as Calendar::dateBySetting does; nothing where a setter would leave the date unchanged.
DIVODIZARA_EXPORT std::optional<platform::Date> changing(platform::Date date, CalendarComponent component,
                                                         std::int64_t value);

// Building dates.

// An argument of dateFromComponents: left at its default, given a value, or given as absent
// (std::nullopt).
template <class T>
class DateArgument {
public:
    DateArgument() = default;
    DateArgument(T value) : given_(true), value_(std::move(value)) {}
    DateArgument(std::nullopt_t) : given_(true) {}

    bool isDefault() const { return !given_; }
    // The given value (nothing when given as absent); only meaningful when not at its default.
    const std::optional<T>& value() const { return value_; }

private:
    bool given_ = false;
    std::optional<T> value_;
};

// The arguments of dateFromComponents, for designated initialisers:
// dateFromComponents({.hour = 9, .minute = 30, .second = 0}).
struct DateComponentArguments {
    DateArgument<Calendar> calendar{};
    DateArgument<TimeZone> timeZone{};
    DateArgument<std::int64_t> era{};
    DateArgument<std::int64_t> year{};
    DateArgument<std::int64_t> month{};
    DateArgument<std::int64_t> day{};
    DateArgument<std::int64_t> hour{};
    DateArgument<std::int64_t> minute{};
    DateArgument<std::int64_t> second{};
    DateArgument<std::int64_t> nanosecond{};
};

// The date that the calendar builds from the components. An argument left at its default is, for
// the calendar, the current calendar; for the time zone, the current one; for every number, that
// component of the current moment (so with every argument at its default this is now). The date
// components hold exactly the values so made; an argument passed as absent is left out. A calendar
// passed as absent gives no date (no other calendar is used in its place); so does a calendar that
// cannot build one.
DIVODIZARA_EXPORT std::optional<platform::Date> dateFromComponents(const DateComponentArguments& arguments = {});

// Calendar and locale operations.

// The number of days of the date's month in the calendar.
DIVODIZARA_EXPORT int numberOfDaysInMonth(const Calendar& calendar, platform::Date date);
// The flag of an ISO region code as two regional indicator symbols ("DE" gives 🇩🇪); nothing when
// the code is not one of Locale::isoRegionCodes() (compared exactly: "de" gives nothing).
DIVODIZARA_EXPORT std::optional<std::string> flagEmoji(std::string_view forRegionCode);

}  // namespace divodizara
