#pragma once

// Conversions between the UTF-8 texts the system passes around and the UTF-16 form in which the
// regular-expression engine, attributed texts and NSRange count. Ill-formed input never fails: an
// invalid UTF-8 sequence (or an unpaired surrogate) becomes U+FFFD.

#include "platform_core_export.h"

#include <string>
#include <string_view>

namespace platform {

PLATFORM_CORE_EXPORT std::u16string toUTF16(std::string_view utf8);
PLATFORM_CORE_EXPORT std::string toUTF8(std::u16string_view utf16);

// Whether `offset` (0 ... size) splits a surrogate pair of the text.
inline bool splitsSurrogatePair(std::u16string_view utf16, std::size_t offset) {
    if (offset == 0 || offset >= utf16.size()) return false;
    const char16_t before = utf16[offset - 1];
    const char16_t at = utf16[offset];
    return before >= 0xD800 && before <= 0xDBFF && at >= 0xDC00 && at <= 0xDFFF;
}

}  // namespace platform
