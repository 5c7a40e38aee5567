#pragma once

// A process that ran and ended, for tests of what a process leaves behind named for itself (its id
// and start time): the child is made, its start time read while it is a zombie, and then reaped.

#include "platform/core/ProcessInfo.h"

#include <sys/wait.h>
#include <unistd.h>

#include <optional>

namespace platform::test {

struct EndedProcess {
    int pid = 0;
    unsigned long long start = 0;
};

// None when no child could be made or /proc cannot be read.
inline std::optional<EndedProcess> endedProcess() {
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) ::_exit(0);
    // Until it is reaped, an ended child still has its entry in /proc.
    siginfo_t info{};
    ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT);
    const auto start = ProcessInfo::startTicks(child);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!start) return std::nullopt;
    return EndedProcess{child, *start};
}

}  // namespace platform::test
