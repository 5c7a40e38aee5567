#pragma once

// How many items folders hold, for folder tiles and their accessibility text. Counting lists a
// folder on disk, so it never runs on the caller's thread: readers look a count up and, on a miss,
// ask for one and show nothing for now; writers of folders (drops, file-system changes, a granted
// volume) ask for a fresh count after they changed one.
//
//   if (auto n = FolderCountCache::shared().count(url)) ... else FolderCountCache::shared().requestIfMissing(url);
//   FolderCountCache::shared().request(destination);          // after a drop into it
//   FolderCountCache::shared().store(3, url);                 // a count known elsewhere
//
// A count is the number of direct children that are not hidden (names starting with "."); a
// package or a subfolder counts as one. A folder that cannot be listed gets no entry. Keys are the
// callers' paths as given (links unresolved). At most 2000 folders are kept (oldest stored first
// out); a missing entry means "not counted yet".
//
// Threads: count, request*, store and removeAll from any thread; counting runs one job at a time
// on the serial utility queue "folder-count-cache". `stored` announces a stored count's path on
// the main queue so views can show it. Lifetime: shared() is made on first use and never freed.

#include "platform/core/URL.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/reactive/PassthroughSubject.h"

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace lumbra {

class FolderCountCache {
public:
    static constexpr std::size_t countLimit = 2000;

    static FolderCountCache& shared();
    FolderCountCache();
    // Waits for queued jobs; announcements still queued on the main queue are dropped.
    ~FolderCountCache();
    FolderCountCache(const FolderCountCache&) = delete;
    FolderCountCache& operator=(const FolderCountCache&) = delete;

    // The count held for the URL's path, none when not counted yet.
    std::optional<std::int64_t> count(const platform::URL& url);
    // Queues a count unless one is held (the job checks again when it runs).
    void requestIfMissing(const platform::URL& url);
    // Queues a fresh count whatever is held, for folders in the users' homes and on volumes (judged
    // by the path with its links resolved; the count is kept under the given path); elsewhere only
    // when a count is held (one a tile asked for).
    void request(const platform::URL& url);
    // Stores a count for the URL's path, replacing any earlier one.
    void store(std::int64_t count, const platform::URL& url);
    // Forgets every count (the cache reset).
    void removeAll();

    // The number of visible direct children of the folder; none when it cannot be listed.
    static std::optional<std::int64_t> countChildren(const std::string& path);

    // The path of each stored count, on the main queue.
    platform::PassthroughSubject<std::string> stored;

    // The counting queue, for tests that wait for it.
    const platform::DispatchQueuePtr& queue() const { return queue_; }

private:
    void storeKey(const std::string& key, std::int64_t count);
    void enqueue(const platform::URL& url, bool checked);

    std::mutex lock_;
    std::unordered_map<std::string, std::pair<std::int64_t, std::list<std::string>::iterator>> counts_;
    std::list<std::string> order_;  // oldest stored first
    platform::DispatchQueuePtr queue_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumbra
