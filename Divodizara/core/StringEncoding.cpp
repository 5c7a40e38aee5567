/*
 * Turns bytes in a listed encoding into UTF-8 text. UTF-8 goes straight to the data's own
 * utf8String; the others pass through an ICU converter into UTF-16 and out again as UTF-8. A
 * failing step ends the decoding without text.
 */
#include "Divodizara/core/StringEncoding.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/unistr.h>

#include <memory>

namespace divodizara {

namespace {

const char* icuName(StringEncoding encoding) {
    switch (encoding) {
    case StringEncoding::ascii: return "US-ASCII";
    case StringEncoding::utf8: return "UTF-8";
    case StringEncoding::isoLatin1: return "ISO-8859-1";
    case StringEncoding::windowsCP1252: return "windows-1252";
    case StringEncoding::macOSRoman: return "macintosh";
    case StringEncoding::utf16: return "UTF-16";
    case StringEncoding::utf16BigEndian: return "UTF-16BE";
    case StringEncoding::utf16LittleEndian: return "UTF-16LE";
    case StringEncoding::utf32: return "UTF-32";
    case StringEncoding::utf32BigEndian: return "UTF-32BE";
    case StringEncoding::utf32LittleEndian: return "UTF-32LE";
    }
    // Reached for a number that is none of the enumerators; decodeText then gives nothing.
    return nullptr;
}

}  // namespace

std::optional<std::string> decodeText(const platform::Data& data, StringEncoding encoding) {
    if (encoding == StringEncoding::utf8) return data.utf8String();
    const char* name = icuName(encoding);
    if (!name) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // The caller owns what ucnv_open returns, so the holder closes it on each return below.
    std::unique_ptr<UConverter, void (*)(UConverter*)> converter(ucnv_open(name, &status), ucnv_close);
    if (U_FAILURE(status)) return std::nullopt;
    // Stop at the first byte sequence that is not valid in the encoding instead of substituting.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status)) return std::nullopt;
    // Runs the whole buffer through the converter; a stop at invalid bytes shows up in status.
    icu::UnicodeString text(reinterpret_cast<const char*>(data.data()), static_cast<int32_t>(data.size()),
                            converter.get(), status);
    if (U_FAILURE(status)) return std::nullopt;
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace divodizara
