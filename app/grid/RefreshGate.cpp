/*
 * Counts overlapping locks by reason and puts a selection back when the last one goes. Locks of
 * different reasons share one locked period, since isLocked() looks across them all. Its end runs
 * applyPending(), which filters against the list RecentsModel displays at that moment and writes
 * to the shared SelectionHolder.
 */
#include "app/grid/RefreshGate.h"

#include "app/grid/SelectionHolder.h"
#include "app/viewmodel/RecentsModel.h"

namespace lumbra {

RefreshGate& RefreshGate::shared() {
    static auto* gate = new RefreshGate();
    return *gate;
}

bool RefreshGate::isLocked() const {
    // A released reason stays in the map with a count of zero, so a non-empty map does not mean
    // locked.
    for (const auto& [reason, n] : activeLocks)
        if (n > 0) return true;
    return false;
}

int RefreshGate::count(LockReason reason) const {
    auto it = activeLocks.find(reason);
    return it == activeLocks.end() ? 0 : it->second;
}

void RefreshGate::lock(LockReason reason) {
    // Read before the increment: afterwards isLocked() is true, and the first lock would take no
    // snapshot.
    const bool wasLocked = isLocked();
    ++activeLocks[reason];
    if (!wasLocked) selectionSnapshot = SelectionHolder::shared().selection.get();
}

void RefreshGate::unlock(LockReason reason) {
    auto it = activeLocks.find(reason);
    if (it == activeLocks.end() || it->second <= 0) return;
    --it->second;
    if (!isLocked()) applyPending();
}

std::string RefreshGate::lockDescription() const {
    std::string text;
    for (const auto& [reason, n] : activeLocks) {
        if (n <= 0) continue;
        if (!text.empty()) text += ",";
        text += std::string(rawValue(reason)) + ":" + std::to_string(n);
    }
    return text.empty() ? "unlocked" : text;
}

void RefreshGate::applyPending() {
    const auto& displayed = RecentsModel::shared().recentsDisplayed();
    const std::set<platform::URL> shown(displayed.begin(), displayed.end());
    auto assignFrom = [&](const std::optional<std::set<platform::URL>>& parked) {
        if (!parked || parked->empty()) return false;
        std::set<platform::URL> kept;
        for (const auto& url : *parked)
            if (shown.count(url)) kept.insert(url);
        if (kept.empty()) return false;
        auto& selection = SelectionHolder::shared().selection;
        selection.set(kept);
        if (selection.get() != kept) selection.set(kept);
        return true;
    };
    // A parked set that is absent, empty or without a displayed item falls through to the
    // snapshot; if that yields nothing either, the selection stays as it is.
    if (!assignFrom(pendingSelectionUpdate)) assignFrom(selectionSnapshot);
    pendingSelectionUpdate.reset();
    selectionSnapshot.reset();
}

}  // namespace lumbra
