/*
 * Reads texts from a bundle's info dictionary and works out the processor kind. The named getters
 * all go through infoText, so each of them returns the warning sign rather than an empty result or
 * an error. The processor path runs from uname's machine name to a numeric type and from there to
 * the enum.
 */
#include "Divodizara/system/BundleInfo.h"

#include "platform/core/Bundle.h"

#include <sys/utsname.h>

namespace divodizara {

namespace {
const std::string warningSign = "\u26A0\uFE0F";
}

std::string infoText(const platform::Bundle& bundle, const std::string& key) {
    if (!bundle.infoDictionary()) return warningSign;
    if (auto text = bundle.infoString(key)) return *text;
    return warningSign;
}

std::string appName(const platform::Bundle& bundle) {
    return infoText(bundle, "CFBundleName");
}

std::string appBuild(const platform::Bundle& bundle) {
    return infoText(bundle, "CFBundleVersion");
}

std::string appVersionLong(const platform::Bundle& bundle) {
    return infoText(bundle, "CFBundleShortVersionString");
}

std::string copyright(const platform::Bundle& bundle) {
    const std::string text = infoText(bundle, "NSHumanReadableCopyright");
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The value may hold a backslash and an "n" as two characters; the pair becomes one line
        // feed and the extra step skips the "n". A backslash at the very end has no partner and is
        // copied.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out.push_back('\n');
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

CPUType CPU::fromCpuType(std::int32_t cpuType) {
    // The mask removes the 64-bit flag: 0x01000007 becomes 7, x86. A value of -1 becomes 255 and
    // so undefined.
    switch (static_cast<std::uint32_t>(cpuType) & 0xFF) {
    case 7: return CPUType::x86;
    case 12: return CPUType::arm;
    default: return CPUType::undefined;
    }
}

std::int32_t CPU::cpuTypeForMachine(const std::string& machine) {
    constexpr std::int32_t abi64 = 0x01000000;
    if (machine == "x86_64" || machine == "amd64") return 7 | abi64;
    if (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86") return 7;
    // Must come before the "arm" prefix test, which "arm64" would also pass and so lose its 64-bit
    // flag.
    if (machine == "aarch64" || machine == "arm64" || machine == "aarch64_be") return 12 | abi64;
    if (machine.starts_with("arm")) return 12;
    return -1;
}

CPUType CPU::architecture() {
    struct utsname name {};
    if (uname(&name) != 0) return CPUType::undefined;
    const std::int32_t type = cpuTypeForMachine(name.machine);
    if (type < 0) return CPUType::undefined;
    return fromCpuType(type);
}

}  // namespace divodizara
