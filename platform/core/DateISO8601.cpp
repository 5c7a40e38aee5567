// ISO 8601 text of a Date, in UTC, as JSON dates and logs write it.
#include "platform/core/Date.h"

#include <cmath>
#include <cstdio>

namespace platform {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // The year is taken to start on 1 March, so January and February belong to the year before and
    // a leap day comes last in its year.
    y -= m <= 2;
    // An era is 400 years, or 146097 days. Subtracting 399 first makes the division round down for
    // negative years, which keeps yoe within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // (153 * n + 2) / 5 is the number of days before month n, with March as 0: April gives 155 / 5
    // = 31. Thus doy is 0 on 1 March.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day count from 0000-03-01 to 1970-01-01. For 1970-01-01 the era is 4, yoe 369
    // and doe 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365, so that the last day of a leap year does not
    // spill into the next year. Day 1460 gives 1459 / 365 = 3, not 4.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Reverses the month formula above. Values 10 and 11 are January and February, which is why
    // the year goes up by one for them below.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

// C++ division cuts towards zero; this one rounds down, so remainders stay non-negative for times
// before 1970. -1 over 86400 gives -1, leaving second 86399 of the previous day.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Reads exactly count digits; a sign or blank fails. It checks the length itself, so a caller may
// pass a position at the end of the text.
bool readDigits(std::string_view text, std::size_t at, std::size_t count, int& out) {
    if (at + count > text.size()) return false;
    out = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        out = out * 10 + (text[i] - '0');
    }
    return true;
}

unsigned daysInMonth(std::int64_t y, unsigned m) {
    static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

}  // namespace

std::string Date::ISO8601Format(bool withFractionalSeconds) const {
    // Work in whole microseconds first so that a stored 0.123 is not cut to 0.122 by binary noise.
    const double unixSeconds = timeIntervalSince1970();
    const auto micros = static_cast<std::int64_t>(std::llround(unixSeconds * 1e6));
    // Each step from here rounds down. Half a second before 1970 is -500 ms: second -1 with 500 ms
    // left, which is day -1 at 23:59:59.500.
    const std::int64_t millis = floorDiv(micros, 1000);
    const std::int64_t seconds = floorDiv(millis, 1000);
    const auto milliPart = static_cast<int>(millis - seconds * 1000);
    const std::int64_t days = floorDiv(seconds, 86400);
    const auto secondOfDay = static_cast<int>(seconds - days * 86400);
    std::int64_t y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    char buf[64];
    if (withFractionalSeconds)
        std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<long long>(y), m, d,
                      secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60, milliPart);
    else
        std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02d:%02d:%02dZ", static_cast<long long>(y), m, d,
                      secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60);
    return buf;
}

std::optional<Date> Date::fromISO8601(std::string_view text) {
    int year, month, day, hour, minute, second;
    // The size test stands before the first direct index, so the separators can be read without
    // further bounds checks.
    if (!readDigits(text, 0, 4, year) || text.size() < 19 || text[4] != '-' || !readDigits(text, 5, 2, month) ||
        text[7] != '-' || !readDigits(text, 8, 2, day) || text[10] != 'T' || !readDigits(text, 11, 2, hour) ||
        text[13] != ':' || !readDigits(text, 14, 2, minute) || text[16] != ':' || !readDigits(text, 17, 2, second))
        return std::nullopt;
    // The month is checked before daysInMonth uses it as a table index. Second 60 is accepted as a
    // leap second and carries over in the sum below: 23:59:60 equals 00:00:00 of the next day.
    if (month < 1 || month > 12 || day < 1 || static_cast<unsigned>(day) > daysInMonth(year, static_cast<unsigned>(month)) ||
        hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    std::size_t i = 19;
    double fraction = 0.0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        double scale = 0.1;
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            fraction += (text[i] - '0') * scale;
            scale /= 10;
            ++i;
        }
        if (i == start) return std::nullopt;
    }
    int offsetSeconds = 0;
    if (i < text.size() && text[i] == 'Z') {
        ++i;
    } else if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        const int sign = text[i] == '-' ? -1 : 1;
        int oh, om;
        if (!readDigits(text, i + 1, 2, oh)) return std::nullopt;
        std::size_t at = i + 3;
        if (at < text.size() && text[at] == ':') ++at;
        if (!readDigits(text, at, 2, om) || oh > 23 || om > 59) return std::nullopt;
        // A positive offset means local time is ahead of UTC, so it is subtracted below:
        // 12:00:00+02:00 becomes 10:00:00Z.
        offsetSeconds = sign * (oh * 3600 + om * 60);
        i = at + 2;
    } else {
        return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;
    const std::int64_t unixSeconds = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
                                     hour * 3600 + minute * 60 + second - offsetSeconds;
    // Whole seconds stay integers up to here, so only the fraction can bring in rounding.
    const auto referenceSeconds = unixSeconds - static_cast<std::int64_t>(timeIntervalBetween1970AndReferenceDate);
    return Date(static_cast<double>(referenceSeconds) + fraction);
}

}  // namespace platform
