/*
 * Turns colours into hexadecimal text and reads them back, with rules that differ by form. Text is
 * first cleaned by trimming or prefix removal, then read in one of two ways: scanHex takes what
 * digits it finds and does not fail, while parseHexInteger refuses the whole text at the first
 * stray character. Both give an integer whose bytes are divided by 255 to become components. On
 * the way out colorCodedText rounds and hexString truncates, so the two may differ by one for the
 * same channel. The short forms are derived from hexString.
 */
#include "Divodizara/system/ColorCodes.h"

#include "Divodizara/core/Character.h"
#include "platform/core/CharacterSet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace divodizara {

using platform::Color;

namespace {

// Decodes one UTF-8 scalar at text[i]; returns its length (1 for a malformed byte).
std::size_t decodeScalar(std::string_view text, std::size_t i, char32_t& out) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    // Gives the six payload bits of a continuation byte, or -1 past the end or on another kind of
    // byte. A cut-off sequence therefore falls through to the malformed case instead of reading
    // beyond the text.
    auto cont = [&](std::size_t k) -> int {
        if (i + k >= text.size()) return -1;
        const auto b = static_cast<unsigned char>(text[i + k]);
        return (b & 0xC0) == 0x80 ? (b & 0x3F) : -1;
    };
    if (b0 < 0x80) { out = b0; return 1; }
    if ((b0 & 0xE0) == 0xC0) {
        const int c1 = cont(1);
        if (c1 >= 0) { out = static_cast<char32_t>(((b0 & 0x1F) << 6) | c1); return 2; }
    } else if ((b0 & 0xF0) == 0xE0) {
        // The lead byte supplies the top four bits and each continuation byte six more: E2 80 A8
        // gives (2 << 12) | (0 << 6) | 0x28 = U+2028.
        const int c1 = cont(1), c2 = cont(2);
        if (c1 >= 0 && c2 >= 0) { out = static_cast<char32_t>(((b0 & 0x0F) << 12) | (c1 << 6) | c2); return 3; }
    } else if ((b0 & 0xF8) == 0xF0) {
        const int c1 = cont(1), c2 = cont(2), c3 = cont(3);
        if (c1 >= 0 && c2 >= 0 && c3 >= 0) {
            out = static_cast<char32_t>(((b0 & 0x07) << 18) | (c1 << 12) | (c2 << 6) | c3);
            return 4;
        }
    }
    // A length of 1 even for bad input keeps the callers' loops moving, and decoding resumes at
    // the very next byte.
    out = 0xFFFD;
    return 1;
}

// Works on whole scalars, so a multi-byte space is removed entirely or not at all. Text made up
// only of white space leaves start at the end and gives an empty string.
std::string trimWhitespaceAndNewlines(std::string_view text) {
    static const platform::CharacterSet set = platform::CharacterSet::whitespacesAndNewlines();
    std::size_t start = 0;
    while (start < text.size()) {
        char32_t c;
        const std::size_t n = decodeScalar(text, start, c);
        if (!set.contains(c)) break;
        start += n;
    }
    // Scan forward remembering the end of the last scalar outside the set.
    std::size_t end = start;
    // Inner white space survives because end jumps past it at the next kept scalar: for "  a b "
    // start is 2, end becomes 3, then 5, and "a b" is returned.
    for (std::size_t i = start; i < text.size();) {
        char32_t c;
        const std::size_t n = decodeScalar(text, i, c);
        i += n;
        if (!set.contains(c)) end = i;
    }
    return std::string(text.substr(start, end - start));
}

// One pass from left to right, without looking again at the joined result: removing "0x" from
// "00xx" leaves "0x". The text to remove must not be empty, since i would then never advance.
std::string removingAll(std::string_view text, std::string_view what) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, what.size(), what) == 0) {
            i += what.size();
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// NSScanner's scanHexLongLong: leading white space skipped, optional "0x"/"0X", hex digits until
// the first other character; 0 when no digit is read; saturates on overflow.
std::uint64_t scanHex(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    // The prefix is skipped only when a hex digit follows it. Otherwise the scan reads the "0" and
    // stops at the "x", giving 0.
    if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        hexDigit(text[i + 2]) >= 0) {
        i += 2;
    }
    std::uint64_t value = 0;
    bool overflow = false;
    for (; i < text.size(); ++i) {
        const int d = hexDigit(text[i]);
        if (d < 0) break;
        // Tested before the shift, which would push out the top four bits. Sixteen F digits still
        // fit; a seventeenth sets the flag, which stays set because value has wrapped by then.
        if (value > (std::numeric_limits<std::uint64_t>::max() >> 4)) overflow = true;
        value = (value << 4) | static_cast<std::uint64_t>(d);
    }
    return overflow ? std::numeric_limits<std::uint64_t>::max() : value;
}

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Turns "f80" into "ff8800". It copies bytes, not characters, so callers check isAscii first;
// doubling the bytes of a multi-byte character would break its encoding.
std::string doublingEach(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (char c : text) {
        out.push_back(c);
        out.push_back(c);
    }
    return out;
}

// Bits above 23 are masked away, so callers may pass wider values. 0xFF8000 gives 1, 128/255 and
// 0. Alpha is passed on as given; limiting it is the caller's job.
Color colorFromBits(std::uint64_t bits, double alpha) {
    return Color::rgb(static_cast<double>((bits >> 16) & 0xFF) / 255.0, static_cast<double>((bits >> 8) & 0xFF) / 255.0,
                      static_cast<double>(bits & 0xFF) / 255.0, alpha);
}

// Component times 255, truncated toward zero into the signed 64-bit range (NaN reads as 0; values
// outside the range are held at its ends: the text for such components is ours to choose).
std::int64_t truncatedChannel(double component) {
    const double product = component * 255.0;
    if (std::isnan(product)) return 0;
    // The bound is 2^63 as a double, one more than the largest signed value, hence >=. Casting a
    // double outside the integer's range is undefined, so both ends are handled before the cast.
    if (product >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (product <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(product);
}

}  // namespace

namespace detail {

// Unlike scanHex this accepts no white space and no "0x", so callers strip prefixes first. Empty
// text, a lone sign and values outside the signed range give nothing. "2A" builds -2, then -42,
// and returns 42.
std::optional<std::int64_t> parseHexInteger(std::string_view text) {
    if (text.empty()) return std::nullopt;
    bool negative = false;
    std::size_t i = 0;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        i = 1;
        if (text.size() == 1) return std::nullopt;
    }
    // Build up negatively so the most negative value is reachable.
    std::int64_t value = 0;
    constexpr std::int64_t minValue = std::numeric_limits<std::int64_t>::min();
    for (; i < text.size(); ++i) {
        const int d = hexDigit(text[i]);
        if (d < 0) return std::nullopt;
        // Both checks come before the arithmetic they guard, as signed overflow is undefined. This
        // one covers the multiplication, the next one the subtraction of the digit.
        if (value < minValue / 16) return std::nullopt;
        value *= 16;
        if (value < minValue + d) return std::nullopt;
        value -= d;
    }
    if (negative) return value;
    // The most negative value has no positive counterpart: "-8000000000000000" is accepted, but
    // the same digits without the sign are refused.
    if (value == minValue) return std::nullopt;
    return -value;
}

double clampTransparency(double transparency) {
    return std::min(std::max(transparency, 0.0), 1.0);
}

}  // namespace detail

RGBA toRGBA(std::string_view text) {
    const std::string cleaned = removingAll(trimWhitespaceAndNewlines(text), "#");
    // The length of the cleaned text picks the layout, not the number of digits scanned. "12345z"
    // has six characters but scans as 0x12345, so red is 0x01, green 0x23 and blue 0x45.
    const std::size_t n = characterCount(cleaned);
    const std::uint64_t value = scanHex(cleaned);
    auto channel = [&](int shift) { return static_cast<double>((value >> shift) & 0xFF) / 255.0; };
    if (n == 8) return RGBA{channel(24), channel(16), channel(8), channel(0)};
    if (n == 6) return RGBA{channel(16), channel(8), channel(0), 1};
    return RGBA{0, 0, 0, 1};
}

std::optional<std::string> colorCodedText(const Color& color) {
    const auto components = color.components();
    if (components.size() < 3) return std::nullopt;
    const double alpha = components.size() > 3 ? components[3] : 1.0;
    auto channel = [](double component) {
        // The product is rounded in single precision: 0.5 gives 127.5, then 128, written "80",
        // where hexString truncates to "7F". Changing the type or the rounding can change stored
        // text.
        const float product = static_cast<float>(component) * 255.0f;
        return static_cast<unsigned long>(std::lround(product));
    };
    // Two digits are a minimum, not a limit: a component of 2 gives 510, written "1FE". The buffer
    // has room for four 64-bit values of 16 digits each and the terminator.
    char buffer[80];
    std::snprintf(buffer, sizeof buffer, "%02lX%02lX%02lX%02lX", channel(components[0]), channel(components[1]),
                  channel(components[2]), channel(alpha));
    return std::string(buffer);
}

Color colorFromCodedText(std::string_view text) {
    const RGBA rgba = toRGBA(text);
    return Color::rgb(rgba.r, rgba.g, rgba.b, rgba.alpha);
}

// Four components are taken as red, green, blue and alpha, with alpha dropped; with any other
// count the first component serves for all three channels. A component above 1 can widen the text
// beyond six digits.
std::string hexString(const Color& color) {
    const auto components = color.components();
    std::int64_t red, green, blue;
    if (components.size() == 4) {
        red = truncatedChannel(components[0]);
        green = truncatedChannel(components[1]);
        blue = truncatedChannel(components[2]);
    } else {
        red = green = blue = truncatedChannel(components[0]);
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "#%02llX%02llX%02llX", static_cast<unsigned long long>(red),
                  static_cast<unsigned long long>(green), static_cast<unsigned long long>(blue));
    return buffer;
}

// Compares the digits already truncated by hexString, so nearby components can share a short form.
// "#FF8801" gives nothing because its last pair differs.
std::optional<std::string> shortHexString(const Color& color) {
    const std::string digits = removingAll(hexString(color), "#");
    if (digits.size() < 6) return std::nullopt;
    if (digits[0] == digits[1] && digits[2] == digits[3] && digits[4] == digits[5]) {
        return std::string{'#', digits[0], digits[2], digits[4]};
    }
    return std::nullopt;
}

std::string shortHexOrHexString(const Color& color) {
    if (auto shortForm = shortHexString(color)) return *shortForm;
    return hexString(color);
}

// The conversion to unsigned keeps the low bits of a negative number, so -1 reads as white.
std::optional<Color> nsColorHex(std::int64_t hex, double transparency) {
    return colorFromBits(static_cast<std::uint64_t>(hex), detail::clampTransparency(transparency));
}

std::optional<Color> nsColorHexString(std::string_view hexString, double transparency) {
    std::string lower(hexString);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    std::string text;
    // The prefix is tested and removed on the lower-cased copy so that "0X" works too. The other
    // branches keep the original case, which hexDigit accepts either way.
    if (lower.starts_with("0x")) {
        text = removingAll(lower, "0x");
    } else if (hexString.starts_with("#")) {
        text = removingAll(hexString, "#");
    } else {
        text = std::string(hexString);
    }
    // Three characters are doubled before parsing, with a sign counted among them: "-12" becomes
    // "--1122", which the parser refuses at the second "-".
    if (characterCount(text) == 3 && isAscii(text)) text = doublingEach(text);
    const auto value = detail::parseHexInteger(text);
    if (!value) return std::nullopt;
    return colorFromBits(static_cast<std::uint64_t>(*value), detail::clampTransparency(transparency));
}

std::optional<Color> nsColorArgbHexString(std::string_view argbHexString) {
    // This match is case-sensitive: an upper-case "0X" stays in the text and makes the parse fail.
    std::string text = removingAll(removingAll(argbHexString, "0x"), "#");
    // Only ASCII digits can parse; doubling other text would not change the outcome.
    if (characterCount(text) <= 4 && isAscii(text)) text = doublingEach(text);
    const auto value = detail::parseHexInteger(text);
    if (!value) return std::nullopt;
    const auto bits = static_cast<std::uint64_t>(*value);
    // The count is taken after doubling, so "8F80" becomes "88FF8800" with alpha 136/255 and
    // colour FF8800. With any other length the colour is opaque.
    double alpha = characterCount(text) == 8 ? static_cast<double>((bits >> 24) & 0xFF) / 255.0 : 1.0;
    alpha = std::min(alpha, 1.0);
    return colorFromBits(bits, alpha);
}

}  // namespace divodizara
