/*
 * Runs the index rebuild as a small state machine on the main queue. A start subscribes to the
 * ready flag, queues a marker block and then resets the caches, in that order; end() returns to
 * idle, called by the ready flag or by the time-out. Automatic requests made meanwhile collapse
 * into one polling retry.
 */
#include "app/viewmodel/RebuildIndexCommand.h"

#include "app/base/Log.h"

namespace lumbra {

RebuildIndexCommand::RebuildIndexCommand(Caches& caches, platform::Published<bool>& recentsReady)
    : caches_(caches), recentsReady_(recentsReady) {}

// Nulling the shared slot makes blocks that still hold it return early.
RebuildIndexCommand::~RebuildIndexCommand() {
    *self_ = nullptr;
    if (rebuildTimeout_) rebuildTimeout_->cancel();
    if (retry_) retry_->cancel();
}

void RebuildIndexCommand::rebuildRecentsIndex() {
    phase_ = Phase::queued;
    const unsigned generation = ++generation_;
    Log::recents().notice("Rebuild index started");

    std::weak_ptr<RebuildIndexCommand*> weak = self_;
    rebuildReadySubscription_ = std::make_shared<platform::AnyCancellable>(
        recentsReady_.publisher().sink([weak, generation](bool ready) {
            auto self = weak.lock();
            if (!self || !*self || (*self)->generation_ != generation) return;
            RebuildIndexCommand& command = **self;
            // Older reloads may report false and true while queued, and both are skipped. Once
            // waiting, false moves to loading and the next true ends the rebuild; a true while
            // still waiting changes nothing.
            if (command.phase_ == Phase::queued || command.phase_ == Phase::idle) return;
            if (!ready) {
                command.phase_ = Phase::loading;
                return;
            }
            if (command.phase_ == Phase::loading) command.end();
        }));
    // Queued before the re-index (the main queue runs in order): from here on, a loading state
    // is this rebuild's reload, and a reload that was running before cannot end it by finishing.
    platform::DispatchQueue::main()->async([weak, generation] {
        auto self = weak.lock();
        if (!self || !*self) return;
        RebuildIndexCommand& command = **self;
        if (command.generation_ == generation && command.phase_ == Phase::queued) command.phase_ = Phase::waiting;
    });
    caches_.resetResultCaches(true);

    // The time-out block checks no generation, so the old one must go: a restart at 100 s would
    // otherwise be ended at 120 s instead of 220 s.
    if (rebuildTimeout_) rebuildTimeout_->cancel();
    rebuildTimeout_ = platform::DispatchWorkItem::make([weak] {
        if (auto self = weak.lock(); self && *self) (*self)->end();
    });
    platform::DispatchQueue::main()->asyncAfter(platform::DispatchTime::now() + timeoutSeconds, rebuildTimeout_);
}

void RebuildIndexCommand::end() {
    if (phase_ == Phase::idle) return;
    phase_ = Phase::idle;
    // The subscription may be the caller: let it go once its delivery has returned.
    if (auto subscription = std::move(rebuildReadySubscription_))
        platform::DispatchQueue::main()->async([subscription] {});
    if (rebuildTimeout_) rebuildTimeout_->cancel();
    rebuildTimeout_.reset();
    Log::recents().notice("Rebuild index finished");
}

void RebuildIndexCommand::requestAutomatic() {
    if (!rebuildInProgress()) {
        rebuildRecentsIndex();
        return;
    }
    if (rebuildRetryPending_) return;
    rebuildRetryPending_ = true;
    scheduleRebuildRetry();
}

void RebuildIndexCommand::scheduleRebuildRetry() {
    std::weak_ptr<RebuildIndexCommand*> weak = self_;
    retry_ = platform::DispatchWorkItem::make([weak] {
        auto self = weak.lock();
        if (!self || !*self) return;
        RebuildIndexCommand& command = **self;
        // The pending flag stays set while polling, so further requests add nothing. If the
        // rebuild ends 1.2 s after the request, the poll at about 1.5 s starts the next one.
        if (command.rebuildInProgress()) {
            command.scheduleRebuildRetry();
            return;
        }
        command.rebuildRetryPending_ = false;
        command.rebuildRecentsIndex();
    });
    platform::DispatchQueue::main()->asyncAfter(platform::DispatchTime::now() + retrySeconds, retry_);
}

}  // namespace lumbra
