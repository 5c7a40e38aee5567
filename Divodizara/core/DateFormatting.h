#pragma once

// Dates to text and text to dates, always through DateFormatter and its Unicode date field
// patterns.
//
// asString() is the one operation that shares formatters: it takes the process-wide formatter of
// its pattern (DateFormatter::with), so the dates the application displays do not build a formatter
// each. Every other operation makes a formatter per call. Unless an operation names a locale or
// time zone, the user's current ones are used, read at the call.

#include "divodizara_export.h"
#include "Divodizara/core/Calendar.h"
#include "Divodizara/core/DateFormatter.h"
#include "platform/core/Date.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace divodizara {

enum class DayNameStyle { threeLetters, oneLetter, full };
enum class MonthNameStyle { threeLetters, oneLetter, full };

// The date in the shared formatter of the pattern, or without a pattern in the default one, the
// shared formatter of "y-M-dd" (5 March 2024 gives "2024-3-05").
DIVODIZARA_EXPORT std::string asString(platform::Date date, std::optional<std::string_view> format = std::nullopt);
// The date in a new formatter with the pattern.
DIVODIZARA_EXPORT std::string string(platform::Date date, std::string_view withFormat);
// The date alone, the date and time, or the time alone, in the locale's form of the style.
DIVODIZARA_EXPORT std::string dateString(platform::Date date, DateFormatter::Style ofStyle);
DIVODIZARA_EXPORT std::string dateTimeString(platform::Date date, DateFormatter::Style ofStyle);
DIVODIZARA_EXPORT std::string timeString(platform::Date date, DateFormatter::Style ofStyle);
// The weekday's (month's) name in the current locale: abbreviated (threeLetters), narrow
// (oneLetter) or full, in the stand-alone form the locale uses for a name on its own.
DIVODIZARA_EXPORT std::string dayName(platform::Date date, DayNameStyle ofStyle);
DIVODIZARA_EXPORT std::string monthName(platform::Date date, MonthNameStyle ofStyle);
// "yyyy-MM-dd'T'HH:mm:ss.SSS" in GMT with western digits, and "Z": 2001-01-01T00:00:00.000Z for
// the reference date, whatever the local time zone. Milliseconds are cut, not rounded.
DIVODIZARA_EXPORT std::string iso8601String(platform::Date date);

// The date that `strDate` names in the pattern, the locale and the time zone (the current one when
// none is given); nothing when the text does not follow the pattern or names no valid date.
DIVODIZARA_EXPORT std::optional<platform::Date> fromString(std::string_view strDate, std::string_view format,
                                                           const Locale& locale,
                                                           std::optional<TimeZone> timeZoneFix = std::nullopt);
// The date of a text of the form "yyyy-MM-dd'T'HH:mm:ss.SSSZ" ("2001-01-01T00:00:00.000+0000");
// the zone written in the text decides the instant.
DIVODIZARA_EXPORT std::optional<platform::Date> dateFromISO8601String(std::string_view iso8601String);
// The date an integer names read as "yyyyMMdd" (20240305 is 5 March 2024, 00:00 local time); the
// integer's decimal text is parsed as it is, so 20241305 and negative numbers give nothing.
DIVODIZARA_EXPORT std::optional<platform::Date> dateFromIntegerLiteral(std::int64_t integerLiteral);

}  // namespace divodizara
