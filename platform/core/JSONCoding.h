#pragma once

// JSON coding in Foundation's forms (JSONEncoder/JSONDecoder with Codable types), on top of
// nlohmann::ordered_json.
//
// Output form, by default: compact text, members in the order the type declares them, "/" written
// as "\/", dates as seconds since 2001-01-01 (a number), raw data as Base64 text, URLs as their
// absolute string, absent optionals left out, whole floating-point numbers without ".0". NaN and
// infinity make encoding fail. Decoding ignores unknown keys, reads null as an absent optional, and
// fails the whole document on the first wrong type, with the coding path in the error message.
//
// A struct becomes codable by listing its fields once:
//
//     struct Entry {
//         std::string name;
//         std::optional<int> count;     // left out when absent; null or missing reads as absent
//         platform::Date modified;
//         int days = 150;
//         static auto jsonFields() {
//             return platform::jsonFields(platform::jsonField("name", &Entry::name),
//                                         platform::jsonField("count", &Entry::count),
//                                         platform::jsonField("modified", &Entry::modified),
//                                         platform::jsonFieldOr("days", &Entry::days));
//         }
//     };
//     Result<std::string> text = platform::encodeJSON(entry);
//     Result<Entry> back = platform::decodeJSON<Entry>(text.value());
//
// jsonFieldOr keeps the member's initial value when the key is missing, null or corrupt (a wrong
// JSON type still fails). Types with another shape specialise platform::JSONCoding<T> with
//     static JSON encode(JSONEncoder&, const T&);
//     static void decode(JSONDecoder&, const JSON&, T&);
// and use the encoder's and decoder's field and element helpers so errors carry their path.
// Enums stored as raw values use JSONRawValueCoding.

#include "platform_core_export.h"
#include "platform/core/Data.h"
#include "platform/core/Date.h"
#include "platform/core/Error.h"
#include "platform/core/Result.h"
#include "platform/core/URL.h"
#include "platform/core/UUID.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <concepts>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace platform {

using JSON = nlohmann::ordered_json;

enum class JSONDateStrategy {
    secondsSinceReferenceDate,  // the default: a number of seconds since 2001-01-01 00:00:00 UTC
    iso8601,                    // "2001-01-01T00:00:00Z"
    iso8601WithMilliseconds,    // "2001-01-01T00:00:00.000Z"
};

struct JSONEncodingOptions {
    bool prettyPrinted = false;           // two-space indent, "key" : value, as Foundation prints
    bool sortedKeys = false;              // numeric, case-insensitive order, as Foundation sorts
    bool withoutEscapingSlashes = false;  // write "/" instead of "\/"
    JSONDateStrategy dates = JSONDateStrategy::secondsSinceReferenceDate;
    // Asked before each element of an array, while encoding and while writing: once it says true
    // the run stops and fails (Cocoa code 4866). A long encoding that is no longer wanted (the
    // process is ending) ends at once instead of holding its thread.
    std::function<bool()> stopWhen;
};

struct JSONDecodingOptions {
    // Either ISO strategy reads dates with or without fractional seconds.
    JSONDateStrategy dates = JSONDateStrategy::secondsSinceReferenceDate;
    // Asked at each value while parsing and before each element of an array (or member of a
    // dictionary) while decoding: once
    // it says true the run stops and fails with Cocoa code 3072 (isJSONStopped), which says nothing
    // about the text: a reader keeps a file it stopped reading as it is, never takes it for damaged.
    std::function<bool()> stopWhen;
};

// Writes a JSON tree in the form above. Fails (Cocoa code 4866) on NaN, infinity or a string that
// is not UTF-8.
PLATFORM_CORE_EXPORT Result<std::string> writeJSON(const JSON& value, const JSONEncodingOptions& options = {});
// Parses JSON text; text that is not JSON (the empty text included) fails with Cocoa code 4864
// whose underlying error (code 3840) tells where parsing stopped.
PLATFORM_CORE_EXPORT Result<JSON> parseJSON(std::string_view text);
// The same, asking `stopWhen` (when set) at each value: once it says true the parse ends, its tree
// freed as far as it was built, and fails with Cocoa code 3072.
PLATFORM_CORE_EXPORT Result<JSON> parseJSON(std::string_view text, const std::function<bool()>& stopWhen);
// Whether a decoding or parse failed because its stopWhen said so (not because of the text).
PLATFORM_CORE_EXPORT bool isJSONStopped(const Error& error);

// The deepest nesting of arrays and objects any JSON the system reads may have (Foundation's
// limit). Deeper input is damaged, whatever reads it.
inline constexpr int maxJSONNesting = 512;
// Whether the text nests arrays and objects no deeper than maxJSONNesting (a scan of the bytes,
// strings skipped; it does not check the rest of the syntax). Readers that parse with nlohmann
// directly call it first, so no recursive step later sees a deeper tree.
PLATFORM_CORE_EXPORT bool jsonNestingWithinLimit(std::string_view text);

// Texts in the JSON files the system keeps (user defaults, first-seen record) are Linux byte
// strings, paths above all, and need not be UTF-8. JSON holds only UTF-8, so a text that is not
// valid UTF-8, or that starts with the marker itself, is written as the marker followed by the
// Base64 of its bytes ("$bytes:L2hvbWUvdS9jYWbpLnR4dA==" for "/home/u/caf\xe9.txt"); every other
// text is written as it stands. Reading turns a marked text with valid Base64 back into its bytes
// and leaves any other text alone, so the bytes round-trip exactly.
inline constexpr std::string_view jsonBytesMarker = "$bytes:";
PLATFORM_CORE_EXPORT std::string jsonTextFromBytes(std::string_view bytes);
PLATFORM_CORE_EXPORT std::string bytesFromJSONText(std::string_view text);

// How a type is written and read. Specialise for your own types; see the built-ins below.
template <class T>
struct JSONCoding;

namespace detail {
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// One step of a coding path: a member key or an array index.
struct CodingPathElement {
    std::string_view key;
    std::size_t index = 0;
    bool isIndex = false;
};
PLATFORM_CORE_EXPORT std::string formatCodingPath(const std::vector<CodingPathElement>& path);
// Appends a member known to be new (field names and map keys are unique), without the linear
// search that ordered_json's operator[] makes.
PLATFORM_CORE_EXPORT void appendMember(JSON& object, std::string_view key, JSON value);
PLATFORM_CORE_EXPORT const char* describeJSONType(const JSON& node);
}  // namespace detail

// One encoding run. JSONCoding::encode implementations call encodeValue, encodeField and
// encodeElement (which track the coding path) and fail() for values JSON cannot hold.
class PLATFORM_CORE_EXPORT JSONEncoder {
public:
    explicit JSONEncoder(JSONEncodingOptions options = {}) : options_(options) {}
    const JSONEncodingOptions& options() const { return options_; }

    template <class T>
    Result<std::string> encode(const T& value) {
        auto tree = encodeToJSON(value);
        if (tree.isFailure()) return tree.error();
        return writeJSON(tree.value(), options_);
    }
    template <class T>
    Result<JSON> encodeToJSON(const T& value) {
        path_.clear();
        error_.reset();
        JSON json = encodeValue(value);
        if (error_) return *error_;
        return json;
    }

    template <class T>
    JSON encodeValue(const T& value) {
        if (error_) return JSON();
        return JSONCoding<T>::encode(*this, value);
    }
    // Adds object[key]; an absent optional adds nothing.
    template <class T>
    void encodeField(JSON& object, std::string_view key, const T& value) {
        if (error_) return;
        if constexpr (detail::IsOptional<T>::value) {
            if (!value) return;
            detail::appendMember(object, key, encodeMember(key, *value));
        } else {
            detail::appendMember(object, key, encodeMember(key, value));
        }
    }
    // Encodes value with key (or index) on the coding path; the caller stores the result.
    template <class T>
    JSON encodeMember(std::string_view key, const T& value) {
        path_.push_back({key});
        JSON encoded = encodeValue(value);
        path_.pop_back();
        return encoded;
    }
    template <class T>
    JSON encodeElement(std::size_t index, const T& value) {
        path_.push_back({{}, index, true});
        JSON encoded = encodeValue(value);
        path_.pop_back();
        return encoded;
    }

    // Fails the run at the current path (Cocoa code 4866); the first failure wins.
    void fail(std::string_view debugDescription);
    bool failed() const { return error_.has_value(); }
    std::string codingPath() const { return detail::formatCodingPath(path_); }

private:
    JSONEncodingOptions options_;
    std::vector<detail::CodingPathElement> path_;
    std::optional<Error> error_;
};

// One decoding run. JSONCoding::decode implementations check node types with expect*(), read with
// decodeValue, decodeField and decodeElement, and fail() on corrupt values. After the first failure
// every further call does nothing; the run's result is that failure.
class PLATFORM_CORE_EXPORT JSONDecoder {
public:
    // Foundation's DecodingError cases. typeMismatch and dataCorrupted carry Cocoa code 4864,
    // keyNotFound and valueNotFound (null where a value is needed) code 4865.
    enum class ErrorKind { typeMismatch, valueNotFound, keyNotFound, dataCorrupted };

    explicit JSONDecoder(JSONDecodingOptions options = {}) : options_(options) {}
    const JSONDecodingOptions& options() const { return options_; }

    template <class T>
    Result<T> decode(std::string_view text) {
        auto tree = parseJSON(text, options_.stopWhen);
        if (tree.isFailure()) return tree.error();
        return decodeFromJSON<T>(tree.value());
    }
    template <class T>
    Result<T> decodeFromJSON(const JSON& json) {
        path_.clear();
        error_.reset();
        stopped_ = false;
        T value{};
        decodeValue(json, value);
        if (error_) return *error_;
        return value;
    }

    template <class T>
    void decodeValue(const JSON& node, T& out) {
        if (error_) return;
        JSONCoding<T>::decode(*this, node, out);
    }
    // Reads object[key] into out. A missing key fails (keyNotFound) unless T is an optional, which
    // then becomes absent, as it does for null. `object` must be an object (expectObject).
    template <class T>
    void decodeField(const JSON& object, std::string_view key, T& out) {
        if (error_) return;
        auto it = object.find(key);
        if constexpr (detail::IsOptional<T>::value) {
            if (it == object.end() || it->is_null()) {
                out.reset();
                return;
            }
            typename T::value_type value{};
            decodeMember(*it, key, value);
            if (!error_) out = std::move(value);
        } else {
            if (it == object.end()) {
                failMissingKey(key);
                return;
            }
            decodeMember(*it, key, out);
        }
    }
    // Like decodeField, but a missing key, null or a corrupt value leaves out as it was (its
    // default); only a wrong JSON type still fails.
    template <class T>
    void decodeFieldOr(const JSON& object, std::string_view key, T& out) {
        if (error_) return;
        T value = out;
        decodeField(object, key, value);
        if (!error_) {
            out = std::move(value);
        } else if (!stopped_ && errorKind_ != ErrorKind::typeMismatch) {
            error_.reset();
        }
    }
    // Decodes node with key (or index) on the coding path.
    template <class T>
    void decodeMember(const JSON& node, std::string_view key, T& out) {
        if (error_) return;
        path_.push_back({key});
        decodeValue(node, out);
        path_.pop_back();
    }
    template <class T>
    void decodeElement(const JSON& node, std::size_t index, T& out) {
        if (error_) return;
        path_.push_back({{}, index, true});
        decodeValue(node, out);
        path_.pop_back();
    }

    // Type checks: on a mismatch they fail (null gives valueNotFound, another type typeMismatch)
    // and return false.
    bool expectObject(const JSON& node) { return expect(node.is_object(), "an object", node); }
    bool expectArray(const JSON& node) { return expect(node.is_array(), "an array", node); }
    bool expectString(const JSON& node) { return expect(node.is_string(), "a string", node); }
    bool expectNumber(const JSON& node) { return expect(node.is_number(), "a number", node); }
    bool expectBoolean(const JSON& node) { return expect(node.is_boolean(), "a boolean", node); }

    void fail(ErrorKind kind, std::string_view debugDescription);
    bool failed() const { return error_.has_value(); }
    std::optional<ErrorKind> failureKind() const {
        return error_ && !stopped_ ? std::optional<ErrorKind>(errorKind_) : std::nullopt;
    }
    // Asks the options' stopWhen; when it says true the run fails as stopped (Cocoa code 3072),
    // a failure no decodeFieldOr takes back. True once the run is stopped.
    bool stopAsked();
    std::string codingPath() const { return detail::formatCodingPath(path_); }

private:
    bool expect(bool ok, std::string_view expected, const JSON& found);
    void failMissingKey(std::string_view key);

    JSONDecodingOptions options_;
    std::vector<detail::CodingPathElement> path_;
    std::optional<Error> error_;
    ErrorKind errorKind_ = ErrorKind::dataCorrupted;
    bool stopped_ = false;
};

// ---------------------------------------------------------------------------------------------
// Convenience entry points.

template <class T>
Result<std::string> encodeJSON(const T& value, const JSONEncodingOptions& options = {}) {
    return JSONEncoder(options).encode(value);
}
template <class T>
Result<T> decodeJSON(std::string_view text, const JSONDecodingOptions& options = {}) {
    return JSONDecoder(options).decode<T>(text);
}

// ---------------------------------------------------------------------------------------------
// Declaring a struct's fields.

template <class Owner, class Member, bool KeepDefault>
struct JSONField {
    std::string_view key;
    Member Owner::*member;

    void encode(JSONEncoder& encoder, JSON& object, const Owner& owner) const {
        encoder.encodeField(object, key, owner.*member);
    }
    void decode(JSONDecoder& decoder, const JSON& object, Owner& owner) const {
        if constexpr (KeepDefault)
            decoder.decodeFieldOr(object, key, owner.*member);
        else
            decoder.decodeField(object, key, owner.*member);
    }
};

// A field that must be present (an optional member may be missing or null).
template <class Owner, class Member>
constexpr JSONField<Owner, Member, false> jsonField(std::string_view key, Member Owner::*member) {
    return {key, member};
}
// A field that keeps the member's initial value when missing, null or corrupt.
template <class Owner, class Member>
constexpr JSONField<Owner, Member, true> jsonFieldOr(std::string_view key, Member Owner::*member) {
    return {key, member};
}
// The field list, in the order the members are written.
template <class... Fields>
constexpr std::tuple<Fields...> jsonFields(Fields... fields) {
    return std::tuple<Fields...>(fields...);
}

template <class T>
concept JSONFieldsDescribed = requires { T::jsonFields(); };

template <JSONFieldsDescribed T>
struct JSONCoding<T> {
    static JSON encode(JSONEncoder& encoder, const T& value) {
        JSON object = JSON::object();
        std::apply([&](const auto&... field) { (field.encode(encoder, object, value), ...); }, T::jsonFields());
        return object;
    }
    static void decode(JSONDecoder& decoder, const JSON& node, T& out) {
        if (!decoder.expectObject(node)) return;
        std::apply([&](const auto&... field) { (field.decode(decoder, node, out), ...); }, T::jsonFields());
    }
};

// An enum (or any type) written as its raw value: toRaw(value) gives a string or number,
// fromRaw(raw) gives an optional value (nothing for an unknown raw value, which fails decoding as
// corrupt data). Use: template <> struct platform::JSONCoding<Mode>
//                         : platform::JSONRawValueCoding<Mode, &modeRawValue, &modeFromRawValue> {};
template <class T, auto toRaw, auto fromRaw>
struct JSONRawValueCoding {
    using Raw = std::remove_cvref_t<decltype(toRaw(std::declval<const T&>()))>;
    static JSON encode(JSONEncoder& encoder, const T& value) { return encoder.encodeValue(Raw(toRaw(value))); }
    static void decode(JSONDecoder& decoder, const JSON& node, T& out) {
        Raw raw{};
        decoder.decodeValue(node, raw);
        if (decoder.failed()) return;
        std::optional<T> value = fromRaw(raw);
        if (!value) {
            decoder.fail(JSONDecoder::ErrorKind::dataCorrupted, "Cannot initialize the value from an unknown raw value.");
            return;
        }
        out = std::move(*value);
    }
};

// ---------------------------------------------------------------------------------------------
// Built-in codings.

template <>
struct PLATFORM_CORE_EXPORT JSONCoding<bool> {
    static JSON encode(JSONEncoder&, const bool& value) { return JSON(value); }
    static void decode(JSONDecoder& decoder, const JSON& node, bool& out);
};

template <>
struct PLATFORM_CORE_EXPORT JSONCoding<std::string> {
    static JSON encode(JSONEncoder& encoder, const std::string& value);
    static void decode(JSONDecoder& decoder, const JSON& node, std::string& out);
};

template <>
struct PLATFORM_CORE_EXPORT JSONCoding<double> {
    static JSON encode(JSONEncoder& encoder, const double& value);
    static void decode(JSONDecoder& decoder, const JSON& node, double& out);
};

template <>
struct PLATFORM_CORE_EXPORT JSONCoding<float> {
    // Written with the shortest digits of the float ("0.1", not "0.10000000149011612").
    static JSON encode(JSONEncoder& encoder, const float& value);
    static void decode(JSONDecoder& decoder, const JSON& node, float& out);
};

namespace detail {
// Integer reading shared by all widths: checks that the number is integral and inside [min, max].
PLATFORM_CORE_EXPORT bool decodeSignedInteger(JSONDecoder& decoder, const JSON& node, long long min, long long max,
                                              long long& out);
PLATFORM_CORE_EXPORT bool decodeUnsignedInteger(JSONDecoder& decoder, const JSON& node, unsigned long long max,
                                                unsigned long long& out);
}  // namespace detail

template <std::integral T>
    requires(!std::same_as<T, bool>)
struct JSONCoding<T> {
    static JSON encode(JSONEncoder&, const T& value) { return JSON(value); }
    static void decode(JSONDecoder& decoder, const JSON& node, T& out) {
        if constexpr (std::is_signed_v<T>) {
            long long value = 0;
            if (detail::decodeSignedInteger(decoder, node, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), value))
                out = static_cast<T>(value);
        } else {
            unsigned long long value = 0;
            if (detail::decodeUnsignedInteger(decoder, node, std::numeric_limits<T>::max(), value))
                out = static_cast<T>(value);
        }
    }
};

template <>
struct PLATFORM_CORE_EXPORT JSONCoding<Date> {
    static JSON encode(JSONEncoder& encoder, const Date& value);
    static void decode(JSONDecoder& decoder, const JSON& node, Date& out);
};

template <>
struct PLATFORM_CORE_EXPORT JSONCoding<Data> {
    static JSON encode(JSONEncoder&, const Data& value) { return JSON(value.base64EncodedString()); }
    static void decode(JSONDecoder& decoder, const JSON& node, Data& out);
};

// A URL is written as its absolute string ("file:///a/b/" for a directory).
template <>
struct PLATFORM_CORE_EXPORT JSONCoding<URL> {
    static JSON encode(JSONEncoder& encoder, const URL& value);
    static void decode(JSONDecoder& decoder, const JSON& node, URL& out);
};

template <>
struct PLATFORM_CORE_EXPORT JSONCoding<UUID> {
    static JSON encode(JSONEncoder&, const UUID& value) { return JSON(value.uuidString()); }
    static void decode(JSONDecoder& decoder, const JSON& node, UUID& out);
};

// A JSON tree passes through as it is.
template <>
struct PLATFORM_CORE_EXPORT JSONCoding<JSON> {
    static JSON encode(JSONEncoder&, const JSON& value) { return value; }
    static void decode(JSONDecoder&, const JSON& node, JSON& out) { out = node; }
};

// Inside arrays an absent optional is null; as a struct field it is left out (see encodeField).
template <class T>
struct JSONCoding<std::optional<T>> {
    static JSON encode(JSONEncoder& encoder, const std::optional<T>& value) {
        return value ? encoder.encodeValue(*value) : JSON(nullptr);
    }
    static void decode(JSONDecoder& decoder, const JSON& node, std::optional<T>& out) {
        if (node.is_null()) {
            out.reset();
            return;
        }
        T value{};
        decoder.decodeValue(node, value);
        if (!decoder.failed()) out = std::move(value);
    }
};

namespace detail {
template <class Container>
JSON encodeSequence(JSONEncoder& encoder, const Container& values) {
    JSON array = JSON::array();
    array.get_ref<JSON::array_t&>().reserve(values.size());
    std::size_t index = 0;
    const auto& stopWhen = encoder.options().stopWhen;
    for (const auto& value : values) {
        if (stopWhen && stopWhen()) {
            encoder.fail("The encoding was stopped.");
            break;
        }
        using Element = std::remove_cvref_t<decltype(value)>;
        array.push_back(encoder.encodeElement<Element>(index++, value));
        if (encoder.failed()) break;
    }
    return array;
}
template <class Element, class Insert>
void decodeSequence(JSONDecoder& decoder, const JSON& node, Insert&& insert) {
    if (!decoder.expectArray(node)) return;
    std::size_t index = 0;
    for (const auto& item : node) {
        if (decoder.stopAsked()) return;
        Element value{};
        decoder.decodeElement(item, index++, value);
        if (decoder.failed()) return;
        insert(std::move(value));
    }
}
}  // namespace detail

template <class T, class A>
struct JSONCoding<std::vector<T, A>> {
    static JSON encode(JSONEncoder& encoder, const std::vector<T, A>& values) {
        return detail::encodeSequence(encoder, values);
    }
    static void decode(JSONDecoder& decoder, const JSON& node, std::vector<T, A>& out) {
        std::vector<T, A> values;
        if (node.is_array()) values.reserve(node.size());
        detail::decodeSequence<T>(decoder, node, [&](T&& v) { values.push_back(std::move(v)); });
        if (!decoder.failed()) out = std::move(values);
    }
};

// Sets are arrays, as Foundation writes them.
template <class T, class C, class A>
struct JSONCoding<std::set<T, C, A>> {
    static JSON encode(JSONEncoder& encoder, const std::set<T, C, A>& values) {
        return detail::encodeSequence(encoder, values);
    }
    static void decode(JSONDecoder& decoder, const JSON& node, std::set<T, C, A>& out) {
        std::set<T, C, A> values;
        detail::decodeSequence<T>(decoder, node, [&](T&& v) { values.insert(std::move(v)); });
        if (!decoder.failed()) out = std::move(values);
    }
};

template <class T, class H, class E, class A>
struct JSONCoding<std::unordered_set<T, H, E, A>> {
    static JSON encode(JSONEncoder& encoder, const std::unordered_set<T, H, E, A>& values) {
        return detail::encodeSequence(encoder, values);
    }
    static void decode(JSONDecoder& decoder, const JSON& node, std::unordered_set<T, H, E, A>& out) {
        std::unordered_set<T, H, E, A> values;
        detail::decodeSequence<T>(decoder, node, [&](T&& v) { values.insert(std::move(v)); });
        if (!decoder.failed()) out = std::move(values);
    }
};

namespace detail {
// Dictionaries as Foundation writes them: string keys give an object, integer keys an object with
// the keys in decimal, any other key type an array alternating keys and values.
template <class Map>
JSON encodeMap(JSONEncoder& encoder, const Map& map) {
    using Key = typename Map::key_type;
    if constexpr (std::is_same_v<Key, std::string>) {
        JSON object = JSON::object();
        for (const auto& [key, value] : map) {
            detail::appendMember(object, key, encoder.encodeMember(key, value));
            if (encoder.failed()) break;
        }
        return object;
    } else if constexpr (std::is_integral_v<Key> && !std::is_same_v<Key, bool>) {
        JSON object = JSON::object();
        for (const auto& [key, value] : map) {
            const std::string text = std::to_string(key);
            detail::appendMember(object, text, encoder.encodeMember(text, value));
            if (encoder.failed()) break;
        }
        return object;
    } else {
        JSON array = JSON::array();
        std::size_t index = 0;
        for (const auto& [key, value] : map) {
            array.push_back(encoder.encodeElement(index++, key));
            array.push_back(encoder.encodeElement(index++, value));
            if (encoder.failed()) break;
        }
        return array;
    }
}

template <class Map>
void decodeMap(JSONDecoder& decoder, const JSON& node, Map& out) {
    using Key = typename Map::key_type;
    using Value = typename Map::mapped_type;
    Map map;
    if constexpr (std::is_same_v<Key, std::string> || (std::is_integral_v<Key> && !std::is_same_v<Key, bool>)) {
        if (!decoder.expectObject(node)) return;
        for (auto it = node.begin(); it != node.end(); ++it) {
            if (decoder.stopAsked()) return;
            const std::string& keyText = it.key();
            Key key{};
            if constexpr (std::is_same_v<Key, std::string>) {
                key = keyText;
            } else {
                auto [end, ec] = std::from_chars(keyText.data(), keyText.data() + keyText.size(), key);
                if (ec != std::errc() || end != keyText.data() + keyText.size()) {
                    decoder.fail(JSONDecoder::ErrorKind::dataCorrupted,
                                 "Dictionary key \"" + keyText + "\" is not an integer of the key type.");
                    return;
                }
            }
            Value value{};
            decoder.decodeMember(it.value(), keyText, value);
            if (decoder.failed()) return;
            map.insert_or_assign(std::move(key), std::move(value));
        }
    } else {
        if (!decoder.expectArray(node)) return;
        if (node.size() % 2 != 0) {
            decoder.fail(JSONDecoder::ErrorKind::dataCorrupted, "Expected an array of alternating keys and values.");
            return;
        }
        for (std::size_t i = 0; i < node.size(); i += 2) {
            Key key{};
            Value value{};
            decoder.decodeElement(node[i], i, key);
            decoder.decodeElement(node[i + 1], i + 1, value);
            if (decoder.failed()) return;
            map.insert_or_assign(std::move(key), std::move(value));
        }
    }
    if (!decoder.failed()) out = std::move(map);
}
}  // namespace detail

template <class K, class V, class C, class A>
struct JSONCoding<std::map<K, V, C, A>> {
    static JSON encode(JSONEncoder& encoder, const std::map<K, V, C, A>& map) { return detail::encodeMap(encoder, map); }
    static void decode(JSONDecoder& decoder, const JSON& node, std::map<K, V, C, A>& out) {
        detail::decodeMap(decoder, node, out);
    }
};

template <class K, class V, class H, class E, class A>
struct JSONCoding<std::unordered_map<K, V, H, E, A>> {
    static JSON encode(JSONEncoder& encoder, const std::unordered_map<K, V, H, E, A>& map) {
        return detail::encodeMap(encoder, map);
    }
    static void decode(JSONDecoder& decoder, const JSON& node, std::unordered_map<K, V, H, E, A>& out) {
        detail::decodeMap(decoder, node, out);
    }
};

}  // namespace platform
