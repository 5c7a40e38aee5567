#pragma once

// The vocabulary of the noise judgement: why a path is noise (NoiseReason), how strongly
// (NoiseClass), and the answer for one path (NoiseVerdict). Plain values.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace lumbra {

// Declaration order is the ordinal the packed verdict carries; the text form is the case name.
// generatedFile, derivedSidecar, insideBundle and userInterestOverride belong to the vocabulary
// but the classifier never returns them.
enum class NoiseReason : std::uint8_t {
    ok,
    userIgnoreList,
    systemPath,
    insideBundle,
    buildArtifact,
    packageManager,
    cacheDir,
    appSupportSpill,
    trash,
    partialDownload,
    officeTemp,
    hiddenFile,
    lockfile,
    generatedFile,
    derivedSidecar,
    syncPlaceholder,
    screenshotBurst,
    userInterestOverride,
};

std::string_view toString(NoiseReason reason);
std::optional<NoiseReason> noiseReasonFromString(std::string_view text);

// Ordered by raw value; callers compare classes (the live handlers drop derived and stronger).
enum class NoiseClass : std::uint8_t { clean = 0, suspicious = 1, derived = 2, blocked = 3 };

std::optional<NoiseClass> noiseClassFromRaw(int raw);

struct NoiseVerdict {
    NoiseClass cls = NoiseClass::clean;
    NoiseReason reason = NoiseReason::ok;

    // The packed form: the reason's ordinal shifted left by 8, or-ed with the class.
    constexpr std::uint16_t packed() const { return std::uint16_t((unsigned(reason) << 8) | unsigned(cls)); }
    static constexpr NoiseVerdict fromPacked(std::uint16_t v) {
        return NoiseVerdict{NoiseClass(v & 0xFF), NoiseReason(v >> 8)};
    }

    friend constexpr bool operator==(const NoiseVerdict&, const NoiseVerdict&) = default;
};

}  // namespace lumbra

template <>
struct std::hash<lumbra::NoiseVerdict> {
    std::size_t operator()(const lumbra::NoiseVerdict& v) const noexcept { return std::hash<unsigned>()(v.packed()); }
};
