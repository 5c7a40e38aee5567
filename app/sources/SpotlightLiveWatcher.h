#pragma once

// Keeps one recents query running with live updates after the initial load, so that files the
// metadata engine learns about later reach the recents pipeline as the same signals the
// file-system watcher sends: removals as LBSignal::Recents::Deleted, additions and changes as
// ModifiedAccumulated.
//
// Between the query's updates and the signals stand three filters:
// - a start-up window: additions and changes within 10 s of start() are ignored (the query is
//   still gathering); removals pass;
// - a per-kind dedupe: a path let through as "added", "changed" or "removed" is dropped again for
//   that kind within 2 s; entries older than 10 s are pruned after every update;
// - a 0.4 s debounce on the main queue that merges updates into one flush with at most three
//   signals: Deleted, then the added paths, then the changed ones. A removal beats an addition or
//   change, an addition beats a change, except that a path removed and re-created within the
//   window that exists at the flush is sent as changed (the delete handler would otherwise drop a
//   file that is there).
//
// Threads: start(), stop(), restart() on the main thread; updates are handled on the query's
// "spotlight.async" queue; the flush runs on the main thread. Time comes from Clock::current().
// Lifetime: shared() is made on first use, as the engine's start-up says, and never freed.

#include "platform/files/MetadataQuery.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace basalt {
class SignalsService;
}

namespace lumbra {

class SpotlightLiveWatcher {
public:
    static constexpr double dedupeWindow = 2.0;
    static constexpr double initialGatherWindow = 10.0;
    static constexpr double debounceDelay = 0.4;
    static constexpr double pruneAge = 10.0;

    struct Services {
        // Look-back days and watch-list paths, read at each start(); none: from Config::shared().
        std::function<int64_t()> days;
        std::function<std::vector<std::string>()> watchList;
        basalt::SignalsService* signals = nullptr;  // none: Basalt's process-wide service
        std::function<bool(const std::string&)> exists;  // none: stat(2)
    };

    static SpotlightLiveWatcher& shared();
    explicit SpotlightLiveWatcher(Services services);
    ~SpotlightLiveWatcher();

    void start();
    void stop();
    void restart();
    bool isRunning() const;

    // What the query's update observer does (tests feed updates without a file system).
    void handleUpdate(const platform::MetadataQuery::Update& update);
    // No change waits in the running query or for the flush. Main thread.
    bool idleForTesting() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace lumbra
