#pragma once

// Internal to the library: the ICU side of Calendar.h, shared by the calendar and the date
// formatter. Not exported.

#include "Divodizara/core/Calendar.h"

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>
#include <string>
#include <string_view>

namespace divodizara::icu_detail {

// Milliseconds since 1970, cut down to the whole millisecond (ICU's time unit).
inline UDate toUDate(platform::Date date) {
    return std::floor(date.timeIntervalSince1970() * 1000.0);
}
// Milliseconds since 1970 of the date's whole second.
inline UDate toUDateWholeSecond(platform::Date date) {
    return std::floor(date.timeIntervalSince1970()) * 1000.0;
}
inline platform::Date fromUDate(UDate millis) {
    return platform::Date::fromTimeIntervalSince1970(millis / 1000.0);
}
// The part of the date below its whole second, in seconds (0 <= fraction < 1).
inline double secondFraction(platform::Date date) {
    const double t = date.timeIntervalSinceReferenceDate();
    return t - std::floor(t);
}

inline icu::UnicodeString toUnicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}
inline std::string toUTF8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

icu::Locale icuLocale(const Locale& locale);
// A new ICU zone for the identifier (never null; GMT when ICU cannot make one).
std::unique_ptr<icu::TimeZone> makeTimeZone(const TimeZone& zone);
// A new lenient Gregorian calendar with the zone and the locale's week rules, cloned from a cached
// prototype; null only when ICU fails to make one at all.
std::unique_ptr<icu::Calendar> makeCalendar(const TimeZone& zone, const Locale& locale);

}  // namespace divodizara::icu_detail
