#pragma once

// A watcher over a scripted recents query: every query the watcher starts is recorded, and the
// test yields its batches and finishes it by hand. The watcher gets its own list state, tile cache,
// persistent cache, activity store and signals service; files are real, in the test's temporary
// home.

#include "app/base/Config.h"
#include "app/base/LBSignal.h"
#include "app/model/BurstDetector.h"
#include "app/model/LBCollectionCache.h"
#include "app/model/FileActivityStore.h"
#include "app/gridstate/BatchUpdateController.h"
#include "app/gridstate/RefreshGate.h"
#include "app/pipeline/RecentsStore.h"
#include "app/pipeline/RecentsWatcher2.h"
#include "app/sources/SpotlightPersistentCache.h"
#include "app/startup/EngineServices.h"
#include "app/viewmodel/RecentsModel.h"

#include "platform/basalt/SignalsService.h"
#include "platform/core/Clock.h"
#include "platform/core/Logger.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/files/MetadataItem.h"
#include "platform/testsupport/TempHome.h"
#include "platform/testsupport/WaitScale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <mutex>
#include <string>
#include <vector>

namespace lumbra::test {

class ScriptedQueries {
public:
    void start(const AsyncSpotlightConfig& config, SpotlightResultStream::Continuation continuation) {
        std::lock_guard lock(mutex_);
        if (closed_) continuation.finish();  // the test is over: nothing may block on it
        configs_.push_back(config);
        continuations_.push_back(std::move(continuation));
    }
    size_t count() const {
        std::lock_guard lock(mutex_);
        return continuations_.size();
    }
    AsyncSpotlightConfig config(size_t i) const {
        std::lock_guard lock(mutex_);
        return configs_.at(i);
    }
    void yield(size_t i, const std::vector<std::string>& paths) const {
        std::vector<AsyncMDResult> batch;
        for (const auto& p : paths) batch.push_back({platform::MetadataItem::forPath(p), platform::URL::fileURLWithPath(p)});
        continuation(i).yield(std::move(batch));
    }
    void finish(size_t i) const { continuation(i).finish(); }
    // Whether the query's stream has ended (finished, or cancelled by its consumer).
    bool ended(size_t i) const { return continuation(i).isTerminated(); }
    // Ends every query, so no pool thread stays blocked on one after the test.
    void finishAll() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        for (const auto& c : continuations_) c.finish();
    }

private:
    SpotlightResultStream::Continuation continuation(size_t i) const {
        std::lock_guard lock(mutex_);
        return continuations_.at(i);
    }
    mutable std::mutex mutex_;
    bool closed_ = false;
    std::vector<AsyncSpotlightConfig> configs_;
    std::vector<SpotlightResultStream::Continuation> continuations_;
};

inline std::vector<std::string> pathsOf(const std::vector<platform::URL>& urls) {
    std::vector<std::string> out;
    out.reserve(urls.size());
    for (const auto& url : urls) out.push_back(url.path());
    return out;
}

inline std::string pipelineFile(const std::string& rel, const std::string& text = "x") {
    const std::string path = platform::test::tempHome() + "/" + rel;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path;
}

class WatcherFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // What the watcher is not handed here (the overrides and grouping its batches read) is the
        // process's, brought up as the start-up does.
        startEngineServices();
        // The process's burst detector weighs the events since a minute before now, later ones
        // too: a test whose clock ran ahead of the real time leaves events in a later test's
        // future, where they make an edit storm of that test's next minute. Each test starts with
        // none and leaves none.
        BurstDetector::shared().resetForTesting();
        Config::shared().preludePassed.setValue(prelude);
        signals.setHook([this](const std::any& value) {
            if (auto* p = std::any_cast<LBSignal::ProgressChange>(&value)) {
                std::lock_guard lock(mutex);
                progress.push_back(p->stage);
            }
        });
    }
    void TearDown() override {
        queries->finishAll();
        if (watcher) platform::test::runMainUntil([this] { return !watcher->isRefreshing(); }, std::chrono::seconds(2));
        watcher.reset();
        // Every watcher a test made, and the work its pool threads still do with the caches (a
        // batch in the making, a cache write), ends before the test does: none may outlive the
        // process's static objects.
        platform::test::runMainUntil([this] { return tileCachePtr.use_count() == 1 && persistent.use_count() <= 1; },
                                     std::chrono::seconds(10));
        platform::test::drainMainQueue();
        // A save of the activity store that a live event started may still be writing on its queue:
        // wait for it here, or it makes this test's home again after the test has removed it.
        activity.flush();
        Config::shared().preludePassed.setValue(false);
        BurstDetector::shared().resetForTesting();
    }

    RecentsWatcher2::Services services() {
        RecentsWatcher2::Services s;
        s.store = &store;
        s.tileCache = tileCachePtr;
        s.persistentCache = persistent;
        s.signals = &signals;
        s.activity = &activity;
        s.batchUpdates = &batch;
        auto q = queries;
        s.startQuery = [q](const AsyncSpotlightConfig& c, SpotlightResultStream::Continuation k) { q->start(c, std::move(k)); };
        s.fixedItems = [] { return std::vector<platform::URL>{}; };
        s.mountedVolumes = [] { return std::vector<std::pair<platform::URL, platform::Date>>{}; };
        s.diskAccess = [this] { return diskAccess; };
        s.batchFlushed = &RecentsModel::batchFlushed();
        s.lightweightRenames = [](const LightweightRenamePayload& p) { RecentsModel::lightweightRenames().send(p); };
        s.startFileSystemWatcher = [] {};
        s.restartFileSystemWatcher = [] {};
        s.startLiveQuery = [this] { ++liveStarts; };
        s.restartLiveQuery = [] {};
        s.startDrivesWatcher = [] {};
        s.consumePendingApp = [](const std::string&) { return false; };
        s.loadColdMeta = [] {};
        s.saveColdMeta = [saves = coldSaves](double) { ++*saves; };
        giveOwnStores(s);
        return s;
    }
    // A suite that checks a path-keyed store gives the watcher its own here, so nothing an earlier
    // test left in the process's store can decide the outcome.
    virtual void giveOwnStores(RecentsWatcher2::Services&) {}
    void makeWatcher() { watcher = RecentsWatcher2::make(services()); }
    // Queries start on a pool thread, shortly after the load asked for them.
    bool queryStarted(size_t n) {
        return platform::test::runMainUntil([&] { return queries->count() >= n; }, std::chrono::seconds(5));
    }

    // Runs the main queue and moves the clock on in small steps (debounces, follow-ups) until
    // `done` holds; background work is waited for in real time, timers only on the manual clock.
    // `maxSeconds` is of the clock, which a busy machine does not change: the real time beyond
    // the steps that LUMBRA_TEST_WAIT_SCALE gives is waited at the end, the clock standing still.
    // With `quiet`, a step also ends once it holds, and the end waits only until it holds.
    bool settle(const std::function<bool()>& done, double maxSeconds = 1.0,
                const std::function<bool()>& quiet = {}) {
        constexpr auto step = std::chrono::milliseconds(200);
        const auto doneOrQuiet = [&] { return done() || (quiet && quiet()); };
        std::chrono::milliseconds waited{0};
        for (double t = 0; t <= maxSeconds; t += 0.05) {
            platform::test::runMainFor(doneOrQuiet, step);
            if (done()) return true;
            waited += step;
            clock->advanceSeconds(0.05);
        }
        platform::test::runMainFor(doneOrQuiet, platform::test::scaled(waited) - waited);
        return done();
    }
    // Nothing the watcher started is under way: no save being merged off the main thread, no
    // folder walk, no batch in the making or waiting for its turn.
    bool watcherIdle() const {
        return !watcher || (!watcher->modifiedKeysInFlight && !watcher->corpusWorkRunningForTesting());
    }
    // Moves the clock on by `seconds` in settle()'s steps, so that debounces and follow-ups fire
    // in turn, each step ending as soon as the watcher is idle again instead of after its whole
    // real-time step; what a busy machine needs beyond the steps is waited at the end the same way.
    void letClockPass(double seconds) { settle([] { return false; }, seconds, [this] { return watcherIdle(); }); }
    std::vector<std::string> listed() const {
        std::vector<std::string> out;
        for (const auto& url : store.state().all) out.push_back(url.path());
        return out;
    }
    bool ready(FileFilterMode mode) const { return store.state().readyModes.contains(mode); }

    bool prelude = true;
    bool diskAccess = false;
    platform::ScopedManualClock clock{platform::Date::now()};
    std::shared_ptr<ScriptedQueries> queries = std::make_shared<ScriptedQueries>();
    RecentsStore store{[] { return false; }};
    // Work the watcher handed to pool threads (a batch in the making, a cache write) may still run
    // when the test ends: it shares these with the test.
    std::shared_ptr<LBCollectionCache> tileCachePtr = std::make_shared<LBCollectionCache>();
    LBCollectionCache& tileCache = *tileCachePtr;
    std::shared_ptr<SpotlightPersistentCache> persistent =
        std::make_shared<SpotlightPersistentCache>(SpotlightPersistentCache::Services{});
    basalt::SignalsService signals;
    // The burst controller (over a gate of the test's own) the watcher brackets its batches with.
    RefreshGate gate{signals};
    BatchUpdateController batch{gate};
    // The watcher's activity records, in this test's home: the process's store keeps the file of
    // the home it was first made in, which a later test would write again after it was removed.
    FileActivityStore activity{FileActivityStore::defaultFilePath()};
    std::mutex mutex;
    std::vector<ProgressStage> progress;
    std::atomic<int> liveStarts{0};
    // Counted on a pool thread, possibly after the test.
    std::shared_ptr<std::atomic<int>> coldSaves = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<RecentsWatcher2> watcher;
};

// A watcher whose initial load listed three files, one per folder (w/d0, w/d1, w/d2), with the
// grid's bracket and selection recorded.
class LiveWatcherFixture : public WatcherFixture {
protected:
    void SetUp() override {
        WatcherFixture::SetUp();
        makeWatcher();
        ASSERT_TRUE(queryStarted(1));
        for (int i = 0; i < 3; ++i) listedFiles.push_back(pipelineFile("w/d" + std::to_string(i) + "/old.txt"));
        queries->yield(0, listedFiles);
        queries->finish(0);
        ASSERT_TRUE(settle([&] { return listed().size() == 3; }));
    }
    RecentsWatcher2::Services services() {
        auto s = WatcherFixture::services();
        s.beginBatch = [this] { ++batches; };
        s.scheduleFlush = [] {};
        if (!s.rememberFixed) s.rememberFixed = [](const std::vector<std::string>&) {};  // a suite's own fixer stays
        s.consumePendingApp = [](const std::string&) { return false; };
        s.markInFlightMove = [this](const std::vector<platform::URL>& urls, double) {
            inFlight.insert(inFlight.end(), urls.begin(), urls.end());
        };
        s.followSelection = [this](const std::map<platform::URL, platform::URL>& lookup) {
            for (const auto& [from, to] : lookup)
                if (selection.erase(from)) selection.insert(to);
        };
        s.renameFixed = [](const std::string&, const std::string&) {};
        return s;
    }
    void makeWatcher() { watcher = RecentsWatcher2::make(services()); }
    bool isListed(const std::string& path) const {
        const auto all = listed();
        return std::find(all.begin(), all.end(), path) != all.end();
    }

    std::vector<std::string> listedFiles;
    int batches = 0;
    std::vector<platform::URL> inFlight;
    std::set<platform::URL> selection;
};

}  // namespace lumbra::test
