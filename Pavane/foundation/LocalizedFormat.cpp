/*
 * Expands a small set of "%" conversions in one left-to-right pass over the text. Each argument
 * carries two ready-made strings, one for "%@" and one for whole-number conversions, so the
 * formatter only chooses and appends. Inserted text is not scanned again, so a "%" inside an
 * argument stays literal.
 */
#include "Pavane/foundation/LocalizedFormat.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace pavane {

LocalizedArg::LocalizedArg(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    text_ = ec == std::errc() ? std::string(buffer, end) : std::string("?");
    // The bound lies just below the largest long long, about 9.22e18, because casting a value out
    // of range is undefined. 2.7 gives "2" and -2.7 gives "-2"; infinities, NaN and huge values
    // keep their text form.
    if (std::isfinite(value) && std::fabs(value) < 9.2e18) {
        wholeText_ = std::to_string(static_cast<long long>(value));
    } else {
        wholeText_ = text_;
    }
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Length of an integer conversion's letters at `s` ("d", "ld", "llu", ...), 0 when none.
size_t integerConversionLength(std::string_view s) {
    // Takes at most two "l" letters: "lld" gives 3, "lllu" gives 0.
    size_t i = 0;
    if (i < s.size() && s[i] == 'l') ++i;
    if (i < s.size() && s[i] == 'l') ++i;
    if (i < s.size() && (s[i] == 'd' || s[i] == 'i' || s[i] == 'u')) return i + 1;
    return 0;
}

}  // namespace

std::string formatLocalized(std::string_view format, const std::vector<LocalizedArg>& args) {
    std::string out;
    out.reserve(format.size() + 16);
    size_t nextArg = 0;
    size_t i = 0;
    while (i < format.size()) {
        char c = format[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        std::string_view rest = format.substr(i + 1);
        if (!rest.empty() && rest[0] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        // Optional argument number: digits then "$".
        size_t p = 0;
        std::optional<size_t> position;
        while (p < rest.size() && isDigit(rest[p])) ++p;
        if (p > 0 && p < rest.size() && rest[p] == '$') {
            size_t n = 0;
            auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + p, n);
            // Zero or a number too large for size_t leaves the position unset, which makes the
            // conversion unknown below.
            if (ec == std::errc() && ptr == rest.data() + p && n >= 1) position = n - 1;
            ++p;
        } else {
            // Digits without "$" are a width, so the conversion is read from the first digit and
            // "%5d" ends up unknown.
            p = 0;
        }
        std::string_view conversion = rest.substr(p);
        bool isObject = !conversion.empty() && conversion[0] == '@';
        size_t integerLength = isObject ? 0 : integerConversionLength(conversion);
        // For "%2$d" this is 1 for the "%", 2 for "2$" and 1 for "d", so 4.
        size_t length = 1 + p + (isObject ? 1 : integerLength);
        bool known = isObject || integerLength > 0;
        if (p > 0 && !position) known = false;  // "%0$@": no such argument number
        size_t index = position ? *position : nextArg;
        if (!known || index >= args.size()) {
            // Unknown or argument-less: copied as it stands (only the "%" when unknown, so the
            // following text is read as plain text).
            size_t copy = known ? length : 1;
            out.append(format.substr(i, copy));
            i += copy;
            continue;
        }
        out += isObject ? args[index].text() : args[index].wholeNumberText();
        // Numbered conversions leave the counter alone: "%2$@ %@" with a and b gives "b a".
        if (!position) ++nextArg;
        i += length;
    }
    return out;
}

}  // namespace pavane
