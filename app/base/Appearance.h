#pragma once

// The colour scheme of the windows. Stored as its raw value.

#include "platform/basalt/RawRepresentable.h"

#include <cstdint>
#include <optional>

namespace lumbra {

enum class Appearance : int64_t { dark = 0, light = 1, system = 2 };

}  // namespace lumbra

template <>
struct basalt::RawRepresentable<lumbra::Appearance> {
    using RawValue = int64_t;
    static RawValue rawValue(lumbra::Appearance value) { return static_cast<int64_t>(value); }
    static std::optional<lumbra::Appearance> fromRawValue(const RawValue& raw) {
        if (raw < 0 || raw > 2) return std::nullopt;
        return static_cast<lumbra::Appearance>(raw);
    }
};
