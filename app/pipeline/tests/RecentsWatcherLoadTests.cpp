// The watcher's loads: start, refresh slot and watchdog, the initial stream, the re-query, and the
// loads' races with watch-list and ignore-list changes.

#include "app/pipeline/tests/PipelineTestSupport.h"

#include "app/base/LBBus.h"
#include "app/model/RecentFile.h"
#include "app/noise/SortKey.h"
#include "app/noise/NoiseConfig.h"
#include "app/noise/RecentsFilter.h"
#include "app/pipeline/StreamPaintOrder.h"

#include "Divodizara/core/Locks.h"
#include "Divodizara/core/Logger.h"
#include "platform/testsupport/WaitScale.h"

#include <algorithm>
#include <condition_variable>
#include <set>

using namespace lumbra;
using lumbra::test::pipelineFile;

namespace {

class PipelineLoad : public test::WatcherFixture {
protected:
    // Moves the clock on until `seconds` have passed since the newest of the items' dates, which a
    // batch measures the last minutes of use by. Those dates are the files' own, from the real
    // clock, which runs ahead of the test's clock while a busy machine keeps the test waiting.
    void advancePastNewestItem(const std::vector<std::string>& paths, double seconds) {
        platform::Date newest = platform::Date::now();
        for (const auto& path : paths)
            if (auto date = tileCache.displayDate(platform::URL::fileURLWithPath(path))) newest = std::max(newest, *date);
        clock->advanceSeconds(newest.timeIntervalSince(platform::Date::now()) + seconds);
    }
};

class PipelineDeferred : public test::WatcherFixture {
protected:
    PipelineDeferred() { prelude = false; }
};

// Files spread three to a folder, so no folder holds a burst the grouping would fold.
std::vector<std::string> files(const std::string& folder, int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i)
        out.push_back(pipelineFile(folder + "/d" + std::to_string(i / 3) + "/f" + std::to_string(i) + ".txt"));
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST_F(PipelineLoad, TheInitialStreamLoadsTheListMarksItReadyAndReleasesTheSlot) {
    platform::ScopedLogCapture logs;
    makeWatcher();
    ASSERT_TRUE(queryStarted(1)) << "a start with the onboarding passed loads at once";
    EXPECT_TRUE(watcher->isRefreshing());
    EXPECT_TRUE(watcher->initialStreamInProgress);
    for (auto mode : {FileFilterMode::allRecents, FileFilterMode::documents, FileFilterMode::images,
                      FileFilterMode::audio, FileFilterMode::video})
        EXPECT_FALSE(ready(mode));
    EXPECT_EQ(liveStarts, 1);

    const auto paths = files("w", 3);
    queries->yield(0, {paths[0], paths[1]});
    queries->yield(0, {paths[1], paths[2]});  // a path delivered twice counts once
    queries->finish(0);
    ASSERT_TRUE(settle([&] { return listed().size() == 3; }));
    auto shown = listed();
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, paths);
    EXPECT_TRUE(ready(FileFilterMode::allRecents));
    EXPECT_TRUE(ready(FileFilterMode::folders));
    EXPECT_FALSE(ready(FileFilterMode::archives));
    EXPECT_FALSE(watcher->isRefreshing());
    EXPECT_FALSE(watcher->initialStreamInProgress);
    EXPECT_TRUE(logs.contains("refresh filter+sort (background): "));
    std::lock_guard lock(mutex);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), (ProgressStage{true, 0.1, "_"}));
    EXPECT_EQ(progress.back(), (ProgressStage{false, 0, ""}));
}

// A stream that ends before the pipeline's debounce does gave its slot back before its list is
// applied: the list is still saved, once, for the next start.
TEST_F(PipelineLoad, AQuickStreamLeavesItsListInTheCacheForTheNextStart) {
    makeWatcher();
    ASSERT_TRUE(queryStarted(1));
    const auto paths = files("w", 3);
    queries->yield(0, paths);
    queries->finish(0);
    ASSERT_TRUE(platform::test::runMainUntil([&] { return !watcher->isRefreshing(); }, std::chrono::seconds(5)));
    ASSERT_TRUE(settle([&] { return listed().size() == 3; }));
    EXPECT_TRUE(platform::test::runMainUntil([&] { return std::filesystem::exists(persistent->filePath()); },
                                             std::chrono::seconds(5)));
    auto cached = persistent->load();
    ASSERT_TRUE(cached);
    std::vector<std::string> saved;
    for (const auto& url : *cached) saved.push_back(url.path());
    std::sort(saved.begin(), saved.end());
    EXPECT_EQ(saved, paths);
    EXPECT_TRUE(watcher->cacheSavedForCurrentSession);
}

// The list a start reads from its cache is whole, so it is listed at once: the pause the pipeline
// makes for a burst of changes to end would only hold the first tiles back. The clock does not move
// here, so the pause would never end.
TEST_F(PipelineLoad, AStartListsItsCacheAtOnceWithoutAQuery) {
    const auto paths = files("w", 3);
    std::vector<platform::URL> urls;
    for (const auto& p : paths) urls.push_back(platform::URL::fileURLWithPath(p));
    persistent->save(urls);
    makeWatcher();
    ASSERT_TRUE(platform::test::runMainUntil([&] { return listed().size() == 3; }, std::chrono::seconds(5)))
        << "listed " << listed().size();
    auto shown = listed();
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, paths);
    EXPECT_TRUE(watcher->isLoadedFromCache);
    EXPECT_EQ(queries->count(), 0u) << "the canonical query waits for the follow-up";

    // A change after it waits for the burst to end, as always.
    const auto added = pipelineFile("w/d9/new.txt");
    watcher->allRecentsNotFiltred.set([&] {
        std::vector<platform::URL> corpus = watcher->allRecentsNotFiltred.get();
        corpus.insert(corpus.begin(), platform::URL::fileURLWithPath(added));
        return corpus;
    }());
    platform::test::drainMainQueue();
    EXPECT_EQ(listed().size(), 3u);
    ASSERT_TRUE(settle([&] { return listed().size() == 4; }));
}

// A cache that does not decode (damaged, or in another release's shape) is kept aside with a log
// line, and the list comes from the query: never an empty panel.
TEST_F(PipelineLoad, ADamagedCacheIsSetAsideAndTheQueryFillsTheList) {
    for (const char* text : {"{\"urls\": [\"/a\", ", "{\"paths\": [\"/a\"], \"version\": 3}"}) {
        SCOPED_TRACE(text);
        const std::string folder = std::filesystem::path(persistent->filePath()).parent_path();
        std::filesystem::remove_all(folder);
        pipelineFile(std::filesystem::relative(persistent->filePath(), platform::test::tempHome()), text);
        store.apply(RecentsStore::SetAll{{}});
        auto before = queries->count();
        // The cache's log lines are private unless diagnostics are public.
        struct PublicLines {
            bool was = divodizara::BasicLogger::publicReleaseLogging();
            PublicLines() { divodizara::BasicLogger::setPublicReleaseLogging(true); }
            ~PublicLines() { divodizara::BasicLogger::setPublicReleaseLogging(was); }
        } publicLines;
        platform::ScopedLogCapture logs;
        watcher = RecentsWatcher2::make(services());
        ASSERT_TRUE(queryStarted(before + 1));
        EXPECT_FALSE(watcher->isLoadedFromCache);
        bool setAside = false;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            setAside |= e.path().filename().string().rfind("spotlight_cache_v4.json.corrupt-", 0) == 0;
        EXPECT_TRUE(setAside);
        EXPECT_TRUE(logs.contains("unreadable cache file"));
        const auto paths = files("q", 3);
        queries->yield(before, paths);
        queries->finish(before);
        ASSERT_TRUE(settle([&] { return listed().size() == 3; }));
        EXPECT_FALSE(watcher->isRefreshing());
        // The load's own cache write (on a pool thread) ends before the next case writes its file.
        watcher.reset();
        ASSERT_TRUE(platform::test::runMainUntil(
            [this] { return tileCachePtr.use_count() == 1 && persistent.use_count() <= 1; }, std::chrono::seconds(10)));
    }
}

TEST_F(PipelineLoad, TwoRefreshesStartOneLoadAndARefreshWithACorpusDoesNothing) {
    makeWatcher();
    ASSERT_TRUE(queryStarted(1));
    watcher->refresh();
    watcher->refresh();
    platform::test::runMainFor([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(queries->count(), 1u);
    const auto paths = files("w", 1);
    queries->yield(0, paths);
    queries->finish(0);
    ASSERT_TRUE(settle([&] { return listed().size() == 1; }));
    watcher->refresh();  // the corpus is not empty
    EXPECT_EQ(queries->count(), 1u);
}

TEST_F(PipelineLoad, TheWatchdogReleasesAStalledSlotOnceAndAnOlderOneStaysInert) {
    platform::ScopedLogCapture logs;
    makeWatcher();
    ASSERT_TRUE(queryStarted(1));
    const auto first = watcher->refreshGeneration();
    clock->advanceSeconds(119);
    platform::test::drainMainQueue();
    EXPECT_TRUE(watcher->isRefreshing());
    clock->advanceSeconds(1);
    platform::test::drainMainQueue();
    EXPECT_FALSE(watcher->isRefreshing());
    EXPECT_TRUE(watcher->initialStreamInProgress) << "the stalled stream still runs";
    EXPECT_TRUE(logs.contains("Refresh slot still held after 120s"));

    // A new load takes the slot; the first stream's end can no longer release or publish.
    watcher->refresh();
    ASSERT_TRUE(queryStarted(2));
    EXPECT_GT(watcher->refreshGeneration(), first);
    queries->yield(0, files("old", 2));
    queries->finish(0);
    platform::test::runMainFor([] { return false; }, std::chrono::milliseconds(300));
    platform::test::drainMainQueue();
    EXPECT_TRUE(watcher->isRefreshing()) << "the stale stream left the newer slot alone";
    EXPECT_TRUE(watcher->allRecentsNotFiltred.get().empty()) << "and published nothing";
    EXPECT_TRUE(watcher->initialStreamInProgress) << "the newer stream still runs";
    queries->finish(1);
    ASSERT_TRUE(settle([&] { return !watcher->isRefreshing(); }));
    EXPECT_FALSE(watcher->initialStreamInProgress);
}

// "Initial stream in progress" follows the stream itself: a stream held past the watchdog keeps it
// (its paints and batches stay provisional), and its end clears it, also when a re-query has taken
// the slot meanwhile; a stream that ends after the watchdog with the slot still its own publishes.
TEST_F(PipelineLoad, TheStreamFlagOutlivesTheWatchdogAndEndsWithTheStream) {
    // The slot is free again after the watchdog and nothing took it: the late end publishes.
    makeWatcher();
    ASSERT_TRUE(queryStarted(1));
    clock->advanceSeconds(RecentsWatcher2::refreshWatchdogSeconds);
    platform::test::drainMainQueue();
    ASSERT_FALSE(watcher->isRefreshing());
    EXPECT_TRUE(watcher->initialStreamInProgress);
    const auto late = files("late", 2);
    queries->yield(0, late);
    queries->finish(0);
    ASSERT_TRUE(settle([&] { return listed().size() == 2; }));
    EXPECT_FALSE(watcher->initialStreamInProgress);
    EXPECT_TRUE(ready(FileFilterMode::allRecents));

    // An un-ignore asked for during the next stream runs its re-query once the watchdog frees the
    // slot: the stream's later end publishes nothing, and still ends the flag.
    watcher->handleForceRebuild();
    ASSERT_TRUE(queryStarted(2));
    EXPECT_TRUE(watcher->initialStreamInProgress);
    LBBus::send(LBSignal::Spotlight::IgnoreDirs{SAct::remove, {}});
    platform::test::drainMainQueue();
    clock->advanceSeconds(RecentsWatcher2::refreshWatchdogSeconds);
    platform::test::drainMainQueue();
    ASSERT_TRUE(queryStarted(3)) << "the re-query took the slot";
    EXPECT_TRUE(watcher->initialStreamInProgress);
    queries->yield(1, files("stale", 2));
    queries->finish(1);
    ASSERT_TRUE(settle([&] { return !watcher->initialStreamInProgress; }));
    EXPECT_TRUE(watcher->isRefreshing()) << "the re-query still holds the slot";
    queries->finish(2);
    ASSERT_TRUE(settle([&] { return !watcher->isRefreshing(); }));
}

TEST_F(PipelineLoad, AWatchListChangeTakesTheLoadOverAndOnlyTheNewFoldersAreListed) {
    makeWatcher();
    ASSERT_TRUE(queryStarted(1));
    const auto a = files("A", 2);
    const auto b = files("B", 2);
    queries->yield(0, {a[0]});
    // The user switches the watch list while A's stream runs.
    watcher->handleWatchListChange();
    ASSERT_TRUE(queryStarted(2)) << "the new folders load at once";
    queries->yield(1, b);
    queries->finish(1);
    queries->yield(0, {a[1]});
    queries->finish(0);
    ASSERT_TRUE(settle([&] { return listed().size() == 2; }));
    letClockPass(0.5);
    auto shown = listed();
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, b);
    EXPECT_FALSE(watcher->isRefreshing());
}

namespace {

// The list cache is written on a pool thread some time after the list it keeps was made. Here its
// writer waits, before it signs and writes, on the lock of a tile cache of its own that the test
// holds, so that the watch list can change before it writes.
class PipelineLateListCache : public PipelineLoad {
protected:
    void SetUp() override {
        PipelineLoad::SetUp();
        persistent = std::make_shared<SpotlightPersistentCache>(
            SpotlightPersistentCache::Services{.tileCache = &writerTiles});
        setWatchList("A");
    }
    void TearDown() override {
        if (held.owns_lock()) held.unlock();
        PipelineLoad::TearDown();
        Config::shared().watchListJSON.setValue(watchListBefore);
    }
    static void setWatchList(const std::string& rel) {
        const auto folder = platform::URL::fileURLWithPath(platform::test::tempHome() + "/" + rel, true);
        Config::shared().watchListJSON.setValue(Config::encodeURLs({folder}).value());
    }
    // With a list cache write on its way: the user switches the watch list to B, then the write
    // goes on and ends.
    void switchTheWatchListBeforeTheWrite() {
        ASSERT_TRUE(platform::test::runMainUntil([&] { return persistent.use_count() > 2; }, std::chrono::seconds(5)))
            << "a list cache write is on its way (the test and the watcher hold the cache besides it)";
        setWatchList("B");
        watcher->handleWatchListChange();
        held.unlock();
        ASSERT_TRUE(platform::test::runMainUntil([&] { return persistent.use_count() == 2; }, std::chrono::seconds(5)))
            << "the write ended";
    }
    // The next start, a watcher of its own list state reading the same cache: it lists nothing it
    // read for the old watch list and queries the folders of the new one.
    void expectTheNextStartQueriesWithoutListing(const std::vector<std::string>& old) {
        RecentsStore nextStore{[] { return false; }};
        auto s = services();
        s.store = &nextStore;
        const size_t queriesBefore = queries->count();
        auto next = RecentsWatcher2::make(std::move(s));
        platform::test::drainMainQueue();
        EXPECT_FALSE(next->isLoadedFromCache) << "no cache of another watch list's list is read";
        EXPECT_TRUE(queryStarted(queriesBefore + 1)) << "the start queries the watched folders";
        for (const auto& url : nextStore.state().all)
            EXPECT_EQ(std::count(old.begin(), old.end(), url.path()), 0) << url.path();
        queries->finishAll();
        ASSERT_TRUE(platform::test::runMainUntil([&] { return !next->isRefreshing(); }, std::chrono::seconds(5)));
        std::weak_ptr<RecentsWatcher2> gone = next;
        next.reset();
        ASSERT_TRUE(platform::test::runMainUntil([&] { return gone.expired(); }, std::chrono::seconds(10)))
            << "the next watcher ends before its list state";
    }

    LBCollectionCache writerTiles;
    std::unique_lock<LBCollectionCache::Lock> held{writerTiles.lock()};
    const std::string watchListBefore = Config::shared().watchListJSON.value();
};

}  // namespace

// The load's list is saved after its batch is applied.
TEST_F(PipelineLateListCache, TheLoadsListWrittenAfterAWatchListChangeIsNotTheNextStartsList) {
    makeWatcher();
    ASSERT_TRUE(queryStarted(1));
    const auto a = files("A", 3);
    queries->yield(0, a);
    queries->finish(0);
    ASSERT_TRUE(settle([&] { return listed().size() == 3; }));
    switchTheWatchListBeforeTheWrite();
    expectTheNextStartQueriesWithoutListing(a);
}

// A re-query whose cache was cleared (an ignore list lost an entry) saves the list it publishes.
TEST_F(PipelineLateListCache, AReQuerysListWrittenAfterAWatchListChangeIsNotTheNextStartsList) {
    held.unlock();
    makeWatcher();
    ASSERT_TRUE(queryStarted(1));
    auto a = files("A", 3);
    queries->yield(0, a);
    queries->finish(0);
    ASSERT_TRUE(settle([&] { return listed().size() == 3; }));
    ASSERT_TRUE(platform::test::runMainUntil([&] { return persistent.use_count() == 2; }, std::chrono::seconds(5)))
        << "the load's own list cache is written";
    held.lock();
    watcher->invalidatePersistentCacheAndRequery();
    ASSERT_TRUE(queryStarted(2));
    a.push_back(pipelineFile("A/new/later.txt"));
    queries->yield(1, a);
    queries->finish(1);
    ASSERT_TRUE(settle([&] { return watcher->allRecentsNotFiltred.get().size() == 4; })) << "the re-query published";
    switchTheWatchListBeforeTheWrite();
    expectTheNextStartQueriesWithoutListing(a);
}

TEST_F(PipelineLoad, AnEmptyFinalResultEmptiesTheList) {
    makeWatcher();
    ASSERT_TRUE(queryStarted(1));
    queries->yield(0, files("only", 2));
    queries->finish(0);
    ASSERT_TRUE(settle([&] { return listed().size() == 2; }));
    const auto first = listed();
    ASSERT_EQ(first.size(), 2u);
    // Five minutes on (items the user touched lately would be kept a while), after the canonical
    // re-query confirmed the list, the only watched folder is removed: the new load finds nothing.
    advancePastNewestItem(first, 301);
    ASSERT_TRUE(queryStarted(2));
    queries->yield(1, first);
    queries->finish(1);
    ASSERT_TRUE(settle([&] { return !watcher->isRefreshing(); }));
    // The first load's list cache is written on a pool thread. Written after the change cleared it
    // (a busy machine runs that thread late), the new load would start from it and query only at
    // its follow-up, on the manual clock: the change comes once it is on disk (written whole, by a
    // rename), so that it clears it as the test means.
    ASSERT_TRUE(platform::test::runMainUntil([&] { return std::filesystem::exists(persistent->filePath()); },
                                             std::chrono::seconds(5)));
    watcher->handleWatchListChange();
    ASSERT_TRUE(queryStarted(3));
    queries->finish(2);
    ASSERT_TRUE(settle([&] { return listed().empty(); }));
    letClockPass(0.5);
    EXPECT_TRUE(listed().empty()) << "no batch of the older corpus comes back";
    EXPECT_TRUE(ready(FileFilterMode::allRecents));
}

// At the end of the process the queries' own queue stops running, so nothing would end a stream
// the initial load waits on: the stop ends it, the load's task returns without a result, and a load
// started later starts no query.
TEST_F(PipelineLoad, AStopAtExitEndsTheRunningQueryAndItsLoadWithoutAResult) {
    makeWatcher();
    ASSERT_TRUE(queryStarted(1));
    queries->yield(0, files("w", 3));
    EXPECT_EQ(watcher.use_count(), 2) << "the load's task holds the watcher while it waits";

    watcher->stopQueriesForExit();
    EXPECT_TRUE(queries->ended(0)) << "the running query's stream is ended";
    EXPECT_TRUE(platform::test::runMainUntil([&] { return watcher.use_count() == 1; }, std::chrono::seconds(5)))
        << "the load's task returned";
    letClockPass(0.3);
    EXPECT_TRUE(listed().empty()) << "a stopped load lists nothing";
    EXPECT_FALSE(ready(FileFilterMode::allRecents));

    watcher->handleForceRebuild();
    letClockPass(0.3);
    EXPECT_EQ(queries->count(), 1u) << "no query starts after the stop";
    EXPECT_TRUE(platform::test::runMainUntil([&] { return watcher.use_count() == 1; }, std::chrono::seconds(5)));
    clock->advanceSeconds(130);  // the watchdog gives the slot back, as the end of the test expects
    platform::test::drainMainQueue();
}

TEST_F(PipelineLoad, AnUnIgnoreDuringALoadRunsItsRequeryWhenTheSlotIsReleased) {
    makeWatcher();
    ASSERT_TRUE(queryStarted(1));
    LBBus::send(LBSignal::Spotlight::IgnoreDirs{SAct::remove, {}});
    platform::test::drainMainQueue();
    EXPECT_EQ(queries->count(), 1u) << "the load holds the slot";
    queries->yield(0, files("w", 1));
    queries->finish(0);
    // The load ends and gives the slot back; the remembered re-query takes it at once, so the
    // watcher never stops refreshing in between.
    settle([&] { return queries->count() >= 2; });
    ASSERT_TRUE(queryStarted(2)) << "the remembered re-query runs after the load";
    queries->finish(1);
    settle([&] { return !watcher->isRefreshing(); });
    EXPECT_TRUE(tileCache.initialLoadComplete());
}

TEST_F(PipelineLoad, TheRequeryRefusesASuspiciouslySmallResultAndPublishesAChangedOne) {
    platform::ScopedLogCapture logs;
    makeWatcher();
    ASSERT_TRUE(queryStarted(1));
    const auto many = files("w", 120);
    queries->yield(0, many);
    queries->finish(0);
    // The stream paints its first results before it ends: the whole list may be shown before the
    // end that times the follow-up re-query.
    ASSERT_TRUE(settle([&] { return listed().size() == 120 && !watcher->initialStreamInProgress; }, 2.0));
    // 4 s after the stream the canonical re-query runs; five minutes on, recently touched items
    // are no longer kept when a batch lacks them.
    advancePastNewestItem(many, 301);
    ASSERT_TRUE(queryStarted(2));
    queries->yield(1, {many[0], many[1]});
    queries->finish(1);
    ASSERT_TRUE(settle([&] { return !watcher->isRefreshing(); }));
    EXPECT_TRUE(logs.contains("bg-refresh result suspiciously small (2 vs corpus 120)"));
    EXPECT_EQ(listed().size(), 120u);
    EXPECT_TRUE(tileCache.initialLoadComplete());

    watcher->requeryInBackground();
    ASSERT_TRUE(queryStarted(3));
    std::vector<std::string> most(many.begin(), many.begin() + 60);
    queries->yield(2, most);
    queries->finish(2);
    ASSERT_TRUE(settle([&] { return listed().size() == 60; }, 2.0));
}

TEST_F(PipelineDeferred, WithoutOnboardingOrAccessNothingLoadsUntilARebuildAsks) {
    platform::ScopedLogCapture logs;
    makeWatcher();
    EXPECT_TRUE(logs.contains("Onboarding: indexing deferred until all access is granted"));
    EXPECT_EQ(queries->count(), 0u);
    EXPECT_EQ(liveStarts, 0);
    LBBus::send(LBSignal::Spotlight::RebuildRecentsCache{});
    platform::test::drainMainQueue();
    ASSERT_TRUE(queryStarted(1));
    queries->yield(0, files("w", 1));
    queries->finish(0);
    ASSERT_TRUE(settle([&] { return listed().size() == 1; }));
}

TEST_F(PipelineLoad, AWatcherFreedWithWorkPendingLeavesItsDelayedBlocksInert) {
    makeWatcher();
    ASSERT_TRUE(queryStarted(1));
    queries->yield(0, files("w", 2));
    queries->finish(0);
    // The stream's end is queued; the corpus debounce, the 4 s re-query and the 120 s watchdog
    // follow it. The watcher goes before any of them runs.
    ASSERT_TRUE(settle([&] { return !watcher->isRefreshing(); }, 0.1));
    watcher->handleModifiedAccumulated({pipelineFile("w/late.txt")});
    std::weak_ptr<RecentsWatcher2> weak = watcher;
    watcher.reset();
    platform::test::runMainUntil([&] { return weak.expired(); }, std::chrono::seconds(5));
    clock->advanceSeconds(130);
    platform::test::drainMainQueue();
    EXPECT_TRUE(weak.expired());
}

TEST_F(PipelineLoad, ACacheWriteStillRunningWhenTheWatcherGoesKeepsItsCacheAlive) {
    // The persistent cache's folder is asked for at the start of a removal: a gate there holds the
    // removal on its pool thread while the watcher and the test let go of the cache.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool armed = false, entered = false, open = false;
    };
    auto gate = std::make_shared<Gate>();
    const std::string folder = platform::test::tempHome() + "/cache";
    SpotlightPersistentCache::Services cacheServices;
    cacheServices.folder = [gate, folder] {
        std::unique_lock lock(gate->mutex);
        if (gate->armed) {
            gate->entered = true;
            gate->changed.notify_all();
            gate->changed.wait(lock, [&] { return gate->open; });
        }
        return folder;
    };
    persistent = std::make_shared<SpotlightPersistentCache>(cacheServices);
    std::weak_ptr<SpotlightPersistentCache> cache = persistent;
    makeWatcher();
    ASSERT_TRUE(queryStarted(1));
    const auto listedFiles = files("w", 3);
    queries->yield(0, listedFiles);
    queries->finish(0);
    ASSERT_TRUE(settle([&] { return listed().size() == 3; }));

    {
        std::lock_guard lock(gate->mutex);
        gate->armed = true;
    }
    watcher->handleDeleted({listedFiles[0]});
    {
        std::unique_lock lock(gate->mutex);
        ASSERT_TRUE(gate->changed.wait_for(lock, platform::test::scaled(std::chrono::seconds(5)), [&] { return gate->entered; }));
    }
    queries->finishAll();
    watcher.reset();
    platform::test::drainMainQueue();
    persistent.reset();
    EXPECT_FALSE(cache.expired()) << "the removal on its pool thread still holds the cache";
    {
        std::lock_guard lock(gate->mutex);
        gate->open = true;
    }
    gate->changed.notify_all();
    EXPECT_TRUE(platform::test::runMainUntil([&] { return cache.expired(); }, std::chrono::seconds(5)))
        << "the removal ended and let the cache go";
}

TEST_F(PipelineLoad, TheCorpusCapKeepsTheNewestDatedAndEveryUndatedItem) {
    makeWatcher();
    ASSERT_TRUE(queryStarted(1));
    const platform::Date now = platform::Date::now();
    // n items; the first `undated` have no metadata, the others are dated one second apart,
    // newest last.
    const auto corpus = [&](const std::string& tag, int n, int undated) {
        std::vector<platform::URL> urls;
        for (int i = 0; i < n; ++i) {
            auto url = platform::URL::fileURLWithPath("/cap/" + tag + "/f" + std::to_string(i));
            if (i >= undated) {
                RecentFile file;
                file.url = url;
                file.addedToDirectoryDate = platform::Date(now.timeIntervalSinceReferenceDate() - 100000 + i);
                tileCache.setMeta(file, url);
            }
            urls.push_back(url);
        }
        return urls;
    };
    const auto exact = corpus("a", 4000, 0);
    EXPECT_EQ(watcher->capCorpusByRecency(exact), exact) << "at the cap: unchanged";
    const auto manyUndated = corpus("b", 4001, 3000);
    EXPECT_EQ(watcher->capCorpusByRecency(manyUndated), manyUndated) << "more than 2,000 always kept: unchanged";
    const auto over = corpus("c", 4001, 0);
    const auto capped = watcher->capCorpusByRecency(over);
    ASSERT_EQ(capped.size(), 4000u);
    EXPECT_EQ(capped.front(), over.back()) << "newest first";
    EXPECT_EQ(std::find(capped.begin(), capped.end(), over.front()), capped.end()) << "the oldest went";
    const auto mixed = corpus("d", 4500, 600);
    const auto cappedMixed = watcher->capCorpusByRecency(mixed);
    ASSERT_EQ(cappedMixed.size(), 4000u);
    EXPECT_TRUE(std::equal(mixed.begin(), mixed.begin() + 600, cappedMixed.begin())) << "undated first, in order";

    // Dates tied two by two: the newest pairs first, each pair in corpus order; the oldest pair goes.
    std::vector<platform::URL> tied;
    for (int i = 0; i < 4002; ++i) {
        auto url = platform::URL::fileURLWithPath("/cap/e/f" + std::to_string(i));
        RecentFile file;
        file.url = url;
        file.addedToDirectoryDate = platform::Date(now.timeIntervalSinceReferenceDate() - 100000 + i / 2);
        tileCache.setMeta(file, url);
        tied.push_back(url);
    }
    std::vector<platform::URL> expected;
    for (int pair = 2000; pair >= 1; --pair) {
        expected.push_back(tied[size_t(2 * pair)]);
        expected.push_back(tied[size_t(2 * pair + 1)]);
    }
    EXPECT_EQ(watcher->capCorpusByRecency(tied), expected);
}

// A folder of more new files than the cap holds, and one older file elsewhere: once the folder's
// files are known as one group they are always kept, too many of them to cap, so the older file is
// listed. A load must list the same whether or not a paint's pack pass saw the group first.
TEST_F(PipelineLoad, ALoadListsTheSameWhetherOrNotAPaintFoundTheBigGroupBeforeTheCap) {
    const platform::Date now = platform::Date::now();
    const auto corpus = [&](const std::string& tag) {
        std::vector<platform::URL> urls;
        const auto add = [&](const std::string& rel, double age) {
            auto url = platform::URL::fileURLWithPath(pipelineFile(tag + "/" + rel));
            RecentFile file;
            file.url = url;
            file.addedToDirectoryDate = platform::Date(now.timeIntervalSinceReferenceDate() - age);
            tileCache.setMeta(file, url);
            urls.push_back(url);
        };
        for (int i = 0; i < 4100; ++i) add("big/n" + std::to_string(i) + ".txt", 5000 - i);  // one second apart
        add("other/old.txt", 90000);
        return urls;
    };
    const auto names = [](const std::string& tag, const std::vector<platform::URL>& list) {
        const std::string base = platform::test::tempHome() + "/" + tag + "/";
        std::vector<std::string> out;
        for (const auto& url : list) out.push_back(url.path().substr(base.size()));
        return out;
    };
    std::map<bool, std::vector<std::string>> listedBy;  // by whether a paint ran first
    for (const bool paintFirst : {false, true}) {
        const std::string tag = paintFirst ? "painted" : "unpainted";
        const auto urls = corpus(tag);
        auto w = RecentsWatcher2::make(services());
        if (paintFirst)
            w->makeCategoryBatch(urls, FileFilterMode::allRecents, false, true, NoiseConfig::current(Config::shared()));
        const CorpusSnapshot snapshot{urls, false, FileFilterMode::allRecents, false};
        listedBy[paintFirst] = names(tag, w->makeBatchInBackground(snapshot).all);
        EXPECT_EQ(names(tag, w->makeBatchInBackground(snapshot).all), listedBy[paintFirst])
            << tag << ": the next batch over the same corpus lists the same";
        platform::test::drainMainQueue();
    }
    EXPECT_EQ(listedBy[false], listedBy[true]);
    const auto& list = listedBy[false];
    EXPECT_NE(std::find(list.begin(), list.end(), "other/old.txt"), list.end()) << "the older file is listed";
    EXPECT_NE(std::find(list.begin(), list.end(), "big"), list.end()) << "the big folder is one tile";
}

namespace {

std::vector<platform::URL> coldCorpus(const std::string& tag, size_t n) {
    std::vector<platform::URL> urls;
    for (size_t i = 0; i < n; ++i) urls.push_back(platform::URL::fileURLWithPath("/cold/" + tag + "/f" + std::to_string(i)));
    return urls;
}

}  // namespace

TEST_F(PipelineLoad, AColdCorpusAbove800IsPaintedEarlyAndSavesTheColdMetadataOncePerWatcher) {
    struct Case {
        size_t items;
        bool streaming;
        bool paintsEarly, savesColdMeta;
    } cases[] = {
        {800, false, false, false},
        {801, false, true, true},
        {801, true, true, false},  // the save waits for a batch built after the stream
    };
    for (const auto& c : cases) {
        auto w = RecentsWatcher2::make(services());
        const int savesBefore = coldSaves->load();
        const CorpusSnapshot snapshot{coldCorpus(std::to_string(c.items), c.items), false, FileFilterMode::allRecents,
                                      c.streaming};
        w->makeBatchInBackground(snapshot);
        w->makeBatchInBackground(snapshot);  // once per watcher
        EXPECT_EQ(w->didColdEarlyPaintForTesting(), c.paintsEarly) << c.items << (c.streaming ? " streaming" : "");
        EXPECT_EQ(w->didColdMetaSaveForTesting(), c.savesColdMeta) << c.items << (c.streaming ? " streaming" : "");
        if (c.savesColdMeta) {
            EXPECT_TRUE(platform::test::runMainUntil([&] { return coldSaves->load() == savesBefore + 1; },
                                                     std::chrono::seconds(5)));
        }
        platform::test::drainMainQueue();
        EXPECT_EQ(coldSaves->load(), savesBefore + (c.savesColdMeta ? 1 : 0)) << c.items;
    }
}

TEST_F(PipelineLoad, AProvisionalBatchThatWouldNotGrowTheListIsDropped) {
    makeWatcher();
    const auto held = coldCorpus("held", 300);
    for (const size_t size : {300u, 301u}) {
        store.apply(RecentsStore::SetAll{held});
        CategoryBatch batch;
        batch.all = coldCorpus("batch", size);
        batch.provisional = true;
        batch.rules = watcher->corpusSnapshot({}).rules;  // built under the rules now
        watcher->receiveBatch(batch);
        EXPECT_EQ(store.state().all, size == 300 ? held : batch.all) << size;
    }
}

// Batches are built on a concurrent queue: one of an older corpus that ends after a newer one must
// not bring back what the newer corpus dropped.
TEST_F(PipelineLoad, ABatchOfAnOlderCorpusEndingAfterANewerOneIsDropped) {
    makeWatcher();
    CategoryBatch older;
    older.all = coldCorpus("kept", 3);
    older.revision = 4;
    older.rules = watcher->corpusSnapshot({}).rules;  // built under the rules now
    CategoryBatch newer;
    newer.all = {older.all[0], older.all[2]};
    newer.revision = 5;
    newer.rules = older.rules;
    watcher->receiveBatch(newer);
    watcher->receiveBatch(older);
    EXPECT_EQ(store.state().all, newer.all);
    CategoryBatch next;
    next.all = older.all;
    next.revision = 5;
    next.rules = older.rules;
    watcher->receiveBatch(next);
    EXPECT_EQ(store.state().all, next.all) << "a batch of the same corpus is applied";
}

TEST_F(PipelineLoad, StreamingProgressIsTheShareOf5000CappedAt90Percent) {
    makeWatcher();
    ASSERT_TRUE(queryStarted(1));
    std::vector<std::string> paths;
    for (int i = 0; i < 6000; ++i) paths.push_back("/progress/f" + std::to_string(i));
    const auto shownProgress = [&] {
        std::lock_guard lock(mutex);
        std::vector<double> out;
        for (const auto& p : progress)
            if (p.shown) out.push_back(p.progress);
        return out;
    };
    const auto reaches = [&](double value) {
        return platform::test::runMainUntil([&] {
            const auto seen = shownProgress();
            return !seen.empty() && seen.back() == value;
        }, std::chrono::seconds(5));
    };
    queries->yield(0, std::vector<std::string>(paths.begin(), paths.begin() + 2500));
    EXPECT_TRUE(reaches(0.5));
    queries->yield(0, std::vector<std::string>(paths.begin() + 2500, paths.begin() + 4500));
    EXPECT_TRUE(reaches(0.9));
    queries->yield(0, std::vector<std::string>(paths.begin() + 4500, paths.end()));
    queries->finish(0);
    ASSERT_TRUE(settle([&] { return !watcher->isRefreshing(); }));
    for (double value : shownProgress()) EXPECT_LE(value, 0.9);
}

TEST_F(PipelineLoad, NewItemsAreReCheckedAtOnceOnlyWhenLoadedAndQuietFor2Seconds) {
    makeWatcher();
    struct Case {
        bool loaded;
        double sinceLast;
        bool atOnce;
    } cases[] = {
        {false, 3, false},  // still loading: always the 1.2 s coalescing
        {true, 3, true},
        {true, 1, false},  // a burst of saves is coalesced
    };
    int i = 0;
    for (const auto& c : cases) {
        tileCache.setInitialLoadComplete(c.loaded);
        watcher->lastCanonicalFreshAt = platform::Date::now().timeIntervalSinceReferenceDate() - c.sinceLast;
        const auto url = platform::URL::fileURLWithPath("/fresh/f" + std::to_string(i++));
        watcher->scheduleCanonicalFresh({url});
        platform::test::drainMainQueue();
        EXPECT_EQ(watcher->pendingCanonicalFresh.empty(), c.atOnce) << c.loaded << " " << c.sinceLast;
        clock->advanceSeconds(1.1);
        platform::test::drainMainQueue();
        EXPECT_EQ(watcher->pendingCanonicalFresh.empty(), c.atOnce) << "not before 1.2 s";
        clock->advanceSeconds(0.2);
        platform::test::drainMainQueue();
        EXPECT_TRUE(watcher->pendingCanonicalFresh.empty());
        const auto corpus = watcher->allRecentsNotFiltred.get();
        EXPECT_TRUE(!corpus.empty() && corpus.front() == url) << "the new item leads the corpus";
    }
}

TEST_F(PipelineLoad, EachStreamPaintListsWhatOneSortOfEveryResultSoFarWouldList) {
    using platform::URL;
    // Real files (keys of their own dates), missing ones (keys tied on date and tier, ordered by
    // path), two spellings of one path key, and composed and decomposed forms of one name (equal
    // keys): ties must stay in arrival order across paints, as in one stable sort of everything.
    std::vector<URL> arrivals;
    for (int i = 0; i < 6; ++i) arrivals.push_back(URL::fileURLWithPath(pipelineFile("s/real" + std::to_string(i) + ".txt")));
    const std::string h = platform::test::tempHome();
    const std::vector<std::string> extra = {
        h + "/s/gone-b.txt",     h + "/s/gone-a.txt",      h + "/s/caf\xc3\xa9.txt",
        h + "/s/./real2.txt",    h + "/s/gone-c.txt",      h + "/s/cafe\xcc\x81.txt",
        h + "/s/x/../gone-a.txt", h + "/s/gone-a.txt/",     h + "/s/gone-0.txt",
    };
    for (const auto& p : extra) arrivals.push_back(URL::fileURLWithPath(p));
    // Interleave the two kinds so that each paint brings both.
    std::vector<URL> stream;
    for (size_t i = 0, j = 6; i < 6 || j < arrivals.size();) {
        if (j < arrivals.size()) stream.push_back(arrivals[j++]);
        if (i < 6) stream.push_back(arrivals[i++]);
        if (j < arrivals.size()) stream.push_back(arrivals[j++]);
    }
    const platform::Date now = platform::Date::now();
    const NoiseConfig noise = NoiseConfig::current(Config::shared());
    {
        const auto keys = SortKey::compute(stream, now, noise);
        std::set<std::pair<double, int>> distinct;
        for (const auto& [k, key] : keys) distinct.emplace(key.date.timeIntervalSinceReferenceDate(), int(key.tier));
        ASSERT_LT(distinct.size(), keys.size()) << "the fixture must hold keys tied on date and tier";
    }

    StreamPaintOrder order;
    size_t taken = 0;
    for (size_t batch : {size_t(1), size_t(4), size_t(2), size_t(5), stream.size()}) {
        const size_t end = std::min(stream.size(), taken + batch);
        const std::vector<URL> fresh(stream.begin() + std::ptrdiff_t(taken), stream.begin() + std::ptrdiff_t(end));
        const std::vector<URL> prefix(stream.begin(), stream.begin() + std::ptrdiff_t(end));
        EXPECT_EQ(order.extend(fresh, now, noise), SortKey::sort(prefix, now, noise)) << "after " << end << " results";
        taken = end;
        if (taken == stream.size()) break;
    }
    EXPECT_EQ(taken, stream.size());
}

namespace {

// How one load's results arrive: batch sizes over the same hits (one path repeated), and the batch
// after which one listed file is deleted (none: -1).
struct RecordCase {
    const char* name;
    std::vector<size_t> batches;
    int deleteAfter;
};

class PipelineLoadRecords : public test::WatcherFixture, public ::testing::WithParamInterface<RecordCase> {};

}  // namespace

// The query's records and types are stored batch by batch while the crawl runs; the load's end
// then only filters and orders. Whatever the batches, the tile cache and the corpus equal what one
// pass over every hit at the end gave: records replaced, a type already known kept, a file deleted
// during the crawl not listed.
TEST_P(PipelineLoadRecords, RecordsStoredDuringTheCrawlEqualOnePassAtItsEnd) {
    using platform::URL;
    const auto& param = GetParam();
    const std::string h = platform::test::tempHome();
    std::vector<std::string> hits = {pipelineFile("r/a.txt"), pipelineFile("r/b.pdf"), pipelineFile("r/c.png"),
                                     pipelineFile("r/d/e.md"), pipelineFile("r/gone.txt")};
    std::filesystem::create_directories(h + "/r/Photos");
    std::filesystem::create_directories(h + "/r/Old.localized");
    hits.push_back(h + "/r/Photos");
    hits.push_back(h + "/r/Old.localized");
    hits.push_back(hits[1]);  // delivered twice: counts once
    const std::string deleted = hits[1];  // in the first batch of every case that deletes
    // What the crawl read, before anything went.
    std::vector<AsyncMDResult> results;
    std::set<std::string> seen;
    for (const auto& p : hits)
        if (seen.insert(p).second) results.push_back({platform::MetadataItem::forPath(p), URL::fileURLWithPath(p)});

    // A record and a type held before the load, as a live event leaves them.
    LBCollectionCache::FileTypeInfo held;
    held.mimeType = "text/x-held";
    const std::vector<RecentsWatcher2::MetaEntry> before = {{RecentFile(URL::fileURLWithPath(hits[0])), held}};
    tileCache.insertMissing(before);

    makeWatcher();
    ASSERT_TRUE(queryStarted(1));
    size_t at = 0;
    for (size_t b = 0; b < param.batches.size(); ++b) {
        const size_t end = std::min(hits.size(), at + param.batches[b]);
        queries->yield(0, std::vector<std::string>(hits.begin() + std::ptrdiff_t(at), hits.begin() + std::ptrdiff_t(end)));
        at = end;
        if (int(b) == param.deleteAfter) std::filesystem::remove(deleted);
    }
    ASSERT_EQ(at, hits.size());
    queries->finish(0);
    ASSERT_TRUE(settle([&] { return !watcher->initialStreamInProgress; }));

    // The whole pass at the end, on a cache of its own: every record stored (replacing), then the
    // missing ones with their types, then the types of the rest; filtered and ordered.
    LBCollectionCache reference;
    reference.insertMissing(before);
    const auto entries = RecentsWatcher2::makeSpotlightMetaEntries(results);
    std::vector<URL> urls;
    for (const auto& r : results) urls.push_back(r.url);
    {
        std::lock_guard hold(reference.lock());
        for (const auto& [file, type] : entries) reference.setMeta(file, file.url);
        reference.insertMissing(entries);
    }
    reference.fileTypeInfos(urls);
    const NoiseConfig noise = NoiseConfig::current(Config::shared());
    RecentsFilter::Options options;
    options.checkExistence = true;
    options.filterPackages = true;
    options.spareExtractedFolders = true;
    RecentsFilter::Services filter;
    filter.tileCache = &reference;
    auto expected = RecentsFilter::apply(urls, options, noise, filter);
    SortKey::Services stores;
    stores.activities = &activity;
    stores.tileCache = &reference;
    expected = SortKey::sort(expected, SortKey::compute(expected, platform::Date::now(), noise, false, stores));

    EXPECT_EQ(watcher->allRecentsNotFiltred.get(), expected);
    EXPECT_EQ(std::count(expected.begin(), expected.end(), URL::fileURLWithPath(deleted)), param.deleteAfter < 0 ? 1 : 0);
    for (const auto& url : urls) {
        const auto path = url.path();
        const auto got = tileCache.existingMeta(path), want = reference.existingMeta(path);
        ASSERT_TRUE(got && want) << path;
        EXPECT_EQ(got->persisted(), want->persisted()) << path;
        EXPECT_EQ(tileCache.fileTypeInfo(url), reference.fileTypeInfo(url)) << path;
    }
    EXPECT_EQ(tileCache.fileTypeInfo(URL::fileURLWithPath(hits[0])).mimeType, "text/x-held");
}

INSTANTIATE_TEST_SUITE_P(
    Batches, PipelineLoadRecords,
    ::testing::Values(RecordCase{"OneBatchAtTheEnd", {8}, -1}, RecordCase{"OneHitPerBatch", {1, 1, 1, 1, 1, 1, 1, 1}, -1},
                      RecordCase{"DeletedDuringTheCrawl", {2, 3, 3}, 0},
                      RecordCase{"DeletedAfterItsOwnBatch", {5, 3}, 0}),
    [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

// Applications installed lately join the load's corpus once, whether or not the query found them;
// one no longer on disk does not.
TEST_F(PipelineLoad, ALoadAddsEachWhitelistedApplicationOnceWhenItExists) {
    using platform::URL;
    const std::string h = platform::test::tempHome();
    const std::string found = h + "/Apps/Found.app", added = h + "/Apps/Added.app", gone = h + "/Apps/Gone.app";
    std::filesystem::create_directories(found);
    std::filesystem::create_directories(added);
    auto& whitelist = RecentsFilter::newAppWhitelist();
    for (const auto& path : {found, added, gone}) whitelist.insert(path);
    const auto paths = files("wl", 2);
    makeWatcher();
    ASSERT_TRUE(queryStarted(1));
    queries->yield(0, {paths[0], found, paths[1]});
    queries->finish(0);
    const bool ended = settle([&] { return !watcher->initialStreamInProgress; });
    for (const auto& path : {found, added, gone}) whitelist.remove(path);
    ASSERT_TRUE(ended);
    const auto corpus = watcher->allRecentsNotFiltred.get();
    const auto count = [&](const std::string& path) {
        return std::count(corpus.begin(), corpus.end(), URL::fileURLWithPath(path));
    };
    EXPECT_EQ(count(found), 1);
    EXPECT_EQ(count(added), 1);
    EXPECT_EQ(count(gone), 0);
    EXPECT_EQ(count(paths[0]) + count(paths[1]), 2);
}
