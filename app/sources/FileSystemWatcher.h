#pragma once

// Watches the folders of the watch list and turns what happens in them into three signals for the
// recents pipeline: LBSignal::Recents::Renamed (a file moved or renamed inside the watched area),
// Deleted (files that are gone) and ModifiedAccumulated (files created or changed, gathered for a
// fixed 0.2 s window that opens with the first of them; later paths do not extend it).
//
//   auto& fs = FileSystemWatcher::shared();   // starts watching
//   fs.restart();                            // after the watch list changed
//
// Threads
// - The stream's queue only filters and hands over; a serial reaction queue classifies each batch
//   with existence tests (stat); the main thread filters renames against the settings, sends the
//   signals and runs the flush window (a main-queue one-shot on Clock::current()).
// - start()/restart() are called on the main thread and cost it only a hand-over: the stream is
//   replaced on a serial set-up queue (the old one stopped first, then the new one made, whose
//   watches are added synchronously there).
// - Every queued block holds the watcher's state weakly: work for a watcher that is gone is dropped.
//
// Rules beyond a plain reading of events
// - A path lies inside a folder when it equals it or starts with it followed by "/" (so with
//   ".../Documents/Adobe" ignored, ".../Documents/Adobe notes.txt" is not).
// - A rename whose new path is outside every watched folder, or inside an ignored one, is not
//   reported as a rename; its old path, known gone, is reported in Deleted so it leaves the list.
// - A removed path that exists again when its batch is classified is not reported at all, nor is
//   a created or changed path that is gone by then.
// - A kernel queue overflow is logged once per watcher; the must-scan markers are filtered out (the
//   live metadata query walks again and reports the difference).
//
// Lifetime: shared() is made on first use and never freed. Other instances (tests) stop their
// stream when destroyed.

#include "app/sources/FileEventClassifier.h"
#include "app/sources/FSEventsStream.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace basalt {
class SignalsService;
}

namespace lumbra {

class FileSystemWatcher {
public:
    static constexpr double flushWindowSeconds = 0.2;

    struct Services {
        // The watch-list folders' paths in stored order (existing or not).
        std::function<std::vector<std::string>()> watchPaths;
        // The ignored folders' paths.
        std::function<std::vector<std::string>()> ignoredDirPaths;
        basalt::SignalsService* signals = nullptr;  // none: Basalt's process-wide service
        // Existence test of the classification; none: stat(2).
        std::function<bool(const std::string&)> exists;
    };

    // Made on first use as the engine's start-up says (the settings' watch list and ignored
    // folders, Basalt's signals); starts watching. It makes no other watcher: the recents
    // watcher's start boots the application-install watcher after it.
    static FileSystemWatcher& shared();

    // Starts watching the existing watch-list folders (main thread).
    explicit FileSystemWatcher(Services services);
    ~FileSystemWatcher();
    FileSystemWatcher(const FileSystemWatcher&) = delete;
    FileSystemWatcher& operator=(const FileSystemWatcher&) = delete;

    // Replaces the stream by one over `paths` (none when empty). Main thread.
    void start(std::vector<std::string> paths);
    // Reads the watch list again and start()s over the folders that exist. Main thread.
    void restart();
    // Opens the flush window if none is open and paths are waiting. Main thread.
    void armFlushTimer();

    // Classification and publication of one batch, as the reaction queue does it (tests).
    void handleBatchForTesting(const std::vector<FileEvent>& events);
    // Blocks until the set-up queue has replaced the stream (tests and benchmarks).
    void waitForSetupForTesting() const;
    size_t watchedFolderCountForTesting() const;
    size_t pendingModifiedCountForTesting() const;
    // Waits for the batches the reaction queue holds; then whether no classified read still waits
    // for the main thread (tests that settle a live run; not on the reaction queue).
    bool reactionsDoneForTesting() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace lumbra
