/*
 * Turns defaults values into JSON and back, keeping kinds JSON lacks: bytes, dates and non-finite
 * numbers become one-key objects whose key is a "$" tag. encode and decode mirror each other and
 * recurse through arrays and dictionaries, so a change to one form must be made in both.
 * encodeFile builds the whole text of a file from encoded values laid over entries carried along
 * as raw JSON.
 */
#include "platform/foundation/DefaultsCoding.h"

#include "platform/core/JSONCoding.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace platform::defaults {

namespace {

// These strings are part of the written format. With a tag renamed, text written earlier would
// decode as a plain dictionary with a "$" key instead of the tagged value.
constexpr const char* dataTag = "$data";
constexpr const char* dateTag = "$date";
constexpr const char* doubleTag = "$double";
constexpr const char* dictTag = "$dict";

// JSON has no NaN or infinity, and the library would write them as null, which decode refuses.
// Minus infinity becomes {"$double": "-inf"}; finite numbers stay plain.
nlohmann::json encodeDouble(double d) {
    if (std::isnan(d)) return {{doubleTag, "nan"}};
    if (std::isinf(d)) return {{doubleTag, d > 0 ? "inf" : "-inf"}};
    return d;
}

}  // namespace

// Each getIf is dereferenced unchecked because the case has already established the type it asks
// for.
nlohmann::json encode(const DefaultsValue& value) {
    switch (value.type()) {
    case DefaultsValue::Type::boolean: return *value.getIf<bool>();
    case DefaultsValue::Type::integer: return *value.getIf<int64_t>();
    case DefaultsValue::Type::real: return encodeDouble(*value.getIf<double>());
    case DefaultsValue::Type::string: return jsonTextFromBytes(*value.getIf<std::string>());
    case DefaultsValue::Type::data: return {{dataTag, value.getIf<Data>()->base64EncodedString()}};
    case DefaultsValue::Type::date:
        return {{dateTag, value.getIf<Date>()->timeIntervalSinceReferenceDate()}};
    case DefaultsValue::Type::array: {
        // Made an array explicitly: a default json is null, so an empty list would be written as
        // null and fail to decode.
        nlohmann::json out = nlohmann::json::array();
        for (const auto& element : *value.getIf<DefaultsValue::Array>()) out.push_back(encode(element));
        return out;
    }
    // A dictionary holding only "$date": 5 is written as {"$dict": {"$date": 5}}, or it would come
    // back as a date. With two or more keys no wrapping is needed, since decode looks for tags
    // only in one-key objects.
    case DefaultsValue::Type::dictionary: {
        const auto& dict = *value.getIf<DefaultsValue::Dictionary>();
        nlohmann::json out = nlohmann::json::object();
        for (const auto& [key, element] : dict) out[jsonTextFromBytes(key)] = encode(element);
        // A lone "$" key would read back as a tag: wrap it.
        if (dict.size() == 1 && dict.begin()->first.starts_with('$')) return {{dictTag, std::move(out)}};
        return out;
    }
    }
    return nullptr;
}

// All or nothing: one element that can't be decoded fails every array and dictionary around it,
// and `why` keeps the reason set at the innermost point. On success `why` is left as it was.
std::optional<DefaultsValue> decode(const nlohmann::json& json, std::string& why) {
    using Type = nlohmann::json::value_t;
    switch (json.type()) {
    case Type::boolean: return DefaultsValue(json.get<bool>());
    case Type::number_integer: return DefaultsValue(json.get<int64_t>());
    // The parser reports non-negative integers as unsigned; above INT64_MAX they become doubles.
    case Type::number_unsigned: return DefaultsValue(json.get<uint64_t>());
    case Type::number_float: return DefaultsValue(json.get<double>());
    case Type::string: return DefaultsValue(bytesFromJSONText(json.get_ref<const std::string&>()));
    case Type::array: {
        DefaultsValue::Array out;
        out.reserve(json.size());
        for (const auto& element : json) {
            auto decoded = decode(element, why);
            if (!decoded) return std::nullopt;
            out.push_back(std::move(*decoded));
        }
        return DefaultsValue(std::move(out));
    }
    case Type::object: {
        // A single key that is none of the four tags falls through and is read as an ordinary
        // dictionary.
        if (json.size() == 1) {
            auto first = json.begin();
            const std::string& tag = first.key();
            const nlohmann::json& inner = first.value();
            if (tag == dataTag) {
                if (!inner.is_string()) { why = "\"$data\" is not a Base64 text"; return std::nullopt; }
                auto data = Data::fromBase64(inner.get<std::string>());
                if (!data) { why = "\"$data\" is not valid Base64"; return std::nullopt; }
                return DefaultsValue(std::move(*data));
            }
            if (tag == dateTag) {
                if (!inner.is_number()) { why = "\"$date\" is not a number"; return std::nullopt; }
                return DefaultsValue(Date(inner.get<double>()));
            }
            if (tag == doubleTag) {
                // A value that isn't a string ends in the same error as an unknown word.
                std::string text = inner.is_string() ? inner.get<std::string>() : std::string();
                if (text == "nan") return DefaultsValue(std::numeric_limits<double>::quiet_NaN());
                if (text == "inf") return DefaultsValue(std::numeric_limits<double>::infinity());
                if (text == "-inf") return DefaultsValue(-std::numeric_limits<double>::infinity());
                why = "\"$double\" is not \"nan\", \"inf\" or \"-inf\"";
                return std::nullopt;
            }
            if (tag == dictTag) {
                if (!inner.is_object()) { why = "\"$dict\" is not an object"; return std::nullopt; }
                DefaultsValue::Dictionary out;
                // The wrapped object's own keys are taken literally, so a lone "$date" in here
                // stays a key. Its elements still go through decode and may be tagged themselves.
                for (const auto& [key, element] : inner.items()) {
                    auto decoded = decode(element, why);
                    if (!decoded) return std::nullopt;
                    out.emplace(bytesFromJSONText(key), std::move(*decoded));
                }
                return DefaultsValue(std::move(out));
            }
        }
        DefaultsValue::Dictionary out;
        for (const auto& [key, element] : json.items()) {
            auto decoded = decode(element, why);
            if (!decoded) return std::nullopt;
            out.emplace(bytesFromJSONText(key), std::move(*decoded));
        }
        return DefaultsValue(std::move(out));
    }
    case Type::null: why = "null is not a value"; return std::nullopt;
    default: why = "unsupported JSON value"; return std::nullopt;
    }
}

// Pointers in `values` must not be null, as each is dereferenced. `kept` may be null, and is
// ignored unless it is an object.
std::string encodeFile(const std::map<std::string, std::shared_ptr<const DefaultsValue>>& values,
                       const nlohmann::json* kept) {
    // Starts as an object so that a file without entries is written as {} and not as null.
    nlohmann::json root = nlohmann::json::object();
    if (kept && kept->is_object())
        for (const auto& [key, json] : kept->items()) root[key] = json;
    // Runs after the kept entries so that a current value replaces a kept one with the same key.
    for (const auto& [key, value] : values) root[jsonTextFromBytes(key)] = encode(*value);
    // Every text went through jsonTextFromBytes, so all is UTF-8; `replace` only keeps a kept
    // entry from failing the whole file should one ever not be.
    return root.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace platform::defaults
