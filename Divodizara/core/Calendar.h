#pragma once

// The calendar behind the date helpers: time zones, locales, a Gregorian calendar and date
// components, on ICU.
//
// "Current" means the user's settings at the moment of the call, read afresh every time, so a test
// (or the user) that changes them is followed at once:
// - time zone: $TZ when set (an Olson name, with or without a leading ':', or a zoneinfo path),
//   else the zone /etc/localtime links to, else /etc/timezone; UTC for an empty $TZ, as the C
//   library reads it. Anything else (a POSIX rule such as "CET-1CEST,M3.5.0,M10.5.0/3") is left to
//   ICU's own detection, which prefers the system's zone file to such a rule;
// - locale: $LC_ALL, else $LC_TIME, else $LANG, with the POSIX codeset and modifier dropped
//   ("de_DE.UTF-8@euro" is "de_DE"); "C" and "POSIX" are "en_US_POSIX".
// The calendar is always Gregorian (Linux has no per-user calendar setting); its first weekday,
// minimum days in the first week and weekend come from the locale's region.
//
// Dates are platform::Date. ICU works in milliseconds, so the calendar reads and builds whole
// seconds and keeps the fraction of a second itself: the nanosecond component is the fraction of
// the date's second, and additions keep it.

#include "divodizara_export.h"
#include "platform/core/Date.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace divodizara {

// A time zone, named by its Olson identifier ("Europe/Berlin", "GMT").
class DIVODIZARA_EXPORT TimeZone {
public:
    // The user's time zone now (see the top of this file).
    static TimeZone current();
    // The zone of that identifier; nothing when ICU does not know it.
    static std::optional<TimeZone> named(std::string_view identifier);
    // Greenwich Mean Time, what the abbreviation "GMT" names.
    static TimeZone gmt();

    const std::string& identifier() const { return identifier_; }
    // The zone's offset from GMT at that moment, in seconds (daylight saving included).
    int secondsFromGMT(platform::Date date) const;

    friend bool operator==(const TimeZone&, const TimeZone&) = default;

private:
    explicit TimeZone(std::string identifier) : identifier_(std::move(identifier)) {}
    std::string identifier_;
};

// A locale, named by its identifier in ICU form ("de_DE", "en_US_POSIX").
class DIVODIZARA_EXPORT Locale {
public:
    // The identifier is normalised as the POSIX ones are: codeset and modifier dropped, "C" and
    // "POSIX" read as "en_US_POSIX", anything that is not a locale name read as "en_US_POSIX".
    explicit Locale(std::string_view identifier);

    // The user's locale for dates now (see the top of this file).
    static Locale current();
    // "en_US_POSIX": fixed English names and western digits, for machine-readable texts.
    static Locale posix() { return Locale("en_US_POSIX"); }
    // The two-letter ISO 3166 region codes, upper case.
    static const std::vector<std::string>& isoRegionCodes();
    // A POSIX locale name as an ICU identifier ("de_DE.UTF-8@euro" gives "de_DE").
    static std::string normalizedIdentifier(std::string_view posixName);

    const std::string& identifier() const { return identifier_; }

    friend bool operator==(const Locale&, const Locale&) = default;

private:
    std::string identifier_;
};

struct DateComponents;

// A Gregorian calendar with a time zone and a locale's week rules. A plain value: the ICU calendar
// is made for every operation (from a cached prototype), so a Calendar can be used from any thread.
class DIVODIZARA_EXPORT Calendar {
public:
    enum class Component {
        era,
        year,
        month,
        day,
        hour,
        minute,
        second,
        weekday,
        weekdayOrdinal,
        quarter,
        weekOfMonth,
        weekOfYear,
        yearForWeekOfYear,
        nanosecond,
        calendar,
        timeZone,
    };

    // A half-open range of component values, lowerBound ..< upperBound.
    struct Range {
        std::int64_t lowerBound = 0;
        std::int64_t upperBound = 0;
        bool contains(std::int64_t value) const { return value >= lowerBound && value < upperBound; }
        std::int64_t count() const { return upperBound - lowerBound; }
        friend bool operator==(const Range&, const Range&) = default;
    };

    // The user's calendar now: the current time zone and the current locale's week rules.
    static Calendar current();
    Calendar(TimeZone timeZone, Locale locale);

    const TimeZone& timeZone() const { return timeZone_; }
    void setTimeZone(TimeZone zone) { timeZone_ = std::move(zone); }
    const Locale& locale() const { return locale_; }
    // 1 is Sunday, 2 Monday.
    int firstWeekday() const;
    int minimumDaysInFirstWeek() const;

    // The value of one component for the date; nothing for calendar and timeZone.
    std::optional<std::int64_t> component(Component component, platform::Date date) const;
    // The listed components of the date (calendar and timeZone give this calendar and its zone).
    DateComponents dateComponents(const std::vector<Component>& components, platform::Date date) const;
    // The difference from `from` to `to` in whole units of the component, truncated toward zero
    // (negative when `to` is earlier). Days, months and years follow the calendar (a day across a
    // change to daylight-saving time is 23 hours); hours and smaller are elapsed time. Nothing for
    // calendar and timeZone, and for a nanosecond count that does not fit 64 bits.
    std::optional<std::int64_t> difference(Component component, platform::Date from, platform::Date to) const;

    // The date the components name. Missing components take their lowest values (the year 1970
    // when no year is given); out-of-range values carry into the larger units (minute 60 is the next
    // hour). The components' time zone, when present, replaces the calendar's. Nothing when the
    // components name no date ICU can represent.
    std::optional<platform::Date> date(const DateComponents& components) const;
    // `value` units of the component added to the date, carrying into larger units (31 January
    // plus one month is the last day of February). Days and larger keep the time of day across
    // daylight-saving changes; hours and smaller add elapsed time. Nothing for calendar and
    // timeZone, and when the sum leaves ICU's span.
    std::optional<platform::Date> dateByAdding(Component component, std::int64_t value, platform::Date date) const;
    // The date with one component set: the date itself when the component has that value already;
    // otherwise the first moment after the date at which the component has the value, at the start
    // of that unit (setting the hour to 5 at 10:20 gives 05:00:00 tomorrow). The nanosecond is set
    // within the date's own second. Nothing when no such moment follows (a past year) or for values
    // outside the component's range, calendar and timeZone.
    std::optional<platform::Date> dateBySetting(Component component, std::int64_t value, platform::Date date) const;
    // The first moment of the date's day (01:00 where midnight is skipped by a time change).
    platform::Date startOfDay(platform::Date date) const;
    // The range of the smaller component's values inside the larger unit that holds the date:
    // month in year, day in month, hour in day, minute in hour, second in minute, nanosecond in
    // second. Nothing for other pairs.
    std::optional<Range> range(Component smaller, Component larger, platform::Date date) const;

    bool isDateInToday(platform::Date date) const;
    bool isDateInYesterday(platform::Date date) const;
    bool isDateInTomorrow(platform::Date date) const;
    // Whether the date falls on a weekend day of the locale's region (Saturday and Sunday in most).
    bool isDateInWeekend(platform::Date date) const;
    // Whether the two dates lie in the same unit of the granularity: the same year, month, week
    // (weekOfYear and weekOfMonth: the same week), day (also for weekday and weekdayOrdinal),
    // hour, minute or second; nanosecond compares the dates. False for calendar and timeZone.
    bool isDate(platform::Date date1, platform::Date date2, Component granularity) const;

    // The locale's month names ("January" ...), twelve of them.
    std::vector<std::string> monthSymbols() const;

    friend bool operator==(const Calendar&, const Calendar&) = default;

private:
    TimeZone timeZone_;
    Locale locale_;
};

// Date components; every one may be absent. Values are those of the Gregorian calendar: month
// 1-12, weekday 1 (Sunday) to 7, era 0 (before Christ) or 1.
struct DIVODIZARA_EXPORT DateComponents {
    std::optional<Calendar> calendar{};
    std::optional<TimeZone> timeZone{};
    std::optional<std::int64_t> era{};
    std::optional<std::int64_t> year{};
    std::optional<std::int64_t> month{};
    std::optional<std::int64_t> day{};
    std::optional<std::int64_t> hour{};
    std::optional<std::int64_t> minute{};
    std::optional<std::int64_t> second{};
    std::optional<std::int64_t> nanosecond{};
    std::optional<std::int64_t> weekday{};
    std::optional<std::int64_t> weekdayOrdinal{};
    std::optional<std::int64_t> quarter{};
    std::optional<std::int64_t> weekOfMonth{};
    std::optional<std::int64_t> weekOfYear{};
    std::optional<std::int64_t> yearForWeekOfYear{};

    // The value of a numeric component (nothing for calendar and timeZone).
    std::optional<std::int64_t> value(Calendar::Component component) const;
    void setValue(Calendar::Component component, std::optional<std::int64_t> value);

    friend bool operator==(const DateComponents&, const DateComponents&) = default;
};

}  // namespace divodizara
