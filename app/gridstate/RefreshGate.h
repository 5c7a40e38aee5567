#pragma once

// Holds the recents grid's selection steady while the list under it changes. Locks are counted
// by reason: a drag out of the grid, the filter-tab switch, and a burst of file-system changes
// (BatchUpdateController) or the drag end's resynchronisation. While any lock is held, writers
// park the selection they want here instead of applying it; when the last lock goes, the gate
// applies what was parked, first source that yields something wins:
//   1. a pending drop target (the folder that just received files), then a scroll to it;
//   2. the identities a burst froze; 3. the identities selected when the first lock was taken;
//   4. a parked URL selection (tab switch, the model); 5. the URLs selected at the first lock;
//   6. the grouped folder a drag out of the grid started from.
// Identities and URLs that are no longer displayed are dropped; a source that maps to nothing
// gives way to the next, and when none yields anything the selection stays as it is.
//
//   auto& gate = RefreshGate::shared();
//   gate.lock(RefreshGate::LockReason::tabSwitch);
//   gate.pendingSelectionUpdate = {first};
//   gate.unlock(RefreshGate::LockReason::tabSwitch);   // applies {first}
//
// The gate reads the displayed list through `displayed`, which the recents model installs when
// it is made (until then the list reads as empty and nothing parked can be applied). It posts no
// notification.
//
// Threads: main thread only, no locks. Lifetime: shared() is made on first use, never freed.
// Cost: applying maps each parked identity through the model's position map (one lookup each).

#include "app/base/LBCAction.h"
#include "app/model/ItemID.h"
#include "platform/basalt/Basalt.h"

#include "platform/core/Date.h"
#include "platform/core/URL.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace lumbra {

class BatchUpdateController;
class SelectionHolder;

class RefreshGate {
public:
    enum class LockReason { drag, tabSwitch, restoreSelection };
    static constexpr std::string_view rawValue(LockReason reason) {
        switch (reason) {
        case LockReason::drag:
            return "drag";
        case LockReason::tabSwitch:
            return "tabSwitch";
        case LockReason::restoreSelection:
            return "restoreSelection";
        }
        return {};
    }
    // The reason of a raw value; none for any other text.
    static std::optional<LockReason> reason(std::string_view rawValue);

    // What the gate reads of the displayed list; the recents model installs it.
    struct DisplayedList {
        std::function<const std::vector<platform::URL>&()> urls;
        std::function<std::optional<long>(const ItemID&)> index;
    };

    static RefreshGate& shared();
    // Grid commands go to `signals`.
    explicit RefreshGate(basalt::SignalsService& signals = basalt::Basalt::signals());

    // Adds one lock; a lock that finds the gate unlocked takes the selection snapshot.
    void lock(LockReason reason);
    // Removes one lock (nothing at all without a lock of that reason). Releasing the last drag
    // lock first runs a flush that waited for it; releasing the last lock applies what was parked.
    void unlock(LockReason reason);
    bool isLocked() const;
    int lockCount(LockReason reason) const;
    // "drag:1,tabSwitch:2" for the positive counts; "unlocked" without locks.
    std::string lockDescription() const;
    void clearExternalDragSource();

    std::map<LockReason, int> activeLocks;
    bool pendingScrollToTop = false;
    std::optional<std::set<platform::URL>> selectionSnapshot;
    std::optional<std::unordered_set<ItemID>> selectionSnapshotIDs;
    std::optional<ItemID> pendingDropTargetID;
    std::optional<platform::URL> pendingDropTargetURL;
    std::optional<platform::URL> sourceFolderForExternalDrag;
    std::optional<ItemID> sourceFolderIDForExternalDrag;
    std::optional<platform::Date> dropTargetAppliedAt;
    std::optional<std::set<platform::URL>> pendingSelectionUpdate;
    std::optional<std::unordered_set<ItemID>> pendingSelectionIDs;

    DisplayedList displayed;
    // The holder the gate reads and writes; the shared one unless a test gives another.
    SelectionHolder* holder = nullptr;
    // The burst controller whose flush may wait for the drag lock (the engine's start-up gives the
    // shared gate the shared controller); none: no flush waits.
    BatchUpdateController* batch = nullptr;
    // Sends a grid command as the signal does (the scroll to an applied drop target); over the
    // signals service the gate was made with unless a test gives another.
    std::function<void(const LBCAction&)> sendAction;

    // The displayed list as the gate sees it (empty until the model installs its reader).
    const std::vector<platform::URL>& displayedURLs() const;
    // The displayed position of an identity, when it is inside the list.
    std::optional<long> displayedIndex(const ItemID& id) const;

private:
    void applyPending();
    SelectionHolder& holderRef() const;
};

}  // namespace lumbra
