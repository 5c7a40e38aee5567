#include "Divodizara/core/DateFormatter.h"

#include "Divodizara/core/CalendarICU.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>

#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace divodizara {

using platform::Date;
using namespace icu_detail;

namespace {

icu::DateFormat::EStyle icuStyle(DateFormatter::Style style) {
    switch (style) {
    case DateFormatter::Style::noStyle: return icu::DateFormat::kNone;
    case DateFormatter::Style::shortStyle: return icu::DateFormat::kShort;
    case DateFormatter::Style::mediumStyle: return icu::DateFormat::kMedium;
    case DateFormatter::Style::longStyle: return icu::DateFormat::kLong;
    case DateFormatter::Style::fullStyle: return icu::DateFormat::kFull;
    }
    return icu::DateFormat::kNone;
}

// The locale's pattern for a template. Pattern generators are slow to make and not thread-safe,
// and the answers never change, so the answers are remembered.
std::string bestPattern(const Locale& locale, std::string_view dateTemplate) {
    static std::mutex mutex;
    static auto* patterns = new std::map<std::pair<std::string, std::string>, std::string>();
    std::lock_guard lock(mutex);
    auto key = std::make_pair(locale.identifier(), std::string(dateTemplate));
    if (auto it = patterns->find(key); it != patterns->end()) return it->second;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icuLocale(locale), status));
    std::string pattern(dateTemplate);
    if (U_SUCCESS(status) && generator) {
        auto best = generator->getBestPattern(toUnicode(dateTemplate), status);
        if (U_SUCCESS(status)) pattern = toUTF8(best);
    }
    patterns->emplace(std::move(key), pattern);
    return pattern;
}

}  // namespace

struct DateFormatter::Impl {
    mutable std::mutex mutex;
    std::string pattern;
    Style dateStyle = Style::noStyle;
    Style timeStyle = Style::noStyle;
    std::optional<Locale> locale;
    std::optional<TimeZone> zone;

    // The ICU formatter for the settings above and the locale and zone it was made for; remade when
    // a setting or the resolved locale or zone changes.
    mutable std::unique_ptr<icu::DateFormat> made;
    mutable bool stale = true;
    mutable std::string madeLocale;
    mutable std::string madeZone;

    // Called with the lock held. Null when the settings describe no text (no pattern, no styles)
    // or ICU cannot make the formatter.
    icu::DateFormat* formatter(const Locale& useLocale, const TimeZone& useZone) const {
        if (!stale && made && madeLocale == useLocale.identifier() && madeZone == useZone.identifier())
            return made.get();
        made.reset();
        stale = false;
        madeLocale = useLocale.identifier();
        madeZone = useZone.identifier();
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::DateFormat> format;
        if (!pattern.empty()) {
            format = std::make_unique<icu::SimpleDateFormat>(toUnicode(pattern), icuLocale(useLocale), status);
        } else if (dateStyle != Style::noStyle || timeStyle != Style::noStyle) {
            format.reset(icu::DateFormat::createDateTimeInstance(icuStyle(dateStyle), icuStyle(timeStyle),
                                                                 icuLocale(useLocale)));
        }
        if (!format || U_FAILURE(status)) return nullptr;
        // Always the Gregorian calendar, whatever the locale's default calendar, as Calendar has it.
        if (auto calendar = makeCalendar(useZone, useLocale)) format->adoptCalendar(calendar.release());
        else format->adoptTimeZone(makeTimeZone(useZone).release());
        format->setLenient(false);
        made = std::move(format);
        return made.get();
    }
};

DateFormatter::DateFormatter() : impl_(std::make_unique<Impl>()) {}
DateFormatter::~DateFormatter() = default;

std::shared_ptr<const DateFormatter> DateFormatter::with(std::string_view pattern) {
    // One formatter per pattern for the whole process; the lock is held while a missing one is made,
    // so concurrent first requests end with one formatter.
    static std::mutex mutex;
    static auto* cache = new std::unordered_map<std::string, std::shared_ptr<const DateFormatter>>();
    std::lock_guard lock(mutex);
    auto& entry = (*cache)[std::string(pattern)];
    if (!entry) {
        auto formatter = std::make_shared<DateFormatter>();
        formatter->setDateFormat(std::string(pattern));
        entry = std::move(formatter);
    }
    return entry;
}

std::string DateFormatter::dateFormat() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->pattern;
}

void DateFormatter::setDateFormat(std::string pattern) {
    std::lock_guard lock(impl_->mutex);
    impl_->pattern = std::move(pattern);
    impl_->stale = true;
}

DateFormatter::Style DateFormatter::dateStyle() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->dateStyle;
}

void DateFormatter::setDateStyle(Style style) {
    std::lock_guard lock(impl_->mutex);
    impl_->dateStyle = style;
    impl_->pattern.clear();
    impl_->stale = true;
}

DateFormatter::Style DateFormatter::timeStyle() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->timeStyle;
}

void DateFormatter::setTimeStyle(Style style) {
    std::lock_guard lock(impl_->mutex);
    impl_->timeStyle = style;
    impl_->pattern.clear();
    impl_->stale = true;
}

void DateFormatter::setLocalizedDateFormatFromTemplate(std::string_view dateTemplate) {
    std::lock_guard lock(impl_->mutex);
    impl_->pattern = bestPattern(impl_->locale.value_or(Locale::current()), dateTemplate);
    impl_->stale = true;
}

std::optional<Locale> DateFormatter::locale() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->locale;
}

void DateFormatter::setLocale(std::optional<Locale> locale) {
    std::lock_guard lock(impl_->mutex);
    impl_->locale = std::move(locale);
    impl_->stale = true;
}

std::optional<TimeZone> DateFormatter::timeZone() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->zone;
}

void DateFormatter::setTimeZone(std::optional<TimeZone> zone) {
    std::lock_guard lock(impl_->mutex);
    impl_->zone = std::move(zone);
    impl_->stale = true;
}

namespace {

// The locale and zone a formatter uses now: its own, or the user's current ones. The current ones
// are read outside the formatter's lock (they touch the environment and the file system).
std::pair<Locale, TimeZone> settingsInForce(std::optional<Locale> locale, std::optional<TimeZone> zone) {
    return {locale ? std::move(*locale) : Locale::current(), zone ? std::move(*zone) : TimeZone::current()};
}

}  // namespace

std::string DateFormatter::string(Date date) const {
    if (!std::isfinite(date.timeIntervalSinceReferenceDate())) return {};
    auto [useLocale, useZone] = settingsInForce(locale(), timeZone());
    std::lock_guard lock(impl_->mutex);
    auto* format = impl_->formatter(useLocale, useZone);
    if (!format) return {};
    icu::UnicodeString text;
    format->format(toUDate(date), text);
    return toUTF8(text);
}

std::optional<Date> DateFormatter::date(std::string_view text) const {
    auto [useLocale, useZone] = settingsInForce(locale(), timeZone());
    std::lock_guard lock(impl_->mutex);
    auto* format = impl_->formatter(useLocale, useZone);
    if (!format) return std::nullopt;
    const icu::UnicodeString input = toUnicode(text);
    // Fields the text does not give keep the values of 1 January 2000 at midnight.
    std::unique_ptr<icu::Calendar> calendar(format->getCalendar()->clone());
    UErrorCode status = U_ZERO_ERROR;
    calendar->clear();
    calendar->set(2000, UCAL_JANUARY, 1, 0, 0, 0);
    calendar->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    icu::ParsePosition position(0);
    format->parse(input, *calendar, position);
    if (position.getErrorIndex() != -1 || position.getIndex() != input.length()) return std::nullopt;
    UDate millis = calendar->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return fromUDate(millis);
}

}  // namespace divodizara
