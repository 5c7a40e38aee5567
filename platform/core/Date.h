#pragma once

#include "platform_core_export.h"

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A point in time as Foundation keeps it: seconds since 2001-01-01 00:00:00 UTC (the "reference
// date"), as a double. It carries no time zone; calendars and formatters add one.
class PLATFORM_CORE_EXPORT Date {
public:
    // Seconds between 1970-01-01 and 2001-01-01.
    static constexpr double timeIntervalBetween1970AndReferenceDate = 978307200.0;

    constexpr Date() = default;  // the reference date itself
    constexpr explicit Date(double secondsSinceReferenceDate) : seconds_(secondsSinceReferenceDate) {}

    // The clock's current wall time (Clock::current()), so tests can move it.
    static Date now();
    static constexpr Date fromTimeIntervalSinceReferenceDate(double s) { return Date(s); }
    static constexpr Date fromTimeIntervalSince1970(double s) { return Date(s - timeIntervalBetween1970AndReferenceDate); }
    // Foundation's far-off sentinels: year 0001 and year 4001.
    static constexpr Date distantPast() { return Date(-63114076800.0); }
    static constexpr Date distantFuture() { return Date(63113904000.0); }

    constexpr double timeIntervalSinceReferenceDate() const { return seconds_; }
    constexpr double timeIntervalSince1970() const { return seconds_ + timeIntervalBetween1970AndReferenceDate; }
    constexpr double timeIntervalSince(Date other) const { return seconds_ - other.seconds_; }
    double timeIntervalSinceNow() const;

    constexpr Date addingTimeInterval(double s) const { return Date(seconds_ + s); }
    constexpr Date operator+(double s) const { return Date(seconds_ + s); }
    constexpr Date operator-(double s) const { return Date(seconds_ - s); }
    constexpr double operator-(Date other) const { return seconds_ - other.seconds_; }

    // ISO 8601 in UTC, "2001-01-01T00:00:00Z", or with milliseconds "2001-01-01T00:00:00.000Z".
    // The time is cut down to the whole second (or millisecond), never rounded up.
    std::string ISO8601Format(bool withFractionalSeconds = false) const;
    // Reads "YYYY-MM-DDTHH:MM:SS", optional fractional seconds, then "Z", "+HH:MM" or "+HHMM"
    // (or "-"); anything else gives nothing.
    static std::optional<Date> fromISO8601(std::string_view text);

    constexpr bool operator==(const Date&) const = default;
    constexpr auto operator<=>(const Date&) const = default;

private:
    double seconds_ = 0.0;
};

}  // namespace platform
