#pragma once

// A setting whose value has a raw value (RawRepresentable): stored as that raw value, an integer
// or a text. A stored raw value that names no value reads as the default.

#include "platform/basalt/ConfigProperty.h"
#include "platform/basalt/RawRepresentable.h"

namespace basalt {

template <RawRepresentableType T>
struct RawValueCoding {
    using Raw = typename RawRepresentable<T>::RawValue;
    static platform::DefaultsValue encode(const T& value) { return Raw(RawRepresentable<T>::rawValue(value)); }
    static std::optional<T> decode(const platform::DefaultsValue& stored) {
        if (auto raw = stored.getIf<Raw>()) return RawRepresentable<T>::fromRawValue(*raw);
        return std::nullopt;
    }
};

template <RawRepresentableType T>
class ConfigPropertyRaw : public ConfigPropertyBase<T, RawValueCoding<T>> {
public:
    using ConfigPropertyBase<T, RawValueCoding<T>>::ConfigPropertyBase;
};

}  // namespace basalt
