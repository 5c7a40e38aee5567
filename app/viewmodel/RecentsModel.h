#pragma once

// The model behind the main window's list of recent files. It holds what the user chose (search
// text, kind, time scope) and decides which list the grid shows: the list state's list of the
// chosen kind (for all recents narrowed by the time scope), or, while a search text is set, the
// name-search results narrowed by the chosen kind, each capped at 2000 items. The chosen list
// becomes the displayed list through handleRecentsUpdate(), the one door, which skips updates that
// change nothing visible at the top, removes repeated paths, publishes, and keeps the selection
// sensible when selected files vanish behind the application's back.
//
//   auto& model = RecentsModel::shared();
//   model.fileFilterMode.set(FileFilterMode::images);    // the list follows on the main queue
//   for (const auto& url : model.recentsDisplayed()) ...  // the synchronous truth
//   RecentsModel::displayedReplaced().sink(...);         // every wholesale replacement
//   RecentsModel::displayedSettled().sink(...);          // every settled update, changed or not
//
// Promises:
// - Writing fileFilterMode, recentsTimeScope or the refresher's value recomputes the list of the
//   kind (time-scoped for all recents) while no search text is set: one main-queue turn later the
//   list is handled. A search text starts a name search 0.3 s after it stops changing; its results
//   pass the kind filter, then the cap. Clearing the text shows the kind's list again, scoped as
//   the kind's list always is.
// - The results follow the list state while the search is shown, so that they stay what typing
//   the text again would give: a rename the watcher reports re-keys them at once (the renamed tile
//   keeps its place, its selection and its reveal), a move made by a drop takes the item out, and
//   a change of the list state's items whose names hold the text (one came back, came, went, was
//   renamed or moved in the order) runs the same search again. Changes of other items run none; a
//   change while the query runs asks for one more run once its answer is in.
// - recentsDisplayed() changes only through setRecentsDisplayed(); the published copy follows one
//   main-queue turn later, and a copy that was replaced meanwhile is never published.
// - displayedSettled() reports once per change of the kind or the time scope, after the list for
//   it was handled, whether the list changed or not (also during a search with nothing to
//   re-filter): the main window releases one tab-switch lock on it, so a switch between two equal
//   lists settles too. Updates of the list state for an unchanged choice report nothing.
// - A selected item that leaves the displayed list and is gone from disk moves the selection to
//   its neighbour (or clears it); whether it is gone is asked on a pool thread, so the selection
//   follows once the answer is back on the main queue, and only if the selection and the gate
//   are still as they were when the list came (externalDeleteCheckPending() tells a test).
// - index(of:) builds its map at most once per displayed list, on first use (DisplayedPositionIndex:
//   the entries a new list keeps from the last one mapped reuse their identities).
//
// Making the model makes the one recents watcher (RecentsWatcher2), which starts the initial load
// and the live pipeline and toggles recentsRefresher after each change of the list state.
//
// Threads: main thread only. Lifetime: shared() is made on first use (at start-up once the
// onboarding was passed) and never freed; its subscriptions live as long. Tests make their own
// models around their own watchers (or none) and services (Services: the list state, the search,
// the signals service, the grid's selection and gate, the tile data cache, the stores a drop
// writes; each left empty is the process's, the drop's stores reached only at a drop). Cost per
// update: the time-scope pass stops at the cap and reads each item's date once per list state (a
// later scope switch over the same list compares numbers); the unchanged check visits every item
// only when the count and the ends and first 20 items agree. A tab switch compares the kind's
// first entries with those it read last time and, when they agree, hands on the list made then;
// the displayed list is shared (SharedURLList), so its publishers and readers copy no entry.
// While a search is shown, each change of the list state reads the listed names into one block
// (about 1 MB for 50,000 items, freed when the search is cleared), and each search started and
// each change tests that block against the text; without a search none of it runs.

#include "app/base/LBBus.h"
#include "app/base/SharedList.h"
#include "app/model/FileFilterMode.h"
#include "app/model/ItemID.h"
#include "app/pipeline/LightweightRenamePayload.h"
#include "app/viewmodel/DisplayedPositionIndex.h"
#include "app/viewmodel/RecentsTimeScope.h"
#include "app/viewmodel/SharedURLList.h"

#include "platform/core/Date.h"
#include "platform/core/URL.h"
#include "platform/reactive/AnyPublisher.h"
#include "platform/reactive/ObservableObject.h"
#include "platform/reactive/PassthroughSubject.h"
#include "platform/reactive/Published.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace basalt {
class SignalsService;
}

namespace lumbra {

class ExternalDrivesWatcher;
class FileActivityStore;
class FolderSeenStore;
class GroupOverrideStore;
class LBCollectionCache;
class RecentsStore;
class RecentsWatcher2;
class RefreshGate;
class SelectionHolder;

class RecentsModel : public platform::ObservableObject, public LBBus::Owner {
public:
    static constexpr int maxItems = 2000;
    // Makes the watcher the model owns; called once by the constructor.
    using WatcherFactory = std::function<std::shared_ptr<RecentsWatcher2>()>;

    // The name search the model drives (the shared GlobalSearchService unless a test gives one).
    struct Search {
        std::function<void(const std::string&)> start;
        std::function<void()> stop;
        platform::Published<SharedList<platform::URL>>* results = nullptr;
        platform::Published<bool>* isSearching = nullptr;
    };
    struct Services {
        RecentsStore* store = nullptr;  // none: RecentsStore::shared()
        // Flipped after each change the watcher makes to the list state; none: a value that
        // never flips.
        std::optional<platform::AnyPublisher<bool>> refresher;
        std::optional<Search> search;  // none: GlobalSearchService::shared()
        // The paths of the mounted external volumes; none: ExternalDrivesWatcher::shared().
        std::function<std::vector<std::string>()> mountedVolumePaths;
        // The date an item is shown by; none: the tile data cache's, read under its lock.
        std::function<std::optional<platform::Date>(const platform::URL&)> displayDate;
        basalt::SignalsService* signals = nullptr;  // none: basalt::Basalt::signals()
        // Makes the model's watcher; none: no watcher (its list is then never ready). A given
        // refresher wins over the watcher's recentsRefresher.
        WatcherFactory makeWatcher;
        // The grid's selection and refresh gate, and the tile data cache the warm-up, the folder
        // test and the drops read; none: the process's.
        SelectionHolder* selection = nullptr;
        RefreshGate* gate = nullptr;
        LBCollectionCache* tileCache = nullptr;
        // What a drop records into and asks; none: the process's, reached at the first drop (making
        // one reads its file or watches the mounts, which a model that never sees a drop must not).
        // The volume list of the time scope (mountedVolumePaths' default) asks `drives` too.
        FileActivityStore* activity = nullptr;
        FolderSeenStore* folderSeen = nullptr;
        GroupOverrideStore* groupOverrides = nullptr;
        ExternalDrivesWatcher* drives = nullptr;
        // Whether a path names an item on disk (access(2) when empty); asked on a pool thread,
        // never on the main one.
        std::function<bool(const std::string& path)> fileExists;
        // The renames the watcher reports; none: lightweightRenames().
        std::optional<platform::AnyPublisher<LightweightRenamePayload>> renames;
    };

    // Made on first use with the process-wide services and the real watcher (the engine's start-up
    // decides what it is handed; before it ran this stops the process), never freed. A model
    // made with Services reaches only what they give, and the process's for what they leave empty
    // (but its watcher: one is made only by a given makeWatcher).
    static RecentsModel& shared();
    // Whether shared() has made the model already.
    static bool exists();

    explicit RecentsModel(Services services);
    // A model around its own watcher and list state (tests).
    explicit RecentsModel(WatcherFactory makeWatcher, RecentsStore* store = nullptr);
    ~RecentsModel() override;

    // The one watcher; none only in tests that ask for none.
    std::shared_ptr<RecentsWatcher2> recentsWatcher;
    // Whether the list state has the kind ready: images, documents, video and audio stand for
    // themselves, every other kind for the all-recents list.
    bool readiness(FileFilterMode mode) const;

    // ---- What the user chose; written by the window's views.
    platform::Published<std::string> filterStr{this, std::string()};
    platform::Published<FileFilterMode> fileFilterMode{this, FileFilterMode::allRecents};
    platform::Published<RecentsTimeScope> recentsTimeScope{this, RecentsTimeScope::all};

    // The kind in force at the last displayed-list update.
    FileFilterMode lastFilterMode = FileFilterMode::allRecents;

    // ---- The displayed list.
    const std::vector<platform::URL>& recentsDisplayed() const { return recentsDisplayed_.urls(); }
    // The same list as a value to keep or hand on without copying its entries.
    const SharedURLList& displayedList() const { return recentsDisplayed_; }
    // Replaces the displayed list, drops the position map and queues the publication.
    void setRecentsDisplayed(SharedURLList list);
    // The displayed list as the views observe it, one main-queue turn after each store (the very
    // list stored, shared).
    platform::Published<SharedURLList> recentsDisplayedPublished{this};
    // The item at a 0-based position, or none out of range.
    std::optional<FileItem> item(long position) const;
    // The first position of the identity in the displayed list, or none.
    std::optional<long> index(const ItemID& id) const;

    // True once the list of the chosen kind is ready, false while it (re)loads.
    platform::Published<bool> recentsReady{this, false};
    // Flipped on every typed-key signal; the search field takes the keyboard focus on it.
    platform::Published<bool> focusStateHack{this, false};

    // ---- Process-wide subjects (no replay, never complete).
    // Every wholesale replacement of the displayed list (the list stored, shared); the grid
    // reloads from it.
    static platform::PassthroughSubject<SharedURLList>& displayedReplaced();
    // The kind, once per change of the kind or the scope (see the promises above).
    static platform::PassthroughSubject<FileFilterMode>& displayedSettled();
    // A burst of list updates ended (the grid's batch-update controller); the watcher listens.
    static platform::PassthroughSubject<platform::Void>& batchFlushed();
    // Renames the grid applies to its tiles in place (the watcher sends them).
    static platform::PassthroughSubject<LightweightRenamePayload>& lightweightRenames();

    // ---- Drops and moves: the grid, once a drop's file operations ended (pairs of old and new
    // location). The activities that raise the destination and the files are recorded, a move is
    // re-keyed in the selection and the displayed list at once, and a displayed destination is
    // selected and scrolled to (parked in the refresh gate while it is locked).
    void recordDroppedFiles(const platform::URL& destination,
                            const std::vector<std::pair<platform::URL, platform::URL>>& pairs, bool copied);
    void selectionUpdate(const std::vector<std::pair<platform::URL, platform::URL>>& pairs);
    void refreshDropTarget(const platform::URL& destination);
    void applyMovedDrop(const std::vector<std::pair<platform::URL, platform::URL>>& pairs, const platform::URL& destination);
    // Sends ScrollToItem 0.05 s later.
    void scrollToItemSoon(const platform::URL& url);

    // ---- The first items of a kind (folders and archives walk the whole corpus), the thumbnail
    // warm-up after every change of the list state (32 at once, 32 more after 0.1 s, 16 of every
    // other kind after 0.3 s), and the paths the tile cache keeps whatever its size.
    std::vector<platform::URL> topItems(FileFilterMode mode, std::size_t limit);
    void warmThumbnails();
    // The file identities of what each kind's tab would show, read on a pool thread a moment after
    // the list state changed (changes in between join one pass): a click then finds every identity
    // the grid asks for in the path cache instead of reading the disk on the main thread. Only
    // items found on disk are stored.
    static constexpr double identityWarmDelay = 0.25;
    void warmIdentities();
    std::unordered_set<std::string> protectedTilePaths();

    // ---- The one door of a new list (already capped).
    void handleRecentsUpdate(std::vector<platform::URL> list);

    // The list of a kind as a tab switch shows it: the list state's list, time-scoped for all
    // recents, cut to maxItems, without repeated paths.
    std::vector<platform::URL> tabSwitchList(FileFilterMode mode);
    // The list narrowed by the time scope (all recents only), stopping once `limit` are kept. The
    // list state's all-recents list reads each entry's date once per list (see ScopeDates).
    std::vector<platform::URL> applyTimeScope(const std::vector<platform::URL>& list, RecentsTimeScope scope,
                                              std::size_t limit);

    // Displayed count, corpus count, readiness, and the lengths of the images, documents, video
    // and audio lists.
    struct DiagnosticsCounts {
        long displayed = 0;
        long all = 0;
        bool ready = false;
        long images = 0, documents = 0, video = 0, audio = 0;
    };
    DiagnosticsCounts diagnosticsCounts();

    // ---- Pure steps of handleRecentsUpdate, for tests and benchmarks.
    // Same count, same first and last item, same first 20 items, same set of URLs.
    static bool isUnchanged(const std::vector<platform::URL>& next, const std::vector<platform::URL>& old);
    // The list without repeated standardised paths (compared exactly); the first kept as given.
    static std::vector<platform::URL> dedupeByPath(std::vector<platform::URL> list);
    // The positions (ascending) of the entries dedupeByPath drops.
    static std::vector<std::size_t> repeatedPositions(const std::vector<platform::URL>& list);

    RecentsStore& store() const { return *store_; }

    // Whether selected items that left the displayed list are still being looked for on disk (the
    // neighbour selection follows once the answers are in).
    bool externalDeleteCheckPending() const { return deleteCheckInFlight_ || !pendingDeleteChecks_.empty(); }

private:
    void subscribe(platform::AnyPublisher<bool> refresher);
    // Selected items that left the displayed list, with their positions in the list before: whether
    // they are still on disk is asked on a pool thread (a stat on a slow or hung mount must not hold
    // the main thread), one check at a time in the order the lists came.
    struct DeleteCheck {
        std::set<platform::URL> selection;
        std::vector<platform::URL> candidates;
        std::vector<std::optional<std::size_t>> oldPositions;
    };
    void externalDeleteCheck(const std::vector<platform::URL>& oldList);
    void startDeleteCheck(DeleteCheck check);
    void finishDeleteCheck(const DeleteCheck& check, const std::vector<bool>& missing);
    bool deleteCheckInFlight_ = false;
    std::deque<DeleteCheck> pendingDeleteChecks_;
    void autoSelectFirstOnLoad(const std::vector<platform::URL>& list);
    void searchResultsArrived(const SharedList<platform::URL>& results);
    void searchCleared();
    void kindChangedDuringSearch();
    // Starts the name search for the text and notes what of the list state it was started over.
    void startSearch(const std::string& text);
    // A change of the list state while a search is shown: the same search again when the items
    // whose names hold its text changed.
    void listStateChangedDuringSearch();
    // Renames reported while a search is shown re-key its answer.
    void renamedDuringSearch(const LightweightRenamePayload& renames);
    // Shows the answer as it stands, narrowed by the chosen kind and capped.
    void showSearchAnswer();
    // A fingerprint of the list state's items whose names hold `text`, in their order.
    std::uint64_t itemsNamed(const std::string& text);
    // The list state's names as itemsNamed() reads them while a search is shown: read from the
    // items once per list state (its storage and length and the count of its changes), side by
    // side, with each item's path hashed, so that a typed text reads 50,000 names in one block of
    // memory instead of one string of the heap per item. Dropped when the search is cleared.
    struct ListedNames {
        const platform::URL* list = nullptr;
        std::size_t size = 0;
        std::uint64_t changes = 0;
        std::string names;                     // every item's name, one after the other
        std::vector<std::uint32_t> ends;       // where each item's name ends in `names`
        std::vector<std::uint64_t> pathHashes; // each item's path, hashed
    };
    ListedNames listedNames_;
    std::uint64_t listStateChanges_ = 0;
    // The answer of the search in force as it stands now: the service's last answer, with the
    // renames and the moves made since.
    SharedList<platform::URL> searchAnswer_;
    // The text the search in force was started with (empty: none), the fingerprint of the list
    // state's items it was started over, and whether it is to run once more when its answer is in.
    std::string searchedText_;
    std::uint64_t searchedItems_ = 0;
    bool searchAgain_ = false;
    void typedKey(const std::string& characters);
    // Forgets a folder's worked-out dates unless the user put things into it.
    void resetDates(const platform::URL& folder);
    void warmItems(const std::vector<platform::URL>& urls, int priority);
    bool identityWarmPending_ = false;
    // Reports the kind settled when the kind or the scope differs from the last report.
    void settleIfChosenChanged(FileFilterMode mode, RecentsTimeScope scope);
    // The choice a tab-switch list is made for.
    struct ChosenList {
        FileFilterMode mode;
        RecentsTimeScope scope;
    };
    void sendAction(const struct LBCAction& action);
    // The tab-switch list of the kind as shared, repeat-free list (tabSwitchList's entries).
    SharedURLList tabSwitchShown(FileFilterMode mode);
    // The door for a list already without repeats (a tab-switch list); as handleRecentsUpdate.
    void handleRepeatFreeUpdate(const SharedURLList& list);
    // Stores and publishes a new displayed list, then keeps the selection sensible.
    void replaceDisplayed(SharedURLList list);
    // The tab-switch list of each kind as last read: the entries read from the list state, the
    // same without repeats (the very same list when it had none) and how many were dropped. A
    // switch that reads the same entries again takes the list made then: nothing copied, no repeat
    // removal, and the grid and the position map meet the very list they remember.
    struct TabList {
        SharedURLList given;
        SharedURLList shown;
        std::size_t repeated = 0;
    };
    std::unordered_map<FileFilterMode, TabList> tabLists_;
    // Selection writes: set, read back, set once more when the value read back differs.
    void writeSelection(const std::set<platform::URL>& selection);
    // The drop's stores, the given ones or the process's (made on first use).
    FileActivityStore& activity() const;
    FolderSeenStore& folderSeen() const;
    GroupOverrideStore& groupOverrides() const;
    ExternalDrivesWatcher& drives() const;

    Services services_;
    RecentsStore* store_;
    Search search_;
    SharedURLList recentsDisplayed_;
    std::uint64_t displayedGeneration_ = 0;
    mutable DisplayedPositionIndex positions_;
    // The kind and scope of the last settle report; the first choice is settled by creation.
    std::pair<FileFilterMode, RecentsTimeScope> settledChoice_{FileFilterMode::allRecents, RecentsTimeScope::all};
    int firstListScrolls_ = 0;
    std::unique_ptr<platform::Published<bool>> idleRefresher_;
    // The all-recents list's dates as the time scope reads them, one number per entry, read up to
    // the furthest entry a scope pass reached: a scope switch compares numbers instead of asking
    // the tile cache for every entry again (50,000 locked look-ups for a day's scope). Made for one
    // list (its storage and length), one state of the refresher and one set of mounted volumes;
    // any change of those reads the dates again.
    struct ScopeDates {
        const platform::URL* list = nullptr;
        std::size_t size = 0;
        bool refresher = false;
        std::vector<std::string> volumes;
        // Seconds since the reference date; +infinity for an entry every scope keeps (a mounted
        // volume's root, an item without a date).
        std::vector<double> seconds;
    };
    ScopeDates scopeDates_;
    bool lastRefresher_ = false;
};

}  // namespace lumbra
