#pragma once

// Notices when a tool rewrites many files of one folder at once: 8 or more edits recorded for one
// folder within 120 s mark every one of those paths for 300 s, and a marked path's edits do not
// move it up the list.
//
//   EditBatchTracker::shared().recordEdit(path, modificationDate);   // the tile data cache
//   if (EditBatchTracker::shared().isInBatch(path)) ...              // date rules, noise
//
// Paths are taken exactly as given (no standardising): callers pass the item's path text.
// Threads: any; each call holds the tracker's mutex for its whole (short) body and calls nothing
// else. Lifetime: shared() is made on first use and never freed; nothing is persisted. Memory:
// one list per folder that ever had an edit, trimmed to its last 120 s on each recording.

#include "platform/core/Date.h"

#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace lumbra {

class EditBatchTracker {
public:
    static constexpr double batchWindow = 120.0;  // seconds between the first and last edit of a batch
    static constexpr int batchSize = 8;           // edits that make a batch
    static constexpr double markLifetime = 300.0;

    static EditBatchTracker& shared();
    EditBatchTracker() = default;

    // Records an edit of `path` dated `date` (the window is measured from this date, not from now)
    // and marks the folder's recent edits when they make a batch; drops marks 300 s old.
    void recordEdit(const std::string& path, platform::Date date);
    // Whether the path carries a mark younger than 300 s; a mark that old is dropped.
    bool isInBatch(const std::string& path);

private:
    std::mutex lock_;
    std::unordered_map<std::string, std::vector<std::pair<platform::Date, std::string>>> recentEdits_;
    std::unordered_map<std::string, platform::Date> batchPaths_;
};

}  // namespace lumbra
