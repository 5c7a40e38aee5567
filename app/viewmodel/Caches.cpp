/*
 * Holds the lists of applications that open an item, one list for each path, and clears the result
 * caches when a reset asks for it. A look-up that finds nothing kept goes from the caller's thread
 * to a global queue and back to the main queue, where the list is stored and the waiting handlers
 * run. Both maps are touched only in the calls and in the main queue's reply, so they carry no
 * lock and the calls belong on the main thread.
 */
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

// The kept lists and the look-ups under way, shared with the look-ups' replies so that a reply
// arriving after the Caches is gone finds nothing to fill.
struct Caches::OpenWithState {
    std::map<std::string, std::vector<OpenWithApp>> kept;
    std::map<std::string, std::vector<OpenWithAppsHandler>> waiting;
};

Caches::Caches(Services services) : services_(std::move(services)), openWith_(std::make_shared<OpenWithState>()) {
    // The default look-up captures nothing of this object, so a worker can still run it once the
    // Caches is gone.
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
    // The caches are already cleared when the re-index is queued, and the block owns a copy of the
    // handler, so it doesn't depend on this object when it runs.
    if (!reindex || !services_.reindex) return;
    platform::DispatchQueue::main()->async([handler = services_.reindex] { handler(); });
}

void Caches::reindexOnMain(RecentsModel& model, SelectionHolder& selection, basalt::SignalsService& signals) {
    model.setRecentsDisplayed({});
    model.recentsReady.set(false);
    selection.setSelectionSticky({});
    signals.send(LBSignal::Spotlight::ForceRebuildRecentsCache{});
}

void Caches::openWithApps(const platform::URL& item, OpenWithAppsHandler done) {
    const std::string key = item.path();
    if (const auto* kept = keptOpenWithApps(item)) {
        if (done) done(*kept);
        return;
    }
    // The first request for a path makes the entry and finds one handler, so it starts the
    // look-up; a second finds two and only waits. An empty handler is queued as well: it still
    // gets the list kept.
    auto& waiting = openWith_->waiting[key];
    waiting.push_back(std::move(done));
    if (waiting.size() > 1) return;  // a look-up for the path runs already
    std::weak_ptr<OpenWithState> state = openWith_;
    platform::DispatchQueue::global(platform::QoS::userInitiated)->async([state, item, key, lookUp = services_.applicationsFor] {
        auto apps = std::make_shared<std::vector<OpenWithApp>>(lookUp(item));
        platform::DispatchQueue::main()->async([state, key, apps] {
            // Holds the state until the last handler has returned, even if a handler destroys the
            // Caches.
            const auto held = state.lock();
            if (!held) return;
            auto node = held->waiting.extract(key);
            if (!apps->empty()) held->kept[key] = *apps;
            if (node.empty()) return;
            for (const auto& handler : node.mapped())
                if (handler) handler(*apps);
        });
    });
}

// The pointer stays good as long as the state lives: map nodes don't move, nothing erases a kept
// list, and no look-up starts for a path that has one.
const std::vector<Caches::OpenWithApp>* Caches::keptOpenWithApps(const platform::URL& item) const {
    const auto it = openWith_->kept.find(item.path());
    return it == openWith_->kept.end() ? nullptr : &it->second;
}

}  // namespace lumbra
