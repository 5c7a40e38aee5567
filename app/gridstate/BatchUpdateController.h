#pragma once

// Brackets bursts of file-system changes that the recents watcher applies to the list, so the
// grid's selection survives them. The first beginBatch() of a burst freezes the selection (by URL
// and by identity) and takes a restoreSelection lock on the refresh gate; every scheduleFlush()
// restarts a 0.35 s debounce; the flush translates the frozen identities to the current displayed
// list, parks them in the gate, releases the lock (the gate applies them once no other lock is
// held) and announces the flush. A flush that comes due during a drag out of the grid waits for
// the drag lock to go (pendingFlushAfterDrag); the gate runs it then.
//
//   auto& batch = BatchUpdateController::shared();
//   batch.beginBatch();       // per applied change
//   batch.scheduleFlush();
//   batch.flushNow();         // the main window, when it shows: settle before the user looks
//
// `batchFlushed` is called after every completed flush; the recents model installs it (it sends
// on the model's subject the watcher listens to).
//
// Threads: main thread only; the debounce runs on the main queue. Lifetime: shared() is made by the
// engine's start-up over the shared refresh gate, never freed; another instance (tests) cancels its
// pending flush when destroyed and must not outlive its gate.

#include "app/gridstate/RefreshGate.h"
#include "app/model/ItemID.h"

#include "platform/core/URL.h"
#include "platform/dispatch/Dispatch.h"

#include <functional>
#include <optional>
#include <set>
#include <unordered_set>

namespace lumbra {

class BatchUpdateController {
public:
    static BatchUpdateController& shared();
    // A controller that brackets bursts on `gate` (its selection holder is the gate's).
    explicit BatchUpdateController(RefreshGate& gate = RefreshGate::shared());
    ~BatchUpdateController();
    BatchUpdateController(const BatchUpdateController&) = delete;
    BatchUpdateController& operator=(const BatchUpdateController&) = delete;

    // Opens a burst when none is open (freezing the selection, locking the gate); counts the event.
    void beginBatch();
    // Restarts the debounce: flush() runs debounceInterval after the latest call.
    void scheduleFlush();
    // Ends the burst (see above); nothing without an open burst.
    void flush();
    // Cancels the pending debounced flush, if any, and flushes at once.
    void flushNow();

    bool isBatchUpdate = false;
    std::optional<std::unordered_set<ItemID>> frozenSelectionIDs;
    std::optional<std::set<platform::URL>> frozenSelectionURLs;
    // The pending debounced flush, if any.
    platform::DispatchWorkItemPtr debounceWorkItem;
    // Events of the open burst (the watcher reads it for its log lines).
    int batchEventCount = 0;
    double debounceInterval = 0.35;
    bool pendingFlushAfterDrag = false;

    std::function<void()> batchFlushed;

private:
    RefreshGate& gate_;
};

}  // namespace lumbra
