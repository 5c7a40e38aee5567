#pragma once

// The tile data cache, keyed by path string: per path the item's RecentFile (built on first
// request, refreshed by the pipeline), the last date the model asked for it, the dates restored
// from the persistent caches, and the item's file type. Only the data side the model, the noise
// filters and the pipeline use exists so far; tiles, icons and thumbnails come with the tiles.
//
//   auto& cache = LBCollectionCache::shared();
//   RecentFile file = cache.meta(url);                      // builds and stores on a miss
//   auto type = cache.fileTypeInfo(url);                    // isDirectory, isPackage, type
//   std::lock_guard hold(cache.lock());                     // around several calls
//   auto shown = cache.displayDate(url);
//
// Threads: any. Every member takes the cache's one recursive lock for its body, so callers may
// hold it around several calls; the file system is read under it only on a miss (one item).
// Lifetime: shared() is made on first use and never freed. Memory: one entry per path asked for.

#include "app/model/RecentFile.h"
#include "Divodizara/core/Locks.h"
#include "platform/core/Date.h"
#include "platform/core/URL.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace lumbra {

struct LBCCacheMeta {
    RecentFile model;
    platform::Date lastAccessDate;
    platform::URL url;
};

class LBCollectionCache {
public:
    struct FileTypeInfo {
        bool isDirectory = false;
        bool isPackage = false;
        // The content type's identifier from the name ("image/png", "inode/directory").
        std::string mimeType;
        friend bool operator==(const FileTypeInfo&, const FileTypeInfo&) = default;
    };

    static LBCollectionCache& shared();
    LBCollectionCache() = default;

    // The one recursive lock around the storage.
    divodizara::MutexRecursiveLock& lock() { return lock_; }

    // The held record for the URL's path (its access date stamped), else one built from the file
    // system and stored first.
    RecentFile meta(const platform::URL& url);
    // The held file type of the URL's path, else computed from the file system and stored.
    FileTypeInfo fileTypeInfo(const platform::URL& url);
    // The effective date of the held record, else the restored date of the path, else none.
    std::optional<platform::Date> displayDate(const platform::URL& url);
    // The URL's sort date: the restored date of the path, else the last-use date of the held
    // record, else none. (Tile items, whose last-use date comes between the two, come with the
    // tiles.)
    std::optional<platform::Date> sortDate(const platform::URL& url);

    // Stores records made elsewhere (the cold-metadata load), each under its path.
    void restore(const std::vector<RecentFile::PersistedMeta>& coldMeta);
    // Stores one record under its path, replacing what was there.
    void store(const RecentFile& file);
    // The persisted form of every held record that may be persisted.
    std::vector<RecentFile::PersistedMeta> persistableMetas();
    // A date restored from the persistent Spotlight cache, by plain path.
    void setCachedDate(const std::string& path, platform::Date date);

private:
    divodizara::MutexRecursiveLock lock_;
    std::unordered_map<std::string, LBCCacheMeta> metadata_;
    std::unordered_map<std::string, platform::Date> cachedDates_;
    std::unordered_map<std::string, FileTypeInfo> fileTypes_;
};

}  // namespace lumbra
