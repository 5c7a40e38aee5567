#pragma once

// What the main window's error banner shows about a failure, and what its report button sends:
// the message, the operation and context when known, and the error's domain and code. Two banners
// are equal when message, domain and code are: the same failure reported for another path or
// volume is the same banner, so the window does not replay it.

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

    friend bool operator==(const LBErrorBanner& a, const LBErrorBanner& b) {
        return a.message == b.message && a.domain == b.domain && a.code == b.code;
    }
};

}  // namespace lumbra
