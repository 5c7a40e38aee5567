/*
 * Turns the updates of a live metadata query into debounced signals for the recents pipeline.
 * handle() filters each update's paths and appends them to three accumulator lists,
 * scheduleFlush() arms a main-queue timer, and flush() empties the lists, settles paths that occur
 * in more than one and sends the result. The working state sits in a shared State that the
 * observer and the timers reach through weak pointers, so they do nothing once it is gone.
 * handleUpdate() feeds the same path without a running query.
 */
#include "app/sources/SpotlightLiveWatcher.h"

#include "app/base/StartedInstance.h"
#include "app/base/LBSignal.h"
#include "app/base/Log.h"
#include "app/sources/SpotlightResultStream.h"

#include "platform/basalt/Basalt.h"
#include "platform/basalt/FSstr.h"
#include "platform/core/Clock.h"
#include "platform/dispatch/Dispatch.h"

#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_set>

namespace lumbra {

struct SpotlightLiveWatcher::State : std::enable_shared_from_this<SpotlightLiveWatcher::State> {
    Services services;
    // Main thread.
    platform::MetadataQueryPtr query;
    platform::MetadataQuery::ObserverToken updateObserver = 0;
    bool isRunning = false;
    // Number of the latest scheduled flush. A timer flushes only if it still carries this number,
    // so a newer update voids the timers before it.
    uint64_t flushGeneration = 0;
    // Under dedupeLock.
    std::mutex dedupeLock;
    std::map<std::string, platform::Date> recentlyProcessed;
    // Under accumulatorLock (never held together with dedupeLock).
    std::mutex accumulatorLock;
    std::optional<platform::Date> queryStartTime;
    std::vector<std::string> addedAccumulator, changedAccumulator, removedAccumulator;

    basalt::SignalsService& signals() const {
        return services.signals ? *services.signals : basalt::Basalt::signals();
    }
    bool exists(const std::string& path) const {
        return services.exists ? services.exists(path) : basalt::FSstr(path).exist();
    }

    // The time is stored when a path passes, not when it is dropped, so repeats do not extend the
    // window: a path reported at 0, 1.5 and 2.1 s passes at 0 and at 2.1. A repeat inside one list
    // is dropped too, because the first copy was just stored with the same time.
    std::vector<std::string> dedupe(const std::vector<std::string>& paths, const char* kind) {
        std::lock_guard lock(dedupeLock);
        const auto now = platform::Clock::current().now();
        std::vector<std::string> out;
        for (const auto& p : paths) {
            auto key = std::string(kind) + ":" + p;
            auto it = recentlyProcessed.find(key);
            if (it != recentlyProcessed.end() && now.timeIntervalSince(it->second) < dedupeWindow) continue;
            recentlyProcessed[std::move(key)] = now;
            out.push_back(p);
        }
        return out;
    }

    void prune() {
        std::lock_guard lock(dedupeLock);
        const auto now = platform::Clock::current().now();
        std::erase_if(recentlyProcessed, [&](const auto& e) { return !(now.timeIntervalSince(e.second) < pruneAge); });
    }

    void handle(const platform::MetadataQuery::Update& u) {
        bool inWindow = false;
        {
            // take() locks dedupeLock and then accumulatorLock again, and std::mutex is not
            // recursive, so this block has to end first.
            std::lock_guard lock(accumulatorLock);
            inWindow = queryStartTime &&
                       platform::Clock::current().now().timeIntervalSince(*queryStartTime) < initialGatherWindow;
        }
        auto take = [&](const std::vector<platform::MetadataItemPtr>& items, const char* kind,
                        std::vector<std::string> State::*accumulator) {
            std::vector<std::string> paths;
            for (const auto& it : items)
                if (it && !it->path().empty()) paths.push_back(it->path());
            if (paths.empty()) return;
            auto through = dedupe(paths, kind);
            if (through.empty()) return;
            {
                std::lock_guard lock(accumulatorLock);
                auto& acc = this->*accumulator;
                acc.insert(acc.end(), through.begin(), through.end());
            }
            // Reached only when something was appended, so an update whose paths are all filtered
            // out does not push back a waiting flush.
            scheduleFlush();
        };
        take(u.removed, "removed", &State::removedAccumulator);
        if (!inWindow) {
            take(u.added, "added", &State::addedAccumulator);
            take(u.changed, "changed", &State::changedAccumulator);
        }
        prune();
    }

    void scheduleFlush() {
        std::weak_ptr<State> weak = weak_from_this();
        // The hop to the main queue keeps flushGeneration on one thread without a lock. With
        // updates at 0 and 0.3 s, the first timer finds a newer generation at 0.4 s and does
        // nothing, and the second flushes at about 0.7 s.
        platform::DispatchQueue::main()->async([weak] {
            auto self = weak.lock();
            if (!self) return;
            const auto generation = ++self->flushGeneration;
            platform::DispatchQueue::main()->asyncAfter(
                platform::DispatchTime::now() + platform::seconds(debounceDelay), [weak, generation] {
                    if (auto s = weak.lock(); s && s->flushGeneration == generation) s->flush();
                });
        });
    }

    void flush() {
        std::vector<std::string> addedIn, changedIn, removedIn;
        {
            // Swapping leaves empty lists behind and keeps the lock short: the disk checks and
            // signals below run without it, and paths arriving meanwhile collect for the next
            // flush.
            std::lock_guard lock(accumulatorLock);
            addedIn.swap(addedAccumulator);
            changedIn.swap(changedAccumulator);
            removedIn.swap(removedAccumulator);
        }
        // Each path once, where it first came. The sets hold views of the lists above, which stay
        // put until the paths are moved out at the end: a burst's thousands of paths are hashed,
        // never copied, on the main thread.
        using Seen = std::unordered_set<std::string_view>;
        // Fills seen and returns the indexes of first occurrences: {a, b, a} gives {0, 1}.
        const auto firsts = [](const std::vector<std::string>& paths, Seen& seen) {
            seen.reserve(paths.size());
            std::vector<size_t> at;
            for (size_t i = 0; i < paths.size(); ++i)
                if (seen.insert(paths[i]).second) at.push_back(i);
            return at;
        };
        Seen A, C, R;
        const auto addedAt = firsts(addedIn, A);
        const auto changedAt = firsts(changedIn, C);
        const auto removedAt = firsts(removedIn, R);
        // With added {x, y}, changed {x, z} and removed {y}, x goes out as added, z as changed,
        // and y as changed if it exists now, otherwise as removed.
        std::vector<std::string*> addedOut, changedOut, removedOut;
        for (size_t i : removedAt) {
            std::string& p = removedIn[i];
            // Removed and seen again within the window: what counts is whether it is there now.
            if ((A.contains(p) || C.contains(p)) && exists(p))
                changedOut.push_back(&p);
            else
                removedOut.push_back(&p);
        }
        for (size_t i : addedAt)
            if (!R.contains(addedIn[i])) addedOut.push_back(&addedIn[i]);
        for (size_t i : changedAt)
            if (!R.contains(changedIn[i]) && !A.contains(changedIn[i])) changedOut.push_back(&changedIn[i]);
        const auto take = [](const std::vector<std::string*>& from) {
            std::vector<std::string> out;
            out.reserve(from.size());
            // A string is pointed to from at most one of the three lists, so none is moved twice.
            for (std::string* p : from) out.push_back(std::move(*p));
            return out;
        };
        // The views are not read from here on.
        std::vector<std::string> added = take(addedOut), changed = take(changedOut), removed = take(removedOut);
        if (added.empty() && changed.empty() && removed.empty()) return;
        Log::recents().notice("SpotlightLiveWatcher flush: added=%ld changed=%ld removed=%ld", long(added.size()),
                              long(changed.size()), long(removed.size()));
        if (!removed.empty()) signals().send(LBSignal::Recents::Deleted{std::move(removed)});
        if (!added.empty()) signals().send(LBSignal::Recents::ModifiedAccumulated{std::move(added)});
        if (!changed.empty()) signals().send(LBSignal::Recents::ModifiedAccumulated{std::move(changed)});
    }
};

SpotlightLiveWatcher& SpotlightLiveWatcher::shared() {
    return StartedInstance<SpotlightLiveWatcher>::instance("SpotlightLiveWatcher");
}

SpotlightLiveWatcher::SpotlightLiveWatcher(Services services) : state_(std::make_shared<State>()) {
    state_->services = std::move(services);
}

SpotlightLiveWatcher::~SpotlightLiveWatcher() { stop(); }

void SpotlightLiveWatcher::start() {
    auto& s = *state_;
    if (s.isRunning) return;
    const int64_t days = s.services.days ? s.services.days() : 150;
    const auto watch = s.services.watchList ? s.services.watchList() : std::vector<std::string>{};
    auto query = makeLiveRecentsQuery(days, watch);
    // isRunning is still false here, so a later start() tries again.
    if (!query) {
        Log::recents().notice("[LIVE_WATCHER] Failed to create query");
        return;
    }
    s.query = query;
    s.isRunning = true;
    {
        // Set before the observer is attached and the query executes, so the first update already
        // finds the window open. A restart opens a new window.
        std::lock_guard lock(s.accumulatorLock);
        s.queryStartTime = platform::Clock::current().now();
    }
    // State owns the query that is given this callback; a strong pointer here could let the two
    // keep each other alive.
    std::weak_ptr<State> weak = state_;
    s.updateObserver = query->observeUpdate([weak](const platform::MetadataQuery::Update& u) {
        if (auto self = weak.lock()) self->handle(u);
    });
    Log::recents().notice("SpotlightLiveWatcher: executing query with kMDQueryWantsUpdates");
    query->execute(platform::MetadataQuery::wantsUpdates);
}

bool SpotlightLiveWatcher::idleForTesting() const {
    auto& s = *state_;
    if (s.query && s.query->pendingChangeCount() > 0) return false;
    std::lock_guard lock(s.accumulatorLock);
    return s.addedAccumulator.empty() && s.changedAccumulator.empty() && s.removedAccumulator.empty();
}

// Leaves the accumulators and the dedupe times as they are, so a flush already scheduled still
// sends what was collected as long as the State lives. A repeated call returns early, before the
// query pointer, by then empty, is used.
void SpotlightLiveWatcher::stop() {
    auto& s = *state_;
    if (!s.isRunning) return;
    s.query->stop();
    if (s.updateObserver) s.query->removeObserver(s.updateObserver);
    s.query.reset();
    s.updateObserver = 0;
    s.isRunning = false;
}

// With nothing running stop() returns at once, so this also starts an idle watcher. The look-back
// days and the watch list are read anew.
void SpotlightLiveWatcher::restart() {
    stop();
    start();
}

bool SpotlightLiveWatcher::isRunning() const { return state_->isRunning; }

void SpotlightLiveWatcher::handleUpdate(const platform::MetadataQuery::Update& update) { state_->handle(update); }


}  // namespace lumbra
