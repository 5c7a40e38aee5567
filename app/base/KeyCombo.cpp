#include "app/base/KeyCombo.h"

#include "platform/core/JSONCoding.h"

namespace lumbra {

platform::Result<std::string> KeyCombo::storedJSON() const {
    platform::JSON object = platform::JSON::object();
    object["doubledModifiers"] = false;
    object["keyCode"] = keyCode;
    object["modifiers"] = carbonModifiers;
    platform::JSONEncodingOptions options;
    options.prettyPrinted = true;
    options.sortedKeys = true;
    return platform::writeJSON(object, options);
}

}  // namespace lumbra
