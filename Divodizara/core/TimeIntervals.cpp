/*
 * Turns a double of seconds into whole units and clock text, and units back into seconds. Every
 * reading except msVal first goes through wholeSeconds, which settles NaN and out-of-range input,
 * so the integer arithmetic after it needs no such checks. The functions share no state.
 */
#include "Divodizara/core/TimeIntervals.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace divodizara {

namespace {

// The whole seconds of the interval, truncated toward zero and held to the 64-bit range.
std::int64_t wholeSeconds(double interval) {
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(interval)) return 0;
    // 2^63 is exactly representable; every double below it converts without overflow.
    constexpr double limit = 9223372036854775808.0;
    if (interval >= limit) return std::numeric_limits<std::int64_t>::max();
    // Strictly less, because -2^63 is itself the smallest 64-bit value and converts exactly,
    // whereas +2^63 is already one too many.
    if (interval < -limit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(interval);
}

std::int64_t magnitude(std::int64_t value) {
    // Negating the smallest value would overflow.
    if (value == std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::max();
    return value < 0 ? -value : value;
}

}  // namespace

double doubleFrom(std::int64_t days, std::int64_t hrs, std::int64_t mins, std::int64_t sec) {
    std::int64_t total = 0;
    std::int64_t part = 0;
    // The first overflow short-circuits all later steps. 1 day, 2 h, 3 min, 4 s sum to 86,400 +
    // 7,200 + 180 + 4 = 93,784.
    bool overflow = __builtin_mul_overflow(days, std::int64_t{86'400}, &part) || __builtin_add_overflow(total, part, &total);
    overflow = overflow || __builtin_mul_overflow(hrs, std::int64_t{3'600}, &part) || __builtin_add_overflow(total, part, &total);
    overflow = overflow || __builtin_mul_overflow(mins, std::int64_t{60}, &part) || __builtin_add_overflow(total, part, &total);
    overflow = overflow || __builtin_add_overflow(total, sec, &total);
    if (!overflow) return static_cast<double>(total);
    // Starts over from the arguments, since total is unusable after an overflow.
    return static_cast<double>(sec) + 60.0 * static_cast<double>(mins) + 3'600.0 * static_cast<double>(hrs) +
           86'400.0 * static_cast<double>(days);
}

std::string asStr(double interval) {
    const long long t = wholeSeconds(interval);
    char buffer[96];
    if (t >= -3'599 && t <= 3'599) {
        const long long m = t / 60;
        const long long s = t % 60;
        // Negative values are below 600 and take the first format: -125 gives "-2:-05".
        std::snprintf(buffer, sizeof buffer, t < 600 ? "%2lld:%.2lld" : "%.2lld:%.2lld", m, s);
    } else {
        std::snprintf(buffer, sizeof buffer, "%2lld:%.2lld:%.2lld", t / 3'600, (t / 60) % 60, t % 60);
    }
    return buffer;
}

std::int64_t secTotal(double interval) { return wholeSeconds(interval); }
std::int64_t secTotalAbs(double interval) { return magnitude(wholeSeconds(interval)); }
std::int64_t minsTotal(double interval) { return wholeSeconds(interval) / 60; }
// Division by 60 comes first, so magnitude never meets the smallest value here.
std::int64_t minsTotalAbs(double interval) { return magnitude(wholeSeconds(interval) / 60); }
std::int64_t hoursTotal(double interval) { return wholeSeconds(interval) / 3'600; }
std::int64_t daysTotal(double interval) { return wholeSeconds(interval) / 86'400; }
std::int64_t secVal(double interval) { return wholeSeconds(interval) % 60; }
std::int64_t minsVal(double interval) { return (wholeSeconds(interval) / 60) % 60; }

double msVal(double interval) {
    // Works on the interval itself, not on wholeSeconds, so NaN and infinities give NaN.
    return std::fmod(interval, 1.0) * 1'000.0;
}

}  // namespace divodizara
