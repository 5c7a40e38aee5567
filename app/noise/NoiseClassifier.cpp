#include "app/noise/NoiseClassifier.h"

#include "app/model/TrustedEdits.h"
#include "app/noise/NoiseRules.h"
#include "app/model/NoiseText.h"
#include "app/model/ICloudPlaceholders.h"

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

// Rules 10 to 12 (`ext`: the name's extension, lower-cased).
bool namedByIgnoreLists(std::string_view path, const std::string& ext, const NoiseConfig& config) {
    if (!config.ignoredDirs.empty() || !config.ignoredFiles.empty()) {
        const std::string key(path);
        if (config.ignoredDirs.count(key) || config.ignoredFiles.count(key)) return true;
    }
    if (!ext.empty() && config.ignoredExtensions.count(ext)) return true;
    return underIgnoredDir(path, config);
}

// Which of the rule fragments the path holds, found in one pass over its "/" positions instead of
// one search per fragment; the rules then test the bits in their own order, so the answer is that
// of the plain "contains" tests.
enum Fragment : unsigned {
    volumeTrash = 1u << 0,
    cacheFolder = 1u << 1,
    nodeModules = 1u << 2,
    buildFolder = 1u << 3,
    applicationSupport = 1u << 4,
    cloudStorage = 1u << 5,
};

unsigned fragmentsOf(std::string_view path) {
    unsigned found = 0;
    // A cache, package or build fragment names a folder whose whole content is generated; that
    // folder itself (".../CMakeFiles", a path with no trailing "/") is as generated as what lies in
    // it, so it matches too. Otherwise a fresh build shows its own CMakeFiles as a recent folder.
    auto at = [&](std::size_t i, std::string_view text) {
        if (path.compare(i, text.size(), text) == 0) return true;
        return text.ends_with('/') && path.size() == i + text.size() - 1 &&
               path.compare(i, text.size() - 1, text.substr(0, text.size() - 1)) == 0;
    };
    // The trash and application-support tests keep their plain "contains" form: the folder itself
    // is not inside what they describe.
    auto inside = [&](std::size_t i, std::string_view text) { return path.compare(i, text.size(), text) == 0; };
    for (std::size_t i = path.find('/'); i != std::string_view::npos && i + 1 < path.size(); i = path.find('/', i + 1)) {
        switch (path[i + 1]) {
        case '.':
            if (inside(i, "/.Trash-")) found |= volumeTrash;
            if (at(i, "/.cache/")) found |= cacheFolder;
            break;
        case 'C':
            if (at(i, "/Cache/") || at(i, "/Caches/") || at(i, "/CEF/")) found |= cacheFolder;
            if (at(i, "/CMakeFiles/")) found |= buildFolder;
            break;
        case 'G':
            if (at(i, "/GPUCache/")) found |= cacheFolder;
            break;
        case 'S':
            if (at(i, "/ScriptCache/") || at(i, "/ShaderCache/")) found |= cacheFolder;
            break;
        case '_':
            if (at(i, "/__pycache__/")) found |= cacheFolder;
            break;
        case 'n':
            if (at(i, "/node_modules/")) found |= nodeModules;
            break;
        case 'D':
            if (at(i, "/DerivedData/")) found |= buildFolder;
            break;
        case 'B':
            if (at(i, "/Build/Products/") || at(i, "/Build/Intermediates")) found |= buildFolder;
            break;
        case 'b':
            if (at(i, "/build/Products/") || at(i, "/build/derived/")) found |= buildFolder;
            break;
        case 'I':
            if (at(i, "/Index.noindex/")) found |= buildFolder;
            break;
        case 't':
            if (at(i, "/target/debug/") || at(i, "/target/release/")) found |= buildFolder;
            break;
        case 'c':
            if (at(i, "/cmake-build-debug/")) found |= buildFolder;
            break;
        case 'L':
            if (inside(i, "/Library/Application Support/")) found |= applicationSupport;
            if (inside(i, "/Library/CloudStorage/")) found |= cloudStorage;
            break;
        default:
            break;
        }
    }
    return found;
}

}  // namespace

NoiseVerdict classifyPath(std::string_view path, const NoiseConfig& config) {
    const std::string_view home = config.userHomePath;
    const std::string_view name = noise::lastComponent(path);

    // 1: applications in the applications folders count only as a whitelisted unit itself.
    if (std::string_view unit; NoiseRules::applicationUnit(path, config, unit)) {
        if (unit == path && config.whitelistedApps.count(std::string(unit))) return okClean;
        return systemPath;
    }
    // 2
    if (path.starts_with("/System/Applications/")) return systemPath;
    const unsigned fragments = fragmentsOf(path);
    // 3
    if ((!home.empty() && path.starts_with(home) && path.substr(home.size()).starts_with("/.Trash/")) ||
        (fragments & volumeTrash) || noise::isInside(path, config.trashPath))
        return trash;
    // 4, 5, 6
    if (fragments & cacheFolder) return cacheDir;
    if (fragments & nodeModules) return packageManager;
    if (fragments & buildFolder) return buildArtifact;
    for (auto suffix : NoiseRules::buildBundleSuffixes)
        if (path.ends_with(suffix)) return buildArtifact;
    // 7
    if (contains(name, ".sb-") || name.starts_with("lumbra-qlbump-test-")) return buildArtifact;
    // 8: "name.tmp.<number>" written by tools that save through a numbered temporary.
    if (auto at = name.find(".tmp."); at != std::string_view::npos && noise::isNumericCharacterAt(name, at + 5))
        return buildArtifact;
    // 9
    if (((fragments & applicationSupport) && !(fragments & cloudStorage)) ||
        (noise::isInside(path, config.applicationSupportPath) && !insideAny(path, config.cloudRoots)))
        return appSupportSpill;
    // 10, 11, 12
    const std::string ext = noise::lowercased(noise::extensionOfName(name));
    if (namedByIgnoreLists(path, ext, config)) return userIgnoreList;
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

bool isIgnoredByUser(std::string_view path, const NoiseConfig& config) {
    if (!config.hasIgnoreLists()) return false;
    return namedByIgnoreLists(path, noise::lowercased(noise::extensionOfName(noise::lastComponent(path))), config);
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
    // clear() keeps the bucket array, so refilling the cache does not rehash it again.
    if (generation_ != config.generation) {
        entries_.clear();
        generation_ = config.generation;
    }
    if (entries_.size() >= limit) entries_.clear();
    // Buckets for the whole cache at once, so filling it never rehashes.
    if (entries_.bucket_count() < limit) entries_.reserve(limit);
    entries_[path] = verdict;
}

std::vector<NoiseVerdict> NoiseVerdictCache::numberedVerdicts(const NoiseConfig& config, std::uint64_t space,
                                                             const std::vector<std::uint32_t>& numbers,
                                                             const std::vector<const std::string*>& paths) {
    std::vector<NoiseVerdict> out(numbers.size());
    std::vector<std::size_t> missing;
    {
        std::lock_guard guard(lock_);
        if (numberSpace_ != space) {
            numbered_.clear();
            numberSpace_ = space;
        }
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            const std::uint32_t n = numbers[i];
            if (n < numbered_.size() && numbered_[n].kept && numbered_[n].generation == config.generation) out[i] = numbered_[n].verdict;
            else missing.push_back(i);
        }
    }
    if (missing.empty()) return out;
    // Classified outside the lock, as noiseVerdict does, then kept by number.
    for (std::size_t i : missing) out[i] = noiseVerdict(*paths[i], config, *this);
    std::lock_guard guard(lock_);
    if (numberSpace_ != space) return out;  // another cache's pass took the memo meanwhile
    for (std::size_t i : missing) {
        const std::uint32_t n = numbers[i];
        if (n >= numbered_.size()) numbered_.resize(std::size_t(n) + 1);
        numbered_[n] = {true, config.generation, out[i]};
    }
    return out;
}

NoiseVerdict noiseVerdict(const std::string& path, const NoiseConfig& config, NoiseVerdictCache& cache) {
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
