#pragma once

// Remembers, per path, the last moment the application saw the user act on a file (created,
// edited, moved, renamed, dropped) and where that evidence came from; the recent list's order
// prefers these dates over file metadata.
//
//   FileActivityStore::shared().record(url, FileActivityStore::ActivitySource::created);
//   auto byKey = FileActivityStore::shared().activities(urls);     // one locked lookup
//   FileActivityStore::shared().flush();                           // at termination
//
// File: "$XDG_DATA_HOME/com.qendro.Lumbra/FileActivityStore.json", one JSON object keyed by path
// key, dates as ISO-8601 text in UTC with whole seconds; an older form keyed by item identity is
// read and migrated. Written atomically, mode 0600 in a 0700 folder, 5.0 s after the last change
// but at most 30 s after the first unsaved one (a dispatch timer on the main queue) on the serial queue
// "com.qendro.lumbra.fileactivity.persist", and synchronously by flush(); the map is copied for a
// write on that queue, so the main thread only hands the save over. A file that decodes in
// neither form is kept aside as "FileActivityStore.json.corrupt-<time>" (logged once) before the
// store starts empty, so one bad entry never costs the history. Entries whose path is not UTF-8
// stay in memory and are left out of the file (logged with their count); a failed write is
// logged once per cause and retried at the next save.
//
// Threads: every member may be called from any thread; the map sits behind one short,
// non-recursive lock that is never held while calling out. Lifetime: shared() is made on first
// use (loading the file synchronously) and never freed; pending writes hold the store weakly. A
// store that is destroyed first finishes the write in flight and writes changes still waiting
// for the pause, so it leaves neither lost changes nor a temp file.
// Memory: at most 10,000 entries (then pruned to 30 days and at most the 5,000 newest); entries of
// removed files leave with the removal (forget) and at the next load (pruneMissing), so the file
// follows the files that exist.

#include "app/model/LBCollectionCache.h"
#include "app/model/EditBatchTracker.h"
#include "app/model/ItemID.h"
#include "app/model/BurstDetector.h"
#include "platform/core/Date.h"
#include "platform/core/JSONCoding.h"
#include "platform/core/URL.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lumbra {

class FileActivityStore {
public:
    enum class ActivitySource { created, modified, moved, dropped, spotlight, renamed };

    struct FileActivity {
        platform::URL url;
        platform::Date activityDate;
        ActivitySource source = ActivitySource::created;
        friend bool operator==(const FileActivity&, const FileActivity&) = default;
    };
    // What ordering reads of an entry: its date and how it came (no URL to copy).
    struct ActivityMark {
        platform::Date activityDate;
        ActivitySource source = ActivitySource::created;
        friend bool operator==(const ActivityMark&, const ActivityMark&) = default;
    };
    // The older file form's record.
    struct LegacyFileActivity {
        ItemID itemID;
        platform::URL url;
        platform::Date activityDate;
        ActivitySource source = ActivitySource::created;
    };
    using ActivityMap = std::unordered_map<std::string, FileActivity>;

    static constexpr std::size_t maxEntries = 10000;
    static constexpr int ttlDays = 30;
    static constexpr double saveDelay = 5.0;
    // A stream of changes without a 5 s pause (a working session's churn) still reaches the file
    // this long after its first unsaved change, so a crash loses at most that much.
    static constexpr double maxSaveDelay = 30.0;
    static constexpr double recentEditWindow = 900.0;
    static constexpr const char* persistQueueLabel = "com.qendro.lumbra.fileactivity.persist";

    // Made on first use with the standard file and the shared peers; never freed.
    static FileActivityStore& shared();
    // "$XDG_DATA_HOME/com.qendro.Lumbra/FileActivityStore.json".
    static std::string defaultFilePath();

    // Loads `filePath` before returning.
    explicit FileActivityStore(std::string filePath, BurstDetector& bursts = BurstDetector::shared(),
                               EditBatchTracker& batches = EditBatchTracker::shared());
    ~FileActivityStore();
    FileActivityStore(const FileActivityStore&) = delete;
    FileActivityStore& operator=(const FileActivityStore&) = delete;

    // Records activity for the URL. For `modified` the result says whether the edit counted as a
    // trusted recent edit; it is true for `moved` and `renamed`, false otherwise.
    bool record(const platform::URL& url, ActivitySource source, std::optional<platform::Date> date = std::nullopt);
    // record(url, modified) for an edit whose modification date the caller has read (none: the
    // file was unreadable): the same decision without asking the disk, for the main thread.
    bool recordEdit(const platform::URL& url, std::optional<platform::Date> modificationDate);
    // Carries the old key's entry over to the new key (its URL becomes the new one), and every
    // entry beneath the old key to the same place beneath the new one (a renamed or moved folder).
    void move(const platform::URL& from, const platform::URL& to);
    void remove(const platform::URL& url);
    using Exists = std::function<bool(const std::string& path)>;
    // Drops the entries at or below each of the paths (removed from disk) that `exists` (lstat
    // when empty) says are gone; an entry whose file is back (a save that deleted and wrote again)
    // stays. Asks the disk: call it off the main thread. Returns how many went.
    std::size_t forget(const std::vector<std::string>& paths, const Exists& exists = {});
    // Drops every entry whose file is gone (the prune at load; off the main thread). An entry that
    // changed while the disk was asked stays. Returns how many went.
    std::size_t pruneMissing(const Exists& exists = {});
    // The entries of the URLs that have one, by path key; one locked section.
    ActivityMap activities(const std::vector<platform::URL>& urls) const;
    // The marks of path keys already made, by position: mark i is keys[i]'s entry's (none where
    // that key has none). One locked section and no second map, so a pass over many items looks
    // each key up once and then reads its mark by number; no entry's URL is copied.
    std::vector<std::optional<ActivityMark>> activityMarksAt(const std::vector<std::string>& keys) const;
    // The entry's date, else `tileCache`'s display date, else the distant past.
    platform::Date activityDate(const platform::URL& url, LBCollectionCache& tileCache = LBCollectionCache::shared()) const;
    // Whether the URL has an entry from a created, moved or dropped activity.
    bool hasActivity(const platform::URL& url) const;
    // Writes the current map now, after the writes already queued.
    void flush();

    const std::string& filePath() const;
    // The current map (tests and benchmarks).
    ActivityMap snapshot() const;

    // The file's text for a map, and the map a text holds (current or older form); none when the
    // text decodes in neither form. Exposed for benchmarks and tests.
    static std::string encodeFile(const ActivityMap& map, std::size_t* leftOut = nullptr);
    static std::optional<ActivityMap> decodeFile(std::string_view text);

private:
    std::size_t dropGone(std::vector<std::pair<std::string, FileActivity>> candidates, const Exists& exists);
    // `readModification`, when given, stands for the modification date the disk would give.
    bool record(const platform::URL& url, ActivitySource source, std::optional<platform::Date> date,
                const std::optional<platform::Date>* readModification);
    struct Core;
    std::shared_ptr<Core> core_;
};

std::string_view rawValue(FileActivityStore::ActivitySource source);
std::optional<FileActivityStore::ActivitySource> activitySourceFromRawValue(std::string_view raw);

}  // namespace lumbra
