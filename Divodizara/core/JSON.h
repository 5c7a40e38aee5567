#pragma once

// JSON and archive coding, data conversions and file-handle steps as results.
//
// JSON is written in the platform encoder's default form unless options say otherwise: compact,
// members in declaration order, "/" written as "\/", dates as seconds since 2001-01-01 UTC, raw
// data as Base64, NaN and infinity failing. Types take part through platform::JSONCoding (see
// platform/core/JSONCoding.h: list the fields once with jsonFields). Every call makes its own
// encoder or decoder.

#include "divodizara_export.h"
#include "Divodizara/core/Errors.h"
#include "Divodizara/core/StringEncoding.h"
#include "platform/core/Data.h"
#include "platform/core/FileHandle.h"
#include "platform/core/JSONCoding.h"
#include "platform/core/KeyedArchive.h"
#include "platform/core/Result.h"
#include "platform/core/URL.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace divodizara {

// Names the date form of asJsonISO8601 ("2024-01-01T00:00:00.250Z"), which is also JavaScript's.
class JavaScriptISO8601DateFormatter {};

// The encoder's output options (Foundation's OutputFormatting set).
struct JSONOutputFormatting {
    bool prettyPrinted = false;           // two-space indent, "key" : value
    bool sortedKeys = false;
    bool withoutEscapingSlashes = false;  // "/" instead of "\/"
};

// JSON reading options of asJsonObject.
struct JSONReadingOptions {
    bool fragmentsAllowed = false;  // a top-level value that is neither an object nor an array
};

namespace detail {
DIVODIZARA_EXPORT platform::JSONEncodingOptions encodingOptions(const JSONOutputFormatting& formatting);
// The text as data when it is UTF-8, else WTF("can't convert string to data: " + text).
DIVODIZARA_EXPORT platform::Result<platform::Data> utf8Data(std::string_view text);
// The data as text when it is UTF-8, else WTF("can't convert Data to string").
DIVODIZARA_EXPORT platform::Result<std::string> utf8Text(const platform::Data& data);
}  // namespace detail

// ---------------------------------------------------------------------------------------------
// Encoding

// The value's JSON as data, with the given output options; fails with the encoder's error.
template <class T>
platform::Result<platform::Data> asJsonData(const T& value, const JSONOutputFormatting& formatting = {}) {
    auto text = platform::encodeJSON(value, detail::encodingOptions(formatting));
    if (text.isFailure()) return text.error();
    return platform::Data::fromString(text.value());
}

// The value's JSON as text.
template <class T>
platform::Result<std::string> asJson(const T& value, const JSONOutputFormatting& formatting = {}) {
    auto data = asJsonData(value, formatting);
    if (data.isFailure()) return data.error();
    return detail::utf8Text(data.value());
}

// Compact JSON with every date as ISO 8601 text with milliseconds in UTC ("…T00:00:00.250Z").
template <class T>
platform::Result<std::string> asJsonISO8601(const T& value) {
    platform::JSONEncodingOptions options;
    options.dates = platform::JSONDateStrategy::iso8601WithMilliseconds;
    auto text = platform::encodeJSON(value, options);
    if (text.isFailure()) return text.error();
    return detail::utf8Text(platform::Data::fromString(text.value()));
}

// A list as compact JSON ("[]" when empty).
template <class T, class A>
platform::Result<std::string> asJSONString(const std::vector<T, A>& array) {
    return asJson(array);
}

// ---------------------------------------------------------------------------------------------
// Decoding

// The text decoded as T with the decoder's defaults. Text that is not UTF-8 fails with
// WTF("can't convert string to data: " + text) before any decoding; text that is not JSON (the
// empty text included) fails with the decoder's data-corrupted error (Cocoa 4864); JSON of another
// shape with its type-mismatch (4864) or key/value-not-found (4865) error.
template <class T>
platform::Result<T> decodeFromJson(std::string_view text) {
    auto data = detail::utf8Data(text);
    if (data.isFailure()) return data.error();
    return platform::decodeJSON<T>(text);
}

// The text decoded as a JSON array of strings.
DIVODIZARA_EXPORT platform::Result<std::vector<std::string>> asJSONArray(std::string_view text);

// ---------------------------------------------------------------------------------------------
// Data

// The bytes as UTF-8 text, else WTF("can't convert Data to string").
DIVODIZARA_EXPORT platform::Result<std::string> asString(const platform::Data& data);
// The bytes read in the encoding; nothing when they are not valid in it.
DIVODIZARA_EXPORT std::optional<std::string> string(const platform::Data& data, StringEncoding encoding);
// The bytes in order.
DIVODIZARA_EXPORT std::vector<std::uint8_t> bytes(const platform::Data& data);
// The parsed JSON value (object, array, text, number, flag or null). Fails with the parser's error
// (Cocoa 3840 for text that is not JSON, or for a top-level fragment without fragmentsAllowed).
DIVODIZARA_EXPORT platform::Result<platform::JSON> jsonObject(const platform::Data& data, const JSONReadingOptions& options = {});
// Writes the data to the file URL in one plain write (not atomic; an existing file is replaced in
// place). Success holds the same data; failure the platform's file error.
DIVODIZARA_EXPORT platform::Result<platform::Data> write(const platform::Data& data, const platform::URL& url);
// The keyed archive of the root value (see platform/core/KeyedArchive.h).
DIVODIZARA_EXPORT platform::Result<platform::Data> archived(const platform::ArchiveValue& withRootObject,
                                                            bool requiringSecureCoding);

// ---------------------------------------------------------------------------------------------
// File-handle steps: each gives the same handle on success, so steps chain with operator|.

DIVODIZARA_EXPORT platform::Result<platform::FileHandlePtr> close_r(const platform::FileHandlePtr& handle);
DIVODIZARA_EXPORT platform::Result<platform::FileHandlePtr> seekToEnd_r(const platform::FileHandlePtr& handle);
DIVODIZARA_EXPORT platform::Result<platform::FileHandlePtr> write_r(const platform::FileHandlePtr& handle,
                                                                    const platform::Data& data);
// The text's UTF-8 bytes (their conversion failure passes through), written at the position.
DIVODIZARA_EXPORT platform::Result<platform::FileHandlePtr> write_r(const platform::FileHandlePtr& handle,
                                                                    std::string_view string);

}  // namespace divodizara
