#include "app/viewmodel/Caches.h"

#include "app/base/LBSignal.h"
#include "app/base/Log.h"
#include "app/base/StartedInstance.h"
#include "app/cache/FolderCountCache.h"
#include "app/model/LBCollectionCache.h"
#include "app/gridstate/SelectionHolder.h"
#include "app/noise/FolderGroupingManager.h"
#include "app/sources/SpotlightPersistentCache.h"
#include "app/viewmodel/RecentsModel.h"

#include "platform/basalt/Basalt.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/files/Workspace.h"

namespace lumbra {

Caches& Caches::shared() { return StartedInstance<Caches>::instance("Caches"); }

Caches::Caches(Services services) : services_(std::move(services)) {
    if (!services_.applicationsFor) {
        services_.applicationsFor = [](const platform::URL& item) {
            auto& workspace = platform::Workspace::shared();
            std::vector<OpenWithApp> apps;
            for (const auto& app : workspace.urlsForApplications(item))
                apps.push_back({app, workspace.displayName(app), workspace.iconName(app)});
            return apps;
        };
    }
}

void Caches::resetResultCaches(bool reindex) {
    Log::recents().notice("Reset result caches, reindex: %{bool}d", reindex);
    // Computed results go; thumbnails, records and file types stay.
    const Services& s = services_;
    (s.spotlightCache ? *s.spotlightCache : SpotlightPersistentCache::shared()).clear();
    (s.tileCache ? *s.tileCache : LBCollectionCache::shared()).clearCachedDates();
    (s.folderCounts ? *s.folderCounts : FolderCountCache::shared()).removeAll();
    (s.grouping ? *s.grouping : FolderGroupingManager::shared()).importGroupedFolders();
    if (!reindex || !services_.reindex) return;
    platform::DispatchQueue::main()->async([handler = services_.reindex] { handler(); });
}

void Caches::reindexOnMain(RecentsModel& model, SelectionHolder& selection, basalt::SignalsService& signals) {
    model.setRecentsDisplayed({});
    model.recentsReady.set(false);
    selection.setSelectionSticky({});
    signals.send(LBSignal::Spotlight::ForceRebuildRecentsCache{});
}

const std::vector<Caches::OpenWithApp>& Caches::openWithApps(const platform::URL& item) {
    if (auto it = openWithApps_.find(item.path()); it != openWithApps_.end()) return it->second;
    auto apps = services_.applicationsFor(item);
    if (apps.empty()) return none_;
    return openWithApps_.emplace(item.path(), std::move(apps)).first->second;
}

}  // namespace lumbra
