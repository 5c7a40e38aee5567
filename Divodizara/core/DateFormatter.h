#pragma once

// DateFormatter: dates to text and back, on ICU's SimpleDateFormat, with the Unicode date field
// patterns ("y-M-dd", "yyyy-MM-dd'T'HH:mm:ss.SSSZ") and the none/short/medium/long/full styles.
//
// A formatter without a locale or time zone of its own uses the user's current ones (Calendar.h),
// read again at every call, so one formatter kept for a long time follows changes of either. The
// calendar is Gregorian. Parsing is strict: the whole text must follow the pattern and name a valid
// date ("20241305" is no date in "yyyyMMdd").
//
// Every operation may be called from any thread: the formatter keeps its ICU formatter behind a
// lock of its own, because ICU's formatters must not be used by two threads at once.

#include "divodizara_export.h"
#include "Divodizara/core/Calendar.h"
#include "platform/core/Date.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace divodizara {

class DIVODIZARA_EXPORT DateFormatter {
public:
    // The platform's styles, with their raw values.
    enum class Style { noStyle = 0, shortStyle = 1, mediumStyle = 2, longStyle = 3, fullStyle = 4 };

    DateFormatter();
    ~DateFormatter();
    DateFormatter(const DateFormatter&) = delete;
    DateFormatter& operator=(const DateFormatter&) = delete;

    // The process-wide formatter for a fixed pattern: made on the first request, kept for the
    // process, and the same object for every later request of that pattern (patterns are compared
    // as whole texts, letter case included). Its only setting is the pattern; it cannot be changed.
    static std::shared_ptr<const DateFormatter> with(std::string_view pattern);

    // The fixed pattern; setting one replaces the styles, and setting a style clears the pattern.
    std::string dateFormat() const;
    void setDateFormat(std::string pattern);
    Style dateStyle() const;
    void setDateStyle(Style style);
    Style timeStyle() const;
    void setTimeStyle(Style style);
    // Sets the pattern that the locale uses for the fields of a template ("EEEE" gives "cccc",
    // the stand-alone weekday name), using the formatter's locale, or the current one, now.
    void setLocalizedDateFormatFromTemplate(std::string_view dateTemplate);

    // Nothing: the user's current locale (time zone) at every call.
    std::optional<Locale> locale() const;
    void setLocale(std::optional<Locale> locale);
    std::optional<TimeZone> timeZone() const;
    void setTimeZone(std::optional<TimeZone> zone);

    // The date as text; empty when both styles are noStyle and no pattern is set.
    std::string string(platform::Date date) const;
    // The date the text names, or nothing when the text does not follow the pattern completely or
    // names no valid date. Fields the pattern lacks are those of 1 January 2000, 00:00:00 in the
    // formatter's time zone (a pattern of a day gives its midnight).
    std::optional<platform::Date> date(std::string_view text) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace divodizara
