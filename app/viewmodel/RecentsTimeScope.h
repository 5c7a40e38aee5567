#pragma once

// The time scope of the all-recents list. Raw values are stored and identify the menu entries;
// the order of the cases is the menu's.

#include <array>
#include <optional>
#include <string_view>

namespace lumbra {

enum class RecentsTimeScope { all, h24, d7, d30 };

inline constexpr std::array<RecentsTimeScope, 4> allRecentsTimeScopes = {RecentsTimeScope::all, RecentsTimeScope::h24,
                                                                         RecentsTimeScope::d7, RecentsTimeScope::d30};

constexpr std::string_view rawValue(RecentsTimeScope scope) {
    switch (scope) {
    case RecentsTimeScope::all: return "all";
    case RecentsTimeScope::h24: return "h24";
    case RecentsTimeScope::d7: return "d7";
    case RecentsTimeScope::d30: return "d30";
    }
    return {};
}

constexpr std::optional<RecentsTimeScope> recentsTimeScopeFromRawValue(std::string_view raw) {
    for (auto scope : allRecentsTimeScopes)
        if (rawValue(scope) == raw) return scope;
    return std::nullopt;
}

// The look-back of a scope in seconds; none for all.
constexpr std::optional<double> interval(RecentsTimeScope scope) {
    switch (scope) {
    case RecentsTimeScope::all: return std::nullopt;
    case RecentsTimeScope::h24: return 86400.0;
    case RecentsTimeScope::d7: return 604800.0;
    case RecentsTimeScope::d30: return 2592000.0;
    }
    return std::nullopt;
}

}  // namespace lumbra
