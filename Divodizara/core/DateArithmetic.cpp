/*
 * Moves, compares, reads and rebuilds dates by passing the calendar work to Calendar, fetched at
 * the time of the call, so no state is kept here between calls. The named additions funnel into
 * one call to dateByAdding, while the setters first go through a range check that yields an
 * optional and write to the caller's date only if it holds a value. A refusal by the calendar
 * turns into a fallback that differs by function: the unchanged date, the present moment, zero or
 * an empty optional.
 */
#include "Divodizara/core/DateArithmetic.h"

#include "Divodizara/core/TimeIntervals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace divodizara {

using platform::Date;
using C = Calendar::Component;

namespace {

bool isFinite(Date date) {
    return std::isfinite(date.timeIntervalSinceReferenceDate());
}

// A component the calendar cannot give reads as 0, which for hours, minutes, seconds and
// nanoseconds looks the same as a real zero.
int componentOf(Date date, C component) {
    return static_cast<int>(Calendar::current().component(component, date).value_or(0));
}

// The range check and addition behind the setters: nothing where a setter leaves the date as it is.
std::optional<Date> changedByAdding(Date date, C component, std::int64_t value) {
    const Calendar calendar = Calendar::current();
    if (component == C::year) {
        // A year has no larger unit to take a range from, so only the lower bound is tested here;
        // a year too far ahead is left for dateByAdding to refuse.
        if (value <= 0) return std::nullopt;
    } else {
        C larger;
        switch (component) {
        case C::month: larger = C::year; break;
        case C::day: larger = C::month; break;
        case C::hour: larger = C::day; break;
        case C::minute: larger = C::hour; break;
        case C::second: larger = C::minute; break;
        case C::nanosecond: larger = C::second; break;
        default: return std::nullopt;
        }
        // The range depends on the date itself: day 31 is refused while the date is in April. When
        // changing several components, the order of the calls therefore matters.
        auto range = calendar.range(component, larger, date);
        if (!range || !range->contains(value)) return std::nullopt;
    }
    auto current = calendar.component(component, date);
    if (!current) return std::nullopt;
    // Only the difference is added: setting day 25 on 10 March adds 25 - 10 = 15 days, and setting
    // day 4 adds -6.
    return calendar.dateByAdding(component, value - *current, date);
}

std::optional<Date> withMillisecond(Date date, std::int64_t value) {
    const Calendar calendar = Calendar::current();
    const std::int64_t nanoseconds = value * 1'000'000;  // value is an int: this cannot overflow
    // Testing the range first keeps the change inside the date's second: 250 becomes 250,000,000
    // and passes, while 1000 becomes 1,000,000,000, one past the last nanosecond, and is refused.
    auto range = calendar.range(C::nanosecond, C::second, date);
    if (!range || !range->contains(nanoseconds)) return std::nullopt;
    return calendar.dateBySetting(C::nanosecond, nanoseconds, date);
}

// An empty result leaves the caller's date alone, so the setters fail silently; changing() is the
// form that reports it.
void assign(Date& date, std::optional<Date> changed) {
    if (changed) date = *changed;
}

}  // namespace

Date removingTimeStamp(Date date) {
    // Must come before the calendar work, because a failure to rebuild the date further down ends
    // the process.
    if (!isFinite(date)) return date;
    const Calendar calendar = Calendar::current();
    // The era is needed because year numbers repeat on either side of year 1. The calendar and
    // time zone travel with the components, so the day is rebuilt under the settings it was read
    // with.
    auto components = calendar.dateComponents({C::calendar, C::timeZone, C::era, C::year, C::month, C::day}, date);
    auto start = calendar.date(components);
    if (!start) {
        // A lenient Gregorian calendar builds the start of every day it can hold a date of.
        std::fputs("Fatal error: Failed to strip time from Date object\n", stderr);
        std::abort();
    }
    return *start;
}

Date todayBeginning() {
    return removingTimeStamp(Date::now());
}

Date tomorrow() {
    const Date start = todayBeginning();
    return Calendar::current().dateByAdding(C::day, 1, start).value_or(start);
}

Date dateWithoutTime(Date date) {
    // Unlike removingTimeStamp, this carries no era, calendar or zone in the components, and a
    // failed rebuild returns the date as it came instead of aborting.
    if (!isFinite(date)) return date;
    const Calendar calendar = Calendar::current();
    auto components = calendar.dateComponents({C::year, C::month, C::day}, date);
    return calendar.date(components).value_or(date);
}

Date yesterday(Date date) {
    // The fallback is the present moment, not the given date, so plusDays(date, -1) differs from
    // this when the calendar refuses.
    return Calendar::current().dateByAdding(C::day, -1, date).value_or(Date::now());
}

Date tomorrow(Date date) {
    return Calendar::current().dateByAdding(C::day, 1, date).value_or(Date::now());
}

Date plusSeconds(Date date, std::int64_t seconds) {
    return adding(date, C::second, seconds);
}

Date plusHours(Date date, std::int64_t hours) {
    return adding(date, C::hour, hours);
}

Date plusMins(Date date, std::int64_t mins) {
    return adding(date, C::minute, mins);
}

Date plusDays(Date date, std::int64_t days) {
    return adding(date, C::day, days);
}

Date addingMonth(Date date, std::int64_t month) {
    return adding(date, C::month, month);
}

Date adding(Date date, CalendarComponent component, std::int64_t value) {
    return Calendar::current().dateByAdding(component, value, date).value_or(date);
}

void add(Date& date, CalendarComponent component, std::int64_t value) {
    assign(date, Calendar::current().dateByAdding(component, value, date));
}

Date adding(Date date, std::int64_t days, std::int64_t hrs, std::int64_t mins, std::int64_t sec) {
    // Works in fixed seconds: 1 day, 2 hours, 3 minutes and 4 seconds are 93,784. A day here is
    // 86,400 seconds even across a clock change, where plusDays would keep the time of day.
    return date + doubleFrom(days, hrs, mins, sec);
}

double secondsSince(Date date, Date other) {
    return date - other;
}

double minutesSince(Date date, Date other) {
    return secondsSince(date, other) / 60.0;
}

double hoursSince(Date date, Date other) {
    return secondsSince(date, other) / 3'600.0;
}

double daysSince(Date date, Date other) {
    // The result keeps its fraction: 36 hours are 129,600 seconds, which gives 1.5.
    return secondsSince(date, other) / 86'400.0;
}

std::int64_t distance(Date date, Date to, CalendarComponent type) {
    switch (type) {
    case C::year:
    case C::month:
    case C::day:
    case C::hour:
    case C::minute:
    case C::second:
    // Counts from date towards `to`, so a later `to` gives a positive number, the opposite sign to
    // daysSince(date, to).
    case C::nanosecond: return Calendar::current().difference(type, date, to).value_or(0);
    default: return 0;
    }
}

double unixTimestamp(Date date) {
    return date.timeIntervalSince1970();
}

Date dateFromUnixTimestamp(double unixTimestamp) {
    return Date::fromTimeIntervalSince1970(unixTimestamp);
}

int era(Date date) { return componentOf(date, C::era); }
int year(Date date) { return componentOf(date, C::year); }
int month(Date date) { return componentOf(date, C::month); }
int day(Date date) { return componentOf(date, C::day); }
int weekday(Date date) { return componentOf(date, C::weekday); }
int hour(Date date) { return componentOf(date, C::hour); }
int minute(Date date) { return componentOf(date, C::minute); }
int second(Date date) { return componentOf(date, C::second); }
int nanosecond(Date date) { return componentOf(date, C::nanosecond); }
int weekOfYear(Date date) { return componentOf(date, C::weekOfYear); }
int weekOfMonth(Date date) { return componentOf(date, C::weekOfMonth); }

int millisecond(Date date) {
    return nanosecond(date) / 1'000'000;
}

int quarter(Date date) {
    const Calendar calendar = Calendar::current();
    const auto monthCount = static_cast<double>(calendar.monthSymbols().size());
    const auto value = static_cast<double>(calendar.component(C::month, date).value_or(0));
    // Guards the division below. With 12 months a quarter spans 12 × 0.25 = 3, so month 3 gives 1
    // and month 4 gives 1.33, rounded up to 2.
    if (monthCount == 0) return 0;
    return static_cast<int>(std::ceil(value / (monthCount * 0.25)));
}

std::optional<int> weekDay(Date date) {
    // Keeps a missing value distinct from a number, whereas weekday() turns it into 0.
    auto value = Calendar::current().dateComponents({C::weekday}, date).weekday;
    if (!value) return std::nullopt;
    return static_cast<int>(*value);
}

std::optional<int> monthDay(Date date) {
    // Goes through day(), so a component the calendar cannot give arrives as 0 and not as an empty
    // optional.
    return day(date);
}

Calendar calendar(Date) {
    return Calendar::current();
}

void setYear(Date& date, int value) { assign(date, changedByAdding(date, C::year, value)); }
void setMonth(Date& date, int value) { assign(date, changedByAdding(date, C::month, value)); }
void setDay(Date& date, int value) { assign(date, changedByAdding(date, C::day, value)); }
void setHour(Date& date, int value) { assign(date, changedByAdding(date, C::hour, value)); }
void setMinute(Date& date, int value) { assign(date, changedByAdding(date, C::minute, value)); }
void setSecond(Date& date, int value) { assign(date, changedByAdding(date, C::second, value)); }
void setNanosecond(Date& date, int value) { assign(date, changedByAdding(date, C::nanosecond, value)); }
void setMillisecond(Date& date, int value) { assign(date, withMillisecond(date, value)); }

// The components listed here must match those changedByAdding handles, since it returns nothing
// for others.
std::optional<Date> changing(Date date, CalendarComponent component, std::int64_t value) {
    switch (component) {
    case C::year:
    case C::month:
    case C::day:
    case C::hour:
    case C::minute:
    case C::second:
    case C::nanosecond: return changedByAdding(date, component, value);
    default: return Calendar::current().dateBySetting(component, value, date);
    }
}

std::optional<Date> dateFromComponents(const DateComponentArguments& arguments) {
    // Read once so that the defaulted numbers describe a single instant; separate reads could
    // straddle a minute or midnight and mix two moments.
    const Date now = Date::now();
    const Calendar current = Calendar::current();
    const std::optional<Calendar> calendar = arguments.calendar.isDefault() ? current : arguments.calendar.value();
    if (!calendar) return std::nullopt;

    DateComponents components;
    components.calendar = calendar;
    components.timeZone = arguments.timeZone.isDefault() ? TimeZone::current() : arguments.timeZone.value();
    auto take = [&](const DateArgument<std::int64_t>& argument, C component) {
        // Defaults are read with the current calendar even when another was passed. Giving only
        // hour 9, minute 30 and second 0 keeps the present nanosecond, so a whole second needs
        // nanosecond 0 as well.
        components.setValue(component, argument.isDefault() ? current.component(component, now) : argument.value());
    };
    take(arguments.era, C::era);
    take(arguments.year, C::year);
    take(arguments.month, C::month);
    take(arguments.day, C::day);
    take(arguments.hour, C::hour);
    take(arguments.minute, C::minute);
    take(arguments.second, C::second);
    take(arguments.nanosecond, C::nanosecond);
    return calendar->date(components);
}

int numberOfDaysInMonth(const Calendar& calendar, Date date) {
    auto range = calendar.range(C::day, C::month, date);
    // A calendar that gives no range yields 0, so check before dividing by the result or counting
    // down from it.
    return range ? static_cast<int>(range->count()) : 0;
}

std::optional<std::string> flagEmoji(std::string_view forRegionCode) {
    const auto& codes = Locale::isoRegionCodes();
    if (std::find(codes.begin(), codes.end(), forRegionCode) == codes.end()) return std::nullopt;
    // The codes are ASCII letters; each becomes its regional indicator symbol, U+1F1E6 for A.
    std::string flag;
    for (unsigned char letter : forRegionCode) {
        // Shifts A (65) to 127462, which is U+1F1E6; D (68) becomes 127465, U+1F1E9. The unsigned
        // loop variable keeps the sum from going below the offset.
        const char32_t scalar = letter + 127397;
        if (scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) continue;
        // These symbols lie above U+FFFF, so UTF-8 needs four bytes, taking 3, 6, 6 and 6 bits
        // from the top: U+1F1E9 becomes F0 9F 87 A9. A two-letter code thus gives eight bytes.
        flag.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
        flag.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
        flag.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        flag.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    }
    return flag;
}

}  // namespace divodizara
