/*
 * Translates noise reasons to and from their text and checks raw class numbers, answering nothing
 * for input it does not know.
 */
#include "app/noise/NoiseVerdict.h"

#include <array>

namespace lumbra {

namespace {

// Indexed by the reason's ordinal, so the order must follow the enum: cacheDir is 6 and finds
// "cacheDir". A new reason needs its name at the same place.
constexpr std::array<std::string_view, 18> reasonNames = {
    "ok",           "userIgnoreList", "systemPath",     "insideBundle",   "buildArtifact",
    "packageManager", "cacheDir",     "appSupportSpill", "trash",         "partialDownload",
    "officeTemp",   "hiddenFile",     "lockfile",       "generatedFile",  "derivedSidecar",
    "syncPlaceholder", "screenshotBurst", "userInterestOverride"};

}  // namespace

std::string_view toString(NoiseReason reason) { return reasonNames[std::size_t(reason)]; }

std::optional<NoiseReason> noiseReasonFromString(std::string_view text) {
    for (std::size_t i = 0; i < reasonNames.size(); ++i)
        if (reasonNames[i] == text) return NoiseReason(i);
    return std::nullopt;
}

std::optional<NoiseClass> noiseClassFromRaw(int raw) {
    if (raw < 0 || raw > 3) return std::nullopt;
    return NoiseClass(raw);
}

}  // namespace lumbra
