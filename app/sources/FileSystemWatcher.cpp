#include "app/sources/FileSystemWatcher.h"

#include "app/base/StartedInstance.h"
#include "app/base/LBSignal.h"
#include "app/base/Log.h"
#include "app/sources/PathScope.h"

#include "Divodizara/core/Collections.h"

#include "platform/basalt/Basalt.h"
#include "platform/basalt/FSstr.h"
#include "platform/dispatch/Dispatch.h"

#include <atomic>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace lumbra {

struct FileSystemWatcher::State : std::enable_shared_from_this<FileSystemWatcher::State> {
    Services services;
    platform::DispatchQueuePtr setupQueue =
        platform::DispatchQueue::make("com.qendro.lumbra.fsevents-setup", platform::QoS::userInitiated);
    platform::DispatchQueuePtr reactionQueue =
        platform::DispatchQueue::make("com.qendro.lumbra.fsevents-reaction", platform::QoS::userInitiated);
    std::unique_ptr<FSEventsStream> stream;  // set-up queue only
    std::vector<std::string> modifiedAccumulator;  // main thread only
    bool timerArmed = false;  // main thread only
    // Classified reads waiting for the main thread, in read order, and whether a main-queue turn
    // that takes them is queued (reaction queue and main thread, under the lock).
    std::mutex waitingLock;
    std::vector<FileEventClassification> waiting;
    bool publishQueued = false;
    std::atomic<bool> overflowLogged{false};

    basalt::SignalsService& signals() const {
        return services.signals ? *services.signals : basalt::Basalt::signals();
    }
    bool exists(const std::string& path) const {
        return services.exists ? services.exists(path) : basalt::FSstr(path).exist();
    }

    void receive(std::vector<FileEvent> events) {
        for (const auto& e : events) {
            if (e.flags.contains(platform::FSEventFlag::mustScanSubDirs) && !overflowLogged.exchange(true)) {
                Log::recents().notice("FileSystemWatcher: changes were missed (the event queue overflowed, or "
                                      "watching started late); they come with the next metadata rescan");
                break;
            }
        }
        std::weak_ptr<State> weak = weak_from_this();
        filterFileEvents(events, [&](std::vector<FileEvent> kept) {
            reactionQueue->async([weak, kept = std::move(kept)] {
                if (auto self = weak.lock()) self->classify(kept);
            });
        });
    }

    void classify(const std::vector<FileEvent>& events) {
        if (events.empty()) return;
        auto result = classifyFileEvents(events, [this](const std::string& p) { return exists(p); });
        {
            std::lock_guard lock(waitingLock);
            waiting.push_back(std::move(result));
            if (publishQueued) return;
            publishQueued = true;
        }
        std::weak_ptr<State> weak = weak_from_this();
        platform::DispatchQueue::main()->async([weak] {
            if (auto self = weak.lock()) self->publishWaiting();
        });
    }

    // Every read classified by now, in order, in one turn of the main thread. A folder removed
    // with its thousands of files comes in many small reads, and each removal signal costs the
    // list a pass: the removals of reads in a row go out as one signal, cut only by a rename, which
    // keeps its place between them.
    void publishWaiting() {
        std::vector<FileEventClassification> results;
        {
            std::lock_guard lock(waitingLock);
            results.swap(waiting);
            publishQueued = false;
        }
        const auto watch = services.watchPaths ? services.watchPaths() : std::vector<std::string>{};
        const auto ignored = services.ignoredDirPaths ? services.ignoredDirPaths() : std::vector<std::string>{};
        std::vector<std::string> deleted;
        for (auto& result : results) {
            std::vector<std::pair<std::string, std::string>> kept;
            std::vector<std::string> renamedAway;
            for (auto& pair : result.renamed) {
                if (isInsideAny(pair.second, watch) && !isInsideAny(pair.second, ignored))
                    kept.push_back(std::move(pair));
                else
                    renamedAway.push_back(std::move(pair.first));  // it left the list's reach; its old path is gone
            }
            followRenames(kept);
            if (!kept.empty()) {
                if (!deleted.empty()) signals().send(LBSignal::Recents::Deleted{std::exchange(deleted, {})});
                signals().send(LBSignal::Recents::Renamed{std::move(kept)});
            }
            deleted.insert(deleted.end(), std::make_move_iterator(result.removed.begin()),
                           std::make_move_iterator(result.removed.end()));
            deleted.insert(deleted.end(), std::make_move_iterator(renamedAway.begin()),
                           std::make_move_iterator(renamedAway.end()));
            if (!result.modified.empty()) {
                modifiedAccumulator.insert(modifiedAccumulator.end(), std::make_move_iterator(result.modified.begin()),
                                           std::make_move_iterator(result.modified.end()));
                armFlushTimer();
            }
        }
        if (!deleted.empty()) signals().send(LBSignal::Recents::Deleted{std::move(deleted)});
    }

    // Paths waiting in the window at or beneath a renamed path were named before the rename: they
    // go on under the new name, or their handling would find nothing there (a folder renamed
    // while it is written, its latest files waiting here).
    void followRenames(const std::vector<std::pair<std::string, std::string>>& renames) {
        if (renames.empty() || modifiedAccumulator.empty()) return;
        std::unordered_map<std::string_view, std::string_view> byFrom;
        for (const auto& [from, to] : renames) byFrom.emplace(from, to);  // the first of an old path
        for (auto& path : modifiedAccumulator) {
            for (std::string_view at = path; !at.empty();) {
                if (auto it = byFrom.find(at); it != byFrom.end()) {
                    path = std::string(it->second) + path.substr(at.size());
                    break;
                }
                const auto slash = at.rfind('/');
                if (slash == std::string_view::npos || slash == 0) break;
                at = at.substr(0, slash);
            }
        }
    }

    void armFlushTimer() {
        if (timerArmed || modifiedAccumulator.empty()) return;
        timerArmed = true;
        std::weak_ptr<State> weak = weak_from_this();
        platform::DispatchQueue::main()->asyncAfter(platform::DispatchTime::now() + platform::seconds(flushWindowSeconds),
                                                    [weak] {
                                                        if (auto self = weak.lock()) self->flushModified();
                                                    });
    }

    void flushModified() {
        timerArmed = false;
        if (modifiedAccumulator.empty()) return;
        auto paths = divodizara::distinct(modifiedAccumulator);
        modifiedAccumulator.clear();
        signals().send(LBSignal::Recents::ModifiedAccumulated{std::move(paths)});
        if (!modifiedAccumulator.empty()) armFlushTimer();
    }

    void start(std::vector<std::string> paths) {
        std::weak_ptr<State> weak = weak_from_this();
        setupQueue->async([weak, paths = std::move(paths)]() mutable {
            auto self = weak.lock();
            if (!self) return;
            if (self->stream) self->stream->stop();  // the old stream ends before the new one begins
            self->stream.reset();
            if (paths.empty()) return;
            self->stream = FSEventsStream::make(std::move(paths), 0.0, [weak](std::vector<FileEvent> events) {
                if (auto s = weak.lock()) s->receive(std::move(events));
            });
        });
    }

    std::vector<std::string> existingWatchPaths() const {
        std::vector<std::string> out;
        if (!services.watchPaths) return out;
        for (auto& p : services.watchPaths())
            if (exists(p)) out.push_back(std::move(p));
        return out;
    }
};

FileSystemWatcher& FileSystemWatcher::shared() {
    return StartedInstance<FileSystemWatcher>::instance("FileSystemWatcher");
}

FileSystemWatcher::FileSystemWatcher(Services services) : state_(std::make_shared<State>()) {
    state_->services = std::move(services);
    start(state_->existingWatchPaths());
}

FileSystemWatcher::~FileSystemWatcher() {
    // Blocks queued elsewhere hold the state weakly and find it gone once this returns.
    auto state = state_;
    state->setupQueue->sync([state] {
        if (state->stream) state->stream->stop();
        state->stream.reset();
    });
}

void FileSystemWatcher::start(std::vector<std::string> paths) { state_->start(std::move(paths)); }

void FileSystemWatcher::restart() { start(state_->existingWatchPaths()); }

void FileSystemWatcher::armFlushTimer() { state_->armFlushTimer(); }

void FileSystemWatcher::handleBatchForTesting(const std::vector<FileEvent>& events) { state_->classify(events); }

void FileSystemWatcher::waitForSetupForTesting() const {
    state_->setupQueue->sync([] {});
}

size_t FileSystemWatcher::watchedFolderCountForTesting() const {
    size_t n = 0;
    state_->setupQueue->sync([&] { n = state_->stream ? state_->stream->watchedFolderCount() : 0; });
    return n;
}

size_t FileSystemWatcher::pendingModifiedCountForTesting() const { return state_->modifiedAccumulator.size(); }

bool FileSystemWatcher::reactionsDoneForTesting() const {
    state_->reactionQueue->sync([] {});
    std::lock_guard lock(state_->waitingLock);
    return state_->waiting.empty() && !state_->publishQueued;
}

}  // namespace lumbra
