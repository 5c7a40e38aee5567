#pragma once

// The last published list of recent files, kept in "$XDG_DATA_HOME/Lumbra/spotlight_cache_v4.json"
// so a later start can paint the list at once. A file is used only while it is younger than one
// day and was made for the same watch list and ignore lists (watchListSignature()).
//
// A save names the lists its list was made under and is signed with them, not with the lists of
// the moment it gets written (a pool thread writes it later, perhaps after a change): a save made
// under lists that no longer hold is not written at all, so it neither passes for the new lists'
// list at the next start nor replaces a file already written for them.
//
// The file carries one date per path for the first 500 entries (seeding the tile data cache's
// restored dates on load) and the paths of newly installed applications (put back on the noise
// rules' application whitelist on load).
//
// Bad input: a missing file is absent; one that does not decode, or is larger than 64 MiB, is kept
// aside as "<name>.corrupt-<time>", logged and read as absent. Paths that are not UTF-8 are left
// out of a save (logged with their count). Every write is atomic, 0600 in a 0700 folder.
//
// Threads: any; each read-modify-write holds the cache's one lock (the tile cache's and the
// whitelist's locks are taken inside it, never the other way round). Lifetime: shared() is made on
// first use and never freed.

#include "app/base/Config.h"

#include "platform/core/Date.h"
#include "platform/core/JSONCoding.h"
#include "platform/core/URL.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lumbra {

class AppWhitelist;
class LBCollectionCache;

class SpotlightPersistentCache {
public:
    static constexpr const char* cacheFileName = "spotlight_cache_v4.json";
    static constexpr double maxCacheAge = 86400.0;
    static constexpr size_t maxMetadataEntries = 500;

    struct CachedMetadata {
        std::optional<platform::Date> lastUseDate;
        static auto jsonFields() { return platform::jsonFields(platform::jsonField("lastUseDate", &CachedMetadata::lastUseDate)); }
    };
    struct CachedData {
        std::vector<std::string> urls;
        std::map<std::string, CachedMetadata> metadata;
        platform::Date timestamp;
        std::string watchListHash;
        std::optional<std::vector<std::string>> whitelistedApps;
        static auto jsonFields() {
            using D = CachedData;
            return platform::jsonFields(platform::jsonField("urls", &D::urls), platform::jsonField("metadata", &D::metadata),
                                        platform::jsonField("timestamp", &D::timestamp),
                                        platform::jsonField("watchListHash", &D::watchListHash),
                                        platform::jsonField("whitelistedApps", &D::whitelistedApps));
        }
    };

    struct Services {
        std::function<std::string()> folder;  // none: $XDG_DATA_HOME/Lumbra
        Config* config = nullptr;              // none: Config::shared()
        LBCollectionCache* tileCache = nullptr;  // none: LBCollectionCache::shared()
        AppWhitelist* whitelist = nullptr;     // none: RecentsFilter::newAppWhitelist()
        // The recents filter's URL pass; none: RecentsFilter::derivedExportBasePaths over this
        // cache's settings and tile data cache.
        std::function<std::vector<platform::URL>(std::vector<platform::URL>)> filterURLs;
    };

    static SpotlightPersistentCache& shared();
    explicit SpotlightPersistentCache(Services services);

    std::string filePath() const;
    // The cached list, newest first, or none when there is no usable cache.
    std::optional<std::vector<platform::URL>> load();
    // `madeUnder`: the settings' lists the list was made under; save(urls) takes the lists now.
    void save(const std::vector<platform::URL>& urls, const Config::Lists& madeUnder);
    void save(const std::vector<platform::URL>& urls);
    void clear();
    void remove(const std::vector<std::string>& paths);
    void updateWhitelistedApps();
    std::string watchListSignature() const;

    // djb2 over the four sorted lists joined as the file's signature text.
    static std::string signature(std::vector<std::string> watch, std::vector<std::string> ignoredDirs,
                                 std::vector<std::string> ignoredExts, std::vector<std::string> ignoredFiles);
    // The signature of the settings' lists as decoded (a list missing counts as empty).
    static std::string signature(const Config::Lists& lists);

private:
    Config& config() const;
    LBCollectionCache& tileCache() const;
    AppWhitelist& whitelist() const;
    std::optional<CachedData> read() const;
    void write(CachedData data) const;

    Services services_;
    mutable std::mutex mutex_;
};

}  // namespace lumbra
