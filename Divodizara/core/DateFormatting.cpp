/*
 * Turns dates into text and text into dates by setting up a DateFormatter and asking it for one
 * result. Except in asString, each call builds a formatter of its own, so no setting carries over
 * from one call to the next. The setters must run before the final string() or date() call, which
 * reads whatever is set by then. Parsing failures come back as an empty optional straight from the
 * formatter.
 */
#include "Divodizara/core/DateFormatting.h"

#include <memory>
#include <string>

namespace divodizara {

using platform::Date;

std::string asString(Date date, std::optional<std::string_view> format) {
    if (format) return DateFormatter::with(*format)->string(date);
    // Taken once; the cache keeps it, so it is the same object DateFormatter::with("y-M-dd") gives.
    static const std::shared_ptr<const DateFormatter>* defaultFormatter =
        new std::shared_ptr<const DateFormatter>(DateFormatter::with("y-M-dd"));
    // The heap-held pointer is never deleted, so the default formatter stays usable while static
    // objects are destroyed at exit.
    return (*defaultFormatter)->string(date);
}

std::string string(Date date, std::string_view withFormat) {
    DateFormatter formatter;
    formatter.setDateFormat(std::string(withFormat));
    return formatter.string(date);
}

std::string dateString(Date date, DateFormatter::Style ofStyle) {
    DateFormatter formatter;
    // Both styles are set explicitly, so the result does not depend on what a new formatter starts
    // with.
    formatter.setTimeStyle(DateFormatter::Style::noStyle);
    formatter.setDateStyle(ofStyle);
    return formatter.string(date);
}

std::string dateTimeString(Date date, DateFormatter::Style ofStyle) {
    DateFormatter formatter;
    formatter.setDateStyle(ofStyle);
    formatter.setTimeStyle(ofStyle);
    return formatter.string(date);
}

std::string timeString(Date date, DateFormatter::Style ofStyle) {
    DateFormatter formatter;
    formatter.setDateStyle(DateFormatter::Style::noStyle);
    formatter.setTimeStyle(ofStyle);
    return formatter.string(date);
}

namespace {

std::string nameFromTemplate(Date date, std::string_view dateTemplate) {
    DateFormatter formatter;
    // The template is resolved to a pattern for the locale of this moment. A fresh formatter per
    // call keeps a pattern from outliving a change of locale.
    formatter.setLocalizedDateFormatFromTemplate(dateTemplate);
    return formatter.string(date);
}

}  // namespace

std::string dayName(Date date, DayNameStyle ofStyle) {
    switch (ofStyle) {
    case DayNameStyle::threeLetters: return nameFromTemplate(date, "EEE");
    case DayNameStyle::oneLetter: return nameFromTemplate(date, "EEEEE");
    case DayNameStyle::full: return nameFromTemplate(date, "EEEE");
    }
    // Reached only by a value outside the enumerators, which gives an empty name.
    return {};
}

std::string monthName(Date date, MonthNameStyle ofStyle) {
    switch (ofStyle) {
    case MonthNameStyle::threeLetters: return nameFromTemplate(date, "MMM");
    case MonthNameStyle::oneLetter: return nameFromTemplate(date, "MMMMM");
    case MonthNameStyle::full: return nameFromTemplate(date, "MMMM");
    }
    return {};
}

std::string iso8601String(Date date) {
    DateFormatter formatter;
    formatter.setLocale(Locale::posix());
    formatter.setTimeZone(TimeZone::gmt());
    formatter.setDateFormat("yyyy-MM-dd'T'HH:mm:ss.SSS");
    // The letter is added outside the pattern because an unquoted Z there is a field that prints
    // an offset such as +0000. It is true only because the zone was set to GMT above.
    return formatter.string(date) + "Z";
}

std::optional<Date> fromString(std::string_view strDate, std::string_view format, const Locale& locale,
                               std::optional<TimeZone> timeZoneFix) {
    DateFormatter formatter;
    formatter.setDateFormat(std::string(format));
    formatter.setLocale(locale);
    // An empty optional is passed through as it is and leaves the formatter on the current time
    // zone.
    formatter.setTimeZone(std::move(timeZoneFix));
    return formatter.date(strDate);
}

std::optional<Date> dateFromISO8601String(std::string_view iso8601String) {
    DateFormatter formatter;
    formatter.setLocale(Locale::posix());
    formatter.setTimeZone(TimeZone::current());
    formatter.setDateFormat("yyyy-MM-dd'T'HH:mm:ss.SSSZ");
    return formatter.date(iso8601String);
}

std::optional<Date> dateFromIntegerLiteral(std::int64_t integerLiteral) {
    DateFormatter formatter;
    formatter.setDateFormat("yyyyMMdd");
    // No zero padding is added, so 305 is parsed as the text "305".
    return formatter.date(std::to_string(integerLiteral));
}

}  // namespace divodizara
