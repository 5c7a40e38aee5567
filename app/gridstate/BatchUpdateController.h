#pragma once

// Brackets bursts of list updates for the recents grid: while a burst runs the selection is frozen,
// and a debounced flush releases it. The grid does not exist yet, so nothing is ever frozen; the
// main-window controller still ends a pending burst at every show.

#include "platform/dispatch/Dispatch.h"

namespace lumbra {

class BatchUpdateController {
public:
    // The one controller of the process.
    static BatchUpdateController& shared();

    // Ends a burst at once.
    void flush();
    // Cancels the pending debounced flush, if any, and ends the burst at once.
    void flushNow();

    // The pending debounced flush, if any.
    platform::DispatchWorkItemPtr debounceWorkItem;
    int flushCount = 0;

private:
    BatchUpdateController() = default;
};

}  // namespace lumbra
