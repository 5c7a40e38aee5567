#pragma once

// Counts locks on the recents grid's refreshes by reason. While any lock is held, scrolling to the
// top and selection changes are parked here; when the last lock goes, the parked selection is
// applied (pendingSelectionUpdate, else the selection at the first lock, each narrowed to the
// displayed items) and everything parked is cleared.
//
// So far only the tab switch's parts exist: no drop targets, no batch selections by identity.
// Main thread only. Made on first use, never freed.

#include "platform/core/URL.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace lumbra {

class RefreshGate {
public:
    enum class LockReason { drag, tabSwitch, restoreSelection };
    static constexpr std::string_view rawValue(LockReason reason) {
        switch (reason) {
        case LockReason::drag: return "drag";
        case LockReason::tabSwitch: return "tabSwitch";
        case LockReason::restoreSelection: return "restoreSelection";
        }
        return {};
    }

    static RefreshGate& shared();

    // Adds one lock; the first lock of any reason takes a snapshot of the selection.
    void lock(LockReason reason);
    // Removes one lock (never below 0; without a lock of that reason nothing happens). When no
    // lock is left, applies what was parked.
    void unlock(LockReason reason);
    bool isLocked() const;
    int count(LockReason reason) const;
    // "tabSwitch:1,drag:2"; "unlocked" without locks.
    std::string lockDescription() const;

    std::map<LockReason, int> activeLocks;
    bool pendingScrollToTop = false;
    std::optional<std::set<platform::URL>> selectionSnapshot;
    std::optional<std::set<platform::URL>> pendingSelectionUpdate;

private:
    RefreshGate() = default;
    void applyPending();
};

}  // namespace lumbra
