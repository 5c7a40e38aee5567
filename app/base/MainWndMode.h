#pragma once

// The size mode of the main window. The raw values are also the symbol names the mode picker
// shows.

#include "platform/basalt/RawRepresentable.h"

#include <optional>
#include <string>

namespace lumbra {

enum class MainWndMode { compact, large };

inline std::string rawValue(MainWndMode mode) {
    return mode == MainWndMode::compact ? "rectangle.tophalf.filled" : "rectangle.fill";
}

}  // namespace lumbra

template <>
struct basalt::RawRepresentable<lumbra::MainWndMode> {
    using RawValue = std::string;
    static RawValue rawValue(lumbra::MainWndMode value) { return lumbra::rawValue(value); }
    static std::optional<lumbra::MainWndMode> fromRawValue(const RawValue& raw) {
        if (raw == "rectangle.tophalf.filled") return lumbra::MainWndMode::compact;
        if (raw == "rectangle.fill") return lumbra::MainWndMode::large;
        return std::nullopt;
    }
};
