/*
 * Turns a value into the bool, integer, double or text a reader asks for, by switching on the type
 * it holds. Numbers in text are read by parsers that skip leading white space and ignore whatever
 * follows the number. No conversion reports an error: data, dates, arrays and dictionaries come
 * out as false, 0, 0.0 or nullopt.
 */
#include "platform/foundation/DefaultsConversions.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <strings.h>

namespace platform::defaults {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimLeading(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    return text.substr(i);
}

// The lengths must match first: strncasecmp stops after a.size() characters, so "ye" or an empty
// text would otherwise equal "yes".
bool equalsIgnoringCase(std::string_view a, const char* b) {
    std::string_view bv(b);
    if (a.size() != bv.size()) return false;
    return ::strncasecmp(a.data(), b, a.size()) == 0;
}

// Made once, on first use, and kept for the life of the process, so parsing never depends on
// setlocale().
locale_t cLocale() {
    static locale_t locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

int64_t saturatedFromDouble(double d) {
    if (std::isnan(d)) return 0;
    // 2^63 is exactly representable; everything at or above it saturates.
    constexpr double limit = 9223372036854775808.0;
    if (d >= limit) return std::numeric_limits<int64_t>::max();
    // Strict, because -2^63 is itself INT64_MIN and fits. Both range checks must precede the cast,
    // which is undefined for a double outside the range.
    if (d < -limit) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);  // truncates toward zero
}

}  // namespace

int64_t leadingInteger(std::string_view text) {
    text = trimLeading(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // Accumulate as a negative number so INT64_MIN is reachable, then saturate.
    int64_t value = 0;
    bool overflow = false;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        int digit = c - '0';
        if (!overflow) {
            // Tests before multiplying, since signed overflow is undefined. With value
            // -922337203685477580, digit 8 gives the limit -922337203685477580 and passes,
            // reaching INT64_MIN; digit 9 gives -922337203685477579, so it overflows.
            if (value < (std::numeric_limits<int64_t>::min() + digit) / 10) {
                overflow = true;
            } else {
                value = value * 10 - digit;
            }
        }
    }
    if (overflow) return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    if (negative) return value;
    // INT64_MIN has no positive counterpart, so "9223372036854775808" saturates here instead of
    // being negated.
    if (value == std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::max();
    return -value;
}

double leadingDouble(std::string_view text) {
    std::string copy(trimLeading(text));  // strtod needs a terminated string
    if (copy.empty()) return 0.0;
    char* end = nullptr;
    double value = ::strtod_l(copy.c_str(), &end, cLocale());
    // strtod leaves end at the start when it found no number, as for "abc"; "2.5px" gives 2.5.
    if (end == copy.c_str()) return 0.0;
    return value;
}

std::string doubleText(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminator, so the text's length comes from result.ptr.
    return std::string(buffer, result.ptr);
}

bool toBool(const DefaultsValue& value) {
    switch (value.type()) {
    case DefaultsValue::Type::boolean: return *value.getIf<bool>();
    case DefaultsValue::Type::integer: return *value.getIf<int64_t>() != 0;
    case DefaultsValue::Type::real: return *value.getIf<double>() != 0.0;
    case DefaultsValue::Type::string: {
        std::string_view text = trimLeading(*value.getIf<std::string>());
        if (equalsIgnoringCase(text, "yes") || equalsIgnoringCase(text, "true")) return true;
        // Only the leading integer counts: "2 items" is true, while "0.5" is false although the
        // double 0.5 is true.
        return leadingInteger(text) != 0;
    }
    default: return false;
    }
}

int64_t toInteger(const DefaultsValue& value) {
    switch (value.type()) {
    case DefaultsValue::Type::boolean: return *value.getIf<bool>() ? 1 : 0;
    case DefaultsValue::Type::integer: return *value.getIf<int64_t>();
    // Drops the fraction, so 2.9 gives 2 and -2.9 gives -2; NaN gives 0.
    case DefaultsValue::Type::real: return saturatedFromDouble(*value.getIf<double>());
    case DefaultsValue::Type::string: return leadingInteger(*value.getIf<std::string>());
    default: return 0;
    }
}

double toDouble(const DefaultsValue& value) {
    switch (value.type()) {
    case DefaultsValue::Type::boolean: return *value.getIf<bool>() ? 1.0 : 0.0;
    // Integers beyond 2^53 in magnitude may be rounded, as a double cannot hold them all.
    case DefaultsValue::Type::integer: return static_cast<double>(*value.getIf<int64_t>());
    case DefaultsValue::Type::real: return *value.getIf<double>();
    case DefaultsValue::Type::string: return leadingDouble(*value.getIf<std::string>());
    default: return 0.0;
    }
}

std::optional<std::string> toString(const DefaultsValue& value) {
    switch (value.type()) {
    // Written as digits so that toInteger and toBool read the text back to the same meaning.
    case DefaultsValue::Type::boolean: return std::string(*value.getIf<bool>() ? "1" : "0");
    case DefaultsValue::Type::integer: return std::to_string(*value.getIf<int64_t>());
    case DefaultsValue::Type::real: return doubleText(*value.getIf<double>());
    case DefaultsValue::Type::string: return *value.getIf<std::string>();
    default: return std::nullopt;
    }
}

}  // namespace platform::defaults
