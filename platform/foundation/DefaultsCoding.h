#pragma once

// The JSON form of user-defaults values (internal to platform_foundation; the format is described
// in UserDefaults.h).

#include "platform/foundation/DefaultsValue.h"

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace platform::defaults {

nlohmann::json encode(const DefaultsValue& value);
// nullopt when the JSON has a shape no value has (null, a malformed tag); `why` then says what.
std::optional<DefaultsValue> decode(const nlohmann::json& json, std::string& why);

// The whole file: a JSON object of the keys, sorted, indented by two spaces, ending in a newline.
// `kept` (a JSON object, may be null) holds entries read from the file that no value could be made
// of; they are written back as they were read, unless `values` has the key. The values are the
// store's shared copies (none null).
std::string encodeFile(const std::map<std::string, std::shared_ptr<const DefaultsValue>>& values,
                       const nlohmann::json* kept = nullptr);

}  // namespace platform::defaults
