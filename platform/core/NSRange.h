#pragma once

// Foundation's NSRange: a location and a length counted in UTF-16 code units, as the regular
// expression engine and the text-range conversions count them. NSNotFound marks a range that
// names nothing.

#include <cstddef>
#include <limits>

namespace platform {

inline constexpr std::ptrdiff_t NSNotFound = std::numeric_limits<std::ptrdiff_t>::max();

struct NSRange {
    std::ptrdiff_t location = 0;
    std::ptrdiff_t length = 0;

    constexpr std::ptrdiff_t upperBound() const { return location + length; }
    friend constexpr bool operator==(const NSRange&, const NSRange&) = default;
};

}  // namespace platform
