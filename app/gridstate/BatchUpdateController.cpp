/*
 * Runs the open, debounce and flush steps of a burst on a refresh gate, with isBatchUpdate true
 * from the burst's first event until a flush gets past the drag check. That flush closes the
 * burst's own state first, parks the translated selection second and releases the gate's lock
 * last, because the release is what may apply the parked values.
 */
#include "app/gridstate/BatchUpdateController.h"

#include "app/base/StartedInstance.h"
#include "app/gridstate/RefreshGate.h"
#include "app/gridstate/SelectionHolder.h"

#include <chrono>

namespace lumbra {

BatchUpdateController& BatchUpdateController::shared() {
    return StartedInstance<BatchUpdateController>::instance("BatchUpdateController");
}

BatchUpdateController::BatchUpdateController(RefreshGate& gate) : gate_(gate) {}

BatchUpdateController::~BatchUpdateController() {
    if (debounceWorkItem) debounceWorkItem->cancel();
}

void BatchUpdateController::beginBatch() {
    if (!isBatchUpdate) {
        auto& gate = gate_;
        SelectionHolder& holder = gate.holder ? *gate.holder : SelectionHolder::shared();
        isBatchUpdate = true;
        batchEventCount = 0;
        // Kept apart from the gate's own snapshot: when another lock is already held, that
        // snapshot dates from the earlier lock, while these sets hold the selection at the burst's
        // start.
        frozenSelectionIDs = holder.selectedIDs.get();
        frozenSelectionURLs = holder.selection.get();
        gate.lock(RefreshGate::LockReason::restoreSelection);
    }
    ++batchEventCount;
}

void BatchUpdateController::scheduleFlush() {
    if (debounceWorkItem) debounceWorkItem->cancel();
    // The item names the controller directly: a destroyed controller cancels it first.
    debounceWorkItem = platform::DispatchWorkItem::make([this] { flush(); });
    // duration<double> counts seconds, so 0.35 becomes 350,000,000 ns.
    const auto delay =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(debounceInterval));
    platform::DispatchQueue::main()->asyncAfter(platform::DispatchTime::now() + delay, debounceWorkItem);
}

void BatchUpdateController::flush() {
    if (!isBatchUpdate) return;
    auto& gate = gate_;
    // The burst, its frozen sets and its restoreSelection lock all stay in place here.
    // RefreshGate::unlock() lowers the drag count before it calls flush() again, so that second
    // run gets past this check.
    if (gate.lockCount(RefreshGate::LockReason::drag) > 0) {
        pendingFlushAfterDrag = true;
        return;
    }
    const auto ids = std::move(frozenSelectionIDs);
    const auto urls = std::move(frozenSelectionURLs);
    // Cleared before the unlock and batchFlushed below, so a beginBatch() made from either opens a
    // new burst instead of counting into this one.
    isBatchUpdate = false;
    // A moved-from optional still holds a value; reset() is what empties it.
    frozenSelectionIDs.reset();
    frozenSelectionURLs.reset();
    debounceWorkItem.reset();
    pendingFlushAfterDrag = false;

    const auto& list = gate.displayedURLs();
    // The frozen URLs serve only when no identities were frozen. If identities were frozen but
    // none is displayed any more, nothing is parked here and the gate falls back on its other
    // sources.
    if (ids && !ids->empty()) {
        std::unordered_set<ItemID> keptIDs;
        std::set<platform::URL> keptURLs;
        for (const auto& id : *ids) {
            if (const auto index = gate.displayedIndex(id)) {
                keptIDs.insert(id);
                keptURLs.insert(list[std::size_t(*index)]);
            }
        }
        if (!keptIDs.empty()) {
            gate.pendingSelectionUpdate = std::move(keptURLs);
            gate.pendingSelectionIDs = std::move(keptIDs);
        }
    } else if (urls && !urls->empty()) {
        std::set<platform::URL> shown;
        for (const auto& url : list)
            if (urls->count(url)) shown.insert(url);
        if (!shown.empty()) gate.pendingSelectionUpdate = std::move(shown);
    }
    gate.unlock(RefreshGate::LockReason::restoreSelection);
    if (batchFlushed) batchFlushed();
}

// Under a drag lock this leaves the burst open with no debounce pending; the end of the drag then
// runs the flush.
void BatchUpdateController::flushNow() {
    if (debounceWorkItem) {
        debounceWorkItem->cancel();
        debounceWorkItem.reset();
    }
    flush();
}

}  // namespace lumbra
