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
// outside the home folder (other volumes, application folders). remember() adds, renamePrefix()
// rewrites, and the set follows what exists: forget() drops paths at or below removed ones, and
// pruneMissing() (once per load) drops every remembered path that is gone, so the set and its file
// grow with the files that exist, not with every path ever seen.
//
// File: "$XDG_DATA_HOME/Lumbra/url_fixer_v1.json", a JSON list of path strings, written 60 s
// after the latest change but at most 300 s after the first unwritten one (a main-queue one-shot
// on Clock::current() that queues the write on the service's own serial queue), or at stop(),
// which waits for it; a set equal
// to the last one written is not written. It is a file of its own so that no settings change
// rewrites thousands of paths, and no fixer write rewrites the settings. An older store kept the
// list in the setting spotlightUrlFixerCacheJSON: made, the service reads that key once, merges it
// in, writes the file and removes the key. Paths that are not valid UTF-8 cannot be stored as JSON
// text: they are left out of the write (logged with their count) and the rest is written. A file
// that does not decode is kept aside (see CacheFile.h) and the set starts from the old key, if any.
//
// Threads: remember(), renamePrefix() (with lock() held by the caller), forget(), pruneMissing()
// and fixedItems() from any thread; forget() and pruneMissing() ask the disk, so the pipeline calls
// them off the main thread. stop() and the timer on the main thread; the encoding and the write on
// the service's serial queue. The state is under one lock, held by the writer only to take the
// set's pointer (the next change copies the set); no file-system or settings access happens under
// it. Lifetime: shared() is made on first use and
// never freed.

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
    static constexpr double maxPersistDelaySeconds = 300.0;

    struct Services {
        Config* config = nullptr;  // none: Config::shared()
        std::function<std::string()> home;  // none: PlatformPaths::home()
        // Package test and the recents filter's URL pass; none: keep everything.
        std::function<bool(const std::string&)> isInsideBundle;
        std::function<std::vector<platform::URL>(std::vector<platform::URL>)> filterURLs;
        std::function<std::string()> filePath;  // none: defaultFilePath()
    };
    using Exists = std::function<bool(const std::string& path)>;

    // "$XDG_DATA_HOME/Lumbra/url_fixer_v1.json".
    static std::string defaultFilePath();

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
    // Forgets the remembered paths at or below each of `paths` that `exists` (stat when empty)
    // says are gone; one still on disk (a save that deleted and wrote again) stays. True when one
    // was forgotten; a write is then scheduled.
    bool forget(const std::vector<std::string>& paths, const Exists& exists = {});
    // Forgets every remembered path that is gone; the number forgotten (a write is then scheduled).
    std::size_t pruneMissing(const Exists& exists = {});
    std::unique_lock<std::mutex> lock();
    void schedulePersist();
    // Cancels the timer and writes at once when a change is pending; returns once every write
    // queued before is done too.
    void stop();
    // Writes the set now unless the file already holds it (on the writer's queue, after any write
    // queued before, and waits for it); false when the write failed (logged).
    bool persist();

    std::set<std::string> rememberedForTesting() const;

private:
    // Cancels the timer; whether a change was pending (and takes it).
    bool takePending();
    // The timer's write: queued on the writer, not waited for.
    void writeSoon();

    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace lumbra
