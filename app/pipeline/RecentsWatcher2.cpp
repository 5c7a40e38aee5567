#include "app/pipeline/RecentsWatcher2.h"

#include "app/base/Config.h"
#include "app/base/LaunchPhases.h"
#include "app/base/LBSignal.h"
#include "app/base/Log.h"
#include "app/cache/FolderCountCache.h"
#include "app/model/ExportAckRegistry.h"
#include "app/noise/FolderSeenStore.h"
#include "app/model/GroupOverrideStore.h"
#include "app/model/PlacePaths.h"
#include "app/pipeline/RecentsStore.h"
#include "app/noise/FolderGroupingManager.h"
#include "app/noise/NoiseClassifier.h"
#include "app/noise/PackMemoryStore.h"
#include "app/noise/NoiseConfig.h"
#include "app/gridstate/BatchUpdateController.h"
#include "app/gridstate/SelectionHolder.h"
#include "app/sources/AppInstallWatcher.h"
#include "app/sources/ColdMetaStore.h"
#include "app/sources/ExternalDrivesWatcher.h"
#include "app/sources/FileSystemWatcher.h"
#include "app/sources/SpotlightFixerService.h"
#include "app/sources/SpotlightLiveWatcher.h"
#include "app/sources/SpotlightPersistentCache.h"

#include "platform/basalt/Basalt.h"
#include "platform/basalt/SignalsService.h"
#include "platform/dispatch/ExitQuiesce.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <type_traits>
#include <unordered_set>

namespace lumbra {

namespace {

// A load (the stream, the re-query that follows it, their records and batches) leaves about a
// hundred megabytes of freed blocks in the allocator's per-thread arenas at 200,000 files, which
// glibc keeps resident; once a re-query's result has settled, the free pages go back to the system
// (off the main thread, once per re-query).
void releaseFreedMemoryAfterQuery() {
#ifdef __GLIBC__
    platform::DispatchQueue::global(platform::QoS::background)
        ->asyncAfter(platform::DispatchTime::now() + 2.0, [] { ::malloc_trim(0); });
#endif
}

}  // namespace

using platform::DispatchQueue;
using platform::QoS;
using platform::URL;

namespace {

std::mutex g_statsMutex;
CanonicalQueryStats g_stats;

DispatchQueue& mainQueue() { return *DispatchQueue::main(); }

// The path rules of trusted edits judge a path below the watched folder that holds it: they learn
// the folders when the watcher starts and whenever the list changes.
void noteWatchedFolders(const Config& config) {
    std::vector<std::string> paths;
    for (const auto& url : config.watchList()) paths.push_back(url.path());
    PlacePaths::setWatchedFolders(std::move(paths));
}

}  // namespace

std::shared_ptr<RecentsWatcher2> RecentsWatcher2::make() { return make(Services{}); }

std::shared_ptr<RecentsWatcher2> RecentsWatcher2::make(Services services) {
    std::shared_ptr<RecentsWatcher2> watcher(new RecentsWatcher2(std::move(services)));
    watcher->start();
    return watcher;
}

RecentsWatcher2::RecentsWatcher2(Services services) : services_(std::move(services)) {
    auto& s = services_;
    // The process's collaborators for whatever the maker left empty, each resolved here once.
    s.config = s.config ? s.config : &Config::shared();
    s.store = s.store ? s.store : &RecentsStore::shared();
    s.signals = s.signals ? s.signals : &basalt::Basalt::signals();
    s.activity = s.activity ? s.activity : &FileActivityStore::shared();
    s.folderSeen = s.folderSeen ? s.folderSeen : &FolderSeenStore::shared();
    s.exportAcks = s.exportAcks ? s.exportAcks : &ExportAckRegistry::shared();
    s.packMemory = s.packMemory ? s.packMemory : &PackMemoryStore::shared();
    s.groupOverrides = s.groupOverrides ? s.groupOverrides : &GroupOverrideStore::shared();
    s.folderGrouping = s.folderGrouping ? s.folderGrouping : &FolderGroupingManager::shared();
    s.verdicts = s.verdicts ? s.verdicts : &NoiseVerdictCache::shared();
    // The process-wide caches are never freed: held without owning them.
    const auto unowned = [](auto& cache) {
        return std::shared_ptr<std::remove_reference_t<decltype(cache)>>(&cache, [](auto*) {});
    };
    LBCollectionCache& tiles = s.tileCache ? *s.tileCache : LBCollectionCache::shared();
    SpotlightPersistentCache& persistent = s.persistentCache ? *s.persistentCache : SpotlightPersistentCache::shared();
    FolderCountCache& counts = s.folderCounts ? *s.folderCounts : FolderCountCache::shared();
    if (!s.tileCache) s.tileCache = unowned(tiles);
    if (!s.persistentCache) s.persistentCache = unowned(persistent);
    if (!s.folderCounts) s.folderCounts = unowned(counts);

    if (!s.startQuery) {
        basalt::SignalsService* signals = s.signals;
        s.startQuery = [signals](const AsyncSpotlightConfig& config, SpotlightResultStream::Continuation continuation) {
            makeSpotlightResultStream(config, std::move(continuation), signals);
        };
    }
    if (!s.startFolderQuery) s.startFolderQuery = makeFolderRecentsStream;
    if (!s.fixedItems || !s.rememberFixed || !s.renameFixed || !s.forgetFixed || !s.pruneFixed) {
        SpotlightFixerService* fixer = s.fixer ? s.fixer : &SpotlightFixerService::shared();
        if (!s.forgetFixed)
            s.forgetFixed = [fixer](const std::vector<std::string>& paths,
                                    const std::function<bool(const std::string&)>& exists) {
                fixer->forget(paths, exists);
            };
        if (!s.pruneFixed)
            s.pruneFixed = [fixer](const std::function<bool(const std::string&)>& exists) {
                fixer->pruneMissing(exists);
            };
        if (!s.fixedItems) s.fixedItems = [fixer] { return fixer->fixedItems(); };
        if (!s.rememberFixed) s.rememberFixed = [fixer](const std::vector<std::string>& paths) { fixer->remember(paths); };
        if (!s.renameFixed)
            s.renameFixed = [fixer](const std::string& from, const std::string& to) {
                bool changed = false;
                {
                    auto hold = fixer->lock();
                    changed = fixer->renamePrefix(from, to);
                }
                if (changed) fixer->schedulePersist();
            };
    }
    if (!s.startLiveQuery || !s.restartLiveQuery) {
        SpotlightLiveWatcher* live = s.liveWatcher ? s.liveWatcher : &SpotlightLiveWatcher::shared();
        if (!s.startLiveQuery) s.startLiveQuery = [live] { live->start(); };
        if (!s.restartLiveQuery)
            s.restartLiveQuery = [live] {
                live->stop();
                live->start();
            };
    }
    if (!s.consumePendingApp) {
        AppInstallWatcher* installs = s.installs ? s.installs : &AppInstallWatcher::shared();
        s.consumePendingApp = [installs](const std::string& path) { return installs->consumePendingNew(path); };
    }
    if (!s.beginBatch || !s.scheduleFlush) {
        BatchUpdateController* batch = s.batchUpdates ? s.batchUpdates : &BatchUpdateController::shared();
        if (!s.beginBatch) s.beginBatch = [batch] { batch->beginBatch(); };
        if (!s.scheduleFlush) s.scheduleFlush = [batch] { batch->scheduleFlush(); };
    }
    if (!s.markInFlightMove || !s.followSelection) {
        SelectionHolder* holder = s.selection ? s.selection : &SelectionHolder::shared();
        if (!s.markInFlightMove)
            s.markInFlightMove = [holder](const std::vector<URL>& urls, double seconds) {
                holder->markInFlightMove(urls, seconds);
            };
        if (!s.followSelection)
            s.followSelection = [holder](const std::map<URL, URL>& lookup) {
                auto selection = holder->selection.get();
                bool changed = false;
                for (const auto& [from, to] : lookup)
                    if (selection.erase(from)) {
                        selection.insert(to);
                        changed = true;
                    }
                if (!changed) return;
                holder->setSelection(selection);
                if (holder->selection.get() != selection) holder->setSelection(selection);
            };
    }
    // Making the file-system watcher or the drives watcher starts it, and the access model reads
    // the folders' rights when it is made: these are reached only when the start asks for them,
    // in the order the start gives.
    // The install watcher's scan follows the file-system watcher's start, whichever hook comes first.
    AppInstallWatcher* installs = s.installs;
    const auto bootInstalls = [installs] { (installs ? *installs : AppInstallWatcher::shared()).bootstrap(); };
    if (!s.startFileSystemWatcher) s.startFileSystemWatcher = [bootInstalls] {
        FileSystemWatcher::shared();
        bootInstalls();
    };
    if (!s.restartFileSystemWatcher) s.restartFileSystemWatcher = [bootInstalls] {
        FileSystemWatcher::shared().restart();
        bootInstalls();
    };
    if (!s.startDrivesWatcher) s.startDrivesWatcher = [] { ExternalDrivesWatcher::shared(); };
    if (!s.mountedVolumes) s.mountedVolumes = [] { return ExternalDrivesWatcher::shared().mountedVolumeList(); };
    if (!s.diskAccess) s.diskAccess = [] { return false; };
    std::shared_ptr<LBCollectionCache> cache = s.tileCache;
    if (!s.loadColdMeta) s.loadColdMeta = [cache, exists = s.fileExists] { ColdMetaStore::load(cache.get(), nullptr, exists); };
    if (!s.saveColdMeta) s.saveColdMeta = [cache](double days) { ColdMetaStore::save(days, cache.get()); };
}

RecentsWatcher2::~RecentsWatcher2() = default;

SortKey::Services RecentsWatcher2::sortKeyStores() const {
    SortKey::Services stores;
    stores.activities = services_.activity;
    stores.tileCache = services_.tileCache.get();
    stores.overrides = services_.groupOverrides;
    stores.folderSeen = services_.folderSeen;
    stores.packMemory = services_.packMemory;
    stores.verdicts = services_.verdicts;
    return stores;
}

GroupingDecider::Providers RecentsWatcher2::packRuleProviders() const {
    auto providers = GroupingDecider::Providers::standard(*services_.tileCache);
    providers.memory = services_.packMemory;
    providers.overrides = services_.groupOverrides;
    return providers;
}

RecentsFilter::Services RecentsWatcher2::filterServices() const {
    RecentsFilter::Services filter;
    filter.config = services_.config;
    filter.tileCache = services_.tileCache.get();
    filter.verdicts = services_.verdicts;
    return filter;
}

// ---- Start

void RecentsWatcher2::start() {
    noteWatchedFolders(config());
    services_.startFileSystemWatcher();
    // The cold metadata only fills the tile cache; nothing waits for it and a bad file is ignored.
    DispatchQueue::global(QoS::utility)->async([load = services_.loadColdMeta] { load(); });
    pruneStoresAtLoad();

    const bool mayIndex = config().preludePassed.value() || services_.diskAccess();
    if (!mayIndex) {
        Log::recents().notice("Onboarding: indexing deferred until all access is granted");
        setupCorpusPipeline();
        subscribeSignals();
        services_.startDrivesWatcher();
        return;
    }
    refresh();
    setupCorpusPipeline();
    subscribeSignals();
    services_.startLiveQuery();
    services_.startDrivesWatcher();
}

void RecentsWatcher2::setupCorpusPipeline() {
    std::weak_ptr<RecentsWatcher2> weak = weakSelf();
    corpusKeysSink_ = allRecentsNotFiltred.publisher().sink(
        [stale = corpusKeysStale_, publishes = corpusPublishes_](const std::vector<URL>&) {
            *stale = true;
            ++*publishes;
        });
    // The debounce comes before the test for an empty corpus so that an empty value (a cleared
    // corpus, an emptied load) supersedes a paint still waiting in the debounce window instead of
    // letting it through; an empty value itself never reaches the list state this way.
    // The pipeline carries only whether the corpus is empty, not the corpus: a copy of a corpus of
    // tens of thousands of items per set (and one more held by the debounce) would cost every live
    // change on the main thread. The builder gets the corpus as stored when its build starts (see
    // requestBatch).
    auto emptiness = allRecentsNotFiltred.publisher().map([](const std::vector<URL>& corpus) { return corpus.empty(); });
    // The corpus already there when the pipeline starts is the list the start read from its cache
    // (or nothing): it is whole, with no burst to wait out, so it goes to the builder at once and
    // the first tiles do not wait the debounce. Every later corpus waits as before.
    corpusPipeline_ =
        emptiness.first()
            .merge(emptiness.dropFirst().debounce(platform::seconds(corpusDebounceSeconds), DispatchQueue::main()))
            .filter([](bool empty) { return !empty; })
            .sink([weak](bool) {
                if (auto self = weak.lock()) self->requestBatch();
            });
}

void RecentsWatcher2::requestBatch() {
    // A build of a big corpus takes seconds: many builds side by side would share the cores, and
    // all but the newest would be thrown away. A few may run at once, so that a load's final
    // corpus does not wait behind the build of one of its paints; a corpus that comes while they
    // all run waits, only the newest waiting one counts, and the corpus it names is the one stored
    // when its build starts.
    // A burst's live passes come first: a build shares the cores with them (a burst's walk and
    // newly found items change the corpus again and again), and what a person waits for is the
    // burst's files listed, which the passes do. A build waits for the passes to end, but not
    // longer than batchWaitForLiveSeconds: a stream of changes that never pauses must not keep
    // the corpus's own lists from ever being built.
    batchWaiting_ = true;
    startWaitingBuild();
}

bool RecentsWatcher2::batchWaitsForLivePasses() const {
    const bool passing = modifiedKeysInFlight || backlogReplayScheduled_ || !pendingModifiedPaths.empty();
    if (!passing || isRefreshing()) return false;  // a load's lists are what the panel waits for
    return !batchHeldForLiveSince_ ||
           platform::Date::now().timeIntervalSince(*batchHeldForLiveSince_) < batchWaitForLiveSeconds;
}

void RecentsWatcher2::startBatchBuild() {
    // The snapshot shares the stored corpus's list: taking it costs nothing, and the builder copies
    // it off the main thread.
    CorpusSnapshot snapshot = corpusSnapshot(allRecentsNotFiltred.get());
    snapshot.revision = corpusRevision_;
    ++batchBuilds_;
    DispatchQueue::global(QoS::userInitiated)->async([weak = weakSelf(), snapshot = std::move(snapshot)]() mutable {
        // Shared, so that the main thread takes the batch's lists over instead of copying them.
        auto batch = std::make_shared<CategoryBatch>();
        if (auto self = weak.lock()) {
            const std::uint64_t revision = snapshot.revision;
            *batch = self->makeBatchInBackground(std::move(snapshot));
            batch->revision = revision;
            // The watcher is let go on the main thread, where it lives.
            mainQueue().async([keep = std::move(self)] {});
        }
        // A build cut short by the exit is incomplete: it is never applied.
        if (platform::isExiting()) return;
        mainQueue().async([weak, batch] {
            if (auto self = weak.lock()) self->finishBatchBuild(std::move(*batch));
        });
    });
}

void RecentsWatcher2::finishBatchBuild(CategoryBatch batch) {
    --batchBuilds_;
    receiveBatch(std::move(batch));
    startWaitingBuild();
}

void RecentsWatcher2::startWaitingBuild() {
    if (!batchWaiting_ || batchBuilds_ >= std::max(1, services_.batchBuildsAtOnce)) return;
    if (batchWaitsForLivePasses()) {
        // Asked again when a pass ends, and once the wait is up (a pass held by a hung mount).
        if (!batchHeldForLiveSince_) {
            batchHeldForLiveSince_ = platform::Date::now();
            DispatchQueue::main()->asyncAfter(platform::DispatchTime::now() + batchWaitForLiveSeconds, [weak = weakSelf()] {
                if (auto self = weak.lock()) self->startWaitingBuild();
            });
        }
        return;
    }
    batchHeldForLiveSince_.reset();
    batchWaiting_ = false;
    // A corpus emptied since it waited is no corpus to build: its empty value never reaches the
    // list state this way (the debounce lets it through and the pipeline drops it).
    if (allRecentsNotFiltred.read([](const std::vector<URL>& corpus) { return corpus.empty(); })) return;
    startBatchBuild();
}

void RecentsWatcher2::setCorpus(std::vector<URL> corpus) {
    ++corpusRevision_;
    allRecentsNotFiltred.set(std::move(corpus));
}

void RecentsWatcher2::patchCorpus(const std::function<void(std::vector<URL>&)>& patch) {
    ++corpusRevision_;
    allRecentsNotFiltred.update([&](Corpus& corpus) { patch(corpus.edit()); });
}

void RecentsWatcher2::eraseFromCorpus(const std::function<bool(const URL&)>& gone) {
    ++corpusRevision_;
    allRecentsNotFiltred.update([&](Corpus& corpus) { corpus.eraseIf(gone); });
}

void RecentsWatcher2::prependToCorpus(const std::vector<URL>& front) {
    ++corpusRevision_;
    allRecentsNotFiltred.update([&](Corpus& corpus) { corpus.prepend(front); });
}

// ---- The refresh slot

bool RecentsWatcher2::isRefreshing() const {
    std::lock_guard guard(refreshLock_);
    return isRefreshing_;
}

std::int64_t RecentsWatcher2::refreshGeneration() const {
    std::lock_guard guard(refreshLock_);
    return refreshGeneration_;
}

std::optional<std::int64_t> RecentsWatcher2::takeRefreshSlot(bool force) {
    std::lock_guard guard(refreshLock_);
    if (isRefreshing_ && !force) return std::nullopt;
    isRefreshing_ = true;
    return ++refreshGeneration_;
}

bool RecentsWatcher2::generationIsCurrent(std::int64_t generation) const {
    std::lock_guard guard(refreshLock_);
    return refreshGeneration_ == generation;
}

void RecentsWatcher2::releaseRefreshSlot(std::int64_t generation) {
    bool released = false;
    {
        std::lock_guard guard(refreshLock_);
        if (refreshGeneration_ == generation && isRefreshing_) {
            isRefreshing_ = false;
            released = true;
        }
    }
    if (released) runPendingRequery();
}

void RecentsWatcher2::runPendingRequery() {
    if (!pendingRequery_) return;
    pendingRequery_ = false;
    // On the next turn: the releasing load finishes its own steps first.
    mainQueue().async([weak = weakSelf()] {
        if (auto self = weak.lock()) self->requeryInBackground();
    });
}

void RecentsWatcher2::armRefreshWatchdog(double timeout) {
    const std::int64_t generation = refreshGeneration();
    mainQueue().asyncAfter(platform::DispatchTime::now() + timeout, [weak = weakSelf(), generation, timeout] {
        auto self = weak.lock();
        if (!self) return;
        {
            std::lock_guard guard(self->refreshLock_);
            if (!self->isRefreshing_ || self->refreshGeneration_ != generation) return;
        }
        Log::recents().error("Refresh slot still held after %lds — Spotlight stream stalled; force-releasing",
                             static_cast<long>(timeout));
        {
            std::lock_guard guard(self->refreshLock_);
            if (self->refreshGeneration_ == generation) self->isRefreshing_ = false;
        }
        // A stalled stream may still be running and end later: it clears its own flag then.
        self->runPendingRequery();
    });
}

// ---- Loads

void RecentsWatcher2::refresh() {
    if (!allRecentsNotFiltred.get().empty()) return;
    const auto generation = takeRefreshSlot();
    if (!generation) return;
    armRefreshWatchdog(refreshWatchdogSeconds);

    if (!isManualRebuild) {
        // An empty cached list is no list: it would show nothing until the follow-up.
        if (auto cached = persistentCache().load(); cached && !cached->empty()) {
            LaunchPhases::mark(LaunchPhases::Phase::listCacheRead);
            isLoadedFromCache = true;
            setCorpus(std::move(*cached));
            releaseRefreshSlot(*generation);
            mainQueue().asyncAfter(platform::DispatchTime::now() + cacheFollowUpSeconds, [weak = weakSelf()] {
                if (auto self = weak.lock()) self->requeryInBackground();
            });
            return;
        }
    }
    for (auto mode : {FileFilterMode::allRecents, FileFilterMode::documents, FileFilterMode::images,
                      FileFilterMode::audio, FileFilterMode::video})
        store().apply(RecentsStore::SetReady{mode, false});
    startInitialStream(*generation);
}

void RecentsWatcher2::requeryInBackground() {
    const auto generation = takeRefreshSlot();
    if (!generation) return;
    armRefreshWatchdog(refreshWatchdogSeconds);
    sendProgress(true, 0.1, "_");
    // The lists the result is made under, taken before the query's settings and its filter read
    // them: the list cache is signed with these.
    Config::Lists madeUnder = config().lists();
    const AsyncSpotlightConfig queryConfig = AsyncSpotlightConfig::fromConfig(config());
    DispatchQueue::global(QoS::userInitiated)->async([weak = weakSelf(), queryConfig, generation = *generation,
                                                      madeUnder = std::move(madeUnder)]() mutable {
        auto self = weak.lock();
        if (!self) return;
        auto results = self->consumeQuery(queryConfig, self->services_.startQuery, nullptr);
        const bool stopped = self->queriesStopped();  // the process ends: nothing to publish
        auto result =
            stopped ? std::vector<URL>() : self->finishQueryResults(std::move(results), self->services_.fixedItems(), true);
        // As the initial stream does: the hop holds the watcher weakly, and this task's reference
        // is let go on the main thread.
        mainQueue().async([keep = std::move(self)] {});
        // A result made at the exit stopped part way (its filter and keys stop there): not published.
        if (stopped || platform::isExiting()) return;
        mainQueue().async([weak, result = std::move(result), generation, madeUnder = std::move(madeUnder)]() mutable {
            if (auto self = weak.lock()) self->finishRequery(std::move(result), generation, std::move(madeUnder));
        });
    });
}

void RecentsWatcher2::finishRequery(std::vector<URL> result, std::int64_t generation, Config::Lists madeUnder) {
    const auto& listed = store().state().all;
    const size_t corpusSize = allRecentsNotFiltred.read([](const std::vector<URL>& corpus) { return corpus.size(); });
    const size_t head = std::min(headLength, result.size());
    const bool changed = listed.size() < result.size() || listed.size() < head ||
                         !std::equal(result.begin(), result.begin() + head, listed.begin());
    bool publish = changed;
    if (corpusSize > 100 && 2 * result.size() < corpusSize) {
        Log::recents().notice("bg-refresh result suspiciously small (%ld vs corpus %ld) — skipping publish",
                              static_cast<long>(result.size()), static_cast<long>(corpusSize));
        publish = false;
    }
    // A re-query overtaken by a newer load (watch list changed, forced rebuild) describes settings
    // that no longer hold: its result is dropped.
    if (!generationIsCurrent(generation)) publish = false;

    isLoadedFromCache = false;
    if (publish) {
        const bool saveCache = !cacheSavedForCurrentSession;
        cacheSavedForCurrentSession = true;
        if (result.empty()) {
            applyEmptyResult();
            if (saveCache)
                DispatchQueue::global(QoS::utility)->async(
                    [cache = services_.persistentCache, lists = std::move(madeUnder)] { cache->save({}, lists); });
        } else {
            // The result becomes the corpus as it is (no copy of tens of thousands of items here);
            // the cache writer copies it on its own thread and lets its share go before writing,
            // so a save meanwhile changes the corpus in place.
            setCorpus(std::move(result));
            if (saveCache)
                DispatchQueue::global(QoS::utility)->async([cache = services_.persistentCache,
                                                            corpus = allRecentsNotFiltred.get(),
                                                            lists = std::move(madeUnder)]() mutable {
                    cache->save(corpus.takeCopy(), lists);
                });
        }
    }
    sendProgress(false, 0, "");
    releaseRefreshSlot(generation);
    tileCache().setInitialLoadComplete(true);
    tileCache().clearCachedDates();
    releaseFreedMemoryAfterQuery();
}

void RecentsWatcher2::invalidatePersistentCacheAndRequery() {
    persistentCache().clear();
    cacheSavedForCurrentSession = false;
    if (isRefreshing()) {
        // A load holds the slot and may have read the ignore lists before they changed: the
        // re-query runs when the slot is released rather than being lost for the run.
        pendingRequery_ = true;
        return;
    }
    requeryInBackground();
}

void RecentsWatcher2::handleForceRebuild() {
    isManualRebuild = true;
    setCorpus({});
    {
        std::lock_guard guard(refreshLock_);
        isRefreshing_ = false;
    }
    initialStreamInProgress = false;
    refresh();
}

void RecentsWatcher2::handleWatchListChange() {
    noteWatchedFolders(config());
    persistentCache().clear();
    cacheSavedForCurrentSession = false;
    services_.restartFileSystemWatcher();
    // The running load (if any) reads the old folders: take the slot over as a forced rebuild
    // does, so the new folders load now and the old load can no longer publish.
    setCorpus({});
    {
        std::lock_guard guard(refreshLock_);
        isRefreshing_ = false;
    }
    initialStreamInProgress = false;
    refresh();
    services_.restartLiveQuery();
}

void RecentsWatcher2::sendProgress(bool shown, double progress, const std::string& message) {
    signals().send(LBSignal::ProgressChange{ProgressStage{shown, progress, message}});
}

// ---- Batches

CorpusSnapshot RecentsWatcher2::corpusSnapshot(Corpus corpus) const {
    return CorpusSnapshot{std::move(corpus), isLoadedFromCache, activeModeProvider(), initialStreamInProgress, 0,
                          RulesRevision::current(config(), groupOverrides())};
}

void RecentsWatcher2::receiveBatch(CategoryBatch batch) {
    // A batch built from a corpus older than a final empty result would bring back what the load
    // found gone.
    if (batch.revision < emptiedRevision_) return releaseOffMain(std::move(batch));
    // A batch of an older corpus than the one applied last (handed here out of turn) would bring
    // back what the newer corpus dropped (a file deleted meanwhile).
    if (batch.revision < appliedBatchRevision_) return releaseOffMain(std::move(batch));
    // A batch filtered under rules that changed while it was built (a folder or an extension
    // ignored, the watch list, a group override, a whitelisted application) would list what the
    // rules now drop until the next batch, as the live merge would with a stale filtered head. It
    // is built again, from the corpus stored now, under the rules now.
    if (!(batch.rules == RulesRevision::current(config(), groupOverrides()))) {
        batchWaiting_ = true;
        startWaitingBuild();
        return releaseOffMain(std::move(batch));
    }
    if (batch.provisional && store().state().all.size() >= batch.all.size()) return releaseOffMain(std::move(batch));
    appliedBatchRevision_ = batch.revision;
    std::erase_if(laterEdits_, [&](const LaterEdit& edit) { return edit.revision < batch.revision; });
    reapplyLaterEdits(batch);
    const bool provisional = batch.provisional;
    applyBatch(std::move(batch), provisional);
    if (!store().state().all.empty()) LaunchPhases::mark(LaunchPhases::Phase::firstListApplied);
    warmCorpusKeys();
}

void RecentsWatcher2::applyEmptyResult() {
    setCorpus({});
    emptiedRevision_ = corpusRevision_;
    applyBatch(CategoryBatch{}, false);
}

CanonicalQueryStats RecentsWatcher2::lastCanonicalQuery() {
    std::lock_guard guard(g_statsMutex);
    return g_stats;
}

void RecentsWatcher2::recordCanonicalQuery(const CanonicalQueryStats& stats) {
    std::lock_guard guard(g_statsMutex);
    g_stats = stats;
}

bool RecentsWatcher2::didColdEarlyPaintForTesting() {
    std::lock_guard guard(earlyPaintLock_);
    return didColdEarlyPaint_;
}

bool RecentsWatcher2::didColdMetaSaveForTesting() {
    std::lock_guard guard(earlyPaintLock_);
    return didColdMetaSave_;
}

// ---- Signals

void RecentsWatcher2::subscribeSignals() {
    using R = LBSignal::Recents;
    sinkOnMain(LBBus::typed<R::Renamed>(), *this, [](RecentsWatcher2& self, const R::Renamed& r) {
        self.handleRenamed(std::vector<std::pair<std::string, std::string>>(r.paths.begin(), r.paths.end()));
    });
    sinkOnMain(LBBus::typed<R::Deleted>(), *this, [](RecentsWatcher2& self, const R::Deleted& d) {
        self.handleDeleted(std::vector<std::string>(d.paths.begin(), d.paths.end()));
    });
    sinkOnMain(LBBus::typed<R::ModifiedAccumulated>(), *this, [](RecentsWatcher2& self, const R::ModifiedAccumulated& m) {
        std::vector<std::string> paths;
        std::unordered_set<std::string> seen;
        for (const auto& p : m.paths)
            if (seen.insert(p).second) paths.push_back(p);
        self.handleModifiedAccumulated(paths);
    });
    using S = LBSignal::Spotlight;
    sinkOnMain(LBBus::typed<S::WatchList>(), *this,
               [](RecentsWatcher2& self, const S::WatchList&) { self.handleWatchListChange(); });
    sinkOnMain(LBBus::typed<S::RebuildRecentsCache>(), *this,
               [](RecentsWatcher2& self, const S::RebuildRecentsCache&) { self.refresh(); });
    sinkOnMain(LBBus::typed<S::ForceRebuildRecentsCache>(), *this,
               [](RecentsWatcher2& self, const S::ForceRebuildRecentsCache&) { self.handleForceRebuild(); });
    sinkOnMain(LBBus::typed<S::IgnoreFiles>(), *this, [](RecentsWatcher2& self, const S::IgnoreFiles& s) {
        if (s.action == SAct::remove) self.invalidatePersistentCacheAndRequery();
        else self.handleIgnoredFilesAdded(s.urls);
    });
    sinkOnMain(LBBus::typed<S::IgnoreDirs>(), *this, [](RecentsWatcher2& self, const S::IgnoreDirs& s) {
        if (s.action == SAct::remove) self.invalidatePersistentCacheAndRequery();
        else self.handleIgnoredDirsAdded(s.urls);
    });
    sinkOnMain(LBBus::typed<S::IgnoreExt>(), *this, [](RecentsWatcher2& self, const S::IgnoreExt& s) {
        if (s.action == SAct::remove) self.invalidatePersistentCacheAndRequery();
        else self.handleIgnoredExtensionsAdded();
    });
    using V = LBSignal::Volumes;
    sinkOnMain(LBBus::typed<V::Mounted>(), *this,
               [](RecentsWatcher2& self, const V::Mounted& m) { self.handleVolumeMounted(m.url, m.mountDate); });
    sinkOnMain(LBBus::typed<V::Unmounted>(), *this,
               [](RecentsWatcher2& self, const V::Unmounted& u) { self.handleVolumeUnmounted(u.path); });

    std::weak_ptr<RecentsWatcher2> weak = weakSelf();
    if (services_.batchFlushed)
        batchFlushCancellable_ = services_.batchFlushed->receiveOn(DispatchQueue::main()).sink([weak](platform::Void) {
            if (auto self = weak.lock()) self->recentsRefresher.set(!self->recentsRefresher.get());
        });
}

}  // namespace lumbra
