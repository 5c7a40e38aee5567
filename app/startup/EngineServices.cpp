#include "app/startup/EngineServices.h"

#include "app/base/Config.h"
#include "app/base/StartedInstance.h"
#include "app/cache/FolderCountCache.h"
#include "app/fileops/TemporaryCopies.h"
#include "app/fileops/TileActions.h"
#include "app/gridstate/BatchUpdateController.h"
#include "app/gridstate/RefreshGate.h"
#include "app/gridstate/SelectionHolder.h"
#include "app/model/FileActivityStore.h"
#include "app/model/GroupOverrideStore.h"
#include "app/model/MountedVolumes.h"
#include "app/noise/FolderGroupingManager.h"
#include "app/noise/RecentsFilter.h"
#include "app/pipeline/LightweightRenamePayload.h"
#include "app/pipeline/RecentsStore.h"
#include "app/pipeline/RecentsWatcher2.h"
#include "app/sources/AppInstallWatcher.h"
#include "app/sources/ExternalDrivesWatcher.h"
#include "app/sources/FileSystemWatcher.h"
#include "app/sources/SpotlightLiveWatcher.h"
#include "app/sources/SpotlightPersistentCache.h"
#include "app/sources/SpotlightResultStream.h"
#include "app/viewmodel/AccessViewModel.h"
#include "app/viewmodel/Caches.h"
#include "app/viewmodel/MainViewModel.h"
#include "app/viewmodel/RecentsModel.h"

#include "Divodizara/core/Logger.h"
#include "platform/basalt/Basalt.h"
#include "platform/core/URL.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/UserDefaults.h"

#include <malloc.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lumbra {

namespace {

std::vector<std::string> pathsOf(const std::vector<platform::URL>& urls) {
    std::vector<std::string> out;
    out.reserve(urls.size());
    for (const auto& u : urls) out.push_back(u.path());
    return out;
}

void start() {
#ifdef __GLIBC__
    // 0. At most two malloc arenas instead of glibc's eight per core: a load's records are made on
    //    several pool threads, and each thread's own arena kept pages holding a few live records
    //    among freed blocks, which malloc_trim cannot return. Measured on a home of 40,000 recent
    //    files (two runs each, alongside runs without it): resident 123-131 MB settled instead of
    //    142-152, 139-144 MB at the end instead of 163-180, peak 168-203 MB instead of 237-281,
    //    with the load's time and CPU within the runs' spread; four arenas kept 132-133 / 154-155 MB.
    ::mallopt(M_ARENA_MAX, 2);
#endif
    // 1. Records (model) of a volume root read the mounted volumes of the drives watcher (sources).
    //    The watcher is made on the first such record, not here: making it scans the mounts and
    //    announces them, which must come after the recents pipeline listens for mounts.
    MountedVolumes::setProcessVolumes([]() -> MountedVolumes& { return ExternalDrivesWatcher::shared(); });

    // 2. The facts kept per item that others read at once: the group overrides (their migration
    //    reads the file activity, which makes itself on first use), then the folder grouping,
    //    which imports the overrides' collapsed folders when it is made.
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    GroupOverrideStore& overrides =
        StartedInstance<GroupOverrideStore>::make("GroupOverrideStore", defaults, FileActivityStore::shared());
    StartedInstance<FolderGroupingManager>::make("FolderGroupingManager", defaults, overrides);

    // 3. The grid's burst bracket locks the refresh gate while a burst is open, and the gate runs
    //    the flush a drag held back when the drag lock goes: each is handed the other.
    RefreshGate& gate = RefreshGate::shared();
    gate.batch = &StartedInstance<BatchUpdateController>::make("BatchUpdateController", gate);

    // 4. The recents list state, empty; its kind lists collapse grouped folders as the setting says
    //    at each derivation.
    Config* config = &Config::shared();
    StartedInstance<RecentsStore>::make("RecentsStore", [config] { return config->categoryGroupingEnabled.value(); });

    // 5. The sources the recents watcher starts when its start asks for them, each made on its first
    //    use (making the file-system watcher starts watching): the file-system watcher and the live
    //    query over the settings' watch list, ignored folders and days; the application-install
    //    watcher, which whitelists a new application for the noise filter and the persistent cache.
    StartedInstance<FileSystemWatcher>::setMaker("FileSystemWatcher", [config] {
        FileSystemWatcher::Services s;
        s.watchPaths = [config] { return pathsOf(config->watchList()); };
        s.ignoredDirPaths = [config] { return pathsOf(config->ignoredDirs()); };
        return new FileSystemWatcher(std::move(s));
    });
    StartedInstance<SpotlightLiveWatcher>::setMaker("SpotlightLiveWatcher", [config] {
        SpotlightLiveWatcher::Services s;
        s.days = [config] { return AsyncSpotlightConfig::fromConfig(*config).days; };
        s.watchList = [config] { return AsyncSpotlightConfig::fromConfig(*config).watchList; };
        return new SpotlightLiveWatcher(std::move(s));
    });
    StartedInstance<AppInstallWatcher>::setMaker("AppInstallWatcher", [] {
        AppInstallWatcher::Services s;
        s.whitelist = [](const std::string& path) { RecentsFilter::newAppWhitelist().insert(path); };
        s.updatePersistentCache = [] { SpotlightPersistentCache::shared().updateWhitelistedApps(); };
        return new AppInstallWatcher(std::move(s));
    });

    // 6. The recents model is made on its first use (by the delegate, once the onboarding was
    //    passed), not here: making it makes the watcher, which starts the initial load. What it is
    //    handed is decided here: a watcher that asks the access model for disk access and reports
    //    through the model's subjects, the end of every burst of list updates (the burst controller
    //    of step 3) reaching the watcher through the model, and a grant of folder access completing
    //    a deferred start with a load.
    StartedInstance<RecentsModel>::setMaker("RecentsModel", [] {
        RecentsModel::Services services;
        services.makeWatcher = [] {
            RecentsWatcher2::Services watcher;
            watcher.diskAccess = [] { return AccessViewModel::shared().diskAccess.get(); };
            watcher.batchFlushed = &RecentsModel::batchFlushed();
            watcher.lightweightRenames = [](const LightweightRenamePayload& renames) {
                RecentsModel::lightweightRenames().send(renames);
            };
            return RecentsWatcher2::make(std::move(watcher));
        };
        return new RecentsModel(std::move(services));
    }, [](RecentsModel& model) {
        BatchUpdateController::shared().batchFlushed = [] { RecentsModel::batchFlushed().send(platform::Void{}); };
        std::weak_ptr<RecentsWatcher2> weak = model.recentsWatcher;
        AccessViewModel::shared().setRecentsRefresher([weak] {
            if (auto watcher = weak.lock()) watcher->refresh();
        });
    });

    // 7. The main window's model is made on its first use, over the recents model (made then if it
    //    was not yet).
    StartedInstance<MainViewModel>::setMaker("MainViewModel", [] {
        MainViewModel::Services services;
        services.recents = &RecentsModel::shared();
        return new MainViewModel(services);
    });

    // 8. The folder-access model is made on its first use (with the application delegate: making it
    //    loads the stored grants). A grant starts the live query, the main model's action refresh and
    //    the granted folder's count. The single-folder sheet's "remove from watch list" answer is the
    //    tile menu's action, which lives above the model's folder.
    StartedInstance<AccessViewModel>::setMaker("AccessViewModel", [] {
        AccessViewModel::Services services;
        services.removeFromWatchList = [](const platform::URL& folder) { removeFromWatchList(folder); };
        return new AccessViewModel(
            AccessViewModel::GrantActions{
                [] { SpotlightLiveWatcher::shared().start(); },
                [] { MainViewModel::shared().beginActionRefresh(); },
                nullptr,
                [](const platform::URL& folder) { FolderCountCache::shared().request(folder); },
            },
            std::move(services));
    });

    // 9. The result caches the rebuild-index command resets; their re-index rebuilds the list of
    //    the recents model (made by then: the command runs once the panel is up).
    Caches::Services caches;
    caches.reindex = [] { Caches::reindexOnMain(RecentsModel::shared(), SelectionHolder::shared(), basalt::Basalt::signals()); };
    StartedInstance<Caches>::make("Caches", std::move(caches));

    // 10. The temporary copies that drops, undo and redo steps of an earlier run left behind
    //     (killed at their copy or flush, or unable to take them away) are settled in the
    //     background: each is recorded with the folder it lies in and its original, and no step
    //     of this run holds it yet. One whose original is still in place is removed; one whose
    //     original is not may be all that is left of the item, and is kept under its name, which
    //     the log says. (Where the records are is read here, not on the queue's thread.)
    platform::DispatchQueue::global(platform::QoS::utility)->async([temporaries = TemporaryCopies()] {
        for (const auto& recovered : temporaries.sweep().recovered)
            divodizara::BasicLogger::log("DROP", "⚠️ a copy of " + recovered.original + " that an earlier step left was kept at " +
                                                     recovered.keptAt + ": its original is no longer where it was", false);
    });
}

}  // namespace

void startEngineServices() {
    static std::once_flag once;
    std::call_once(once, start);
}

}  // namespace lumbra
