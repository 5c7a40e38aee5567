#pragma once

#include "platform_core_export.h"

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A 128-bit universally unique identifier. As in Foundation, a default-constructed UUID is a new
// random (version 4) one; its text form is upper-case, "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
class PLATFORM_CORE_EXPORT UUID {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    UUID();  // random, version 4
    explicit constexpr UUID(const Bytes& bytes) : bytes_(bytes) {}

    // Parses the 8-4-4-4-12 hex form, either case; anything else gives nothing.
    static std::optional<UUID> fromString(std::string_view text);

    const Bytes& bytes() const { return bytes_; }
    std::string uuidString() const;

    friend bool operator==(const UUID&, const UUID&) = default;
    friend auto operator<=>(const UUID&, const UUID&) = default;
    std::size_t hash() const;

private:
    Bytes bytes_;
};

}  // namespace platform

template <>
struct std::hash<platform::UUID> {
    std::size_t operator()(const platform::UUID& uuid) const { return uuid.hash(); }
};
