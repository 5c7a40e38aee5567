#pragma once

// The recents watcher: owns the unfiltered corpus of recent items (allRecentsNotFiltred), fills it
// from the persistent list cache or the recents query stream, keeps it current from the live
// file signals, and turns every change of it into a CategoryBatch applied to the list state
// (RecentsStore) on the main thread.
//
//   auto watcher = RecentsWatcher2::make();          // the recents model makes the one watcher
//   watcher->activeModeProvider = [] { return mode; };
//   watcher->recentsRefresher.publisher().sink(...);  // toggled after each list-state change
//   watcher->refresh();                                // loads when the corpus is empty
//
// Promises
// - One load at a time: refresh() and requeryInBackground() take the refresh slot (a lock and a
//   generation counter); a second call while it is held is ignored (a re-query asked for by an
//   ignore-list change is remembered and runs when the slot is released). A 120 s watchdog
//   force-releases a stalled slot. A load publishes only while its generation is current, so a
//   load that was overtaken (watch list changed, forced rebuild) never writes old folders back.
// - Corpus pipeline: non-empty corpus values are debounced 0.2 s on the main queue, snapshotted,
//   built into a batch on the global user-initiated queue and applied on the main queue. At
//   most two builds at a time: values that come while two build wait, and the newest of them is
//   built when one ends (a corpus that never settles still gets a batch at every build's end). The
//   final result of a load, even an empty one, reaches the list state (an emptied watch list
//   empties the list). A batch is applied only while the rules it was filtered under (its
//   snapshot's RulesRevision) still hold; otherwise the corpus is built again under the rules now.
//   The list cache is signed with the lists its list was made under, never those of the moment
//   its writer runs.
// - Live signals arrive through LBBus on the main queue and patch the corpus and the list state
//   directly (see the handlers below). A folder that arrives is walked with a start's query over
//   it, off the main thread, and what it holds joins the corpus, so the kind lists cut from it hold
//   what a start's would.
//
// Threads: everything here runs on the main thread except the batch builder (global
// user-initiated queue, reads no watcher field except under earlyPaintLock, and the services,
// which are fixed when the watcher is made), the query tasks and the folder walks (pool threads,
// which hop to the main queue for every publication), and the live key pass and the index made
// after a batch (pool threads working on copies, whose results the main thread takes only for the
// list they were made from). Every delayed or queued block holds the watcher weakly.
// Lifetime: made by make() and held by a std::shared_ptr (the recents model keeps the one of the
// process for the whole run); tests make their own with their own services. The subscriptions end
// with the watcher.
// Cost: the main thread snapshots (a copy sharing the corpus's list, O(1)) and applies; copying,
// filtering, sorting and classification of a corpus happen off it. A batch covers at most 4,000 items (corpus cap). A live signal keys only the items
// it changed (and the folders holding them), and filters the list's recent head with them, off the
// main thread, and merges them into the lists by position, moving only the items whose place
// changed; "is it listed" and "is it in the corpus" are look-ups kept between signals.
// Signals during a pass wait for one pass together.

#include "app/base/LBBus.h"
#include "app/model/LBCollectionCache.h"
#include "app/model/FileActivityStore.h"
#include "app/model/FileFilterMode.h"
#include "app/noise/SortKey.h"
#include "app/noise/GroupingDecider.h"
#include "app/noise/NoiseConfig.h"
#include "app/noise/RecentsFilter.h"
#include "app/noise/RulesRevision.h"
#include "app/pipeline/CategoryBatch.h"
#include "app/pipeline/LightweightRenamePayload.h"
#include "app/pipeline/RecentsStore.h"
#include "app/sources/SpotlightResultStream.h"

#include "platform/core/Date.h"
#include "platform/core/URL.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/reactive/Cancellable.h"
#include "platform/reactive/PassthroughSubject.h"
#include "platform/reactive/Published.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace basalt {
class SignalsService;
}

namespace lumbra {

class AppInstallWatcher;
class BatchUpdateController;
class Config;
class ExportAckRegistry;
class FolderCountCache;
class FolderGroupingManager;
class FolderSeenStore;
class GroupOverrideStore;
class NoiseVerdictCache;
class PackMemoryStore;
class RecentsStore;
class SelectionHolder;
class SpotlightFixerService;
class SpotlightLiveWatcher;
class SpotlightPersistentCache;

class RecentsWatcher2 : public LBBus::Owner, public std::enable_shared_from_this<RecentsWatcher2> {
public:
    static constexpr double refreshWatchdogSeconds = 120.0;
    static constexpr double corpusDebounceSeconds = 0.2;
    // The longest a batch build waits for the live passes to end (see requestBatch).
    static constexpr double batchWaitForLiveSeconds = 2.0;
    static constexpr double cacheFollowUpSeconds = 2.0;
    static constexpr double streamFollowUpSeconds = 4.0;
    static constexpr size_t firstPaintCount = 50;
    static constexpr size_t firstPaintMax = 500;
    static constexpr size_t repaintCount = 400;
    static constexpr double repaintSeconds = 1.5;
    static constexpr size_t coldCorpusThreshold = 800;
    static constexpr size_t earlyPaintItems = 500;
    static constexpr size_t corpusCap = 4000;
    static constexpr size_t corpusCapAlwaysKeptMax = 2000;
    static constexpr double carryOverSeconds = 300.0;
    static constexpr size_t headLength = 50;
    static constexpr size_t backlogCap = 50000;
    // The most paths one pass of the modified-paths handler takes; the rest wait in the backlog
    // for the passes after it.
    static constexpr size_t passPathCap = 2000;
    static constexpr double modifiedKeysGateSeconds = 30.0;
    // The most items the intake registers in one turn of the main queue.
    static constexpr size_t intakeSlice = 250;
    // The intake reads a pass's paths on up to intakeReaders workers, one more for each
    // intakeReaderShare paths.
    static constexpr size_t intakeReaders = 4;
    static constexpr size_t intakeReaderShare = 250;

    // What the live intake reads of a changed path on disk: the path's URL, made with a stat of it
    // (a folder's URL is a directory URL), and what LBCollectionCache::readFromDisk reads of it
    // (with `held`, no record of a file that the record held there says is unchanged).
    struct ChangedPathRead {
        platform::URL url;
        LBCollectionCache::DiskRead read;
    };
    static ChangedPathRead readChangedPath(const std::string& path, LBCollectionCache* held = nullptr);

    // What the watcher reads, keeps in step and starts. Every member left empty takes the
    // process-wide one, resolved once when the watcher is made, except behind the hooks of the
    // file-system watcher, the drives watcher and the access model: making one of those starts it
    // (or reads the folders' rights), so the default hooks reach it only when the start asks for
    // it, in the start's order. The caches are also touched by work the watcher hands
    // to pool threads (batches in the making, cache writes, removals, folder recounts), which may
    // outlive the watcher: they are held by shared ownership so that work never reaches a freed
    // cache.
    struct Services {
        Config* config = nullptr;
        RecentsStore* store = nullptr;
        std::shared_ptr<LBCollectionCache> tileCache;
        std::shared_ptr<SpotlightPersistentCache> persistentCache;
        std::shared_ptr<FolderCountCache> folderCounts;
        basalt::SignalsService* signals = nullptr;
        // The path-keyed stores the live handlers keep in step with the files.
        FileActivityStore* activity = nullptr;
        FolderSeenStore* folderSeen = nullptr;
        ExportAckRegistry* exportAcks = nullptr;
        PackMemoryStore* packMemory = nullptr;
        GroupOverrideStore* groupOverrides = nullptr;
        FolderGroupingManager* folderGrouping = nullptr;
        // The noise verdicts remembered per path, shared by the live handlers and the sort keys.
        NoiseVerdictCache* verdicts = nullptr;
        // The peers behind the default hooks below (used only for the hooks left empty).
        SpotlightFixerService* fixer = nullptr;
        AppInstallWatcher* installs = nullptr;
        SpotlightLiveWatcher* liveWatcher = nullptr;
        BatchUpdateController* batchUpdates = nullptr;
        SelectionHolder* selection = nullptr;
        // Starts a recents query feeding the continuation (the real one: makeSpotlightResultStream).
        std::function<void(const AsyncSpotlightConfig&, SpotlightResultStream::Continuation)> startQuery;
        // Starts the same query over folders that arrived live (the real one: makeFolderRecentsStream).
        std::function<void(const AsyncSpotlightConfig&, SpotlightResultStream::Continuation)> startFolderQuery;
        // The Spotlight fixer's remembered items, put in front of a live corpus.
        std::function<std::vector<platform::URL>()> fixedItems;
        // The mounted external volumes with their first-seen dates.
        std::function<std::vector<std::pair<platform::URL, platform::Date>>()> mountedVolumes;
        // Whether indexing may start without the onboarding: full access to the watched folders
        // (the access model's, handed in by the recents model); empty: no access.
        std::function<bool()> diskAccess;
        // The view models' side, handed in by the recents model that makes the watcher: the end of
        // each burst of list updates (the grid's batch bracket), after which the watcher toggles
        // recentsRefresher, and where the renames the grid applies in place go. Empty: neither.
        platform::PassthroughSubject<platform::Void>* batchFlushed = nullptr;
        std::function<void(const LightweightRenamePayload&)> lightweightRenames;
        // The sources the start sets going: the file-system watcher, the live query watcher, the
        // external-drives watcher. startLiveQuery is also what a completed deferred start runs.
        std::function<void()> startFileSystemWatcher;
        std::function<void()> restartFileSystemWatcher;
        std::function<void()> restartLiveQuery;
        std::function<void()> startLiveQuery;
        std::function<void()> startDrivesWatcher;
        // The cold-metadata cache: read into the tile cache at start, saved once per run.
        std::function<void()> loadColdMeta;
        std::function<void(double maxAgeDays)> saveColdMeta;
        // Live handlers: the install watcher's one-time pass for an announced application, the
        // fixer's memory of live paths, and the grid's batch bracket around list changes.
        std::function<bool(const std::string&)> consumePendingApp;
        std::function<void(const std::vector<std::string>&)> rememberFixed;
        std::function<void()> beginBatch;
        std::function<void()> scheduleFlush;
        // Renames: the grid's selection survives the old paths' disappearance for a while, then
        // follows the old-to-new map; the fixer's remembered paths move along.
        std::function<void(const std::vector<platform::URL>&, double seconds)> markInFlightMove;
        std::function<void(const std::map<platform::URL, platform::URL>&)> followSelection;
        std::function<void(const std::string& from, const std::string& to)> renameFixed;
        // Whether a path names an item on disk (stat when empty); asked off the main thread.
        std::function<bool(const std::string& path)> fileExists;
        // Reads what the intake of a changed path needs of it on disk: its URL (whether it is a
        // folder) and its record (readChangedPath when empty); asked off the main thread.
        std::function<ChangedPathRead(const std::string& path)> readFromDisk;
        // The fixer forgets removed paths (those `exists` says are gone, at or below each), and
        // the prune at load drops every remembered path that is gone. Called off the main thread.
        std::function<void(const std::vector<std::string>&, const std::function<bool(const std::string&)>&)> forgetFixed;
        std::function<void(const std::function<bool(const std::string&)>&)> pruneFixed;
        // The most corpus batch builds that run at once (see requestBatch).
        int batchBuildsAtOnce = 2;
    };

    // Makes and starts the watcher (the start needs the shared owner for its weak handlers).
    static std::shared_ptr<RecentsWatcher2> make();
    static std::shared_ptr<RecentsWatcher2> make(Services services);
    ~RecentsWatcher2() override;

    // ---- Observable state (main thread).
    platform::Published<Corpus> allRecentsNotFiltred;
    platform::Published<bool> recentsRefresher{false};
    // The kind filter the user looks at; the recents model replaces it once.
    std::function<FileFilterMode()> activeModeProvider = [] { return FileFilterMode::allRecents; };

    bool isLoadedFromCache = false;
    bool cacheSavedForCurrentSession = false;
    bool isManualRebuild = false;
    // True while the latest initial stream runs: set at its start, cleared at its end, whether or
    // not a newer load (after the watchdog) has taken the slot meanwhile.
    bool initialStreamInProgress = false;

    // ---- Loads (main thread).
    // A full load when the corpus is empty: the persistent cache, else the recents stream.
    void refresh();
    // A canonical query that replaces the corpus in the background when it differs visibly.
    void requeryInBackground();
    // Forgets the persistent cache and re-queries (an ignore list lost entries); when a load holds
    // the slot the re-query runs as soon as it is released.
    void invalidatePersistentCacheAndRequery();
    // Takes the slot over whatever holds it and loads from the stream, clearing the corpus.
    void handleForceRebuild();
    // A changed watch list: restarts the file-system watcher and reloads the corpus.
    void handleWatchListChange();
    // Releases the slot when `generation` still holds it.
    void releaseRefreshSlot(std::int64_t generation);
    // At the end of the process: ends the recents queries running now (the initial stream's, a
    // background re-query's: their crawls stop and are joined, their streams end) and every one
    // started later, and their loads end without a result, so no worker waits on a query whose
    // queue no longer runs. For good. Any thread.
    void stopQueriesForExit();

    // ---- Live handlers (main thread).
    // Changed or new paths of one signal (repeats removed): pre-filter, the paths inside a folder
    // new to the corpus folded into it (its walk finds them), noise test, the kept items read on
    // disk by a worker, intake, then either the main-only path or the off-main key pass and the
    // merge into the list state. However a folder's events are grouped, each path in it is walked
    // for or looked at on its own. A pass takes at most passPathCap paths; while one runs, what
    // comes waits in the backlog, and the next pass takes it.
    void handleModifiedAccumulated(const std::vector<std::string>& paths);
    // Removed paths: the items and everything beneath them leave the lists and the stores.
    void handleDeleted(const std::vector<std::string>& paths);
    // Paths removed from disk, or renamed away (`renamedAway`), leave what remembers paths beyond
    // the lists, so the corpus and every store follow the files that exist: the saves waiting to
    // join the corpus at once; the activity store, the tile cache and the fixer's memory off the
    // main thread, each forgetting only what is gone (a save that deleted and wrote again stays);
    // and an old rename path still in the corpus once the disk confirms it is gone.
    // `files`: paths among them known to have been files (nothing beneath them to forget).
    void forgetRemovedPaths(const std::vector<std::string>& paths, bool renamedAway,
                            std::unordered_set<std::string> files = {});
    // The same with the paths shared with other work (a removal of thousands copies them once).
    void forgetRemovedPaths(std::shared_ptr<const std::vector<std::string>> paths, bool renamedAway,
                            std::unordered_set<std::string> files = {});
    // The prune at load: the activity store and the fixer's memory drop the paths that are gone,
    // on a pool thread (a hanging mount holds that thread, never the main one).
    void pruneStoresAtLoad();
    // Renamed or moved items, (old path, new path) in event order: the lists, the stores keyed by
    // path and the selection follow; atomic saves re-enter; the grid hears the renames.
    void handleRenamed(const std::vector<std::pair<std::string, std::string>>& pairs);
    // The path under which a rename target enters the corpus (its package when inside one), or
    // none: hidden (cloud placeholders excepted), an ignored extension, or a derived export.
    static std::optional<std::string> admitRenameTarget(const std::string& path, const NoiseConfig& config,
                                                        const RecentsFilter::Services& filter = {});
    // Old URL to new URL; the first pair of an old URL wins.
    // The corpus follows the renames (as rerooted() makes it) and its key set stays current.
    // `filesOnly`: no moved path has anything beneath it; then only the items at the old paths are
    // rewritten.
    void followMovesInCorpus(const std::vector<std::pair<std::string, std::string>>& moves, bool filesOnly);
    // Files renamed where they stand (the caller knows nothing lies beneath them and every target
    // exists): each listed item at an old path takes its new one in its place, in `all` and in every
    // kind list, keeping the key it is listed under, so the lists are what re-rooting them whole
    // gives and their indexes stay; a file of another kind now leaves and joins kind lists as in
    // the whole pass. False, with nothing changed, when a target is listed already, a rename
    // follows another in the same event, or a list still holds an item beneath an old path: those
    // take the whole pass.
    bool renameListedFilesInPlace(const std::vector<std::pair<std::string, std::string>>& moves);
    static std::map<platform::URL, platform::URL> makeRenamePairsLookup(
        const std::vector<std::pair<platform::URL, platform::URL>>& pairs);
    void publishLightweightRenames(const std::vector<std::pair<std::string, std::string>>& pairs);
    // Items the application itself moved or renamed (a drop onto a folder tile), (old URL, new
    // URL) in the operation's order, after the recents model updated its selection and display:
    // overrides, pack memory and grouped folders follow; a file moved alone into a quiet pack folder
    // shows outside the pack; the old URLs leave the list state and the corpus, the new ones go to
    // their fronts (the kind lists gain them with the next batch); the grid's bracket opens.
    void applySelectionUpdate(const std::vector<std::pair<platform::URL, platform::URL>>& pairs);
    // An ignore list gained entries: the matching items leave the list state at once (exact paths;
    // folders with everything beneath them; stored extensions against any case).
    void handleIgnoredFilesAdded(const std::vector<platform::URL>& urls);
    void handleIgnoredDirsAdded(const std::vector<platform::URL>& urls);
    void handleIgnoredExtensionsAdded();
    // A volume root mounted (listed first in the list and in folders) or unmounted (its root and
    // everything beneath it leave; a volume whose name merely begins the same stays).
    void handleVolumeMounted(const platform::URL& url, platform::Date mountDate);
    void handleVolumeUnmounted(const std::string& path);
    static void removeVolume(const std::string& path, std::vector<platform::URL>& list);
    // The coalesced canonical re-check of new items (1.2 s, or at once once loaded and quiet).
    void scheduleCanonicalFresh(const std::vector<platform::URL>& urls);
    void flushCanonicalFresh();
    // Folders that arrived while the list is live (made, moved or renamed in, unpacked): a live
    // event names the folder, but what it holds is named by no event of its own (the contents
    // of a folder moved in, files folded into their folder by the collapse, a folder renamed
    // before its event was handled). Each is walked with the recents query of a start, off the
    // main thread, and what the walk finds joins the corpus (not the lists directly: the next
    // batch cuts every list from it), so the kind lists hold what a start would list. Deletes
    // and renames that land while a walk runs are applied to what it found; a walked folder
    // renamed meanwhile is walked again where it went. Main thread.
    void walkArrivedFolders(const std::vector<platform::URL>& folders);
    std::vector<std::string> prefilterLivePaths(const std::vector<std::string>& paths);
    // The paths the sort-key pass leaves out (hidden pack children) and whether a known item got a
    // recorded modification or a hidden pack child changed (either asks for the key pass). `reads`
    // holds what was read of each URL on disk (LBCollectionCache::readFromDisk), in their order.
    std::pair<std::unordered_set<std::string>, bool> registerLiveItems(
        const std::vector<platform::URL>& urls, std::span<LBCollectionCache::DiskRead> reads,
        const std::unordered_set<std::string>& knownPaths, const FileActivityStore::ActivityMap& activities,
        const std::unordered_map<std::string, int>& parentEventCounts);
    // The kind filters the live merge keeps in step; none for the corpus.
    using KindFilter = std::vector<platform::URL> (*)(const std::vector<platform::URL>&, LBCollectionCache&);
    // The kind lists the live merge keeps by position (and the batch builder indexes), each with the
    // filter that makes it.
    static constexpr std::pair<FileFilterMode, KindFilter> positionalKinds[] = {
        {FileFilterMode::audio, &RecentsFilter::filterAudio},
        {FileFilterMode::documents, &RecentsFilter::filterDocuments},
        {FileFilterMode::video, &RecentsFilter::filterVideo},
        {FileFilterMode::images, &RecentsFilter::filterImages},
    };
    // What the whole-list merge reads besides its lists: the rules, the stores, and the key an item
    // is listed under (`listedKey`, the pass's fresh one first). On the main thread the watcher's
    // own (mainMergeReads); on the key pass's thread the same stores with copies of the keys.
    struct MergeReads {
        const NoiseConfig* noise = nullptr;
        RecentsFilter::Services filter;
        LBCollectionCache* cache = nullptr;
        SortKey::Services stores;
        std::function<const SortKey*(const std::string& key, const SortKey::KeyMap& fresh)> listedKey;
    };
    MergeReads mainMergeReads(const NoiseConfig& noise) const;
    // `missing`: paths found gone off the main thread; the merge itself touches no file's existence.
    void mergeIntoCorpus(std::vector<platform::URL>& list, const std::vector<platform::URL>& newItems,
                         SortKey::KeyMap& keys, const std::unordered_set<std::string>& missing) const;
    void mergeIntoKindList(std::vector<platform::URL>& list, const std::vector<platform::URL>& newItems,
                           SortKey::KeyMap& keys, KindFilter kindFilter) const;
    // The same with what they read given (any thread).
    static void mergeIntoCorpus(const MergeReads& reads, std::vector<platform::URL>& list,
                                const std::vector<platform::URL>& newItems, SortKey::KeyMap& keys,
                                const std::unordered_set<std::string>& missing);
    static void mergeIntoKindList(const MergeReads& reads, std::vector<platform::URL>& list,
                                  const std::vector<platform::URL>& newItems, SortKey::KeyMap& keys,
                                  KindFilter kindFilter);

    // ---- Path helpers (pure unless said; any thread).
    // Sorted; no path inside another one of the result (the "/" boundary counts).
    static std::vector<std::string> collapseNestedPaths(const std::vector<std::string>& paths);
    // Sorted, repeats removed; a path inside another one of the result is folded into it only when
    // `arriving` holds for that one (a folder whose walk will find what it holds). `arriving` is
    // asked once for each kept path that has something inside it, and for no other.
    static std::vector<std::string> collapseIntoArrivingFolders(const std::vector<std::string>& paths,
                                                                const std::function<bool(const std::string&)>& arriving);
    // Each path inside a package replaced by the outermost package; repeats removed.
    static std::vector<std::string> collapseToEnclosingPackages(const std::vector<std::string>& paths);
    // Asks the count cache to count the changed paths' parent folders again (see the cache for which).
    static void recountParentFolders(const std::vector<std::string>& paths, FolderCountCache& counts);
    // When the item of the record appeared where it is: added, else created, else modified; none
    // when unreadable.
    static std::optional<platform::Date> fileSystemAppearanceDate(const RecentFile& file);

    bool modifiedKeysInFlight = false;
    std::vector<std::string> pendingModifiedPaths;
    std::int64_t modifiedKeysGeneration = 0;
    std::vector<platform::URL> pendingCanonicalFresh;
    platform::DispatchWorkItemPtr canonicalCoalesceWork;
    double lastCanonicalFreshAt = 0;

    // ---- The refresh slot (any thread).
    bool isRefreshing() const;
    std::int64_t refreshGeneration() const;

    // ---- Corpus pipeline stages (public for tests).
    CorpusSnapshot corpusSnapshot(Corpus corpus) const;
    // Lets its copy of the corpus go as soon as it has read it: a live change of the corpus while
    // the build goes on then changes it in place instead of copying it on the main thread.
    CategoryBatch makeBatchInBackground(CorpusSnapshot snapshot);
    // Applies the batch unless a newer corpus's batch or a final empty result came first; a batch
    // built under rules that no longer hold is built again instead (main thread).
    void receiveBatch(CategoryBatch batch);
    // Takes the batch's lists over.
    void applyBatch(CategoryBatch batch, bool provisional);
    // Puts the listed items a batch lacks and the list keeps (`carried`, keyed in the batch's keys)
    // into the batch's kind lists as well (main thread).
    void carryIntoKindLists(CategoryBatch& batch, const std::vector<platform::URL>& carried) const;
    // Frees what is left of a batch on a worker.
    static void releaseOffMain(CategoryBatch batch);
    // Asks on a worker whether the files a batch carried over are still there; those gone leave
    // the lists (dropFromLists) when the answer comes.
    void dropCarriedFilesGone(std::vector<platform::URL> files);
    // The items `gone` holds for leave `all` and the kind lists, in place, each list keeping its
    // index (main thread). Whether `all` held one.
    bool dropFromLists(const std::function<bool(const platform::URL&)>& gone);
    // `noise`: the rules the build filters under, made once per build.
    CategoryBatch makeCategoryBatch(const std::vector<platform::URL>& corpus, FileFilterMode activeMode,
                                    bool fromCache, bool provisional, const NoiseConfig& noise) const;
    std::vector<platform::URL> capCorpusByRecency(const std::vector<platform::URL>& corpus) const;
    // The batch's kind lists, indexes and listed paths (CategoryBatch::Prepared), on the builder's thread.
    CategoryBatch::Prepared prepareLists(const CategoryBatch& batch, const NoiseConfig& noise) const;

    // ---- Query results (any thread, pure but for the file types they read).
    using MetaEntry = std::pair<RecentFile, LBCollectionCache::FileTypeInfo>;
    // Of the results [from, to).
    static std::vector<MetaEntry> makeSpotlightMetaEntries(const std::vector<AsyncMDResult>& results, size_t from = 0,
                                                           size_t to = SIZE_MAX);

    // The figures of the last batch (written off main, read on main; own lock).
    static CanonicalQueryStats lastCanonicalQuery();

    // The deletes and renames recorded since the batch's corpus, applied to its lists.
    void reapplyLaterEdits(CategoryBatch& batch) const;
    // A delete or a rename that changed the lists or the corpus, with the corpus revision it
    // happened at (see laterEdits_).
    struct LaterEdit {
        std::uint64_t revision = 0;
        std::vector<std::string> deleted;
        std::vector<std::pair<std::string, std::string>> moves;
        std::unordered_set<std::string> missing;  // rename targets found gone
    };
    // The list after `edits` taken in turn: a deleted path and what lies beneath it leave, items
    // follow each edit's renames and leave at its missing paths, and, once an edit renamed,
    // repeats leave (the first kept). One pass over the list whatever the number of edits: an
    // item no edit names (nor a folder above it) costs a look-up per folder above it.
    static std::vector<platform::URL> replayedEdits(const std::vector<platform::URL>& list,
                                                    const std::vector<const LaterEdit*>& edits);
    // The list with every item at a renamed path or beneath it re-rooted (renames in order), items
    // at a `missing` path and repeats removed.
    static std::vector<platform::URL> rerooted(const std::vector<platform::URL>& list,
                                               const std::vector<std::pair<std::string, std::string>>& moves,
                                               const std::unordered_set<std::string>& missing);
    std::uint64_t corpusRevisionForTesting() const { return corpusRevision_; }
    // Sets the corpus as the watcher's own writers do: under a new revision.
    void setCorpusForTesting(std::vector<platform::URL> corpus) { setCorpus(std::move(corpus)); }
    // No folder walk runs, and the batch of the corpus as it is now reached the list state.
    bool corpusSettledForTesting() const {
        return folderWalks_ == 0 && batchBuilds_ == 0 && !batchWaiting_ && appliedBatchRevision_ >= corpusRevision_;
    }
    // A folder walk or a batch build runs, or a batch waits for a build slot.
    bool corpusWorkRunningForTesting() const { return folderWalks_ > 0 || batchBuilds_ > 0 || batchWaiting_; }
    // Whether the batch of the corpus the initial stream ended with (or of a newer one) reached the
    // list state: the whole list, not an early paint's provisional part of it.
    bool streamEndAppliedForTesting() const { return streamEndRevision_ && appliedBatchRevision_ >= *streamEndRevision_; }
    // The corpus key set as the handlers find it (built only when marked stale).
    const std::set<std::string, std::less<>>& corpusKeysForTesting() { return corpusKeyIndex(); }
    // Whether the key set is the corpus's now, without building it.
    bool corpusKeysCurrentForTesting() const { return !*corpusKeysStale_; }
    // After a batch: the key set of a corpus that has none current is made on a pool thread and
    // taken on the main thread if the corpus is still the same, so that the first live event
    // after a new corpus does not build it on the main thread.
    void warmCorpusKeys();
    // After a batch whose list took items it lacked (saves it was built before): the index of
    // `all` from the batch's index of its own items and the keys those items were merged with,
    // made on a pool thread with the check the first save would make (the list is what its filter
    // leaves), and taken on the main thread if the list is still the same, so that the first save
    // after such a batch does not index the whole list on the main thread.
    void warmAllIndex(RecentsStore::ListIndex batchIndex, SortKey::KeyMap addedKeys);

    // Test hooks: whether the early paint / cold save happened in this watcher.
    bool didColdEarlyPaintForTesting();
    bool didColdMetaSaveForTesting();

private:
    // A list's head with the candidates (the filter's input) and what the recents filter made of it,
    // under which rules (taken on the main thread when the pass began, before its noise snapshot).
    struct FilteredHead {
        std::vector<platform::URL> input;
        std::vector<platform::URL> output;
        RulesRevision rules;
    };
    // A signal's paths between the handler's two stays on the main thread: what the first kept past
    // the noise test, and what a worker then read of each kept item on disk.
    struct LiveIntake {
        std::chrono::steady_clock::time_point started;
        double mainMs = 0;  // the main thread's time in the first stay
        size_t signalPathCount = 0;
        std::int64_t generation = 0;
        std::unordered_set<std::string> savedAgain;
        std::vector<std::string> collapsed;
        RulesRevision rules;
        NoiseConfig noise;
        std::vector<std::string> keptPaths;  // past the noise test
        std::vector<platform::URL> kept;      // their URLs, made with the reads
        std::vector<LBCollectionCache::DiskRead> reads;
    };
    // The reads of the intake's kept paths, on workers; then takeLiveIntake on the main thread.
    void readLiveIntake(LiveIntake intake);
    // The second stay: the intake with the reads, registered a slice of intakeSlice items per
    // turn of the main queue, then the main-only path or the key pass.
    void takeLiveIntake(LiveIntake intake);
    struct IntakeRegistration {
        LiveIntake intake;
        std::chrono::steady_clock::time_point started;
        std::unordered_map<std::string, int> folderCounts;  // the intake's items per parent key
        size_t next = 0;                                    // the first item not registered yet
        std::unordered_set<std::string> restored;           // registerLiveItems' skipped paths
        bool modified = false;
    };
    void registerIntakeSlice(std::shared_ptr<IntakeRegistration> registration);
    void finishLiveIntake(LiveIntake intake, std::chrono::steady_clock::time_point started,
                          const std::unordered_set<std::string>& restored, bool restoreFlag);
    // Ends a handler's pass that keys nothing: the backlog's turn.
    void endModifiedPass();
    // What a live signal hands its key pass and the merge after it.
    struct LiveChange {
        size_t signalPathCount = 0;
        std::vector<std::string> changedPaths;  // after the nested-path collapse
        std::vector<platform::URL> kept;        // past the noise test
        std::vector<platform::URL> appBundles;
        std::vector<platform::URL> candidates;
        std::vector<platform::URL> newURLs;
        // The items the merge filters again (the candidates and the list's head when the pass
        // began) and those of them found gone, asked on the key pass's thread.
        std::vector<platform::URL> existenceChecked;
        std::unordered_set<std::string> missing;
        // The list's head when the pass began (as existenceChecked holds it): the key pass filters
        // it with the candidates as the merge would find it, so that the merge only takes the
        // result, on the main thread, when it finds the same head there (see mergeByPosition).
        std::vector<platform::URL> headAtStart;
        std::optional<FilteredHead> filteredHead;
        // The kept items still there as each kind filter that judges every item alone keeps them
        // (by positionalKinds' order), filtered on the key pass's thread: the merge of such a
        // list filters nothing but these.
        std::vector<std::optional<FilteredHead>> kindHeads;
        // The heads of the kind lists whose filter judges an item with its neighbours (by
        // positionalKinds' order, empty for the others), without the kept items, as the merge finds
        // them when nothing else changed them meanwhile: the key pass filters each with the kept
        // items still there, into kindHeads.
        std::vector<std::vector<platform::URL>> kindHeadsAtStart;
        std::string syncMs;
        // Every listed item was keyed again (an edit storm began or ended), not only the changed.
        bool keyedWhole = false;
        // Such a pass (without application bundles) merges every list whole on the key pass's
        // thread: `wholeBefore`, the lists when the pass began (all, then the positional kinds in
        // their order), with the list state's batch keys as the last resort for an item's key, under
        // `wholeRules`; `wholeAfter`, the merged lists, which the merge takes when it finds the same
        // lists under the same rules (else it merges them here, on the main thread).
        std::shared_ptr<const std::vector<std::vector<platform::URL>>> wholeBefore;
        std::shared_ptr<const SortKey::KeyMap> batchKeys;
        RulesRevision wholeRules;
        std::optional<std::vector<std::vector<platform::URL>>> wholeAfter;
        // Their indexes, made as ensureListIndex makes them (none for a list it would refuse).
        std::vector<std::optional<RecentsStore::ListIndex>> wholeIndexes;
    };
    void applyModifiedKeys(LiveChange& change, SortKey::KeyMap keys);
    // The whole-list merge of a pass that keyed every listed item, over `lists` (as wholeBefore).
    static std::vector<std::vector<platform::URL>> mergeWhole(const MergeReads& reads, const LiveChange& change,
                                                              SortKey::KeyMap& fresh,
                                                              std::vector<std::vector<platform::URL>> lists);
    // The indexes of the lists mergeWhole made, keys it lacks added to `fresh`.
    static std::vector<std::optional<RecentsStore::ListIndex>> indexWhole(
        const MergeReads& reads, const std::vector<std::vector<platform::URL>>& lists, SortKey::KeyMap& fresh);
    // Listed items an atomic save replaced (the rename handler recorded the save): through the
    // modified-paths handler, keyed again and placed as a save in place is.
    void keySavesAgain(const std::vector<platform::URL>& saved);
    // Gives the list of `mode` an index of the keys its items are listed under when it has none
    // (keying the items that have none yet). False when the list is not in the order of those keys,
    // or the filter of its tail (the kind filter, or the noise pipeline without options for the
    // corpus) would still change it: then the merge takes the whole-list road, whose result is both.
    bool ensureListIndex(FileFilterMode mode, KindFilter kindFilter);
    // The merge of one indexed list by position: the `leaving` paths (exact) go, listed items whose
    // key the pass changed move to their new places, and the list's head (as mergeIntoCorpus cuts
    // it) is filtered again with `newItems` and put back by binary search. The tail is already the
    // filter's result and keeps its order, so the outcome is the whole-list merge's.
    // `filtered`: the head filtered off the main thread (by the noise rules for all, by the kind
    // filter for a kind list), taken when its input is the head found here and the rules are still
    // the ones it was filtered under (else the head is filtered here). Items of the head the filter keeps in their place and
    // under their listed key stay where they are; only the others leave and enter.
    void mergeByPosition(FileFilterMode mode, const std::unordered_set<std::string>& leaving,
                         const std::vector<platform::URL>& newItems, SortKey::KeyMap& fresh,
                         const std::unordered_set<std::string>* missing, KindFilter kindFilter,
                         const FilteredHead* filtered = nullptr);
    // The kind filters' results of the kept items present, for a pass merged by position (on the
    // key pass's thread).
    static std::vector<std::optional<FilteredHead>> filterKindHeads(const LiveChange& change, LBCollectionCache& cache,
                                                                     const RulesRevision& rules);
    void releaseModifiedKeysGate(std::int64_t generation);
    void replayPendingModifiedPaths();
    // The backlog's pass (on the main queue after the replay).
    void runPendingModifiedPaths();
    // Keys for the items of the list that have none yet, neither fresh nor remembered (computed
    // here, on the calling thread), added to `keys`.
    void completeKeys(const std::vector<platform::URL>& list, SortKey::KeyMap& keys) const;
    static void completeKeys(const MergeReads& reads, const std::vector<platform::URL>& list, SortKey::KeyMap& keys);
    // The key an item is listed under: the pass's fresh one, else the one a live pass remembered
    // since the last batch, else the batch's own; null when none is known.
    const SortKey* listedKey(const std::string& key, const SortKey::KeyMap& fresh) const;
    // `joined` (the new items first, then the listed ones in their order) ordered newest first, as
    // a stable sort by the keys would: the listed items keep their order when it is still sorted
    // and the new ones are merged in by position; otherwise the whole list is sorted.
    static std::vector<platform::URL> orderMerged(const MergeReads& reads, const std::vector<platform::URL>& joined,
                                                  const std::vector<platform::URL>& newItems, SortKey::KeyMap& keys);
    // "Is it in the corpus" per live event: the path keys of the corpus, built at the first look-up
    // after any set of it, and kept in step by the handlers that add to it or take from it. Ordered,
    // so that "does anything lie beneath this path" is one look-up too.
    const std::set<std::string, std::less<>>& corpusKeyIndex();
    // A file arrived in its folder (live, or moved by the application). When that folder is a pack
    // its last file date moves to now, and the file escapes the pack when it came alone (not
    // `bulk`) into a pack that was quiet for 600 s, not shown as new in that time and not kept
    // collapsed by the user. Whether the file is held in the pack (a pack folder it did not
    // escape).
    bool notePackArrival(const platform::URL& file, bool bulk, platform::Date now);
    // Counts a new item towards its folder's badge when it is newer than the folder's last visit
    // (and than a day ago); `liftAncestors` also lifts the folders above it to its appearance.
    void noteNewItemInBadges(const std::string& itemKey, std::optional<platform::Date> date, platform::Date now,
                             bool liftAncestors) const;
    void removeFromLists(const std::function<bool(const platform::URL&)>& matches,
                         std::initializer_list<FileFilterMode> kinds);

    explicit RecentsWatcher2(Services services);
    void start();
    void setupCorpusPipeline();
    // At most `batchBuildsAtOnce` batch builds at a time: a corpus out of the debounce while that
    // many build waits, and when one ends (its batch applied) only the newest waiting corpus is
    // built, from a snapshot taken then (main thread).
    void requestBatch();
    void startBatchBuild();
    // Builds the waiting corpus when fewer builds than the most run and no live pass holds it
    // back (main thread).
    void startWaitingBuild();
    // Whether a waiting batch build lets the live passes have the cores first (main thread).
    bool batchWaitsForLivePasses() const;
    void finishBatchBuild(CategoryBatch batch);
    void subscribeSignals();
    void armRefreshWatchdog(double timeout);
    // Takes the slot; none when it is held (or `force`: always, with a new generation).
    std::optional<std::int64_t> takeRefreshSlot(bool force = false);
    bool generationIsCurrent(std::int64_t generation) const;
    void runPendingRequery();
    // Every assignment of the corpus goes through here (main thread).
    void setCorpus(std::vector<platform::URL> corpus);
    // The same for a change of a few items of a large corpus, made where it is stored (no copy of
    // the corpus); its subscribers hear it as a set.
    void patchCorpus(const std::function<void(std::vector<platform::URL>&)>& patch);
    // The same, taking out what `gone` names (Corpus::eraseIf: a shared list is not copied whole).
    void eraseFromCorpus(const std::function<bool(const platform::URL&)>& gone);
    // The same, putting `front` before the corpus's items (Corpus::prepend).
    void prependToCorpus(const std::vector<platform::URL>& front);
    static void recordCanonicalQuery(const CanonicalQueryStats& stats);
    // Room for the saves a list (the corpus, an indexed list of a batch) takes in place until it
    // is made again, reserved where it is made, off the main thread: a list made exactly full
    // would be moved whole to a larger block by the first save, on the main thread. Pages no item
    // reaches stay untouched.
    template <class T>
    static void leaveRoomForSaves(std::vector<T>& list) {
        list.reserve(list.size() + list.size() / 8 + 16);
    }

    void startInitialStream(std::int64_t generation);
    void finishInitialStream(std::vector<platform::URL> corpus, std::int64_t generation);
    void paintFromStream(std::vector<platform::URL> corpus, std::int64_t generation);
    // `madeUnder`: the lists when the re-query began, which its list cache is signed with.
    void finishRequery(std::vector<platform::URL> result, std::int64_t generation, Config::Lists madeUnder);
    // `rules`: the snapshot's; the paint is dropped when they no longer hold on the main thread.
    void earlyPartialPaint(const std::vector<platform::URL>& corpus, FileFilterMode activeMode, bool fromCache,
                           const RulesRevision& rules, const NoiseConfig& noise);
    // The final result of a load that came out empty: the list state becomes empty too.
    void applyEmptyResult();
    void sendProgress(bool shown, double progress, const std::string& message);
    // Runs the stream of one query (started by `start`) to its end on the calling pool thread; the
    // results in order, each path once. Each batch's records and types are stored in the tile cache
    // as it arrives (while the crawl goes on), before `onBatch` sees it.
    using QueryStarter = std::function<void(const AsyncSpotlightConfig&, SpotlightResultStream::Continuation)>;
    std::vector<AsyncMDResult> consumeQuery(const AsyncSpotlightConfig& config, const QueryStarter& start,
                                            const std::function<void(const std::vector<AsyncMDResult>&)>& onBatch);
    // Whether stopQueriesForExit() ran: a load's query ended early and its results are partial.
    bool queriesStopped() const;
    // The end of a query whose records consumeQuery stored: filtered, whitelisted applications
    // added, ordered. The results are handed over: their URLs move into the list.
    std::vector<platform::URL> finishQueryResults(std::vector<AsyncMDResult> results,
                                                  const std::vector<platform::URL>& prefix, bool ingest);
    // The filter every query's hits pass before they join the corpus, repeats removed (first kept).
    std::vector<platform::URL> filterQueryHits(std::vector<platform::URL> list, const NoiseConfig& noise) const;
    // Puts the items the corpus lacks (by path key, each once) in front of it, in their order;
    // the corpus key set follows. `keys`: the items' path keys when they are made already.
    void joinCorpusFront(const std::vector<platform::URL>& items, const std::vector<std::string>* keys = nullptr);
    // The end of a folder walk on the main thread: `found`, the walk's hits (with their path keys),
    // after the deletes and renames since `editMark` (the edit log's length when the walk began),
    // join the corpus.
    void takeWalkedItems(std::vector<platform::URL> found, std::vector<std::string> keys,
                         const std::vector<platform::URL>& walked, size_t editMark);
    // A delete or rename while a folder walk runs, for the walk to apply to what it found.
    void noteWalkEdit(LaterEdit edit);

    Config& config() const { return *services_.config; }
    RecentsStore& store() const { return *services_.store; }
    LBCollectionCache& tileCache() const { return *services_.tileCache; }
    SpotlightPersistentCache& persistentCache() const { return *services_.persistentCache; }
    basalt::SignalsService& signals() const { return *services_.signals; }
    FileActivityStore& activity() const { return *services_.activity; }
    PackMemoryStore& packMemory() const { return *services_.packMemory; }
    GroupOverrideStore& groupOverrides() const { return *services_.groupOverrides; }
    FolderGroupingManager& folderGrouping() const { return *services_.folderGrouping; }
    // The stores the sort keys read: the watcher's own. Work on a pool thread that keys with them
    // also holds the tile cache (services_.tileCache) for as long as it runs.
    SortKey::Services sortKeyStores() const;
    // The pack rules' providers over the watcher's tile cache, pack memory and group overrides.
    GroupingDecider::Providers packRuleProviders() const;
    // The recents filter's stores: the watcher's settings, tile cache and noise verdicts.
    RecentsFilter::Services filterServices() const;

    Services services_;
    std::weak_ptr<RecentsWatcher2> weakSelf() { return weak_from_this(); }

    // The streams of the queries running now, ended by stopQueriesForExit().
    mutable std::mutex queriesLock_;
    std::map<std::uint64_t, SpotlightResultStream> runningQueries_;
    std::uint64_t nextQueryID_ = 0;
    bool queriesStopped_ = false;

    mutable std::mutex refreshLock_;
    bool isRefreshing_ = false;
    std::int64_t refreshGeneration_ = 0;
    // An ignore-list re-query asked for while the slot was held.
    bool pendingRequery_ = false;
    // The slot generation of the latest initial stream started: the one whose end clears
    // initialStreamInProgress (main thread).
    std::int64_t latestStreamGeneration_ = 0;
    // Counts the corpus assignments; batches of a corpus older than a final empty result, or than
    // the corpus of a batch already applied, are dropped (main thread).
    std::uint64_t corpusRevision_ = 0;
    std::uint64_t emptiedRevision_ = 0;
    std::uint64_t appliedBatchRevision_ = 0;
    // The corpus the initial stream ended with: its batch is applied after the stream gave the
    // refresh slot back (the pipeline's debounce), yet it is the load's list the cache keeps.
    std::optional<std::uint64_t> streamEndRevision_;
    // The deletes and renames that changed the lists or the corpus, with the corpus revision they
    // happened at: a batch of that revision or an older one was built before them, and gets them
    // again before it is applied (else what they took away would come back until the next batch).
    // Those older than the last applied batch's revision go, as no batch that old is applied.
    std::vector<LaterEdit> laterEdits_;
    // The folder walks running, and the deletes and renames since the oldest of them began (every
    // one, listed or not: what a walk found is not listed yet). walkEditsBase_ counts the edits
    // dropped before the log's first, so a walk's mark stays valid as the log is emptied.
    int folderWalks_ = 0;
    std::vector<LaterEdit> walkEdits_;
    size_t walkEditsBase_ = 0;

    std::mutex earlyPaintLock_;
    bool didColdEarlyPaint_ = false;
    bool didColdMetaSave_ = false;

    platform::AnyCancellable corpusPipeline_;
    // The batches being built; a corpus came out of the debounce while the most that may run at
    // once were running (main thread).
    int batchBuilds_ = 0;
    bool batchWaiting_ = false;
    // When the waiting build first let the live passes go first (main thread).
    std::optional<platform::Date> batchHeldForLiveSince_;
    platform::AnyCancellable batchFlushCancellable_;

    // The corpus's path keys (corpusKeyIndex()); any set of the corpus marks them stale.
    std::set<std::string, std::less<>> corpusKeys_;
    std::shared_ptr<bool> corpusKeysStale_ = std::make_shared<bool>(true);
    // Counts the corpus values published (main thread), and the count whose key set a pool thread
    // is making (see warmCorpusKeys).
    std::shared_ptr<std::uint64_t> corpusPublishes_ = std::make_shared<std::uint64_t>(0);
    std::uint64_t corpusKeysWarming_ = 0;
    platform::AnyCancellable corpusKeysSink_;
    // Sort keys computed by live passes since the list state's last batch (its generation): a
    // live pass keys only the items it changed and the folders holding them, and every other
    // listed item keeps the key it was listed with. An edit storm starting or ending changes
    // every item's key: the pass after it keys the whole list again.
    SortKey::KeyMap liveKeys_;
    std::uint64_t liveKeysGeneration_ = 0;
    bool liveKeysInEditStorm_ = false;
    // Paths were dropped at the backlog's cap: the end of the pass queries the folders again.
    bool backlogOverflowed_ = false;
    // The backlog's pass is queued: signals until then join the backlog.
    bool backlogReplayScheduled_ = false;
    // Paths of listed items an atomic save replaced, waiting for the pass that keys them again (a
    // path leaves at the first pass of a signal that names it).
    std::unordered_set<std::string> savedOntoListed_;
};

}  // namespace lumbra
