#pragma once

// The result caches of the file tiles, and the full re-index of the recents list that follows
// emptying them. The tiles and the recents pipeline register what to clear and how to re-index;
// until they do, a reset only logs.

#include <functional>

namespace lumbra {

class Caches {
public:
    Caches() = delete;

    // Logs the reset, clears the result caches and, with reindex, queues on the main queue a full
    // re-index of the recents list. Main thread.
    static void resetResultCaches(bool reindex);

    // What clears the result caches and what re-indexes the list (empty: nothing).
    static void setResultCacheClearer(std::function<void()> clear);
    static void setReindexHandler(std::function<void()> reindex);
};

}  // namespace lumbra
