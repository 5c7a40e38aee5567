#pragma once

// What the main window's error banner shows about a failure, and what its report button sends:
// the message, the operation and context when known, and the error's domain and code.

#include <cstdint>
#include <optional>
#include <string>

namespace lumbra {

struct LBErrorBanner {
    std::string message;
    std::optional<std::string> operation;
    std::optional<std::string> context;
    std::string domain;
    std::int64_t code = 0;

    friend bool operator==(const LBErrorBanner&, const LBErrorBanner&) = default;
};

}  // namespace lumbra
