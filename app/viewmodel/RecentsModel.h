#pragma once

// The model behind the main window's list of recent files: what the user chose (search text, kind,
// time scope) and the displayed list the grid shows. Made at launch once the onboarding has been
// passed.
//
// Making it makes the one recents watcher (RecentsWatcher2), which starts the initial load and the
// live pipeline; the model reads the list's readiness from the list state whenever the watcher
// toggles recentsRefresher. The displayed list is not fed from the list state yet: it changes only
// through setRecentsDisplayed(), and every change of the kind or the time scope is settled
// (displayedSettled) without a new list.
//
//   auto& model = RecentsModel::shared();        // creates and starts the watcher
//   model.recentsReady.publisher().sink(...);     // the chosen kind's list is loaded
//   RecentsModel::batchFlushed().send();          // a burst of list updates ended (the grid)
//
// Main thread only. shared() is made on first use, never freed; tests make their own models
// around their own watchers.

#include "app/model/FileFilterMode.h"
#include "app/model/ItemID.h"
#include "app/viewmodel/RecentsTimeScope.h"

#include "platform/core/URL.h"
#include "platform/reactive/CancellableBag.h"
#include "platform/reactive/PassthroughSubject.h"
#include "platform/reactive/Published.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace lumbra {

class RecentsStore;
class RecentsWatcher2;

// One rename, old and new location.
struct RecentsRenameMapping {
    platform::URL old;
    platform::URL new_;
    friend bool operator==(const RecentsRenameMapping&, const RecentsRenameMapping&) = default;
};

// Renames the grid can apply to its tiles without reloading: the identities of the renamed items
// (resource identifiers of the new locations; none for an item whose identifier cannot be read)
// and every rename of the batch, in order.
struct LightweightRenamePayload {
    std::vector<ItemID> renamedIDs;
    std::vector<RecentsRenameMapping> mapping;
    friend bool operator==(const LightweightRenamePayload&, const LightweightRenamePayload&) = default;
};

class RecentsModel {
public:
    // Makes the watcher the model owns; called once by the constructor.
    using WatcherFactory = std::function<std::shared_ptr<RecentsWatcher2>()>;

    // The cap of every displayed list.
    static constexpr int maxItems = 2000;

    // Made on first use, never freed.
    static RecentsModel& shared();
    // Whether shared() has made the model already.
    static bool exists();
    // The factory shared() makes its watcher with (before its first call; default: the real
    // watcher). The shell's tests give one that makes none, so a launch in a test loads nothing.
    static void setWatcherFactory(WatcherFactory factory);

    // A model around its own watcher and list state (tests); a factory giving none leaves the
    // model without a watcher (its list is then never ready).
    explicit RecentsModel(WatcherFactory makeWatcher, RecentsStore* store = nullptr);
    ~RecentsModel();
    RecentsModel(const RecentsModel&) = delete;
    RecentsModel& operator=(const RecentsModel&) = delete;

    // The one watcher; none only in tests that ask for none.
    std::shared_ptr<RecentsWatcher2> recentsWatcher;
    // Whether the list state has the kind ready: images, documents, video and audio stand for
    // themselves, every other kind for the all-recents list.
    bool readiness(FileFilterMode mode) const;

    // The search text; the kind; the time scope of the all-recents list.
    platform::Published<std::string> filterStr{std::string()};
    platform::Published<FileFilterMode> fileFilterMode{FileFilterMode::allRecents};
    platform::Published<RecentsTimeScope> recentsTimeScope{RecentsTimeScope::all};

    // The displayed list, in grid order: the synchronous truth other parts read.
    const std::vector<platform::URL>& recentsDisplayed() const { return recentsDisplayed_; }
    // Replaces the displayed list; recentsDisplayedPublished follows on the next main-queue turn
    // unless a newer list has replaced it meanwhile.
    void setRecentsDisplayed(std::vector<platform::URL> list);
    // The 0-based position of an item in the displayed list (the first occurrence), or none. The
    // positions are built at the first ask after each new list.
    std::optional<long> index(const ItemID& id) const;

    // The displayed list as views observe it.
    platform::Published<std::vector<platform::URL>> recentsDisplayedPublished{std::vector<platform::URL>{}};

    // True once the list is loaded, false while it (re)loads. Main thread.
    platform::Published<bool> recentsReady{false};
    // Flipped on every typed key that should continue in the search field.
    platform::Published<bool> focusStateHack{false};

    // Every wholesale replacement of the displayed list (the grid's source).
    static platform::PassthroughSubject<std::vector<platform::URL>>& displayedReplaced();
    // The model has settled the displayed list for a kind after a change of the kind or the time
    // scope, whether the list changed or not: sent on the main queue after the list (if any) is
    // published. One report per change; the main window's tab switch waits for it.
    static platform::PassthroughSubject<FileFilterMode>& displayedSettled();
    // A burst of list updates ended (the grid's batch-update controller); the watcher listens.
    static platform::PassthroughSubject<platform::Void>& batchFlushed();
    // Renames the grid applies to its tiles in place (the watcher sends them).
    static platform::PassthroughSubject<LightweightRenamePayload>& lightweightRenames();

private:
    RecentsStore& store() const;
    RecentsStore* store_ = nullptr;
    std::vector<platform::URL> recentsDisplayed_;
    mutable std::optional<std::unordered_map<ItemID, long>> displayIndexMap_;
    platform::CancellableBag bag_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumbra
