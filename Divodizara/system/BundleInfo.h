#pragma once

// Read-only facts about a bundle and about the processor. Every read looks the value up again.

#include "divodizara_export.h"

#include <cstdint>
#include <string>

namespace platform {
class Bundle;
}

namespace divodizara {

// The text under the key in the bundle's info dictionary; "⚠️" when the bundle has no info
// dictionary, the key is missing, or the value is not text.
DIVODIZARA_EXPORT std::string infoText(const platform::Bundle& bundle, const std::string& key);
// "CFBundleName".
DIVODIZARA_EXPORT std::string appName(const platform::Bundle& bundle);
// "CFBundleVersion".
DIVODIZARA_EXPORT std::string appBuild(const platform::Bundle& bundle);
// "CFBundleShortVersionString".
DIVODIZARA_EXPORT std::string appVersionLong(const platform::Bundle& bundle);
// "NSHumanReadableCopyright", with every backslash followed by "n" turned into a line feed.
DIVODIZARA_EXPORT std::string copyright(const platform::Bundle& bundle);

enum class CPUType { x86, arm, undefined };

struct DIVODIZARA_EXPORT CPU {
    CPU() = delete;
    // The processor kind of this machine (uname's machine name, mapped through fromCpuType).
    static CPUType architecture();
    // A processor-type value of the Mac kernel: only its lowest byte counts, 7 is x86 and 12 arm
    // (so the 64-bit types, which add an ABI flag in bit 24, count as well).
    static CPUType fromCpuType(std::int32_t cpuType);
    // The processor-type value for a uname machine name (x86_64, i686, aarch64, armv7l...); -1 for
    // one it does not know.
    static std::int32_t cpuTypeForMachine(const std::string& machine);
};

}  // namespace divodizara
