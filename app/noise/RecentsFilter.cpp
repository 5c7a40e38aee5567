#include "app/noise/RecentsFilter.h"

#include "app/model/LBCollectionCache.h"
#include "app/noise/AllRecentsCleaner.h"
#include "app/model/ExtensionTables.h"
#include "app/noise/GroupingDecider.h"
#include "app/noise/NoiseClassifier.h"
#include "app/model/NoiseText.h"
#include "app/model/PathKey.h"
#include "app/base/Config.h"
#include "platform/dispatch/ExitQuiesce.h"

#include <sys/stat.h>

#include <array>
#include <iterator>

namespace lumbra {

using platform::Date;
using platform::URL;

namespace {

constexpr double derivedWindow = 604800;
constexpr double openedAfter = 60;

bool isSidecarExtension(std::string_view ext) { return ext == "aae" || ext == "xmp" || ext == "srt"; }

constexpr std::array<std::string_view, 5> cloudRootSuffixes = {
    "/Library/CloudStorage", "/Library/Mobile Documents", "/Library/Mobile Documents/com~apple~CloudDocs",
    "/Library/Mobile Documents/com~apple~CloudDocs/Desktop", "/Library/Mobile Documents/com~apple~CloudDocs/Documents"};

bool isCloudRootFolder(const URL& url, const NoiseConfig& config, LBCollectionCache& tileCache) {
    const auto path = url.path();
    for (auto suffix : cloudRootSuffixes)
        if (std::string_view(path).ends_with(suffix)) return true;
    // A folder equal to a configured cloud root is the provider's folder itself.
    for (const auto& root : config.cloudRoots)
        if (path == root) return true;
    if (std::string_view(noise::parentPath(path)).ends_with("/Library/CloudStorage")) {
        return tileCache.fileTypeInfo(url).isDirectory;
    }
    return false;
}

// The services with every store set (the given ones, else the process's), so the steps of one call
// share them and no step looks one up per item. The settings are looked up only when needed.
RecentsFilter::Services resolved(const RecentsFilter::Services& given) {
    RecentsFilter::Services s = given;
    s.tileCache = given.tileCache ? given.tileCache : &LBCollectionCache::shared();
    s.verdicts = given.verdicts ? given.verdicts : &NoiseVerdictCache::shared();
    s.projectFolders = given.projectFolders ? given.projectFolders : &ProjectFolderCache::shared();
    return s;
}

NoiseConfig configOf(const RecentsFilter::Services& services) {
    return NoiseConfig::current(services.config ? *services.config : Config::shared());
}

// The main-file names the derived-export rule asks about: the lower-cased path without its
// extension of each item that is no sidecar, as far as a sidecar of the list has the same one
// (the rule asks only for sidecars). A list without sidecars, as most are, lowers no name.
std::unordered_set<std::string> sidecarBasePaths(const std::vector<URL>& urls) {
    std::unordered_set<std::string> wanted, found;
    std::string own;
    for (const auto& url : urls)
        if (const auto path = pathText(url, own); isSidecarExtension(noise::lowerExtension(path)))
            wanted.insert(noise::lowercased(noise::deletingExtension(path)));
    if (wanted.empty()) return found;
    for (const auto& url : urls) {
        const auto path = pathText(url, own);
        if (isSidecarExtension(noise::lowerExtension(path))) continue;
        if (auto base = noise::lowercased(noise::deletingExtension(path)); wanted.contains(base))
            found.insert(std::move(base));
    }
    return found;
}

// The derived-export rule over a list the caller owns, in place (order kept).
void keepDerivedExports(std::vector<URL>& urls, const NoiseConfig& config, const RecentsFilter::Services& services) {
    const auto basePaths = sidecarBasePaths(urls);
    const auto cutoff = Date::now() - derivedWindow;
    std::erase_if(urls, [&](const URL& url) {
        return !platform::isExiting() && !RecentsFilter::keepsItem(url, config, basePaths, cutoff, services);
    });
}

// The items that exist, in place (order kept).
void keepExisting(std::vector<URL>& urls) {
    struct stat st {};
    std::string own;
    std::erase_if(urls, [&](const URL& url) {
        if (platform::isExiting()) return false;
        const std::string_view path = pathText(url, own);
        return path.empty() || ::stat(path.data(), &st) != 0;
    });
}

}  // namespace

AppWhitelist& RecentsFilter::newAppWhitelist() {
    static auto* whitelist = new AppWhitelist;
    return *whitelist;
}

std::vector<URL> RecentsFilter::existingOnly(const std::vector<URL>& urls) {
    std::vector<URL> out = urls;
    keepExisting(out);
    return out;
}

bool RecentsFilter::keepsItem(const URL& url, const NoiseConfig& config, const std::unordered_set<std::string>& basePaths,
                              Date cutoff, const Services& given) {
    const Services services = given.tileCache && given.verdicts ? given : resolved(given);
    const auto path = url.path();
    const auto cls = noiseVerdict(path, config, *services.verdicts).cls;
    if (cls == NoiseClass::suspicious) return true;
    if (cls == NoiseClass::blocked) return false;
    if (cls == NoiseClass::clean) {
        const auto ext = noise::lowerExtension(path);
        if (!isSidecarExtension(ext) || !basePaths.count(noise::lowercased(noise::deletingExtension(path)))) return true;
    }
    // The date test: opened recently, and well after it was made and last changed.
    const auto meta = services.tileCache->meta(url);
    if (!meta.lastUseDate) return false;
    const auto used = *meta.lastUseDate;
    if (!(used > cutoff)) return false;
    if (used - meta.creationDate.value_or(Date::distantPast()) <= openedAfter) return false;
    if (used - meta.contentModificationDate.value_or(Date::distantPast()) <= openedAfter) return false;
    return true;
}

std::vector<URL> RecentsFilter::derivedExportBasePaths(const std::vector<URL>& urls,
                                                       const std::optional<NoiseConfig>& given,
                                                       const Services& givenServices) {
    const Services services = resolved(givenServices);
    std::vector<URL> out = urls;
    keepDerivedExports(out, given ? *given : configOf(services), services);
    return out;
}

std::vector<URL> RecentsFilter::apply(const std::vector<URL>& urls, Options options, const Services& services) {
    return apply(urls, options, configOf(services), services);
}

std::vector<URL> RecentsFilter::apply(const std::vector<URL>& input, Options options, const NoiseConfig& config,
                                      const Services& services) {
    return apply(std::vector<URL>(input), options, config, services);
}

std::vector<URL> RecentsFilter::apply(std::vector<URL>&& input, Options options, const NoiseConfig& config,
                                      const Services& givenServices) {
    const Services services = resolved(givenServices);
    LBCollectionCache& tileCache = *services.tileCache;
    // 1, 2 (in place: the list is this call's own). A list filtered at the exit is not used: each
    // step stops at a check of every item, and no step runs after one that stopped, so the worker
    // filtering a corpus ends at once instead of holding the close of the pools.
    std::vector<URL> list = std::move(input);
    if (options.checkExistence) keepExisting(list);
    if (platform::isExiting()) return list;
    keepDerivedExports(list, config, services);
    if (platform::isExiting()) return list;
    // 3, 4: media libraries and cloud-storage roots.
    {
        const auto& media = ExtensionTables::mediaLibraryExtensions();
        std::vector<URL> kept;
        kept.reserve(list.size());
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (platform::isExiting()) {
                kept.insert(kept.end(), std::make_move_iterator(it), std::make_move_iterator(list.end()));
                return kept;
            }
            auto& url = *it;
            if (media.count(noise::lowerExtension(url.path()))) continue;
            if (isCloudRootFolder(url, config, tileCache)) continue;
            kept.push_back(std::move(url));
        }
        list = std::move(kept);
    }
    // 5, 6: the project roots come from the list before the package filter drops project files.
    if (platform::isExiting()) return list;
    const auto roots = projectRoots(list, *services.projectFolders);
    if (options.filterPackages) list = filterPackages(list, tileCache);
    if (platform::isExiting()) return list;
    // 7
    if (!roots.empty()) {
        std::unordered_set<std::string> extracted;
        if (options.spareExtractedFolders) extracted = extractedArchiveFolders(list, tileCache);
        if (platform::isExiting()) return list;
        std::vector<URL> kept;
        kept.reserve(list.size());
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (platform::isExiting()) {
                kept.insert(kept.end(), std::make_move_iterator(it), std::make_move_iterator(list.end()));
                return kept;
            }
            auto& url = *it;
            const auto path = url.path();
            if (extracted.count(path) || !isInsideAnyRoot(path, roots)) kept.push_back(std::move(url));
        }
        list = std::move(kept);
    }
    // 8
    if (platform::isExiting()) return list;
    if (options.applyPackRules && !list.empty())
        list = AllRecentsCleaner::clean(
            GroupingDecider::applyPackRules(list, GroupingDecider::Providers::standard(tileCache)), tileCache);
    // 9
    collapseDiscStructures(list);
    return list;
}

}  // namespace lumbra
