#pragma once

// Integer ranges as the collection and text helpers take them: a half-open range lower ..< upper
// and a closed range lower ... upper. Plain values; nothing checks that lower <= upper, because the
// helpers that take them define what an inverted or out-of-range range means.

#include <cstddef>

namespace divodizara {

// lowerBound ..< upperBound
struct IntRange {
    std::ptrdiff_t lowerBound = 0;
    std::ptrdiff_t upperBound = 0;
    friend bool operator==(const IntRange&, const IntRange&) = default;
};

// lowerBound ... upperBound (both included)
struct ClosedIntRange {
    std::ptrdiff_t lowerBound = 0;
    std::ptrdiff_t upperBound = 0;
    friend bool operator==(const ClosedIntRange&, const ClosedIntRange&) = default;
};

}  // namespace divodizara
