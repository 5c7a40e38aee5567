/*
 * Keeps two maps under one mutex: the recent edits of each folder, and the marked paths with the
 * time of their mark. recordEdit() fills the first and, once a folder's list is long enough,
 * copies its paths into the second, the only one isInBatch() reads.
 */
#include "app/model/EditBatchTracker.h"

#include "app/model/PathKey.h"

#include <algorithm>

namespace lumbra {

EditBatchTracker& EditBatchTracker::shared() {
    static auto* tracker = new EditBatchTracker();
    return *tracker;
}

void EditBatchTracker::recordEdit(const std::string& path, platform::Date date) {
    std::string folder = parentKey(path);
    std::lock_guard guard(lock_);
    auto& list = recentEdits_[folder];
    list.emplace_back(date, path);
    const platform::Date cutoff = date - batchWindow;
    std::erase_if(list, [&](const auto& entry) { return entry.first < cutoff; });
    const platform::Date now = platform::Date::now();
    // Entries are counted, not distinct paths, so eight edits of one file mark it too. Each
    // further edit while the list is this long renews all its marks.
    if (static_cast<int>(list.size()) >= batchSize)
        for (const auto& entry : list) batchPaths_[entry.second] = now;
    std::erase_if(batchPaths_, [&](const auto& mark) { return now - mark.second >= markLifetime; });
}

bool EditBatchTracker::isInBatch(const std::string& path) {
    std::lock_guard guard(lock_);
    auto it = batchPaths_.find(path);
    if (it == batchPaths_.end()) return false;
    if (platform::Date::now() - it->second >= markLifetime) {
        batchPaths_.erase(it);
        return false;
    }
    return true;
}

}  // namespace lumbra
