#pragma once

// The result caches of the file tiles, and the full re-index of the recents list that follows
// emptying them. A reset deletes the persistent Spotlight list, the restored dates and the folder
// counts and re-imports the grouped folders (thumbnails, records and file types stay); others may
// register more to clear, and the recents pipeline registers how to re-index. One object for the process (shared()), handed to those who reset it.
// Main thread.

#include <functional>
#include <memory>

namespace lumbra {

class Caches {
public:
    // The process's caches, made on first use and never destroyed.
    static Caches& shared();

    Caches() = default;
    Caches(const Caches&) = delete;
    Caches& operator=(const Caches&) = delete;

    // Logs the reset, clears the result caches and, with reindex, queues on the main queue a full
    // re-index of the recents list.
    void resetResultCaches(bool reindex);

    // What clears the result caches and what re-indexes the list (empty: nothing).
    void setResultCacheClearer(std::function<void()> clear);
    void setReindexHandler(std::function<void()> reindex);

private:
    std::function<void()> clear_;
    // Shared with the queued re-index, so a handler replaced before it runs is the one that runs.
    std::shared_ptr<std::function<void()>> reindex_ = std::make_shared<std::function<void()>>();
};

}  // namespace lumbra
