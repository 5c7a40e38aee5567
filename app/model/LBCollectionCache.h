#pragma once

// The tile data cache, keyed by path string (URL::path(), neither standardised nor case-folded).
// Per path it holds the tile entry (the picture model a tile shows, see LBCCacheItem.h), the
// item's RecentFile (built on first request, refreshed by the pipeline), the last-use dates
// restored from the persistent Spotlight cache until real metadata exists, the item's file type,
// and the protected set the periodic cleanup keeps.
//
//   auto& cache = LBCollectionCache::shared();
//   RecentFile file = cache.meta(url);                      // builds outside the lock on a miss
//   auto type = cache.fileTypeInfo(url);                    // isDirectory, isPackage, type
//   cache.scheduleCleanup(); auto tile = cache.item(url);   // the tile's picture model
//   std::lock_guard hold(cache.lock());                     // around several calls
//   auto shown = cache.displayDate(url);
//
// Names other parts use: upsertMeta/addLiveItem = setMeta (store), refreshEntry = refreshMeta,
// sortDate = lastUseDate, initialLoadDone = initialLoadComplete.
//
// Threads: any. Every member takes the cache's one recursive lock for its body, so callers may
// hold it around several calls. The lock serves the main thread first (see Lock): a pass over a
// corpus that takes it per item or per slice gives way while the main thread waits for it. Whole records (RecentFile's disk reads) are built without the lock
// in meta, ingest, restore, refreshMeta and rebuild, and types in fileTypeInfo, isDirectory and
// fileTypeInfos; item and readNumbered probe the file system for one item under it. The cleanup timer ticks on the main thread every 5 s once
// scheduleCleanup() was called. Lifetime: shared() is made on first use and never freed; other
// instances (tests) stop their timer when destroyed; the stores it reports to are the process's
// unless given in Services. Memory: one entry per path asked for, the tile table trimmed to 350
// entries above 450, metadata dropped 30 minutes after it was stored. Records are also indexed by
// their storage date (about 72 bytes each), so a cleanup tick visits only the records old enough
// to go (plus the old protected ones) instead of walking all of them: O(log n) when none is old.
// Item numbers cost a path and 24 bytes per numbered path until forget() drops the path (its 24
// bytes stay: numbers are never given again).

#include "app/model/LBCCacheItem.h"
#include "app/model/RecentFile.h"
#include "Divodizara/core/Locks.h"
#include "platform/core/Date.h"
#include "platform/core/URL.h"
#include "platform/files/UTType.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace divodizara {
class TimerCall;
}

namespace lumbra {

class EditBatchTracker;
class FileActivityStore;
class ItemIDPathCache;

struct LBCCacheMeta {
    RecentFile model;
    // When the entry was stored; reads never renew it (the metadata cleanup ages entries by it).
    platform::Date lastAccessDate;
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

    // Cleanup limits (see evictItems/evictMetadata).
    static constexpr double cleanupInterval = 5.0;
    static constexpr double tileStaleness = 60.0;
    static constexpr std::size_t recentTilesKept = 16;
    static constexpr std::size_t tileTableLimit = 450;
    static constexpr std::size_t tilesKeptOnTrim = 350;
    static constexpr double metadataAge = 1800.0;
    // A path is rebuilt at most once in this many seconds after the initial load.
    static constexpr double rebuildThrottle = 30.0;

    // The stores the cache reports to and reads; a null member means the process's own, looked up
    // when first needed (the activity store loads its file then).
    struct Services {
        EditBatchTracker* batches = nullptr;      // told of each refreshed record's edit
        ItemIDPathCache* itemIDs = nullptr;       // the tiles' identities, forgotten on rebuild and rename
        FileActivityStore* activities = nullptr;  // dates a rebuild after the initial load
        // Reads a path's type from the file system (none: the cache's own read); for tests.
        std::function<FileTypeInfo(const platform::URL&)> readType;
    };

    static LBCollectionCache& shared();
    LBCollectionCache() = default;
    explicit LBCollectionCache(Services services) : services_(services) {}
    ~LBCollectionCache();
    LBCollectionCache(const LBCollectionCache&) = delete;
    LBCollectionCache& operator=(const LBCollectionCache&) = delete;

    // The one recursive lock around the storage, which serves the main thread first: while the
    // main thread waits for it, another thread that comes to take it (a pass over a corpus, which
    // takes it once per item or per slice) waits until the main thread had it, so the main thread
    // waits for one short hold at most, never for a pass that takes it again the moment it lets
    // go (a mutex lets the thread that just let go take it again before the waiter it woke runs,
    // for as long as its pass lasts on a busy core). A thread that holds it takes it again at once.
    class Lock {
    public:
        void lock();
        void unlock();
        // Whether the main thread waits for the lock (tests).
        bool mainThreadWaiting() const { return mainWaiting_.load() > 0; }
        // Called on a thread other than the main one when it waits for the main thread to have
        // the lock; tests hold it there.
        void setYieldSeamForTesting(std::function<void()> seam);

    private:
        std::recursive_mutex mutex_;
        std::atomic<int> mainWaiting_{0};
        std::atomic<int> othersWaiting_{0};
        std::atomic<std::thread::id> owner_{};
        int depth_ = 0;  // guarded by mutex_
        std::function<void()> yieldSeam_;
    };
    Lock& lock() { return lock_; }

    // ---- Tile entries
    using PreviewFactory = std::function<std::shared_ptr<TilePreview>(const platform::URL&)>;
    // Installed by the tiles: makes the picture model of a new entry (it must load nothing yet).
    void setPreviewFactory(PreviewFactory factory);
    bool hasPreviewFactory();
    // The entry of the URL's path with its access time moved to now, else a new one stored.
    // Callers call scheduleCleanup() first.
    LBCCacheItemPtr item(const platform::URL& url);
    // The entry of the path without touching it (none when absent).
    LBCCacheItemPtr existingItem(const std::string& path);

    // ---- Metadata
    // The held record for the URL's path, else one built from the file system (without the lock)
    // and stored, unless another thread stored one meanwhile (the first stored wins).
    RecentFile meta(const platform::URL& url);
    // Calls read(record) with the record meta(url) would give, without copying it; `path` is
    // url.path(). The lock is held while read runs: it may take only locks that are never held
    // while this cache is asked for something (the cloud-churn windows, the place table).
    template <class Read>
    void readMeta(const platform::URL& url, const std::string& path, Read&& read) {
        {
            std::lock_guard guard(lock_);
            if (auto it = metadata_.find(path); it != metadata_.end()) {
                read(std::as_const(it->second.meta.model));
                return;
            }
        }
        LBCCacheMeta built{RecentFile(url), platform::Date::now()};
        std::lock_guard guard(lock_);
        read(std::as_const(putMeta(path, std::move(built), false)->second.meta.model));
    }
    // The held record, if any; builds nothing.
    std::optional<RecentFile> existingMeta(const std::string& path);

    // ---- Item numbers
    // A pass over many items (the sort keys) reaches each item's record and type by its number:
    // one look-up by path per item when the numbers are handed out, then none per table. A path
    // keeps its number between passes until forget() drops it; a number is never given to another
    // path of this cache, and numberSpace() tells this cache's numbers from another cache's, so a
    // store that keeps data by number (the noise verdicts) never reads one path's data for another.
    // What a number reaches is looked up again by path after any record or type was dropped, so an
    // item removed and added again reads only what it holds now.
    using ItemNumber = std::uint32_t;
    // The number of each path (url.path() of the items), given on first request; one lock hold.
    std::vector<ItemNumber> itemNumbers(const std::vector<const std::string*>& paths);
    std::uint64_t numberSpace() const { return numberSpace_; }
    // readMeta(url, path, read) and isDirectory(url, path) of item `number`, which must be the
    // number of `path`: the same record and type, built and stored as those build them.
    // What is missing (the record, the type) is read from the file system without the lock, as
    // readMeta does: a pass over a burst's new files must not hold the main thread's reads of this
    // cache while it asks the disk about each of them.
    template <class Read>
    bool readNumbered(ItemNumber number, const platform::URL& url, const std::string& path, Read&& read) {
        bool needMeta, needType;
        {
            std::lock_guard guard(lock_);
            NumberedItem& item = numbered(number, path);
            if (item.meta && item.type) {
                read(std::as_const(item.meta->meta.model));
                return item.type->isDirectory;
            }
            needMeta = !item.meta;
            needType = !item.type;
        }
        std::optional<LBCCacheMeta> built;
        if (needMeta) built.emplace(LBCCacheMeta{RecentFile(url), platform::Date::now()});
        std::optional<FileTypeInfo> type;
        if (needType) type = computeType(url);
        std::lock_guard guard(lock_);
        NumberedItem& item = numbered(number, path);
        if (!item.meta) {
            if (!built) built.emplace(LBCCacheMeta{RecentFile(url), platform::Date::now()});
            item.meta = &putMeta(path, std::move(*built), false)->second;
        }
        if (!item.type && type) item.type = &fileTypes_.emplace(path, std::move(*type)).first->second;
        read(std::as_const(item.meta->meta.model));
        return numberedType(item, url, path).isDirectory;
    }
    // Stores one record under the URL's path, replacing what was there.
    void setMeta(const RecentFile& file, const platform::URL& url);
    void store(const RecentFile& file) { setMeta(file, file.url); }
    // Drops the path's cached date and record so the next read builds it again.
    void invalidateMeta(const platform::URL& url);
    // Fresh records for every URL, built outside the lock, stored together (replacing). Once the
    // exit is asked for (platform::isExiting()) it stops at its next URL and stores nothing.
    void ingest(const std::vector<platform::URL>& batch);
    // Each record and type stored only where the path has none yet.
    void insertMissing(const std::vector<std::pair<RecentFile, FileTypeInfo>>& items);
    // A query's records: each replaces the held one, each type is stored where the path has none
    // (so a type already known is kept), in one pass with one path copy per item.
    void upsertQueryRecords(std::vector<std::pair<RecentFile, FileTypeInfo>>&& items);
    // Seeds records from the cold-metadata file, never replacing one that is held.
    void restore(const std::vector<RecentFile::PersistedMeta>& coldMeta);
    // The persisted form of every held record that may be persisted.
    std::vector<RecentFile::PersistedMeta> persistableMetas();
    // Rebuilds the tile entry and the record of a file whose content changed; false (nothing
    // changed) when its modification time moved by 0.5 s or less.
    bool refreshMeta(const platform::URL& url);
    // What refreshMeta reads of an item on disk, read on any thread without the lock: a pass over
    // a burst's files reads them all on a worker, so that the main thread then refreshes each
    // record without asking the disk (a burst's thousands of reads, or one on a hung mount).
    struct DiskRead {
        std::optional<platform::Date> modified;  // the modification time; none when unreadable
        RecentFile model;                        // the record as a refresh builds it
        // The held record's modification time was the one read: refreshMeta would keep that
        // record, so none was built (`model` is empty).
        bool unchanged = false;
    };
    static DiskRead readFromDisk(const platform::URL& url);
    // readFromDisk, but a file whose modification time is the held record's (within refreshMeta's
    // 0.5 s) costs one stat and no record: a burst's files are named again by a second watcher
    // after their first pass, and each read builds a record from several reads of the disk.
    DiskRead readFromDiskIfChanged(const platform::URL& url);
    // The same with the modification time the caller read (none: unreadable), for a caller that
    // stats the path anyway.
    DiskRead readFromDiskIfChanged(const platform::URL& url, std::optional<platform::Date> modified);
    // refreshMeta with what readFromDisk(url) read before: the same decision, no disk access. A read
    // that found the file unchanged changes nothing, whatever record is held by now (one stored
    // since was read later).
    bool refreshMeta(const platform::URL& url, DiskRead read);
    // Rebuilds the tile entry and the record unconditionally; after the initial load at most once
    // per 30 s per path.
    void rebuild(const platform::URL& url);
    // Drops everything held for the removed paths and for the paths below them (tile, record,
    // restored date, file type), so a removed file's record is not carried into the cold-metadata
    // file. A path held as a file costs look-ups; a folder, or a path of unknown kind, one walk over
    // the held paths: call it off the main thread. `files` names removed paths the caller knows
    // were files (a file renamed away, whose type went with its name): no walk for those. Returns
    // how many records went.
    std::size_t forget(const std::vector<std::string>& paths, const std::unordered_set<std::string>& files = {});
    // Moves the cached date and the file type to the new path; drops the old tile and record.
    void rename(const std::string& oldPath, const std::string& newPath);

    // ---- Dates
    // The effective date of the held record, else the restored date of the path, else none.
    std::optional<platform::Date> displayDate(const platform::URL& url);
    // Of each URL, whether displayDate(url) is after `cutoff`. The held records are read in
    // slices of one lock hold each, and a record's path rules run (without the lock) only when its
    // dates alone do not tell: its appearance before the cut-off and an edit after it.
    std::vector<bool> displayDatesAfter(const std::vector<platform::URL>& urls, platform::Date cutoff);
    // The same of the list's items at the positions `at` (no copy of them), in their order.
    std::vector<bool> displayDatesAfter(const std::vector<platform::URL>& list, const std::vector<size_t>& at,
                                        platform::Date cutoff);
    // The restored date of the path, else the held record's last-use date, else none.
    std::optional<platform::Date> lastUseDate(const platform::URL& url);
    std::optional<platform::Date> sortDate(const platform::URL& url) { return lastUseDate(url); }
    // A date restored from the persistent Spotlight cache, by plain path (none removes it).
    void setCachedDate(const std::string& path, std::optional<platform::Date> date);
    // Empties the restored dates (the initial load ended, or the caches are reset).
    void clearCachedDates();

    // ---- File types
    // The held file type of the URL's path, else computed from the file system and stored.
    FileTypeInfo fileTypeInfo(const platform::URL& url);
    // fileTypeInfo(url).isDirectory without copying the type; `path` is url.path().
    bool isDirectory(const platform::URL& url, const std::string& path);
    // Computes and stores the type of every URL that has none, in one lock hold.
    void fileTypeInfos(const std::vector<platform::URL>& urls);
    // fileTypeInfo(url) of every URL, in order (the lock held per slice of the list): for passes
    // that ask several questions of one list's types, which then look each path up once.
    std::vector<FileTypeInfo> fileTypeInfoList(const std::vector<platform::URL>& urls);
    // The content type named by the extension of the path's last component; none without one.
    static std::optional<platform::UTType> contentType(const std::string& path);

    // ---- Protection and the initial-load flag
    // Replaces the set of paths the cleanup keeps (the grid's visible and nearby items).
    void setProtectedPaths(std::unordered_set<std::string> paths);
    bool initialLoadComplete();
    void setInitialLoadComplete(bool complete);

    // ---- Cleanup
    // Makes sure the 5 s cleanup timer exists; from another thread it is made on the main queue.
    void scheduleCleanup();
    // One tick: evictItems, then evictMetadata, each in its own lock hold.
    void cleanup();
    // Tile entries not asked for in the last minute, beyond the 16 most recent and unprotected;
    // then above 450 entries everything unprotected beyond the 350 most recent.
    void evictItems();
    // Records stored more than 30 minutes ago, unprotected. Logs the counts when it dropped some.
    void evictMetadata();

    // ---- Inspection
    std::size_t tileCount();
    std::size_t metadataCount();
    bool hasCachedDate(const std::string& path);
    std::optional<FileTypeInfo> existingFileTypeInfo(const std::string& path);

private:
    EditBatchTracker& batches() const;
    ItemIDPathCache& itemIDs() const;
    FileActivityStore& activities() const;
    LBCCacheItemPtr makeItem(const platform::URL& url);
    // The held record's modification date, if any.
    std::optional<platform::Date> heldModificationDate(const std::string& path);
    // Whether the held record's modification time is `modified` within refreshMeta's 0.5 s.
    bool heldIsCurrent(const std::string& path, const std::optional<platform::Date>& modified);
    // Stores the record a refresh read, with a new tile entry, keeping the date it was added.
    bool storeRefreshed(const platform::URL& url, DiskRead read);
    // Record storage keeping the storage-date index in step; callers hold the lock.
    using MetaByDate = std::multimap<platform::Date, const std::string*>;
    struct MetaSlot {
        LBCCacheMeta meta;
        MetaByDate::iterator byDate;
    };
    using MetaTable = std::unordered_map<std::string, MetaSlot>;
    // Stores the record under the path; an existing one is replaced only when `replace`.
    MetaTable::iterator putMeta(std::string path, LBCCacheMeta&& meta, bool replace);
    // Where a numbered item's record and type are held (null: none found when last looked up).
    // Node pointers stay valid until their entry is erased; every erasure counts in erasures_, and
    // an item resolved before the latest erasure is looked up again.
    struct NumberedItem {
        MetaSlot* meta = nullptr;
        FileTypeInfo* type = nullptr;
        std::uint64_t resolvedAt = 0;
    };
    // Callers hold the lock.
    NumberedItem& numbered(ItemNumber number, const std::string& path);
    const FileTypeInfo& numberedType(NumberedItem& item, const platform::URL& url, const std::string& path);
    void countErasure() { ++erasures_; }
    void eraseMeta(MetaTable::iterator it);
    void eraseMeta(const std::string& path);
    FileTypeInfo computeType(const platform::URL& url) const;
    void storeTypes(const std::vector<platform::URL>& urls, FileTypeInfo* out);
    void createTimer();

    Services services_;
    Lock lock_;
    std::unordered_map<std::string, LBCCacheItemPtr> cache_;
    MetaTable metadata_;
    // Every record's storage date, pointing at its key in metadata_ (node keys never move).
    MetaByDate metaByDate_;
    std::unordered_map<std::string, platform::Date> cachedDates_;
    std::unordered_map<std::string, FileTypeInfo> fileTypes_;
    // The item numbers: by path, and what each number reaches (indexed by number).
    std::unordered_map<std::string, ItemNumber> numbers_;
    std::vector<NumberedItem> numberedItems_;
    std::uint64_t erasures_ = 1;
    const std::uint64_t numberSpace_ = nextNumberSpace();
    static std::uint64_t nextNumberSpace();
    std::unordered_set<std::string> protectedPaths_;
    std::unordered_map<std::string, platform::Date> rebuildStamps_;
    PreviewFactory factory_;

    std::mutex loadFlagLock_;
    bool initialLoadComplete_ = false;

    std::mutex timerLock_;
    // Read without the lock on the fast path, so it is atomic.
    std::shared_ptr<divodizara::TimerCall> timer_;
    std::atomic<bool> hasTimer_{false};
    // Shared with queued timer creations, which do nothing once the cache is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumbra
