/*
 * Converts text between UTF-8 and UTF-16 by way of an ICU string, one function for each direction.
 */
#include "platform/core/UTF16.h"

#include <unicode/unistr.h>

namespace platform {

std::u16string toUTF16(std::string_view utf8) {
    const icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    // The length goes along because ICU's buffer need not end in a null.
    return std::u16string(text.getBuffer(), static_cast<std::size_t>(text.length()));
}

std::string toUTF8(std::u16string_view utf16) {
    // A read-only alias: no copy of the UTF-16 text.
    const icu::UnicodeString text(false, utf16.data(), static_cast<int32_t>(utf16.size()));
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace platform
