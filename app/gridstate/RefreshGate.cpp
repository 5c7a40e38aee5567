/*
 * Counts locks by reason and, once the last one goes, writes one chosen selection to the holder.
 * The first lock snapshots the holder, callers park what they want in the public fields, and
 * unlock() leads to applyPending(), which tries the sources in order until one yields a displayed
 * item. Releasing the last drag lock can re-enter unlock(), because the waiting flush releases its
 * own lock, so applyPending() must cope with being called again after everything was applied.
 */
#include "app/gridstate/RefreshGate.h"

#include "app/base/LBSignal.h"
#include "app/gridstate/BatchUpdateController.h"
#include "app/gridstate/SelectionHolder.h"

#include "platform/basalt/Basalt.h"
#include "platform/core/Clock.h"
#include "platform/dispatch/Dispatch.h"

#include <chrono>

namespace lumbra {

namespace {

// displayedURLs() returns a reference, so the empty result has to outlive the call.
const std::vector<platform::URL>& emptyList() {
    static const std::vector<platform::URL> empty;
    return empty;
}

}  // namespace

std::optional<RefreshGate::LockReason> RefreshGate::reason(std::string_view raw) {
    // The reasons are listed by hand: a new LockReason is not found from its text until it is
    // added here.
    for (auto r : {LockReason::drag, LockReason::tabSwitch, LockReason::restoreSelection})
        if (rawValue(r) == raw) return r;
    return std::nullopt;
}

RefreshGate& RefreshGate::shared() {
    static auto* gate = new RefreshGate();
    return *gate;
}

// The service is captured by reference, so it must outlive this sender and the copies that delayed
// scrolls take of it.
RefreshGate::RefreshGate(basalt::SignalsService& signals)
    : sendAction([&signals](const LBCAction& action) { signals.send(LBSignal::Recents::Action{action, false}); }) {}

SelectionHolder& RefreshGate::holderRef() const { return holder ? *holder : SelectionHolder::shared(); }

const std::vector<platform::URL>& RefreshGate::displayedURLs() const {
    return displayed.urls ? displayed.urls() : emptyList();
}

// The range check guards the list[] accesses made with the result. With four displayed URLs, an
// index of -1 or 4 counts as not displayed.
std::optional<long> RefreshGate::displayedIndex(const ItemID& id) const {
    if (!displayed.index) return std::nullopt;
    const auto index = displayed.index(id);
    if (!index || *index < 0 || *index >= long(displayedURLs().size())) return std::nullopt;
    return index;
}

void RefreshGate::lock(LockReason r) {
    // Read before the increment, after which isLocked() would be true for every caller and no
    // snapshot would be taken.
    const bool wasLocked = isLocked();
    ++activeLocks[r];
    if (wasLocked) return;
    selectionSnapshot = holderRef().selection.get();
    selectionSnapshotIDs = holderRef().selectedIDs.get();
}

void RefreshGate::unlock(LockReason r) {
    const auto it = activeLocks.find(r);
    if (it == activeLocks.end() || it->second <= 0) return;
    --it->second;
    if (r == LockReason::drag) {
        // Other drag locks remain, so the gate is still locked and a waiting flush must go on
        // waiting.
        if (it->second > 0) return;
        // A gate without a burst controller (a test's) has no flush waiting for the drag.
        if (batch && batch->pendingFlushAfterDrag) {
            batch->pendingFlushAfterDrag = false;
            // With drag:1 and restoreSelection:1 held, flush() parks its identities and releases
            // restoreSelection, and that nested unlock() already applies them. The check below
            // then calls applyPending() a second time, which returns early if nothing has been
            // parked since.
            batch->flush();
        }
    }
    if (!isLocked()) applyPending();
}

bool RefreshGate::isLocked() const {
    // Released reasons stay in the map with a count of 0, so the counts decide, not whether the
    // map is empty.
    for (const auto& [reason, count] : activeLocks)
        if (count > 0) return true;
    return false;
}

int RefreshGate::lockCount(LockReason r) const {
    const auto it = activeLocks.find(r);
    return it == activeLocks.end() ? 0 : it->second;
}

std::string RefreshGate::lockDescription() const {
    std::string out;
    for (const auto& [reason, count] : activeLocks) {
        if (count <= 0) continue;
        if (!out.empty()) out += ",";
        out += std::string(rawValue(reason)) + ":" + std::to_string(count);
    }
    return out.empty() ? "unlocked" : out;
}

void RefreshGate::clearExternalDragSource() {
    sourceFolderForExternalDrag.reset();
    sourceFolderIDForExternalDrag.reset();
}

void RefreshGate::applyPending() {
    if (!pendingSelectionUpdate && !pendingSelectionIDs && !pendingDropTargetID && !sourceFolderIDForExternalDrag &&
        !selectionSnapshot && !selectionSnapshotIDs)
        return;
    SelectionHolder& holder = holderRef();
    const auto& list = displayedURLs();

    // Selects the displayed items of the identities, identities first so the derived ones win.
    const auto applyIDs = [&](const std::unordered_set<ItemID>& ids) {
        std::unordered_set<ItemID> kept;
        std::set<platform::URL> urls;
        for (const auto& id : ids) {
            if (const auto index = displayedIndex(id)) {
                kept.insert(id);
                urls.insert(list[std::size_t(*index)]);
            }
        }
        // Returning before the holder is touched lets the next source be tried on an unchanged
        // selection.
        if (kept.empty()) return false;
        // When the identities derived from the URLs equal this set, syncSelectedIDs() publishes
        // nothing more, so its observers see a single change.
        holder.selectedIDs.set(std::move(kept));
        holder.setSelectionSticky(urls);
        return true;
    };
    const auto applyURLs = [&](const std::set<platform::URL>& wanted) {
        std::set<platform::URL> shown;
        for (const auto& url : list)
            if (wanted.count(url)) shown.insert(url);
        if (shown.empty()) return false;
        holder.setSelectionSticky(shown);
        return true;
    };
    const auto applyOne = [&](const ItemID& id) -> std::optional<platform::URL> {
        const auto index = displayedIndex(id);
        if (!index) return std::nullopt;
        const platform::URL url = list[std::size_t(*index)];
        holder.selectedIDs.set({id});
        holder.setSelectionSticky({url});
        dropTargetAppliedAt = platform::Clock::current().now();
        return url;
    };

    bool applied = false;
    // Both halves are needed. They are cleared even when the identity is not displayed, so a
    // missing target is not tried again at a later unlock.
    if (pendingDropTargetID && pendingDropTargetURL) {
        if (const auto url = applyOne(*pendingDropTargetID)) {
            applied = true;
            // Copied so that the delayed item does not refer to the gate, which may be gone or
            // have another sender 50 ms later.
            auto send = sendAction;
            platform::DispatchQueue::main()->asyncAfter(platform::DispatchTime::now() + std::chrono::milliseconds(50),
                                                        [send, url = *url] {
                                                            if (send) send(LBCAction::ScrollToItem(url));
                                                        });
        }
        pendingDropTargetID.reset();
        pendingDropTargetURL.reset();
    }
    // Each step runs only while nothing has been applied. With parked identities {gone} and
    // snapshot identities {a}, the first call returns false and the second selects a.
    if (!applied && pendingSelectionIDs && !pendingSelectionIDs->empty()) applied = applyIDs(*pendingSelectionIDs);
    if (!applied && selectionSnapshotIDs && !selectionSnapshotIDs->empty()) applied = applyIDs(*selectionSnapshotIDs);
    if (!applied && pendingSelectionUpdate && !pendingSelectionUpdate->empty())
        applied = applyURLs(*pendingSelectionUpdate);
    if (!applied && selectionSnapshot && !selectionSnapshot->empty()) applied = applyURLs(*selectionSnapshot);
    if (!applied && sourceFolderIDForExternalDrag && sourceFolderForExternalDrag)
        applyOne(*sourceFolderIDForExternalDrag);

    // The sources that lost are dropped as well; otherwise a stale one could win at the end of a
    // later, unrelated lock.
    clearExternalDragSource();
    pendingSelectionUpdate.reset();
    pendingSelectionIDs.reset();
    selectionSnapshot.reset();
    selectionSnapshotIDs.reset();
}

}  // namespace lumbra
