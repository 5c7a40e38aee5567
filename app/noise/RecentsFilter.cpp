#include "app/noise/RecentsFilter.h"

#include "app/cache/LBCollectionCache.h"
#include "app/noise/AllRecentsCleaner.h"
#include "app/noise/ExtensionTables.h"
#include "app/noise/GroupingDecider.h"
#include "app/noise/NoiseClassifier.h"
#include "app/noise/NoiseText.h"
#include "app/base/Config.h"

#include <sys/stat.h>

#include <array>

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

bool isCloudRootFolder(const URL& url, const NoiseConfig& config) {
    const auto path = url.path();
    for (auto suffix : cloudRootSuffixes)
        if (std::string_view(path).ends_with(suffix)) return true;
    // A folder equal to a configured cloud root is the provider's folder itself.
    for (const auto& root : config.cloudRoots)
        if (path == root) return true;
    if (std::string_view(noise::parentPath(path)).ends_with("/Library/CloudStorage")) {
        return LBCollectionCache::shared().fileTypeInfo(url).isDirectory;
    }
    return false;
}

}  // namespace

AppWhitelist& RecentsFilter::newAppWhitelist() {
    static auto* whitelist = new AppWhitelist;
    return *whitelist;
}

std::vector<URL> RecentsFilter::existingOnly(const std::vector<URL>& urls) {
    std::vector<URL> out;
    out.reserve(urls.size());
    struct stat st {};
    for (const auto& url : urls) {
        const auto path = url.path();
        if (!path.empty() && ::stat(path.c_str(), &st) == 0) out.push_back(url);
    }
    return out;
}

bool RecentsFilter::keepsItem(const URL& url, const NoiseConfig& config, const std::unordered_set<std::string>& basePaths,
                              Date cutoff) {
    const auto path = url.path();
    const auto cls = noiseVerdict(path, config).cls;
    if (cls == NoiseClass::suspicious) return true;
    if (cls == NoiseClass::blocked) return false;
    if (cls == NoiseClass::clean) {
        const auto ext = noise::lowerExtension(path);
        if (!isSidecarExtension(ext) || !basePaths.count(noise::lowercased(noise::deletingExtension(path)))) return true;
    }
    // The date test: opened recently, and well after it was made and last changed.
    const auto meta = LBCollectionCache::shared().meta(url);
    if (!meta.lastUseDate) return false;
    const auto used = *meta.lastUseDate;
    if (!(used > cutoff)) return false;
    if (used - meta.creationDate.value_or(Date::distantPast()) <= openedAfter) return false;
    if (used - meta.contentModificationDate.value_or(Date::distantPast()) <= openedAfter) return false;
    return true;
}

std::vector<URL> RecentsFilter::derivedExportBasePaths(const std::vector<URL>& urls,
                                                       const std::optional<NoiseConfig>& given) {
    const NoiseConfig config = given ? *given : NoiseConfig::current(Config::shared());
    std::unordered_set<std::string> basePaths;
    basePaths.reserve(urls.size());
    for (const auto& url : urls) {
        const auto path = url.path();
        if (!isSidecarExtension(noise::lowerExtension(path)))
            basePaths.insert(noise::lowercased(noise::deletingExtension(path)));
    }
    const auto cutoff = Date::now() - derivedWindow;
    std::vector<URL> out;
    out.reserve(urls.size());
    for (const auto& url : urls)
        if (keepsItem(url, config, basePaths, cutoff)) out.push_back(url);
    return out;
}

std::vector<URL> RecentsFilter::apply(const std::vector<URL>& urls, Options options) {
    return apply(urls, options, NoiseConfig::current(Config::shared()));
}

std::vector<URL> RecentsFilter::apply(const std::vector<URL>& input, Options options, const NoiseConfig& config) {
    // 1, 2
    std::vector<URL> list = options.checkExistence ? existingOnly(input) : input;
    list = derivedExportBasePaths(list, config);
    // 3, 4: media libraries and cloud-storage roots.
    {
        const auto& media = ExtensionTables::mediaLibraryExtensions();
        std::vector<URL> kept;
        kept.reserve(list.size());
        for (auto& url : list) {
            if (media.count(noise::lowerExtension(url.path()))) continue;
            if (isCloudRootFolder(url, config)) continue;
            kept.push_back(std::move(url));
        }
        list = std::move(kept);
    }
    // 5, 6: the project roots come from the list before the package filter drops project files.
    const auto roots = projectRoots(list);
    if (options.filterPackages) list = filterPackages(list);
    // 7
    if (!roots.empty()) {
        std::unordered_set<std::string> extracted;
        if (options.spareExtractedFolders) extracted = extractedArchiveFolders(list);
        std::vector<URL> kept;
        kept.reserve(list.size());
        for (auto& url : list) {
            const auto path = url.path();
            if (extracted.count(path) || !isInsideAnyRoot(path, roots)) kept.push_back(std::move(url));
        }
        list = std::move(kept);
    }
    // 8
    if (options.applyPackRules && !list.empty())
        list = AllRecentsCleaner::clean(GroupingDecider::applyPackRules(
            list, GroupingDecider::Providers::standard()));
    // 9
    collapseDiscStructures(list);
    return list;
}

}  // namespace lumbra
