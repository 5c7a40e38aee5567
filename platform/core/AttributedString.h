#pragma once

// Foundation's attributed text (NSAttributedString and its mutable form) as a value: a text and
// runs of attributes over it. Ranges and positions count UTF-16 code units, as Foundation and the
// regular-expression engine count them. The views draw it later with Qt text layouts; this type
// only keeps the text and its attributes, so it needs no GUI library.
//
// Being a value, the mutable and immutable forms are one type: a "mutable copy" is a copy, and
// changing it leaves the original as it was.
//
// Attribute values are the few kinds the system sets: numbers (underline and strikethrough
// styles), texts, fonts and colours. Keys are Foundation's attribute names (AttributeName).

#include "platform_core_export.h"
#include "platform/core/NSRange.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

// A font as attributed text names it.
struct PLATFORM_CORE_EXPORT TextFont {
    std::string family;  // empty: the desktop's user-interface font
    double pointSize = 13.0;
    int weight = 400;  // CSS weights: 400 regular, 700 bold

    // The size of the standard system font, in points (NSFont.systemFontSize).
    static constexpr double systemFontSize = 13.0;
    static TextFont systemFont(double size) { return TextFont{{}, size, 400}; }
    static TextFont boldSystemFont(double size) { return TextFont{{}, size, 700}; }

    friend bool operator==(const TextFont&, const TextFont&) = default;
};

// A colour as sRGB components from 0 to 1 and an alpha value (1 is opaque).
struct PLATFORM_CORE_EXPORT TextColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    friend bool operator==(const TextColor&, const TextColor&) = default;
};

using AttributeValue = std::variant<std::int64_t, double, std::string, TextFont, TextColor>;
using TextAttributes = std::map<std::string, AttributeValue, std::less<>>;

// Foundation's attribute keys.
namespace AttributeName {
inline constexpr std::string_view font = "NSFont";                        // TextFont
inline constexpr std::string_view foregroundColor = "NSColor";            // TextColor
inline constexpr std::string_view underlineStyle = "NSUnderline";         // integer, 1 = single
inline constexpr std::string_view strikethroughStyle = "NSStrikethrough";  // integer, 1 = single
}  // namespace AttributeName

class PLATFORM_CORE_EXPORT AttributedString {
public:
    // One stretch of the text with the same attributes.
    struct Run {
        NSRange range;
        TextAttributes attributes;
        friend bool operator==(const Run&, const Run&) = default;
    };

    AttributedString() = default;
    // The UTF-8 text with the attributes over its whole length.
    explicit AttributedString(std::string_view text, TextAttributes attributes = {});
    static AttributedString fromUTF16(std::u16string text, TextAttributes attributes = {});

    std::string string() const;
    const std::u16string& utf16() const { return text_; }
    // In UTF-16 code units.
    std::ptrdiff_t length() const { return static_cast<std::ptrdiff_t>(text_.size()); }

    // The attributes in force at the position, and the run they cover; the empty set (and the
    // range {position, 0}) outside the text.
    TextAttributes attributes(std::ptrdiff_t location, NSRange* effectiveRange = nullptr) const;
    std::optional<AttributeValue> attribute(std::string_view name, std::ptrdiff_t location) const;

    // The runs in text order; they cover the whole text, and neighbours differ. None when empty.
    const std::vector<Run>& runs() const { return runs_; }

    // Adds the attributes over the range (replacing values of the same keys there). The range is
    // cut to the text; the part outside it is ignored.
    void addAttributes(const TextAttributes& attributes, NSRange range);
    // Appends the text with its own attributes.
    void append(const AttributedString& other);

    // Same text and the same attributes at every position.
    friend bool operator==(const AttributedString&, const AttributedString&) = default;

private:
    void splitAt(std::ptrdiff_t position);
    void coalesce();

    std::u16string text_;
    std::vector<Run> runs_;
};

}  // namespace platform
