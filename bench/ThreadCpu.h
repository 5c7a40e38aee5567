#pragma once

// The calling thread's CPU time: steadier than the wall time on a loaded machine, where the wall
// time also counts the waits for a core.

#include <ctime>

namespace bench {

// Milliseconds of CPU the calling thread has used so far.
inline double threadCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

}  // namespace bench
