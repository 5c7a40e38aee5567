#pragma once

// Brings the recents grid back to its top some time after the main window was hidden, so the
// next show starts at the newest files. The grid does not exist yet, so the scroll-back itself has
// nothing to move; the timer keeps the timing the main-window controller relies on.

#include "platform/dispatch/Dispatch.h"

namespace lumbra {

class AutomaticScroller {
public:
    explicit AutomaticScroller(double scrollAfterSec = 300) : scrollAfterSec(scrollAfterSec) {}
    ~AutomaticScroller();
    AutomaticScroller(const AutomaticScroller&) = delete;
    AutomaticScroller& operator=(const AutomaticScroller&) = delete;

    // stop true: drops the pending scroll-back. stop false: replaces it by a one-shot timer of
    // scrollAfterSec seconds on the main queue.
    void reset(bool stop);

    double scrollAfterSec;
    // The pending scroll-back, if any.
    platform::DispatchWorkItemPtr timerCall;
    // How many scroll-backs ran (they have nothing to scroll yet).
    int scrollBacks = 0;
};

}  // namespace lumbra
