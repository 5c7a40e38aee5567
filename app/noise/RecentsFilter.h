#pragma once

// The recents filter: turns candidate file URLs (a whole corpus, or the paths of a burst of live
// events) into the list the recents list may show, plus the kind filters of the list's modes.
//
//   auto shown = RecentsFilter::apply(corpus, {.checkExistence = true, .filterPackages = true,
//                                              .spareExtractedFolders = true});
//   auto images = RecentsFilter::filterImages(shown);
//
// apply() removes, in order: missing files (on request), noise and derived exports, media
// libraries, cloud-storage roots, the insides of packages (on request) and of source-code
// project folders; then runs the pack rules and the all-recents cleaner (on request) and folds
// disc structures. The result keeps the input order except where packs and discs fold items.
// Once the exit is asked for (platform::isExiting()) every step stops at its next item and the
// rest of the list is handed back unfiltered: a list filtered at the exit is not to be used.
//
// Threads: any; no lock is held across steps (each lookup takes the lock it needs: the verdict
// cache, the package checker, the tile data cache, the project-folder cache). No state of its own
// except the whitelisted-application set; the stores it reads are the process's unless the caller
// passes others (RecentsFilterServices).
// Cost: one pass per step; per item a hash lookup or a string test, plus the cached file-system
// queries of the package checker and the tile data cache.

#include "app/model/LBCollectionCache.h"
#include "app/noise/AppWhitelist.h"
#include "app/noise/NoiseConfig.h"

#include "platform/core/Date.h"
#include "platform/core/URL.h"

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace lumbra {

class Config;
class NoiseVerdictCache;

// The memo of containsXcodeProject: whether a folder directly holds a project file.
class ProjectFolderCache {
public:
    static ProjectFolderCache& shared();
    std::optional<bool> lookup(const std::string& folder);
    void store(const std::string& folder, bool holdsProject);

private:
    std::mutex lock_;
    std::unordered_map<std::string, bool> entries_;
};

// The stores the recents filter reads; a null member means the process's own. apply() resolves
// each once per call and hands the same ones to every step.
struct RecentsFilterServices {
    Config* config = nullptr;  // the noise settings, when no configuration is given
    LBCollectionCache* tileCache = nullptr;
    NoiseVerdictCache* verdicts = nullptr;
    ProjectFolderCache* projectFolders = nullptr;
};

class RecentsFilter {
public:
    using Services = RecentsFilterServices;

    struct Options {
        bool checkExistence = false;
        bool filterPackages = false;
        bool applyPackRules = false;
        bool spareExtractedFolders = false;
    };

    // The applications the list keeps although they lie in an applications folder.
    static AppWhitelist& newAppWhitelist();

    // Takes its noise configuration from `config` (the services' settings when none is given) once.
    static std::vector<platform::URL> apply(const std::vector<platform::URL>& urls, Options options,
                                            const Services& services = {});
    static std::vector<platform::URL> apply(const std::vector<platform::URL>& urls, Options options,
                                            const NoiseConfig& config, const Services& services = {});
    // The same over a list handed over: its first steps drop items where they are, copying none.
    static std::vector<platform::URL> apply(std::vector<platform::URL>&& urls, Options options,
                                            const NoiseConfig& config, const Services& services = {});

    // ---- Derived exports: noise and derived files, and sidecars whose main file is listed, stay
    // only when opened within 7 days and more than a minute after creation and last change.
    static std::vector<platform::URL> derivedExportBasePaths(const std::vector<platform::URL>& urls,
                                                             const std::optional<NoiseConfig>& config = std::nullopt,
                                                             const Services& services = {});
    static std::vector<platform::URL> existingOnly(const std::vector<platform::URL>& urls);
    static bool keepsItem(const platform::URL& url, const NoiseConfig& config,
                          const std::unordered_set<std::string>& basePaths, platform::Date cutoff,
                          const Services& services = {});

    // ---- Kind filters: the URLs of one kind, in input order (the types from `tileCache`, the
    // process's when none is given).
    static std::vector<platform::URL> filterImages(const std::vector<platform::URL>& urls);
    static std::vector<platform::URL> filterImages(const std::vector<platform::URL>& urls, LBCollectionCache& tileCache);
    static std::vector<platform::URL> filterDocuments(const std::vector<platform::URL>& urls);
    static std::vector<platform::URL> filterDocuments(const std::vector<platform::URL>& urls, LBCollectionCache& tileCache);
    static std::vector<platform::URL> filterVideo(const std::vector<platform::URL>& urls);
    static std::vector<platform::URL> filterVideo(const std::vector<platform::URL>& urls, LBCollectionCache& tileCache);
    static std::vector<platform::URL> filterAudio(const std::vector<platform::URL>& urls);
    static std::vector<platform::URL> filterAudio(const std::vector<platform::URL>& urls, LBCollectionCache& tileCache);
    static std::vector<platform::URL> filterFolders(const std::vector<platform::URL>& urls);
    static std::vector<platform::URL> filterFolders(const std::vector<platform::URL>& urls, LBCollectionCache& tileCache);
    static std::vector<platform::URL> filterArchives(const std::vector<platform::URL>& urls);
    static std::vector<platform::URL> filterArchives(const std::vector<platform::URL>& urls, LBCollectionCache& tileCache);
    // The same filters over types already read (`types[i]` the type of `urls[i]`), so that several
    // kinds cut from one list read its types once.
    using FileTypes = std::vector<LBCollectionCache::FileTypeInfo>;
    static std::vector<platform::URL> filterImages(const std::vector<platform::URL>& urls, const FileTypes& types);
    static std::vector<platform::URL> filterDocuments(const std::vector<platform::URL>& urls, const FileTypes& types);
    static std::vector<platform::URL> filterVideo(const std::vector<platform::URL>& urls, const FileTypes& types);
    static std::vector<platform::URL> filterAudio(const std::vector<platform::URL>& urls, const FileTypes& types);
    static std::vector<platform::URL> filterFolders(const std::vector<platform::URL>& urls, const FileTypes& types);

    // ---- Packages: drops items inside packages and packages that are not the user's documents.
    static std::vector<platform::URL> filterPackages(const std::vector<platform::URL>& urls,
                                                      LBCollectionCache& tileCache = LBCollectionCache::shared());

    // ---- Project folders and extracted archives.
    static std::unordered_set<std::string> projectRoots(const std::vector<platform::URL>& urls,
                                                        ProjectFolderCache& projectFolders = ProjectFolderCache::shared());
    // Whether the folder directly holds a project file; cached for the process. A folder that
    // cannot be listed holds none.
    static bool containsXcodeProject(const std::string& folder,
                                     ProjectFolderCache& projectFolders = ProjectFolderCache::shared());
    static bool isInsideAnyRoot(const std::string& path, const std::unordered_set<std::string>& roots);
    static std::unordered_set<std::string> extractedArchiveFolders(
        const std::vector<platform::URL>& urls, LBCollectionCache& tileCache = LBCollectionCache::shared());
    // Removes a trailing number suffix ("Photos (2)", "photos-1") and trims spaces and tabs.
    static std::string strippingNumberSuffix(std::string_view text);
};

}  // namespace lumbra
