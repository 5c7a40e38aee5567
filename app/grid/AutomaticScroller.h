#pragma once

// Resets the recents grid for the next show once the main window has stayed hidden for five
// minutes: the search text is cleared, the grid scrolls to its top and the first displayed file
// becomes the selection (an empty list clears it). The main-window controller arms it at every
// hide (reset(false)) and disarms it at every show (reset(true)).
//
// The command travels as the signal LBSignal::Recents::Action (ScrollToTop, filterStrClean true),
// so the view model clears the search text and the grid obeys unless its refresh gate is locked.
// The displayed list is read through the refresh gate's reader of the model.
//
// Services: the signals service, the refresh gate and the selection holder come through the
// constructor (none: the process's) and outlive the scroller.
//
// Threads: main thread only; the timer runs on the main queue. Lifetime: owned by the main-window
// controller; destroying it cancels the timer.

#include "platform/dispatch/Dispatch.h"

namespace basalt {
class SignalsService;
}

namespace lumbra {

class RefreshGate;
class SelectionHolder;

class AutomaticScroller {
public:
    struct Services {
        basalt::SignalsService* signals = nullptr;  // none: basalt::Basalt::signals()
        RefreshGate* refreshGate = nullptr;         // none: RefreshGate::shared()
        SelectionHolder* selection = nullptr;       // none: SelectionHolder::shared()
    };

    explicit AutomaticScroller(double scrollAfterSec = 300);
    AutomaticScroller(double scrollAfterSec, Services services);
    ~AutomaticScroller();
    AutomaticScroller(const AutomaticScroller&) = delete;
    AutomaticScroller& operator=(const AutomaticScroller&) = delete;

    // stop true: drops the pending scroll-back. stop false: arms it again, scrollAfterSec from now.
    void reset(bool stop);

    double scrollAfterSec;
    // The pending scroll-back, if any.
    platform::DispatchWorkItemPtr timerCall;

private:
    void fire();

    basalt::SignalsService& signals_;
    RefreshGate& refreshGate_;
    SelectionHolder& selection_;
};

}  // namespace lumbra
