#include "app/noise/NoiseClassifier.h"

#include "app/model/TrustedEdits.h"
#include "app/noise/NoiseRules.h"
#include "app/noise/NoiseText.h"
#include "app/sources/ICloudPlaceholders.h"

#include <array>

namespace lumbra {

namespace {

constexpr NoiseVerdict verdict(std::uint16_t packed) { return NoiseVerdict::fromPacked(packed); }

constexpr NoiseVerdict okClean = verdict(0x0000);
constexpr NoiseVerdict systemPath = verdict(0x0203);
constexpr NoiseVerdict trash = verdict(0x0803);
constexpr NoiseVerdict cacheDir = verdict(0x0602);
constexpr NoiseVerdict packageManager = verdict(0x0503);
constexpr NoiseVerdict buildArtifact = verdict(0x0403);
constexpr NoiseVerdict appSupportSpill = verdict(0x0703);
constexpr NoiseVerdict userIgnoreList = verdict(0x0103);
constexpr NoiseVerdict partialDownload = verdict(0x0902);
constexpr NoiseVerdict officeTemp = verdict(0x0A02);
constexpr NoiseVerdict lockfile = verdict(0x0C01);
constexpr NoiseVerdict syncPlaceholder = verdict(0x0F00);
constexpr NoiseVerdict hiddenFile = verdict(0x0B02);
constexpr NoiseVerdict screenshotBurst = verdict(0x1000);

constexpr std::array<std::string_view, 9> partialDownloadExtensions = {
    "part", "crdownload", "download", "opdownload", "dtapart", "ut", "incomplete", "partial", "aria2"};
constexpr std::array<std::string_view, 5> officeTempExtensions = {"tmp", "temp", "bak", "swp", "swx"};
constexpr std::array<std::string_view, 4> screenshotPrefixes = {"Screenshot ", "Screen Shot ", "Снимок экрана",
                                                                "Знімок екрана"};

template <std::size_t N>
bool oneOf(std::string_view s, const std::array<std::string_view, N>& list) {
    for (auto e : list)
        if (e == s) return true;
    return false;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool insideAny(std::string_view path, const std::vector<std::string>& roots) {
    for (const auto& r : roots)
        if (noise::isInside(path, r)) return true;
    return false;
}

// Rule 12: some ignored folder is a proper ancestor of the path. Each ancestor is looked up in the
// set instead of testing every ignored folder against the path; the answer is the same.
bool underIgnoredDir(std::string_view path, const NoiseConfig& config) {
    if (config.ignoredDirs.empty()) return false;
    std::string prefix;
    prefix.reserve(path.size());
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (path[i] != '/') continue;
        prefix.assign(path.substr(0, i));
        if (config.ignoredDirs.count(prefix)) return true;
    }
    return false;
}

}  // namespace

NoiseVerdict classifyPath(std::string_view path, const NoiseConfig& config) {
    const std::string_view home = config.userHomePath;
    const std::string_view name = noise::lastComponent(path);
    const std::string ext = noise::lowercased(noise::extensionOfName(name));

    // 1: applications in the applications folders count only as a whitelisted unit itself.
    if (std::string_view unit; NoiseRules::applicationUnit(path, config, unit)) {
        if (unit == path && config.whitelistedApps.count(std::string(unit))) return okClean;
        return systemPath;
    }
    // 2
    if (path.starts_with("/System/Applications/")) return systemPath;
    // 3
    if ((!home.empty() && path.starts_with(home) && path.substr(home.size()).starts_with("/.Trash/")) ||
        contains(path, NoiseRules::volumeTrashFragment) || noise::isInside(path, config.trashPath))
        return trash;
    // 4
    if (NoiseRules::containsAny(path, NoiseRules::cacheFragments)) return cacheDir;
    // 5
    if (contains(path, "/node_modules/")) return packageManager;
    // 6
    if (NoiseRules::containsAny(path, NoiseRules::buildProductFragments) ||
        NoiseRules::containsAny(path, NoiseRules::moreBuildFragments))
        return buildArtifact;
    for (auto suffix : NoiseRules::buildBundleSuffixes)
        if (path.ends_with(suffix)) return buildArtifact;
    // 7
    if (contains(name, ".sb-") || name.starts_with("lumbra-qlbump-test-")) return buildArtifact;
    // 8: "name.tmp.<number>" written by tools that save through a numbered temporary.
    if (auto at = name.find(".tmp."); at != std::string_view::npos && noise::isNumericCharacterAt(name, at + 5))
        return buildArtifact;
    // 9
    if ((contains(path, "/Library/Application Support/") && !contains(path, "/Library/CloudStorage/")) ||
        (noise::isInside(path, config.applicationSupportPath) && !insideAny(path, config.cloudRoots)))
        return appSupportSpill;
    // 10, 11, 12
    if (!config.ignoredDirs.empty() || !config.ignoredFiles.empty()) {
        const std::string key(path);
        if (config.ignoredDirs.count(key) || config.ignoredFiles.count(key)) return userIgnoreList;
    }
    if (!ext.empty() && config.ignoredExtensions.count(ext)) return userIgnoreList;
    if (underIgnoredDir(path, config)) return userIgnoreList;
    // 13
    if (oneOf(ext, partialDownloadExtensions)) return partialDownload;
    // 14, 15
    if (name.starts_with("~$") || name.starts_with(".~lock.")) return officeTemp;
    if (oneOf(ext, officeTempExtensions)) return officeTemp;
    // 16
    if (isGeneratedFileName(name)) return lockfile;
    // 17
    if (name.starts_with('.')) return isICloudPlaceholder(path) ? syncPlaceholder : hiddenFile;
    // 18
    for (auto prefix : screenshotPrefixes)
        if (name.starts_with(prefix)) return screenshotBurst;
    return okClean;
}

NoiseVerdictCache& NoiseVerdictCache::shared() {
    static auto* cache = new NoiseVerdictCache;
    return *cache;
}

std::optional<NoiseVerdict> NoiseVerdictCache::lookup(const NoiseConfig& config, const std::string& path) const {
    if (generation_ != config.generation || entries_.empty()) return std::nullopt;
    auto it = entries_.find(path);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}

void NoiseVerdictCache::store(const NoiseConfig& config, const std::string& path, NoiseVerdict verdict) {
    if (generation_ != config.generation) {
        entries_ = {};
        generation_ = config.generation;
    }
    if (entries_.size() >= limit) entries_ = {};
    entries_[path] = verdict;
}

NoiseVerdict noiseVerdict(const std::string& path, const NoiseConfig& config) {
    auto& cache = NoiseVerdictCache::shared();
    {
        std::lock_guard guard(cache.lock());
        if (auto hit = cache.lookup(config, path)) return *hit;
    }
    const auto v = classifyPath(path, config);
    std::lock_guard guard(cache.lock());
    cache.store(config, path, v);
    return v;
}

}  // namespace lumbra
