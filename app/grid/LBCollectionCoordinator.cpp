/*
 * Copies the selection both ways between grid positions and the holder's URLs, with isSyncing set
 * during its own writes so that a copy does not come back as a new assignment. Grid to holder goes
 * through syncFromGrid(), which ends by recording the person's choice; holder to grid goes through
 * applyHolderSelection(), run by the subscription or called directly. Both translate through the
 * handler's current item list, so an index means something only until that list changes. Without a
 * view both directions do nothing.
 */
#include "app/grid/LBCollectionCoordinator.h"

#include "app/grid/InternalCollectionView.h"
#include "app/gridstate/BatchUpdateController.h"
#include "app/gridstate/RefreshGate.h"

#include "platform/core/Clock.h"
#include "platform/dispatch/Dispatch.h"

namespace lumbra {

namespace {

// items() returns a reference, so the empty answer has to live in a static; a local vector would
// be gone before the caller reads it.
const std::vector<std::optional<platform::URL>>& noItems() {
    static const std::vector<std::optional<platform::URL>> none;
    return none;
}

}  // namespace

// Also true when no drop was recorded. The limit is inclusive: 1.9 s after the drop gives false,
// exactly 2.0 s gives true.
bool LBCollectionCoordinator::dropCooldownOver() const {
    const auto at = refreshGate.dropTargetAppliedAt;
    return !at || platform::Clock::current().now().timeIntervalSince(*at) >= 2.0;
}

LBCollectionCoordinator::LBCollectionCoordinator(SelectionHolder& holder, const GridServices& services)
    : selectionHolder(holder),
      refreshGate(services.refreshGate ? *services.refreshGate : RefreshGate::shared()),
      batch(services.batch ? *services.batch : BatchUpdateController::shared()) {}

// The subscription is stored in the coordinator itself, so its closure holds it weakly; a strong
// pointer would form a cycle. Shared ownership also matters to applyHolderSelection(), whose
// weak_from_this() yields nothing for an object no shared_ptr owns.
std::shared_ptr<LBCollectionCoordinator> LBCollectionCoordinator::make(SelectionHolder& holder,
                                                                       const GridServices& services) {
    auto coordinator = std::make_shared<LBCollectionCoordinator>(holder, services);
    std::weak_ptr<LBCollectionCoordinator> weak = coordinator;
    coordinator->selectionCancellable =
        holder.selection.publisher().dropFirst().sink([weak](const std::set<platform::URL>& value) {
            auto self = weak.lock();
            // An assignment that arrives while the gate is locked is dropped here, not queued; the
            // view catches up at a later assignment or a direct applyHolderSelection() call.
            if (!self || self->isSyncing || self->refreshGate.isLocked()) return;
            self->applyHolderSelection(value);
        });
    return coordinator;
}

const std::vector<std::optional<platform::URL>>& LBCollectionCoordinator::items() const {
    if (collectionView && collectionView->handler) return collectionView->handler->items();
    return noItems();
}

// Positions outside the list and slots without a URL are left out: with the list [A, none, B], the
// indexes {0, 1, 5} give {A}.
std::set<platform::URL> LBCollectionCoordinator::urls(const platform::IndexSet& indexes) const {
    const auto& list = items();
    std::set<platform::URL> out;
    for (int i : indexes)
        if (i >= 0 && i < int(list.size()) && list[std::size_t(i)]) out.insert(*list[std::size_t(i)]);
    return out;
}

// Walks the list, not the set, so a URL listed twice yields both positions: {B} in [A, B, B] gives
// {1, 2}.
platform::IndexSet LBCollectionCoordinator::indexes(const std::set<platform::URL>& wanted) const {
    platform::IndexSet out;
    if (wanted.empty()) return out;
    const auto& list = items();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] && wanted.count(*list[i])) out.insert(int(i));
    return out;
}

std::unordered_set<ItemID> LBCollectionCoordinator::itemIDs(const platform::IndexSet& indexes) const {
    std::unordered_set<ItemID> out;
    for (const auto& url : urls(indexes)) out.insert(ItemID(url));
    return out;
}

void LBCollectionCoordinator::syncFromGrid() {
    if (!collectionView) return;
    if (refreshGate.lockCount(RefreshGate::LockReason::drag) > 0) return;
    const platform::IndexSet selected = collectionView->selectionIndexes();
    const auto selectedURLs = urls(selected);
    // The identities can differ although the URLs agree, so they are compared separately. The
    // choice is recorded even when nothing changed.
    if (selectedURLs == selectionHolder.selection.get()) {
        auto ids = itemIDs(selected);
        if (ids != selectionHolder.selectedIDs.get()) selectionHolder.selectedIDs.set(std::move(ids));
        keepUserChoice();
        return;
    }
    isSyncing = true;
    selectionHolder.setSelection(selectedURLs);
    isSyncing = false;
    selectionHolder.selectedIDs.set(itemIDs(selected));
    keepUserChoice();
}

void LBCollectionCoordinator::keepUserChoice() {
    ++selectionHolder.userChoices;
    const auto& urls = selectionHolder.selection.get();
    const auto& ids = selectionHolder.selectedIDs.get();
    if (batch.isBatchUpdate) {
        batch.frozenSelectionURLs = urls;
        batch.frozenSelectionIDs = ids;
    }
    if (!refreshGate.isLocked()) return;
    refreshGate.selectionSnapshot = urls;
    refreshGate.selectionSnapshotIDs = ids;
    // Only an update already waiting is replaced; an absent one stays absent.
    if (refreshGate.pendingSelectionUpdate) refreshGate.pendingSelectionUpdate = urls;
    if (refreshGate.pendingSelectionIDs) refreshGate.pendingSelectionIDs = ids;
}

void LBCollectionCoordinator::applyHolderSelection(const std::optional<std::set<platform::URL>>& announced) {
    if (!collectionView) return;
    const std::set<platform::URL> selection = announced ? *announced : selectionHolder.selection.get();
    platform::IndexSet target = indexes(selection);
    const auto& list = items();
    if (selection.empty() && !list.empty()) {
        // The view takes position 0 in this call, but the holder is written later: it announces
        // before it stores, so a write from inside the announcement would be overwritten by the
        // empty value being assigned.
        if (!refreshGate.isLocked() && !batch.isBatchUpdate && !batch.pendingFlushAfterDrag && dropCooldownOver() && list[0]) {
            target = {0};
            const platform::URL first = *list[0];
            std::weak_ptr<LBCollectionCoordinator> weak = weak_from_this();
            platform::DispatchQueue::main()->async([weak, first] {
                auto self = weak.lock();
                if (!self) return;
                // A turn has passed, so a lock, a waiting flush or a new drop may have appeared
                // since the first test.
                if (self->refreshGate.isLocked() || self->batch.pendingFlushAfterDrag || !self->dropCooldownOver())
                    return;
                self->isSyncing = true;
                self->selectionHolder.setSelection({first});
                self->selectionHolder.selectedIDs.set({ItemID(first)});
                self->isSyncing = false;
            });
        }
    }
    InternalCollectionView* view = collectionView;
    if (view->handler && view->handler->isHandlingShiftArrow()) return;
    if (view->selectionIndexes() == target) return;
    // The two calls must stay paired: a return between them would leave the controller in its
    // restoring state.
    if (view->handler) view->handler->setRestoringSelection(true);
    view->setSelectionIndexes(target);
    if (view->handler) view->handler->setRestoringSelection(false);
}

}  // namespace lumbra
