#pragma once

#include "platform_core_export.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Facts about the running process and the machine. Nothing is cached: every call asks again.
class PLATFORM_CORE_EXPORT ProcessInfo {
public:
    // "Debian GNU/Linux 12 (bookworm) (Linux 6.1.0-18-amd64 x86_64)": the distribution's
    // PRETTY_NAME, then the kernel release and machine from uname.
    static std::string operatingSystemVersionString();
    // PRETTY_NAME of /etc/os-release (else /usr/lib/os-release), else NAME, else "Linux".
    static std::string osPrettyName();
    static std::string kernelRelease();  // uname release
    static std::string machine();        // uname machine, e.g. "x86_64"

    static std::uint64_t physicalMemory();  // bytes
    static int processorCount();            // configured processors
    static int activeProcessorCount();      // processors online
    static std::string processName();       // e.g. "lumbra"
    static int processIdentifier();
    static std::string hostName();
    // The environment variable's value; absent when it is not set.
    static std::optional<std::string> environment(const std::string& name);

    // The kernel's start time of the running process `pid` (from /proc), in clock ticks after
    // boot; absent when no process of that id runs or /proc cannot be read. With the id it names
    // one process for good: a process that gets the id later starts later.
    static std::optional<unsigned long long> startTicks(int pid);
    // The start time field (22nd) of a /proc/<pid>/stat line, in clock ticks after boot. The
    // command name (2nd field) is in parentheses and may itself hold spaces and parentheses, so
    // the fields are counted from the last ')'. None for a line that does not have the field as a
    // number.
    static std::optional<unsigned long long> startTicksFromStat(std::string_view stat);

    // Reads one value of an os-release file: KEY=value lines, values optionally in single or
    // double quotes with backslash escapes. Absent when the key is missing.
    static std::optional<std::string> osReleaseValue(std::string_view contents, std::string_view key);
};

}  // namespace platform
