#pragma once

// Where the application shows its icon: in the tray (the menu bar's status area), in the taskbar
// (the Dock), or both. Stored as its raw value.

#include "platform/basalt/RawRepresentable.h"

#include <cstdint>
#include <optional>

namespace lumbra {

enum class AppIconLocation : int64_t { tray = 0, dock = 1, trayAndDock = 2 };

}  // namespace lumbra

template <>
struct basalt::RawRepresentable<lumbra::AppIconLocation> {
    using RawValue = int64_t;
    static RawValue rawValue(lumbra::AppIconLocation value) { return static_cast<int64_t>(value); }
    static std::optional<lumbra::AppIconLocation> fromRawValue(const RawValue& raw) {
        if (raw < 0 || raw > 2) return std::nullopt;
        return static_cast<lumbra::AppIconLocation>(raw);
    }
};
