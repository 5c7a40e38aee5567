#pragma once

// Colours to and from hexadecimal text and packed integers. Several forms live side by side and
// are not interchangeable:
//   hexString            "#RRGGBB", upper case, channels truncated, alpha not written
//   shortHexString       "#RGB" when every channel has two equal digits
//   colorCodedText       "RRGGBBAA" (the coded form of a colour value), channels rounded
//   toRGBA               reads RRGGBBAA or RRGGBB (every "#" removed; no 3-digit form)
//   nsColorHexString     reads RRGGBB, RGB (digits doubled), "#" or "0x" prefixes
//   nsColorArgbHexString reads AARRGGBB, RRGGBB, ARGB and RGB
//   nsColorHex           reads the integer 0xRRGGBB
// A channel v reads as the component v / 255. A transparency argument is the alpha value (1 is
// opaque), clamped into 0...1.

#include "divodizara_export.h"
#include "platform/core/Color.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace divodizara {

struct RGBA {
    double r = 0;
    double g = 0;
    double b = 0;
    double alpha = 1;
    friend bool operator==(const RGBA&, const RGBA&) = default;
};

// Trims white space and newlines, removes every "#", then reads the text with a hexadecimal
// scanner (optional "0x", stops at the first non-digit): 8 characters are RRGGBBAA, 6 are RRGGBB
// (alpha 1), any other length is opaque black. Never fails.
DIVODIZARA_EXPORT RGBA toRGBA(std::string_view text);

// The coded form of a colour value: "RRGGBBAA", each component times 255 in 32-bit floating point
// rounded half away from zero; nothing (null) for a grey, which has fewer than three components.
DIVODIZARA_EXPORT std::optional<std::string> colorCodedText(const platform::Color& color);
// A colour value from its coded text (through toRGBA, so malformed text gives what toRGBA gives).
DIVODIZARA_EXPORT platform::Color colorFromCodedText(std::string_view text);

// "#RRGGBB": components times 255 truncated toward zero; a grey uses its white for all three.
DIVODIZARA_EXPORT std::string hexString(const platform::Color& color);
// "#RGB" when the hex string's digits pair up (#FF8800 gives #F80); nothing otherwise.
DIVODIZARA_EXPORT std::optional<std::string> shortHexString(const platform::Color& color);
// shortHexString, else hexString.
DIVODIZARA_EXPORT std::string shortHexOrHexString(const platform::Color& color);

// The colour of bits 16-23, 8-15 and 0-7 of hex (higher bits ignored); never nothing.
DIVODIZARA_EXPORT std::optional<platform::Color> nsColorHex(std::int64_t hex, double transparency);
// "0x…" (prefix tested on the lower-cased text, every "0x" then removed), "#…" (every "#"
// removed) or bare digits; three digits are doubled; an optional sign; only the low 24 bits count.
// Nothing when the text is not a hexadecimal integer.
DIVODIZARA_EXPORT std::optional<platform::Color> nsColorHexString(std::string_view hexString, double transparency);
// Every "0x" and "#" removed; four characters or fewer are doubled; eight digits carry alpha first.
DIVODIZARA_EXPORT std::optional<platform::Color> nsColorArgbHexString(std::string_view argbHexString);

namespace detail {
// The base-16 integer rule of the text initialisers: optional sign, hex digits only, signed 64-bit.
DIVODIZARA_EXPORT std::optional<std::int64_t> parseHexInteger(std::string_view text);
// The transparency clamped into 0...1.
DIVODIZARA_EXPORT double clampTransparency(double transparency);
}  // namespace detail

}  // namespace divodizara
