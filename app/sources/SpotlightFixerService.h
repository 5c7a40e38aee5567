#pragma once

// Remembers the paths that live file-system events reported, keeps them in the settings across
// restarts, and offers them back (fixedItems) so files the metadata engine has not reported yet
// still reach the list.
//
//   SpotlightFixerService::shared().remember({path});
//   for (const auto& url : SpotlightFixerService::shared().fixedItems()) ...
//   SpotlightFixerService::shared().stop();   // at termination: writes a pending change now
//
// Scope: a path counts when it lies inside a watched folder (equal, or below it), or anywhere
// outside the home folder (other volumes, application folders). The set only grows (remember)
// and is rewritten by renamePrefix; deleted files stay remembered and fall out of fixedItems by
// the existence test.
//
// Writes go to the setting spotlightUrlFixerCacheJSON 60 s after the latest change (a main-queue
// one-shot on Clock::current()), or at stop(); a set equal to the stored list is not written.
// Paths that are not valid UTF-8 cannot be stored as JSON text: they are left out of the write
// (logged with their count) and the rest is written.
//
// Threads: remember(), renamePrefix() (with lock() held by the caller) and fixedItems() from any
// thread; stop() and the timer on the main thread. The state is under one lock; no file-system or
// settings access happens under it. Lifetime: shared() is made on first use and never freed.

#include "platform/core/URL.h"

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace lumbra {

class Config;

class SpotlightFixerService {
public:
    static constexpr double persistDelaySeconds = 60.0;

    struct Services {
        Config* config = nullptr;  // none: Config::shared()
        std::function<std::string()> home;  // none: PlatformPaths::home()
        // Package test and the recents filter's URL pass; none: keep everything.
        std::function<bool(const std::string&)> isInsideBundle;
        std::function<std::vector<platform::URL>(std::vector<platform::URL>)> filterURLs;
    };

    static SpotlightFixerService& shared();
    explicit SpotlightFixerService(Services services);
    ~SpotlightFixerService();

    // The remembered paths in scope that exist, are not inside a package and pass the recents
    // filter, as file URLs (set order).
    std::vector<platform::URL> fixedItems() const;
    // Remembers the in-scope paths (trailing "/" removed) and schedules a write.
    void remember(const std::vector<std::string>& paths);
    // With lock() held: rewrites the remembered paths at or below `from` to lie below `to`; true
    // when one changed. The caller calls schedulePersist() after unlocking when it answered true.
    bool renamePrefix(const std::string& from, const std::string& to);
    std::unique_lock<std::mutex> lock();
    void schedulePersist();
    // Cancels the timer and writes at once when a change is pending.
    void stop();
    void persist();

    std::set<std::string> rememberedForTesting() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace lumbra
