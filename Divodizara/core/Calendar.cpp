/*
 * Calendar arithmetic, time zones and locales on top of ICU. An operation that needs ICU makes a
 * Work, which clones a prototype calendar for the zone and locale, sets it to a moment or to
 * fields, and reads the answer back, so no calendar is shared between operations. Moments go into
 * Work as whole seconds, and the fraction is handled apart. The caches of known zones, detected
 * zones and prototypes last as long as the process, each behind its own mutex. Invalid input and
 * ICU errors mostly come back as an empty optional, otherwise as a neutral fallback.
 */
#include "Divodizara/core/Calendar.h"

#include "Divodizara/core/CalendarICU.h"

#include <unicode/dtfmtsym.h>
#include <unicode/gregocal.h>
#include <unicode/strenum.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <utility>

namespace divodizara {

using platform::Date;
using Component = Calendar::Component;

namespace icu_detail {

namespace {

// The identifier of the zone ICU returns for a name it does not recognise.
constexpr std::string_view kUnknownZone = "Etc/Unknown";

// createTimeZone does not fail on an unknown name but returns a substitute zone, so the name is
// judged by the identifier of the zone that comes back.
bool icuKnowsZone(const std::string& identifier) {
    if (identifier.empty()) return false;
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(toUnicode(identifier)));
    return zone && toUTF8([&] {
                       icu::UnicodeString id;
                       zone->getID(id);
                       return id;
                   }()) != kUnknownZone;
}

// Whether ICU knows the identifier, remembered: the answer never changes while the process runs,
// and the time zone is resolved at every date operation.
bool isKnownZone(const std::string& identifier) {
    static std::mutex mutex;
    // The map is allocated and not freed, so a lookup made while other statics are being destroyed
    // still finds it. The lock is held through the ICU lookup, so two threads do not resolve the
    // same name twice.
    static auto* known = new std::map<std::string, bool, std::less<>>();
    std::lock_guard lock(mutex);
    if (auto it = known->find(identifier); it != known->end()) return it->second;
    const bool answer = icuKnowsZone(identifier);
    known->emplace(identifier, answer);
    return answer;
}

// An Olson name out of a zoneinfo path ("/usr/share/zoneinfo/posix/Europe/Berlin" gives
// "Europe/Berlin"); the text itself when it names no such path.
std::string zoneFromPath(std::string_view path) {
    constexpr std::string_view marker = "zoneinfo/";
    // The last marker counts, in case the directory name occurs more than once in the path. A
    // plain "Europe/Berlin" has no marker and passes through whole.
    if (auto at = path.rfind(marker); at != std::string_view::npos) path.remove_prefix(at + marker.size());
    for (std::string_view prefix : {std::string_view("posix/"), std::string_view("right/")})
        if (path.starts_with(prefix)) path.remove_prefix(prefix.size());
    return std::string(path);
}

// ICU's own detection (it reads TZ and the system files and matches offsets and names), for
// settings the simple rules above cannot read. Its host functions are not thread-safe, hence the
// lock; the answer is remembered per value of TZ.
std::string detectedByICU(const std::string& tzValue) {
    static std::mutex mutex;
    static auto* detected = new std::map<std::string, std::string, std::less<>>();
    std::lock_guard lock(mutex);
    if (auto it = detected->find(tzValue); it != detected->end()) return it->second;
    // ICU hands back an unknown TZ value as the identifier of a zone that behaves as UTC; the C
    // library reads such a value as UTC too.
    std::string identifier = "UTC";
    if (std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone()); zone) {
        icu::UnicodeString id;
        zone->getID(id);
        // isKnownZone takes its own mutex while this one is held. That cannot deadlock, because
        // isKnownZone does not call back into this function.
        if (auto text = toUTF8(id); isKnownZone(text)) identifier = text;
    }
    // The fallback "UTC" is remembered as well, so a later change to the system files is not
    // noticed for the same TZ value.
    detected->emplace(tzValue, identifier);
    return identifier;
}

// Tries the sources in order: TZ, the target of /etc/localtime, the name in /etc/timezone, then
// ICU's detection. Once TZ is set, the two files are not read here, whatever its value. Nothing is
// cached at this level, so a changed TZ or link takes effect at the next call.
std::string currentZoneIdentifier() {
    if (const char* tz = std::getenv("TZ")) {
        std::string_view value(tz);
        // The C library reads an empty TZ as UTC.
        if (value.empty()) return "UTC";
        // POSIX allows a leading colon before an implementation-defined name, so ":Europe/Berlin"
        // is looked up as "Europe/Berlin".
        if (value.front() == ':') value.remove_prefix(1);
        if (auto name = zoneFromPath(value); isKnownZone(name)) return name;
        // The raw value, colon included, is the cache key. Values such as "CET-1CEST", with
        // offsets in them, may end up here.
        return detectedByICU(tz);
    }
    std::array<char, PATH_MAX> buffer{};
    // readlink writes no terminating zero, so the name is built from the returned length. It
    // returns -1 when the file is a copy and not a link, and the search moves on to /etc/timezone.
    if (auto n = ::readlink("/etc/localtime", buffer.data(), buffer.size() - 1); n > 0) {
        if (auto name = zoneFromPath(std::string_view(buffer.data(), static_cast<std::size_t>(n))); isKnownZone(name))
            return name;
    }
    if (std::ifstream file("/etc/timezone"); file) {
        std::string line;
        std::getline(file, line);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.pop_back();
        // An empty or missing first line counts as unknown and falls through to ICU.
        if (isKnownZone(line)) return line;
    }
    // The empty key stands for an unset TZ. It cannot clash with a TZ that is set but empty, since
    // that case has already returned "UTC".
    return detectedByICU("");
}

// The defaulted comparison orders keys by zone and then by locale, which is what std::map needs.
struct PrototypeKey {
    std::string zone;
    std::string locale;
    auto operator<=>(const PrototypeKey&) const = default;
};

}  // namespace

icu::Locale icuLocale(const Locale& locale) {
    return icu::Locale(locale.identifier().c_str());
}

std::unique_ptr<icu::TimeZone> makeTimeZone(const TimeZone& zone) {
    std::unique_ptr<icu::TimeZone> made(icu::TimeZone::createTimeZone(toUnicode(zone.identifier())));
    // getGMT returns a zone that ICU owns, so it is cloned before the unique_ptr takes it. Callers
    // use the result without a null check and rely on this fallback.
    if (!made) made.reset(icu::TimeZone::getGMT()->clone());
    return made;
}

std::unique_ptr<icu::Calendar> makeCalendar(const TimeZone& zone, const Locale& locale) {
    // Making a calendar loads zone and week data; cloning a prototype is much cheaper. The
    // prototypes are few (one per zone and locale in use) and kept for the process.
    static std::mutex mutex;
    static auto* prototypes = new std::map<PrototypeKey, std::unique_ptr<icu::Calendar>>();
    std::lock_guard lock(mutex);
    // The lookup inserts an empty slot for a new key. If construction fails below, the slot stays
    // empty and the next call tries again.
    auto& prototype = (*prototypes)[PrototypeKey{zone.identifier(), locale.identifier()}];
    if (!prototype) {
        UErrorCode status = U_ZERO_ERROR;
        // The calendar takes ownership of the zone, hence the release.
        auto calendar = std::make_unique<icu::GregorianCalendar>(makeTimeZone(zone).release(), icuLocale(locale), status);
        if (U_FAILURE(status)) return nullptr;
        // Lenient calendars carry fields that are out of range: month 13 of 2024 becomes January
        // 2025.
        calendar->setLenient(true);
        prototype = std::move(calendar);
    }
    // The clone is made while the lock is still held, and the caller owns it. Changing its time,
    // zone or options leaves the prototype untouched.
    return std::unique_ptr<icu::Calendar>(prototype->clone());
}

}  // namespace icu_detail

using namespace icu_detail;

// ---------------------------------------------------------------------------------------------
// TimeZone

TimeZone TimeZone::current() {
    return TimeZone(currentZoneIdentifier());
}

std::optional<TimeZone> TimeZone::named(std::string_view identifier) {
    std::string name(identifier);
    // Unknown names are refused here, while makeTimeZone would accept them and work with a
    // substitute zone.
    if (!isKnownZone(name)) return std::nullopt;
    return TimeZone(std::move(name));
}

TimeZone TimeZone::gmt() {
    return TimeZone("GMT");
}

int TimeZone::secondsFromGMT(Date date) const {
    auto zone = makeTimeZone(*this);
    UErrorCode status = U_ZERO_ERROR;
    int32_t raw = 0;
    int32_t dst = 0;
    // The false argument says that the date is a moment in UTC, not local wall time. Both offsets
    // come in milliseconds: Berlin in summer has 3,600,000 raw and 3,600,000 for daylight saving,
    // which gives 7200 seconds.
    zone->getOffset(toUDate(date), false, raw, dst, status);
    if (U_FAILURE(status)) return 0;
    return (raw + dst) / 1000;
}

// ---------------------------------------------------------------------------------------------
// Locale

Locale::Locale(std::string_view identifier) : identifier_(normalizedIdentifier(identifier)) {}

std::string Locale::normalizedIdentifier(std::string_view name) {
    // "language[_territory][.codeset][@modifier]": the codeset and modifier say nothing about how
    // dates are written.
    if (auto cut = name.find_first_of(".@"); cut != std::string_view::npos) name = name.substr(0, cut);
    // This test follows the cut, so "C.UTF-8" is recognised as "C". In the same way
    // "de_DE.UTF-8@euro" has already become "de_DE".
    if (name.empty() || name == "C" || name == "POSIX") return "en_US_POSIX";
    std::string identifier;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        // One unexpected character rejects the whole name instead of being dropped, since a
        // shortened name could denote a different locale.
        if (!ok) return "en_US_POSIX";
        identifier.push_back(c == '-' ? '_' : c);
    }
    return identifier;
}

Locale Locale::current() {
    // The POSIX order for the time category.
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        // A variable that is set but empty counts as unset. The first non-empty one ends the
        // search even if its value normalises to en_US_POSIX.
        if (const char* value = std::getenv(variable); value && *value) return Locale(value);
    }
    return posix();
}

const std::vector<std::string>& Locale::isoRegionCodes() {
    // Built on first use, which C++ makes thread-safe, and kept for the process, so the returned
    // reference stays valid. ICU's list ends with a null pointer.
    static const auto* codes = [] {
        auto* list = new std::vector<std::string>();
        for (const char* const* code = icu::Locale::getISOCountries(); code && *code; ++code) list->emplace_back(*code);
        return list;
    }();
    return *codes;
}

// ---------------------------------------------------------------------------------------------
// Calendar

namespace {

// The ICU field of a component that has one.
std::optional<UCalendarDateFields> icuField(Component component) {
    switch (component) {
    case Component::era: return UCAL_ERA;
    case Component::year: return UCAL_YEAR;
    case Component::month: return UCAL_MONTH;
    case Component::day: return UCAL_DATE;
    case Component::hour: return UCAL_HOUR_OF_DAY;
    case Component::minute: return UCAL_MINUTE;
    case Component::second: return UCAL_SECOND;
    case Component::weekday: return UCAL_DAY_OF_WEEK;
    case Component::weekdayOrdinal: return UCAL_DAY_OF_WEEK_IN_MONTH;
    case Component::weekOfMonth: return UCAL_WEEK_OF_MONTH;
    case Component::weekOfYear: return UCAL_WEEK_OF_YEAR;
    case Component::yearForWeekOfYear: return UCAL_YEAR_WOY;
    // These have no ICU field that can be used directly: the quarter is worked out from the month,
    // the nanosecond from the date's fraction, and the last two are not numbers.
    case Component::quarter:
    case Component::nanosecond:
    case Component::calendar:
    case Component::timeZone: return std::nullopt;
    }
    return std::nullopt;
}

bool fitsInt32(std::int64_t value) {
    return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
}

std::int64_t nanosecondOf(Date date) {
    // The cast cuts off and does not round, so a fraction of 0.5 gives 500,000,000. The clamp
    // keeps the result a valid nanosecond even if floating-point error pushes it past either end.
    auto ns = static_cast<std::int64_t>(secondFraction(date) * 1e9);
    return std::clamp<std::int64_t>(ns, 0, 999'999'999);
}

// One ICU calendar for one operation.
class Work {
public:
    // makeCalendar may return null, so ok() has to be checked before any other member is used.
    explicit Work(const Calendar& calendar) : cal_(makeCalendar(calendar.timeZone(), calendar.locale())) {}
    bool ok() const { return cal_ != nullptr; }
    icu::Calendar& cal() { return *cal_; }

    // Sets the calendar to the date's whole second.
    bool setTime(Date date) {
        // A NaN or infinite date has no calendar fields, so it is refused before it reaches ICU.
        if (!std::isfinite(date.timeIntervalSinceReferenceDate())) return false;
        UErrorCode status = U_ZERO_ERROR;
        // The fraction of the second is dropped here. Callers that return a moment derived from
        // the date have to add it back, as dateByAdding does.
        cal_->setTime(toUDateWholeSecond(date), status);
        return U_SUCCESS(status);
    }
    std::optional<int32_t> get(UCalendarDateFields field) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t value = cal_->get(field, status);
        if (U_FAILURE(status)) return std::nullopt;
        return value;
    }
    std::optional<Date> time() {
        UErrorCode status = U_ZERO_ERROR;
        UDate millis = cal_->getTime(status);
        if (U_FAILURE(status) || !std::isfinite(millis)) return std::nullopt;
        return fromUDate(millis);
    }

private:
    std::unique_ptr<icu::Calendar> cal_;
};

// Reads the component of the whole second the Work is set to.
std::optional<std::int64_t> readComponent(Work& work, Component component) {
    if (component == Component::quarter) {
        auto month = work.get(UCAL_MONTH);
        if (!month) return std::nullopt;
        // ICU counts months from 0, so November is 10 and 10 / 3 + 1 gives quarter 4.
        return *month / 3 + 1;
    }
    auto field = icuField(component);
    if (!field) return std::nullopt;
    auto value = work.get(*field);
    if (!value) return std::nullopt;
    // The month is the one field shifted to count from 1; date(components) undoes the shift when
    // it sets the field.
    return *field == UCAL_MONTH ? *value + 1 : *value;
}

}  // namespace

Calendar::Calendar(TimeZone timeZone, Locale locale) : timeZone_(std::move(timeZone)), locale_(std::move(locale)) {}

Calendar Calendar::current() {
    return Calendar(TimeZone::current(), Locale::current());
}

int Calendar::firstWeekday() const {
    Work work(*this);
    // Weekdays count from 1 for Sunday, so the fallback is a week that starts on Sunday.
    if (!work.ok()) return 1;
    UErrorCode status = U_ZERO_ERROR;
    auto day = work.cal().getFirstDayOfWeek(status);
    return U_SUCCESS(status) ? static_cast<int>(day) : 1;
}

int Calendar::minimumDaysInFirstWeek() const {
    Work work(*this);
    return work.ok() ? work.cal().getMinimalDaysInFirstWeek() : 1;
}

std::optional<std::int64_t> Calendar::component(Component component, Date date) const {
    if (component == Component::calendar || component == Component::timeZone) return std::nullopt;
    if (!std::isfinite(date.timeIntervalSinceReferenceDate())) return std::nullopt;
    // The nanosecond depends on neither zone nor locale, so no calendar is made for it.
    if (component == Component::nanosecond) return nanosecondOf(date);
    Work work(*this);
    if (!work.ok() || !work.setTime(date)) return std::nullopt;
    return readComponent(work, component);
}

DateComponents Calendar::dateComponents(const std::vector<Component>& components, Date date) const {
    DateComponents result;
    Work work(*this);
    // One calendar serves all the requested components. If it cannot be set, the numeric ones stay
    // empty while calendar and timeZone are still filled in.
    const bool set = work.ok() && work.setTime(date);
    for (Component component : components) {
        switch (component) {
        case Component::calendar: result.calendar = *this; break;
        case Component::timeZone: result.timeZone = timeZone_; break;
        case Component::nanosecond:
            if (set) result.nanosecond = nanosecondOf(date);
            break;
        default:
            if (set) result.setValue(component, readComponent(work, component));
        }
    }
    return result;
}

// Counts whole units from one moment to the other, negative when `to` is earlier. Units up to the
// hour are plain division of elapsed time; days and larger go through ICU, because their length
// varies.
std::optional<std::int64_t> Calendar::difference(Component component, Date from, Date to) const {
    const double a = from.timeIntervalSinceReferenceDate();
    const double b = to.timeIntervalSinceReferenceDate();
    if (!std::isfinite(a) || !std::isfinite(b)) return std::nullopt;
    const double millis = toUDate(to) - toUDate(from);
    auto truncated = [](double value) -> std::optional<std::int64_t> {
        value = std::trunc(value);
        // Casting a double outside the int64 range is undefined, so the limit lies just inside it,
        // at about 9.22e18. Written as a negated test, it rejects NaN too.
        if (!(value > -9.2e18 && value < 9.2e18)) return std::nullopt;
        return static_cast<std::int64_t>(value);
    };
    switch (component) {
    case Component::calendar:
    case Component::timeZone: return std::nullopt;
    // Hours and smaller are elapsed time, as the calendar adds them.
    case Component::nanosecond: return truncated((b - a) * 1e9);
    case Component::second: return truncated(millis / 1000.0);
    // Truncation goes toward zero: 90 seconds are 1 minute and -90 seconds are -1.
    case Component::minute: return truncated(millis / 60'000.0);
    case Component::hour: return truncated(millis / 3'600'000.0);
    case Component::quarter: {
        auto months = difference(Component::month, from, to);
        if (!months) return std::nullopt;
        // Integer division also drops toward zero, so 8 months are 2 quarters and -8 months are
        // -2.
        return *months / 3;
    }
    default: break;
    }
    auto field = icuField(component);
    Work work(*this);
    if (!field || !work.ok()) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    work.cal().setTime(toUDate(from), status);
    // ICU counts the complete steps that fit, so 15 January to 14 March is 1 month. A failed
    // status makes later ICU calls do nothing, so the single check below covers setTime as well.
    int32_t count = work.cal().fieldDifference(toUDate(to), *field, status);
    if (U_FAILURE(status)) return std::nullopt;
    return count;
}

std::optional<Date> Calendar::date(const DateComponents& components) const {
    Work work(*this);
    if (!work.ok()) return std::nullopt;
    auto& cal = work.cal();
    // Without this, fields that are not given would keep the values of the moment the prototype
    // was made. Cleared fields take ICU's defaults, so year 2024 and month 3 alone mean 1 March
    // 2024 at midnight.
    cal.clear();
    // A zone in the components takes precedence over the calendar's own. It has to be in place
    // before the time is computed, as it decides which moment the fields denote.
    if (components.timeZone) cal.adoptTimeZone(makeTimeZone(*components.timeZone).release());
    // ICU resolves conflicting fields by which was set last; this order lets the day of the month
    // win over week fields when both are given, and builds the first day of a week from the week
    // fields alone.
    const std::pair<UCalendarDateFields, const std::optional<std::int64_t>*> fields[] = {
        {UCAL_ERA, &components.era},
        {UCAL_YEAR, &components.year},
        {UCAL_YEAR_WOY, &components.yearForWeekOfYear},
        {UCAL_MONTH, &components.month},
        {UCAL_WEEK_OF_YEAR, &components.weekOfYear},
        {UCAL_WEEK_OF_MONTH, &components.weekOfMonth},
        {UCAL_DAY_OF_WEEK_IN_MONTH, &components.weekdayOrdinal},
        {UCAL_DAY_OF_WEEK, &components.weekday},
        {UCAL_DATE, &components.day},
        {UCAL_HOUR_OF_DAY, &components.hour},
        {UCAL_MINUTE, &components.minute},
        {UCAL_SECOND, &components.second},
    };
    for (const auto& [field, value] : fields) {
        if (!*value) continue;
        std::int64_t v = **value - (field == UCAL_MONTH ? 1 : 0);
        // ICU fields are 32-bit; a larger value is refused, since the cast below would change it.
        if (!fitsInt32(v)) return std::nullopt;
        cal.set(field, static_cast<int32_t>(v));
    }
    // ICU turns the fields into a moment here, not as they are set. Being lenient, it carries
    // values out of range: 30 February 2024 becomes 1 March.
    auto result = work.time();
    if (!result) return std::nullopt;
    // Added after the conversion, because ICU's time fields go no finer than milliseconds.
    if (components.nanosecond) return *result + static_cast<double>(*components.nanosecond) / 1e9;
    return result;
}

std::optional<Date> Calendar::dateByAdding(Component component, std::int64_t value, Date date) const {
    if (!std::isfinite(date.timeIntervalSinceReferenceDate())) return std::nullopt;
    UCalendarDateFields field;
    switch (component) {
    case Component::calendar:
    case Component::timeZone: return std::nullopt;
    case Component::nanosecond: return date + static_cast<double>(value) / 1e9;
    case Component::quarter:
        // Checked before multiplying so that the product fits: INT32_MAX / 3 is 715,827,882, and
        // three times that is 2,147,483,646, still within 32 bits.
        if (value > INT32_MAX / 3 || value < INT32_MIN / 3) return std::nullopt;
        value *= 3;
        field = UCAL_MONTH;
        break;
    // Adding a week means seven days under either name, so both use the same field.
    case Component::weekOfMonth: field = UCAL_WEEK_OF_YEAR; break;
    // Dereferencing is sound because the four components without an ICU field have their own cases
    // above. A new component without one needs a case as well.
    default: field = *icuField(component);
    }
    if (!fitsInt32(value)) return std::nullopt;
    Work work(*this);
    if (!work.ok() || !work.setTime(date)) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // ICU shortens the day when the target month lacks it, so 31 January plus one month is the
    // last day of February. Adding days keeps the wall-clock time across a daylight-saving change,
    // while adding hours counts elapsed time.
    work.cal().add(field, static_cast<int32_t>(value), status);
    if (U_FAILURE(status)) return std::nullopt;
    auto result = work.time();
    if (!result) return std::nullopt;
    // Work dropped the fraction of the second, so it is put back here.
    return *result + secondFraction(date);
}

namespace {

// The first start of a unit after `date` (stepping unit by unit from the start of the unit that
// holds the date) at which the component has the value; at most `limit` steps.
std::optional<Date> nextMatch(const Calendar& calendar, Component component, std::int64_t value, Date date,
                              Component unit, int limit) {
    // For months and days, the start of the unit is found by keeping the larger fields and leaving
    // out the rest, which date(components) then fills with their lowest values.
    DateComponents start = [&] {
        switch (unit) {
        case Component::month: return calendar.dateComponents({Component::year, Component::month}, date);
        case Component::day: return calendar.dateComponents({Component::year, Component::month, Component::day}, date);
        default: return DateComponents{};
        }
    }();
    std::optional<Date> cursor;
    double step = 0;  // elapsed seconds, for hours and smaller
    switch (unit) {
    case Component::month:
    case Component::day: cursor = calendar.date(start); break;
    case Component::hour: step = 3600; break;
    case Component::minute: step = 60; break;
    case Component::second: step = 1; break;
    default: return std::nullopt;
    }
    if (step > 0) {
        // The start of the unit in elapsed time; zone offsets are whole minutes these days.
        const double t = std::floor(date.timeIntervalSinceReferenceDate());
        const int offset = calendar.timeZone().secondsFromGMT(date);
        // The offset is added so that rounding happens in local time, then removed again. At
        // offset 19,800 (+5:30), t = 6000 is 07:10 local: (6000 + 19800) / 3600 rounds down to 7,
        // and 7 * 3600 - 19800 = 5400, which is 07:00 local.
        cursor = Date(std::floor((t + offset) / step) * step - offset);
    }
    for (int i = 0; cursor && i < limit; ++i) {
        // The cursor moves before it is tested, so the start of the unit that holds the date is
        // not itself a candidate. Days and months step through the calendar because their length
        // varies.
        cursor = step > 0 ? std::optional<Date>(*cursor + step) : calendar.dateByAdding(unit, 1, *cursor);
        if (!cursor) return std::nullopt;
        // A component that cannot be read is an empty optional, which does not equal any value, so
        // the search goes on.
        if (*cursor > date && calendar.component(component, *cursor) == value) return cursor;
    }
    return std::nullopt;
}

}  // namespace

// Finds a moment with the component set to the value, in general by moving forward to the next
// start of a matching unit; smaller units are then reset. A value out of range, or one that does
// not lie ahead, gives an empty result.
std::optional<Date> Calendar::dateBySetting(Component component, std::int64_t value, Date date) const {
    if (component == Component::calendar || component == Component::timeZone) return std::nullopt;
    auto current = this->component(component, date);
    if (!current) return std::nullopt;
    // A date that already has the value is returned as it is, with its smaller units intact.
    if (*current == value) return date;
    switch (component) {
    case Component::nanosecond:
        if (value < 0 || value > 999'999'999) return std::nullopt;
        // Replaces the fraction within the same second, so unlike the other cases the result may
        // be earlier than the date.
        return Date(std::floor(date.timeIntervalSinceReferenceDate())) + static_cast<double>(value) / 1e9;
    case Component::era: {
        // Only the move from before Christ to the common era lies ahead.
        if (*current != 0 || value != 1) return std::nullopt;
        DateComponents start;
        start.era = 1;
        start.year = start.month = start.day = 1;
        return this->date(start);
    }
    case Component::year: {
        // A past year cannot be reached by moving forward. An equal one has already returned, so
        // what remains is a later year, entered at midnight on 1 January.
        if (value < *current) return std::nullopt;
        DateComponents start;
        start.year = value;
        start.month = start.day = 1;
        return this->date(start);
    }
    case Component::yearForWeekOfYear: {
        if (value < *current) return std::nullopt;
        DateComponents start;
        start.yearForWeekOfYear = value;
        // Week 1 without a weekday gives the first day of that week, which may fall in late
        // December of the year before.
        start.weekOfYear = 1;
        return this->date(start);
    }
    case Component::quarter:
        if (value < 1 || value > 4) return std::nullopt;
        // Twelve monthly steps pass through each quarter and each month once, so a valid value is
        // found within the limit.
        return nextMatch(*this, component, value, date, Component::month, 12);
    case Component::month:
        if (value < 1 || value > 12) return std::nullopt;
        return nextMatch(*this, component, value, date, Component::month, 12);
    case Component::day:
        if (value < 1 || value > 31) return std::nullopt;
        // Day 31 is missing from some months, but two such months do not follow each other, so 92
        // days are enough to meet every day number.
        return nextMatch(*this, component, value, date, Component::day, 92);
    case Component::weekday:
        if (value < 1 || value > 7) return std::nullopt;
        return nextMatch(*this, component, value, date, Component::day, 7);
    case Component::weekdayOrdinal:
        if (value < 1 || value > 5) return std::nullopt;
        // A fifth weekday falls on day 29 to 31, so a February of 28 days has none; the limit
        // reaches into the months after it.
        return nextMatch(*this, component, value, date, Component::day, 92);
    case Component::weekOfMonth:
        // Week 0 is allowed because the days before a month's first full-enough week get that
        // number when the locale asks for more than one day in a first week.
        if (value < 0 || value > 6) return std::nullopt;
        return nextMatch(*this, component, value, date, Component::day, 400);
    case Component::weekOfYear:
        // Week 53 comes only every five or six years.
        if (value < 1 || value > 53) return std::nullopt;
        // Seven years of days cover the gap between two years that have a week 53.
        return nextMatch(*this, component, value, date, Component::day, 366 * 7);
    case Component::hour:
        if (value < 0 || value > 23) return std::nullopt;
        // 50 hours span more than two days, so an hour skipped by the change to daylight-saving
        // time is still found on the next day.
        return nextMatch(*this, component, value, date, Component::hour, 50);
    case Component::minute:
        if (value < 0 || value > 59) return std::nullopt;
        return nextMatch(*this, component, value, date, Component::minute, 130);
    case Component::second:
        if (value < 0 || value > 59) return std::nullopt;
        return nextMatch(*this, component, value, date, Component::second, 130);
    default: return std::nullopt;
    }
}

Date Calendar::startOfDay(Date date) const {
    Work work(*this);
    if (!work.ok() || !work.setTime(date)) return date;
    auto& cal = work.cal();
    auto era = work.get(UCAL_ERA);
    auto year = work.get(UCAL_YEAR);
    auto month = work.get(UCAL_MONTH);
    auto day = work.get(UCAL_DATE);
    if (!era || !year || !month || !day) return date;
    // The fields had to be read first, since clearing erases them. It also removes the time of
    // day, which leaves midnight.
    cal.clear();
    // In some zones the clock skips midnight when daylight-saving time begins. The day then starts
    // at the first valid moment, for example 01:00. The option affects this clone alone.
    cal.setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    // Without the era, a year before Christ would be taken as one of the common era.
    cal.set(UCAL_ERA, *era);
    cal.set(*year, *month, *day);
    return work.time().value_or(date);
}

// The upper end is exclusive, so months are 1 to 13. Apart from days in a month the answers are
// fixed and ignore the date: a day has hours 0 to 24 even when the clock changes. Pairs not listed
// give an empty result.
std::optional<Calendar::Range> Calendar::range(Component smaller, Component larger, Date date) const {
    using C = Component;
    if (smaller == C::month && larger == C::year) return Range{1, 13};
    if (smaller == C::hour && larger == C::day) return Range{0, 24};
    if (smaller == C::minute && larger == C::hour) return Range{0, 60};
    if (smaller == C::second && larger == C::minute) return Range{0, 60};
    if (smaller == C::nanosecond && larger == C::second) return Range{0, 1'000'000'000};
    if (smaller == C::day && larger == C::month) {
        Work work(*this);
        if (!work.ok() || !work.setTime(date)) return std::nullopt;
        UErrorCode status = U_ZERO_ERROR;
        // Asks for the maximum of the month the calendar is set to: February 2024 has 29 days,
        // which gives the range 1 to 30.
        int32_t last = work.cal().getActualMaximum(UCAL_DATE, status);
        if (U_FAILURE(status)) return std::nullopt;
        return Range{1, static_cast<std::int64_t>(last) + 1};
    }
    return std::nullopt;
}

bool Calendar::isDateInToday(Date date) const {
    return isDate(date, Date::now(), Component::day);
}

bool Calendar::isDateInYesterday(Date date) const {
    // Steps by a calendar day and not by 86,400 seconds, so days of 23 or 25 hours do not shift
    // the result.
    auto yesterday = dateByAdding(Component::day, -1, Date::now());
    return yesterday && isDate(date, *yesterday, Component::day);
}

bool Calendar::isDateInTomorrow(Date date) const {
    auto tomorrow = dateByAdding(Component::day, 1, Date::now());
    return tomorrow && isDate(date, *tomorrow, Component::day);
}

bool Calendar::isDateInWeekend(Date date) const {
    Work work(*this);
    if (!work.ok() || !std::isfinite(date.timeIntervalSinceReferenceDate())) return false;
    UErrorCode status = U_ZERO_ERROR;
    // isWeekend takes the moment as an argument, so the calendar is not set first and the finite
    // check above has to be made here. The locale decides which days count, for example Friday and
    // Saturday in some regions.
    bool weekend = work.cal().isWeekend(toUDate(date), status);
    return U_SUCCESS(status) && weekend;
}

// Two dates match at a granularity when that component and the larger ones agree. Comparing the
// component alone would put March 2023 and March 2024 in the same month.
bool Calendar::isDate(Date date1, Date date2, Component granularity) const {
    using C = Component;
    const double a = date1.timeIntervalSinceReferenceDate();
    const double b = date2.timeIntervalSinceReferenceDate();
    if (!std::isfinite(a) || !std::isfinite(b)) return false;
    std::vector<C> keys;
    double span = 0;  // for hours and smaller: the two must also lie less than one unit apart
    switch (granularity) {
    case C::calendar:
    case C::timeZone: return false;
    case C::nanosecond: return a == b;
    // Rounding down keeps this right before the reference date: -0.5 belongs to second -1, not to
    // second 0.
    case C::second: return std::floor(a) == std::floor(b);
    case C::era: keys = {C::era}; break;
    case C::year: keys = {C::era, C::year}; break;
    case C::yearForWeekOfYear: keys = {C::era, C::yearForWeekOfYear}; break;
    case C::quarter: keys = {C::era, C::year, C::quarter}; break;
    case C::month: keys = {C::era, C::year, C::month}; break;
    case C::weekOfYear:
    // Weeks are paired with the week year, not the calendar year, so a week that runs across New
    // Year stays one week.
    case C::weekOfMonth: keys = {C::era, C::yearForWeekOfYear, C::weekOfYear}; break;
    case C::day:
    case C::weekday:
    // Weekday granularities mean the same day, not the same day name in different weeks.
    case C::weekdayOrdinal: keys = {C::era, C::year, C::month, C::day}; break;
    case C::hour:
        keys = {C::era, C::year, C::month, C::day, C::hour};
        // 01:30 and the repeated 01:30 an hour later agree in every key but lie 3600 seconds
        // apart, which the test below rejects.
        span = 3600;
        break;
    case C::minute:
        keys = {C::era, C::year, C::month, C::day, C::hour, C::minute};
        span = 60;
        break;
    }
    // A repeated hour at the end of daylight-saving time has the same components twice.
    if (span > 0 && std::abs(a - b) >= span) return false;
    // Both sides fill in the same keys and leave the other components empty, so just the keys
    // decide.
    return dateComponents(keys, date1) == dateComponents(keys, date2);
}

std::vector<std::string> Calendar::monthSymbols() const {
    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(icuLocale(locale_), status);
    std::vector<std::string> names;
    if (U_FAILURE(status)) return names;
    int32_t count = 0;
    const icu::UnicodeString* months = symbols.getMonths(count);
    // The array belongs to `symbols`, so the names are copied out before it goes away.
    for (int32_t i = 0; i < count; ++i) names.push_back(toUTF8(months[i]));
    return names;
}

// ---------------------------------------------------------------------------------------------
// DateComponents

std::optional<std::int64_t> DateComponents::value(Component component) const {
    switch (component) {
    case Component::era: return era;
    case Component::year: return year;
    case Component::month: return month;
    case Component::day: return day;
    case Component::hour: return hour;
    case Component::minute: return minute;
    case Component::second: return second;
    case Component::nanosecond: return nanosecond;
    case Component::weekday: return weekday;
    case Component::weekdayOrdinal: return weekdayOrdinal;
    case Component::quarter: return quarter;
    case Component::weekOfMonth: return weekOfMonth;
    case Component::weekOfYear: return weekOfYear;
    case Component::yearForWeekOfYear: return yearForWeekOfYear;
    // These two hold objects, not numbers, and are read through their own fields.
    case Component::calendar:
    case Component::timeZone: return std::nullopt;
    }
    return std::nullopt;
}

// The counterpart of value(): an empty value clears the component. dateComponents uses it to store
// what it reads, including a component that could not be read.
void DateComponents::setValue(Component component, std::optional<std::int64_t> value) {
    switch (component) {
    case Component::era: era = value; break;
    case Component::year: year = value; break;
    case Component::month: month = value; break;
    case Component::day: day = value; break;
    case Component::hour: hour = value; break;
    case Component::minute: minute = value; break;
    case Component::second: second = value; break;
    case Component::nanosecond: nanosecond = value; break;
    case Component::weekday: weekday = value; break;
    case Component::weekdayOrdinal: weekdayOrdinal = value; break;
    case Component::quarter: quarter = value; break;
    case Component::weekOfMonth: weekOfMonth = value; break;
    case Component::weekOfYear: weekOfYear = value; break;
    case Component::yearForWeekOfYear: yearForWeekOfYear = value; break;
    case Component::calendar:
    // Ignored, as a number cannot express either; dateComponents assigns these two fields
    // directly.
    case Component::timeZone: break;
    }
}

}  // namespace divodizara
