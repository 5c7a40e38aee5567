/*
 * Turns a date into a tile's text by way of a region code. The locale identifier is reduced to
 * that code, two fixed tables map the code to a format, and the calendar decides whether a day
 * word replaces the date. The overloads without an identifier use the current locale.
 */
#include "app/cache/DisplayDate.h"

#include "Divodizara/core/Calendar.h"
#include "Divodizara/core/DateFormatting.h"

#include <algorithm>
#include <array>

namespace lumbra {

namespace {

// Both tables mix regions with bare languages, because a two-letter identifier is its own code:
// "en" matches here, while "en_GB" becomes "GB", matches neither table and gets day first with a
// 24-hour clock.
constexpr std::array<std::string_view, 4> twelveHourRegions = {"CA", "BZ", "en", "US"};
constexpr std::array<std::string_view, 26> yearFirstRegions = {
    "zh", "CN", "HK", "MO", "SG", "TW", "ko", "KR", "hu", "HU", "ja", "JP", "lt",
    "LT", "eu", "ES", "sq", "AL", "sw", "KE", "mn", "MN", "af", "ZA", "fa", "IR"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& table, std::string_view code) {
    return std::find(table.begin(), table.end(), code) != table.end();
}

std::string currentIdentifier() { return divodizara::Locale::current().identifier(); }

}  // namespace

std::string displayRegionCode(std::string_view localeIdentifier) {
    const std::string identifier = divodizara::Locale::normalizedIdentifier(localeIdentifier);
    if (identifier.size() == 2) return identifier;
    // Fewer than three characters leave nothing that could match a region.
    if (identifier.size() < 3) return "\n";
    // Skips a two-letter language and its separator: "de_DE" gives "DE". With exactly three
    // characters the result is empty and matches no row.
    return identifier.substr(3);
}

std::string displayTimeFormat(std::string_view localeIdentifier) {
    return contains(twelveHourRegions, displayRegionCode(localeIdentifier)) ? ", h:mm a" : ", HH:mm";
}

std::string displayDateTimeFormat(std::string_view localeIdentifier) {
    const std::string region = displayRegionCode(localeIdentifier);
    if (contains(twelveHourRegions, region)) return "MM/dd/yyyy, h:mm a";
    if (contains(yearFirstRegions, region)) return "yyyy/MM/dd, HH:mm";
    return "dd/MM/yyyy, HH:mm";
}

std::string displayTimeFormat() { return displayTimeFormat(currentIdentifier()); }
std::string displayDateTimeFormat() { return displayDateTimeFormat(currentIdentifier()); }

std::string displayText(platform::Date date) { return displayText(date, "Today", "Yesterday"); }

std::string displayText(platform::Date date, std::string_view today, std::string_view yesterday) {
    const auto calendar = divodizara::Calendar::current();
    const std::string identifier = calendar.locale().identifier();
    // The time format starts with its own comma and space, so the day word is joined to it
    // directly: "Today" and ", 09:05" make "Today, 09:05".
    const std::string time = divodizara::asString(date, displayTimeFormat(identifier));
    if (calendar.isDateInToday(date)) return std::string(today) + time;
    if (calendar.isDateInYesterday(date)) return std::string(yesterday) + time;
    return divodizara::asString(date, displayDateTimeFormat(identifier));
}

}  // namespace lumbra
