#pragma once

// The rebuild of the recents index: empties the result caches, queues a full re-index and stays
// running until the recents list, after having reloaded for this rebuild, is ready again, or for at
// most 120 s. A reload that was already running when the rebuild started does not count as its end:
// only a loading state seen after the rebuild's re-index was queued, followed by ready, does.
//
//   RebuildIndexCommand rebuild(Caches::shared(), RecentsModel::shared().recentsReady);
//   rebuild.rebuildRecentsIndex();   // or requestAutomatic() for the settings' rebuilds
//
// The application delegate owns the one the menus use. Main thread; time from the injectable clock.

#include "app/viewmodel/Caches.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/reactive/Cancellable.h"
#include "platform/reactive/Published.h"

#include <memory>

namespace lumbra {

class RebuildIndexCommand {
public:
    static constexpr double timeoutSeconds = 120.0;
    static constexpr double retrySeconds = 0.5;

    // Where the rebuild stands.
    enum class Phase {
        idle,
        queued,   // started; its re-index is not queued yet, so a state seen now is an older reload's
        waiting,  // its re-index is queued: waiting for the list to start loading
        loading,  // the list is loading for this rebuild: its next ready ends the rebuild
    };

    RebuildIndexCommand(Caches& caches, platform::Published<bool>& recentsReady);
    ~RebuildIndexCommand();
    RebuildIndexCommand(const RebuildIndexCommand&) = delete;
    RebuildIndexCommand& operator=(const RebuildIndexCommand&) = delete;

    // Starts a rebuild (a running one is restarted).
    void rebuildRecentsIndex();
    // The settings' automatic rebuild: now when idle, else one retry (at most) that polls every
    // 0.5 s and starts once the running rebuild has ended.
    void requestAutomatic();

    Phase phase() const { return phase_; }
    bool rebuildInProgress() const { return phase_ != Phase::idle; }
    bool rebuildRetryPending() const { return rebuildRetryPending_; }

private:
    void end();
    // Re-tries the rebuild once the running one has ended, polling every 0.5 s.
    void scheduleRebuildRetry();

    Caches& caches_;
    platform::Published<bool>& recentsReady_;
    Phase phase_ = Phase::idle;
    unsigned generation_ = 0;  // which rebuildRecentsIndex() a queued block belongs to
    bool rebuildRetryPending_ = false;
    std::shared_ptr<platform::AnyCancellable> rebuildReadySubscription_;
    platform::DispatchWorkItemPtr rebuildTimeout_;
    platform::DispatchWorkItemPtr retry_;
    // Held weakly by queued blocks: the command may go before they run.
    std::shared_ptr<RebuildIndexCommand*> self_ = std::make_shared<RebuildIndexCommand*>(this);
};

}  // namespace lumbra
