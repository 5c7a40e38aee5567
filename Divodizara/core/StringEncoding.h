#pragma once

// Text encodings by Foundation's numbers (String.Encoding raw values), so stored encoding numbers
// keep their meaning.

#include "divodizara_export.h"
#include "platform/core/Data.h"

#include <optional>
#include <string>

namespace divodizara {

enum class StringEncoding : unsigned {
    ascii = 1,
    utf8 = 4,
    isoLatin1 = 5,
    windowsCP1252 = 12,
    macOSRoman = 30,
    utf16 = 10,  // byte-order mark honoured, big-endian without one
    utf16BigEndian = 0x90000100,
    utf16LittleEndian = 0x94000100,
    utf32 = 0x8c000100,  // byte-order mark honoured, big-endian without one
    utf32BigEndian = 0x98000100,
    utf32LittleEndian = 0x9c000100,
};

// The bytes read in the encoding, as UTF-8 text; nothing when they are not valid in it.
DIVODIZARA_EXPORT std::optional<std::string> decodeText(const platform::Data& data, StringEncoding encoding);

}  // namespace divodizara
