#pragma once

// How long a test may wait for a condition. Every bounded wait of the tests (the main queue run
// until something holds, a child process's output, a thread's handshake) takes its upper bound
// through here, so a busy machine (a CI host at a load several times its cores) gets longer
// bounds from LUMBRA_TEST_WAIT_SCALE (a number of at least 1; `scripts/test` sets it) without a
// longer wait where the condition comes at once. Checks that something does NOT happen within a
// time keep their fixed time: a longer one would only make them slower.
//
// Header only, without dependencies: the test main, the helpers of every library and the helper
// programs the tests start (which inherit the variable) read it the same way.

#include <chrono>
#include <cmath>
#include <cstdlib>

namespace platform::test {

// LUMBRA_TEST_WAIT_SCALE, read once; 1 when unset or not a number of at least 1.
inline double waitScale() {
    static const double scale = [] {
        const char* text = std::getenv("LUMBRA_TEST_WAIT_SCALE");
        if (!text || !*text) return 1.0;
        char* end = nullptr;
        const double value = std::strtod(text, &end);
        return end && *end == 0 && std::isfinite(value) && value >= 1.0 ? value : 1.0;
    }();
    return scale;
}

// An upper bound for a wait, scaled.
template <class Rep, class Period>
std::chrono::milliseconds scaled(std::chrono::duration<Rep, Period> bound) {
    const auto ms = std::chrono::duration_cast<std::chrono::duration<double, std::milli>>(bound).count();
    return std::chrono::milliseconds(static_cast<long long>(std::ceil(ms * waitScale())));
}

// The same in milliseconds as an int, for Qt's waitFor…(int msecs).
inline int scaledMs(int bound) { return static_cast<int>(std::ceil(bound * waitScale())); }

}  // namespace platform::test
