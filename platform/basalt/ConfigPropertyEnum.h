#pragma once

// A setting that holds an enumeration with raw values (see RawRepresentable.h).

#include "platform/basalt/ConfigPropertyRaw.h"

#include <type_traits>

namespace basalt {

template <RawRepresentableType E>
    requires std::is_enum_v<E>
class ConfigPropertyEnum : public ConfigPropertyRaw<E> {
public:
    using ConfigPropertyRaw<E>::ConfigPropertyRaw;
};

}  // namespace basalt
