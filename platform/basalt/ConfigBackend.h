#pragma once

// Where settings properties keep their values. A back end stores one user-defaults value per key
// and tells about every change of a key's stored value.

#include "platform_basalt_export.h"

#include "platform/foundation/DefaultsValue.h"
#include "platform/reactive/AnyPublisher.h"

#include <optional>
#include <string>

namespace basalt {

class PLATFORM_BASALT_EXPORT ConfigBackend {
public:
    virtual ~ConfigBackend();

    // The stored value of the key, nothing while none is stored.
    virtual std::optional<platform::DefaultsValue> value(const std::string& key) const = 0;
    virtual void setValue(const std::string& key, platform::DefaultsValue value) = 0;
    // The key's new stored value (nothing once removed) after each change of it, on the main queue,
    // in the order of the changes. Nothing is sent on subscribe.
    virtual platform::AnyPublisher<std::optional<platform::DefaultsValue>> changes(const std::string& key) = 0;
};

}  // namespace basalt
