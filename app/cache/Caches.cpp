/*
 * Empties the computed results behind the file tiles in one call and, when asked, starts a
 * re-index afterwards. The built-in caches go first, then the registered clearer, if there is one.
 */
#include "app/cache/Caches.h"

#include "app/base/Log.h"
#include "app/cache/FolderCountCache.h"
#include "app/cache/LBCollectionCache.h"
#include "app/noise/FolderGroupingManager.h"
#include "app/sources/SpotlightPersistentCache.h"

#include "platform/dispatch/Dispatch.h"

namespace lumbra {

Caches& Caches::shared() {
    static auto* caches = new Caches();
    return *caches;
}

void Caches::resetResultCaches(bool reindex) {
    Log::recents().notice("Reset result caches, reindex: %{bool}d", reindex);
    // Computed results go; thumbnails, records and file types stay.
    SpotlightPersistentCache::shared().clear();
    LBCollectionCache::shared().clearCachedDates();
    FolderCountCache::shared().removeAll();
    FolderGroupingManager::shared().importGroupedFolders();
    if (clear_) clear_();
    if (!reindex) return;
    // Queued, so the re-index starts only after this call has cleared everything. The block holds
    // the shared handler slot, not this object, and skips an empty handler.
    platform::DispatchQueue::main()->async([handler = reindex_] {
        if (*handler) (*handler)();
    });
}

void Caches::setResultCacheClearer(std::function<void()> clear) { clear_ = std::move(clear); }

void Caches::setReindexHandler(std::function<void()> reindex) { *reindex_ = std::move(reindex); }

}  // namespace lumbra
