#pragma once

// JSON text of a dictionary, and decoding a keyed value with a fallback default.
//
// Decoding follows the platform's decoding runs (platform::JSONDecoder): a decode step that fails
// records its error in the decoder and every later step does nothing, so the run's result is that
// error. The functions below "pass an error on" in that sense.

#include "platform/core/JSONCoding.h"
#include "platform/core/Result.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace divodizara {

// The dictionary as compact JSON text in the default form (text and integer keys give an object,
// other keys an array of alternating keys and values; dates as seconds since 2001, data as
// Base64). Success holds nothing only when the text is not UTF-8, which the platform encoder never
// produces; failure is the encoder's error (for example a NaN value).
template <class Map>
platform::Result<std::optional<std::string>> asJSONStrR(const Map& dic) {
    auto text = platform::encodeJSON(dic);
    if (text.isFailure()) return text.error();
    return std::optional<std::string>(std::move(text).value());
}

// The same, with nothing for any failure.
template <class Map>
std::optional<std::string> asJSONStr(const Map& dic) {
    auto text = asJSONStrR(dic);
    if (text.isFailure()) return std::nullopt;
    return std::move(text).value();
}

// A keyed view of one JSON object inside a decoding run.
class KeyedDecodingContainer {
public:
    // `object` must be a JSON object; use container() to get one from any node.
    KeyedDecodingContainer(platform::JSONDecoder& decoder, const platform::JSON& object)
        : decoder_(decoder), object_(object) {}

    // The keyed container of `node`; nothing when the node is not an object, and the decoder then
    // holds the error (null gives valueNotFound, another type typeMismatch).
    static std::optional<KeyedDecodingContainer> container(platform::JSONDecoder& decoder, const platform::JSON& node) {
        if (!decoder.expectObject(node)) return std::nullopt;
        return KeyedDecodingContainer(decoder, node);
    }

    // The value of `key`, or `defaultValue` when the key is missing, its value is null or the value
    // is corrupt (keyNotFound, valueNotFound, dataCorrupted). A value of the wrong JSON type is a
    // type mismatch: it is passed on (the decoder fails) and the default is returned.
    template <class T>
    T decode(std::string_view key, T defaultValue) const {
        T value = std::move(defaultValue);
        decoder_.decodeFieldOr(object_, key, value);
        return value;
    }

    platform::JSONDecoder& decoder() const { return decoder_; }
    const platform::JSON& object() const { return object_; }

private:
    platform::JSONDecoder& decoder_;
    const platform::JSON& object_;
};

// Decoding from a node that should be an object: takes its keyed container, then
// KeyedDecodingContainer::decode(key, defaultVal). When the node is not an object, that error is
// passed on instead of returning the default (the default is still what the call returns).
template <class T>
T decode(platform::JSONDecoder& decoder, const platform::JSON& node, std::string_view key, T defaultVal) {
    auto keyed = KeyedDecodingContainer::container(decoder, node);
    if (!keyed) return defaultVal;
    return keyed->decode(key, std::move(defaultVal));
}

}  // namespace divodizara
