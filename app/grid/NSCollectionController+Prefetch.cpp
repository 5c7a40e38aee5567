// The cells about to scroll into view: their thumbnails start loading early (after those of the
// cells on screen), loads of cells that left the range stop, the tile cache keeps a window around the visible cells and the model's
// first items of every kind, and the folders on screen when the window closes count as seen three
// minutes later unless it comes back.

#include "app/grid/NSCollectionController.h"

#include "app/cache/FolderCountCache.h"
#include "app/model/LBCollectionCache.h"
#include "app/noise/FolderSeenStore.h"
#include "app/tiles/ThumbnailLoader.h"

#include "platform/core/Clock.h"

#include <chrono>
#include <mutex>

namespace lumbra {

namespace {

std::vector<int> offScreen(const platform::CollectionView& view, const std::vector<int>& indexes) {
    const auto visible = view.visibleIndexes();
    const std::unordered_set<int> shown(visible.begin(), visible.end());
    std::vector<int> out;
    for (int i : indexes)
        if (!shown.count(i)) out.push_back(i);
    return out;
}

}  // namespace

void NSCollectionController::prefetchItems(platform::CollectionView& view, const std::vector<int>& indexes) {
    auto kept = offScreen(view, indexes);
    if (kept.size() > maxPrefetch) kept.resize(maxPrefetch);
    auto& cache = *services_.tileCache;
    for (int i : kept) {
        const auto u = url(i);
        if (!u) continue;
        cache.scheduleCleanup();
        LBCCacheItemPtr entry;
        bool folder = false;
        {
            std::lock_guard hold(cache.lock());
            entry = cache.item(*u);
            folder = cache.fileTypeInfo(*u).isDirectory;
        }
        // Outside the lock: a model's load and the folder count take locks of their own.
        if (entry && entry->model) entry->model->loadThumbnail(0);
        if (folder) services_.folderCounts->requestIfMissing(*u);
    }
    updateProtectedPaths();
}

void NSCollectionController::cancelPrefetching(platform::CollectionView&, const std::vector<int>& indexes) {
    // A leaving cell is named by its position in the list it was configured from; after a new list
    // that position holds another file or none, so the file is the one the cell showed. A file that
    // a live cell shows now (moved into the range by the new list) keeps its load.
    std::vector<platform::URL> left;
    for (int i : indexes) {
        const auto found = cellShows_.find(i);
        if (found == cellShows_.end()) continue;
        left.push_back(std::move(found->second));
        cellShows_.erase(found);
    }
    std::unordered_set<std::string> stillShown;
    if (!left.empty())
        for (const auto& [index, shown] : cellShows_) stillShown.insert(shown.path());
    auto& cache = *services_.tileCache;
    for (const auto& u : left) {
        if (stillShown.count(u.path())) continue;
        cache.scheduleCleanup();
        LBCCacheItemPtr entry;
        {
            std::lock_guard hold(cache.lock());
            entry = cache.item(u);
        }
        if (entry && entry->model) entry->model->cancelLoad();
    }
    updateProtectedPaths();
}

std::unordered_set<std::string> NSCollectionController::protectedPaths() const {
    std::unordered_set<std::string> paths;
    if (!view_) return paths;
    const auto visible = view_->visibleIndexes();
    for (int i : visible)
        if (const auto u = url(i)) paths.insert(u->path());
    if (!visible.empty() && !items_.empty()) {
        const int first = std::max(visible.front() - protectedWindow, 0);
        const int last = std::min(visible.back() + protectedWindow, int(items_.size()) - 1);
        for (int i = first; i <= last; ++i)
            if (const auto u = url(i)) paths.insert(u->path());
    }
    // The first items of every kind stay too, so a tab switch finds its first tiles warm. They are
    // read once per list (finding the first folders may walk the whole corpus), not per scroll step.
    if (model_.warmPaths) {
        if (!warmPaths_) warmPaths_ = model_.warmPaths();
        paths.insert(warmPaths_->begin(), warmPaths_->end());
    }
    return paths;
}

void NSCollectionController::updateProtectedPaths() {
    showVisibleFirst();
    auto paths = protectedPaths();
    auto& cache = *services_.tileCache;
    std::lock_guard hold(cache.lock());
    cache.setProtectedPaths(std::move(paths));
}

void NSCollectionController::showVisibleFirst() {
    if (!view_) return;
    std::vector<platform::URL> shown;
    for (int i : view_->visibleIndexes())
        if (const auto u = url(i)) shown.push_back(*u);
    services_.thumbnails->setVisibleOrder(shown);
}

void NSCollectionController::scheduleSeenCommit() {
    if (pendingSeenCommit) pendingSeenCommit->cancel();
    if (!view_) return;
    std::vector<platform::URL> folders;
    auto& cache = *services_.tileCache;
    for (int i : view_->visibleIndexes()) {
        const auto u = url(i);
        if (!u) continue;
        std::lock_guard hold(cache.lock());
        if (cache.fileTypeInfo(*u).isDirectory) folders.push_back(*u);
    }
    if (folders.empty()) return;
    pendingSeenCommit = platform::DispatchWorkItem::make(
        [folders, seen = services_.folderSeen] { seen->markSeen(folders, platform::Clock::current().now()); });
    platform::DispatchQueue::main()->asyncAfter(platform::DispatchTime::now() + std::chrono::seconds(180), pendingSeenCommit);
}

void NSCollectionController::cancelSeenCommit() {
    if (pendingSeenCommit) pendingSeenCommit->cancel();
    pendingSeenCommit.reset();
}

}  // namespace lumbra
