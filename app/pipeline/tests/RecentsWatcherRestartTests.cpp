// The live lists against a restart's: a watcher fed by the real file-system watcher (inotify, its
// flush window, the bus) and the real live recents query (its updates, debounce and flush) over
// real folders, whose loads run the real recents query, goes through
// sequences of changes; once it has settled, a second watcher started on the same disk and stores
// builds its lists from its own query, and every list (all recents and each kind, all recents in
// each time scope) must be the same, item for item.

#include "app/pipeline/tests/PipelineTestSupport.h"

#include "app/base/LBBus.h"
#include "app/gridstate/SelectionHolder.h"
#include "app/model/BurstDetector.h"
#include "app/sources/FileSystemWatcher.h"
#include "app/sources/SpotlightLiveWatcher.h"
#include "app/sources/SpotlightFixerService.h"
#include "app/viewmodel/RecentsTimeScope.h"

#include "platform/core/FileOps.h"
#include "platform/files/FSEventStream.h"
#include "platform/testsupport/TempHome.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/time.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace lumbra;
using lumbra::test::pathsOf;
namespace fs = std::filesystem;

namespace {

std::string inHome(const std::string& rel) { return platform::test::tempHome() + "/" + rel; }

// Writes a file (its folders made first); an `ageDays` above zero sets its modification time that
// far back, as an unpacked archive's files keep the times they were packed with.
std::string putFile(const std::string& rel, double ageDays = 0, const std::string& text = "x") {
    const std::string path = inHome(rel);
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    if (ageDays > 0) {
        timeval now{};
        ::gettimeofday(&now, nullptr);
        const timeval then{now.tv_sec - static_cast<time_t>(ageDays * 86400), 0};
        const timeval times[2] = {then, then};
        ::utimes(path.c_str(), times);
    }
    return path;
}

// One run of the application: a watcher with the list state and tile cache of its own, and the
// model the panel reads the lists through. What outlives a run (the list cache's file, the activity
// store, the fixer's memory, the process's pack memory and overrides) is the same for every run.
struct AppRun {
    RecentsStore store{[] { return false; }};
    std::shared_ptr<LBCollectionCache> tiles = std::make_shared<LBCollectionCache>();
    std::shared_ptr<SpotlightPersistentCache> listCache;
    basalt::SignalsService signals;
    SelectionHolder holder;
    RefreshGate gate{signals};
    BatchUpdateController batches{gate};
    std::shared_ptr<RecentsWatcher2> watcher;
    std::unique_ptr<RecentsModel> model;
    platform::Published<SharedList<platform::URL>> searchResults;
    platform::Published<bool> searching{false};

    explicit AppRun(const std::string& listCacheFolder) {
        gate.holder = &holder;
        SpotlightPersistentCache::Services cache;
        cache.folder = [listCacheFolder] { return listCacheFolder; };
        cache.tileCache = tiles.get();
        listCache = std::make_shared<SpotlightPersistentCache>(cache);
    }
    // The model the panel reads its lists through.
    void makeModel() {
        RecentsModel::Search search{[](const std::string&) {}, [] {}, &searchResults, &searching};
        RecentsModel::Services s{&store, watcher->recentsRefresher.publisher(), search,
                                 [] { return std::vector<std::string>{}; },
                                 [tiles = tiles](const platform::URL& url) {
                                     std::lock_guard hold(tiles->lock());
                                     return tiles->displayDate(url);
                                 },
                                 &signals};
        s.selection = &holder;
        s.gate = &gate;
        s.tileCache = tiles.get();
        model = std::make_unique<RecentsModel>(std::move(s));
    }
};

class PipelineRestart : public test::WatcherFixture {
protected:
    void SetUp() override {
        WatcherFixture::SetUp();
        watchListBefore = Config::shared().watchListJSON.value();
        for (const auto* rel : {"Pictures", "Documents"}) {
            fs::create_directories(inHome(rel));
            roots.push_back(inHome(rel));
        }
        std::vector<platform::URL> folders;
        for (const auto& root : roots) folders.push_back(platform::URL::fileURLWithPath(root, true));
        Config::shared().watchListJSON.setValue(Config::encodeURLs(folders).value());
        // What the panel showed before the session.
        putFile("Pictures/holiday.png");
        putFile("Documents/plan.txt");
        putFile("Documents/Old project/notes.md", 3);
        SpotlightFixerService::Services fixing;
        fixing.filePath = [] { return inHome("fixer.json"); };
        fixer = std::make_unique<SpotlightFixerService>(fixing);
        // The sources send their signals as the shell wires them: each again on the bus.
        sourceSignals.setHook([](const std::any& value) { LBBus::send(value); });
    }
    void TearDown() override {
        if (live) live->model.reset();
        fsWatcher.reset();
        if (liveQuery) liveQuery->stop();
        for (auto* run : {live.get(), restarted.get()})
            if (run) endRun(*run);
        liveQuery.reset();  // after the watcher that starts it
        WatcherFixture::TearDown();
        Config::shared().watchListJSON.setValue(watchListBefore);
    }

    RecentsWatcher2::Services servicesFor(AppRun& run, bool withFileEvents) {
        RecentsWatcher2::Services s = services();
        s.store = &run.store;
        s.tileCache = run.tiles;
        s.persistentCache = run.listCache;
        s.signals = &run.signals;
        s.batchUpdates = &run.batches;
        s.selection = &run.holder;
        s.startQuery = nullptr;  // the recents query itself
        s.fixedItems = nullptr;
        s.fixer = fixer.get();
        s.markInFlightMove = [](const std::vector<platform::URL>&, double) {};
        s.followSelection = [](const std::map<platform::URL, platform::URL>&) {};
        if (!withFileEvents) return s;
        s.startFileSystemWatcher = [this] {
            FileSystemWatcher::Services events;
            events.watchPaths = [this] { return roots; };
            events.ignoredDirPaths = [] { return std::vector<std::string>{}; };
            events.signals = &sourceSignals;
            fsWatcher = std::make_unique<FileSystemWatcher>(std::move(events));
            fsWatcher->waitForSetupForTesting();
        };
        // The live query's updates come as the application's do: the watcher starts and restarts
        // it, and its signals go out on the bus beside the file events (it names a folder renamed
        // in with everything in it, in one batch).
        SpotlightLiveWatcher::Services query;
        query.days = [] { return AsyncSpotlightConfig::fromConfig(Config::shared()).days; };
        query.watchList = [this] { return roots; };
        query.signals = &sourceSignals;
        liveQuery = std::make_unique<SpotlightLiveWatcher>(std::move(query));
        s.liveWatcher = liveQuery.get();
        s.startLiveQuery = nullptr;
        s.restartLiveQuery = nullptr;
        return s;
    }

    // A run's loads end: the first list (the list cache's, else the stream's), then the re-query
    // after it, its batch applied.
    bool loaded(AppRun& run) {
        return advanceUntil([&] {
            return run.tiles->initialLoadComplete() && !run.watcher->isRefreshing() &&
                   run.watcher->corpusSettledForTesting();
        });
    }
    // The clock moves on and the main queue runs until `done`; file events and pool work come in
    // real time (a filter pass on a busy machine takes many rounds: their number is scaled).
    bool advanceUntil(const std::function<bool()>& done, int rounds = 600) {
        const int bound = int(rounds * platform::test::waitScale());
        for (int i = 0; i < bound; ++i) {
            if (platform::test::runMainFor(done, std::chrono::milliseconds(20))) return true;
            clock->advanceSeconds(0.1);
        }
        return done();
    }
    // The live run has settled: nothing waits in the kernel's event queues or the streams' readers
    // and queues (a busy machine may not have read the last events yet), in the file events'
    // window, the live query, the live handlers, the folder walks or the corpus pipeline, for 3 s of
    // the clock in a row.
    bool settled() {
        int quiet = 0;
        return advanceUntil([&] {
            const auto& w = *live->watcher;
            const bool idle = platform::FSEventStream::quietForTesting() && fsWatcher->reactionsDoneForTesting() &&
                              fsWatcher->pendingModifiedCountForTesting() == 0 && (!liveQuery || liveQuery->idleForTesting()) &&
                              !w.modifiedKeysInFlight &&
                              w.pendingModifiedPaths.empty() && w.pendingCanonicalFresh.empty() &&
                              w.corpusSettledForTesting();
            quiet = idle ? quiet + 1 : 0;
            return quiet >= 30;
        });
    }

    void startLive() {
        live = std::make_unique<AppRun>(inHome("list-cache"));
        live->watcher = RecentsWatcher2::make(servicesFor(*live, true));
        ASSERT_TRUE(loaded(*live));
        live->makeModel();
    }

    // Every list of the live run against a run started now on the same disk and stores.
    void expectTheListsOfARestart(const std::string& step) {
        ASSERT_TRUE(settled()) << step;
        restarted = std::make_unique<AppRun>(inHome("list-cache"));
        restarted->watcher = RecentsWatcher2::make(servicesFor(*restarted, false));
        ASSERT_TRUE(loaded(*restarted)) << step;
        restarted->makeModel();
        // What the panel shows, of the kind it showed while the files changed: the list a person
        // looks at follows every change, as the lists do.
        const auto shown = live->model->fileFilterMode.get();
        EXPECT_EQ(pathsOf(live->model->recentsDisplayed()), pathsOf(restarted->model->tabSwitchList(shown)))
            << step << ": the panel showing kind " << static_cast<int>(shown);
        for (auto mode : allFileFilterModes)
            EXPECT_EQ(pathsOf(live->store.items(mode)), pathsOf(restarted->store.items(mode)))
                << step << ": the list of kind " << static_cast<int>(mode);
        for (auto scope : allRecentsTimeScopes) {
            live->model->recentsTimeScope.set(scope);
            restarted->model->recentsTimeScope.set(scope);
            EXPECT_EQ(pathsOf(live->model->tabSwitchList(FileFilterMode::allRecents)),
                      pathsOf(restarted->model->tabSwitchList(FileFilterMode::allRecents)))
                << step << ": all recents in the time scope " << rawValue(scope);
        }
        live->model->recentsTimeScope.set(RecentsTimeScope::all);
        restarted->model.reset();
        endRun(*restarted);
        restarted.reset();
    }

    // The run's watcher goes, and the work it handed to pool threads with its caches ends.
    void endRun(AppRun& run) {
        run.model.reset();
        if (run.watcher) platform::test::runMainUntil([&] { return !run.watcher->isRefreshing(); }, std::chrono::seconds(2));
        run.watcher.reset();
        platform::test::runMainUntil([&] { return run.tiles.use_count() == 1 && run.listCache.use_count() == 1; },
                                     std::chrono::seconds(10));
        platform::test::drainMainQueue();
    }

    std::vector<std::string> roots;
    std::string watchListBefore;
    std::unique_ptr<SpotlightFixerService> fixer;
    basalt::SignalsService sourceSignals;
    std::unique_ptr<FileSystemWatcher> fsWatcher;
    std::unique_ptr<SpotlightLiveWatcher> liveQuery;
    std::unique_ptr<AppRun> live, restarted;
};

}  // namespace

// A working session, step by step: after each step has settled, the live lists are a restart's.
// Folders made while the panel shows hold files no event of their own names (a new folder's files
// are folded into it, a folder moved in brings none): their files must still reach the kind lists,
// while all recents shows each folder as a restart shows it.
TEST_F(PipelineRestart, AfterEachChangeTheLiveListsAreTheListsOfARestart) {
    startLive();
    struct Step {
        const char* what;
        std::function<void()> change;
    } steps[] = {
        {"a folder of pictures and a folder of notes made with their files",
         [] {
             for (int i = 0; i < 30; ++i) putFile("Pictures/Burst kinds/IMG_" + std::to_string(1000 + i) + ".png");
             for (const auto* name : {"a.txt", "b.md", "c.txt"}) putFile(std::string("Documents/Small kinds/") + name);
         }},
        {"a folder moved in from outside the watched folders",
         [] {
             for (int i = 0; i < 8; ++i) putFile("Elsewhere/Trip/photo" + std::to_string(i) + ".jpg");
             putFile("Elsewhere/Trip/Notes/itinerary.txt");
             putFile("Elsewhere/Trip/.hidden/secret.txt");
             fs::rename(inHome("Elsewhere/Trip"), inHome("Pictures/Trip"));
         }},
        {"an archive unpacked in place, its files with the times they were packed with",
         [] {
             putFile("Documents/Unpacked/readme.txt", 400);
             putFile("Documents/Unpacked/report.pdf", 200);
             putFile("Documents/Unpacked/img/figure.png", 40);
             putFile("Documents/Unpacked/img/deeper/scan.jpg", 10);
             putFile("Documents/Unpacked/node_modules/lib/index.js", 1);
         }},
        {"an archive unpacked into a hidden folder, then renamed",
         [] {
             for (int i = 0; i < 6; ++i) putFile("Documents/.unpack-7f3a/Album/track" + std::to_string(i) + ".mp3", 30);
             putFile("Documents/.unpack-7f3a/Album/cover.png", 30);
             fs::rename(inHome("Documents/.unpack-7f3a/Album"), inHome("Documents/Album"));
             fs::remove_all(inHome("Documents/.unpack-7f3a"));
         }},
        {"a folder renamed", [] { fs::rename(inHome("Pictures/Burst kinds"), inHome("Pictures/Burst renamed")); }},
        {"files deleted inside it",
         [] {
             for (int i = 0; i < 5; ++i) fs::remove(inHome("Pictures/Burst renamed/IMG_" + std::to_string(1000 + i) + ".png"));
             fs::remove(inHome("Documents/Small kinds/b.md"));
         }},
        {"atomic saves inside it",
         [] {
             putFile("Documents/Small kinds/a.txt.tmp-4411", 0, "saved again");
             fs::rename(inHome("Documents/Small kinds/a.txt.tmp-4411"), inHome("Documents/Small kinds/a.txt"));
             putFile("Documents/Small kinds/.goutputstream-X1", 0, "new");
             fs::rename(inHome("Documents/Small kinds/.goutputstream-X1"), inHome("Documents/Small kinds/d.txt"));
         }},
        {"nested folders made at once",
         [] {
             for (const auto* rel : {"Deep/one.txt", "Deep/a/two.png", "Deep/a/b/three.txt", "Deep/a/b/c/four.png"})
                 putFile(std::string("Documents/") + rel);
         }},
        {"folders renamed and deleted before the list settled",
         [] {
             for (int i = 0; i < 4; ++i) putFile("Documents/Draft/page" + std::to_string(i) + ".txt");
             fs::rename(inHome("Documents/Draft"), inHome("Documents/Final"));
             fs::remove(inHome("Documents/Final/page0.txt"));
             for (int i = 0; i < 4; ++i) putFile("Pictures/Gone/g" + std::to_string(i) + ".png");
             fs::remove_all(inHome("Pictures/Gone"));
         }},
        {"a folder moved in while its files are still being written",
         [this] {
             putFile("Elsewhere/Shoot/first.png");
             fs::rename(inHome("Elsewhere/Shoot"), inHome("Pictures/Shoot"));
             for (int round = 0; round < 3; ++round) {
                 advanceUntil([] { return false; }, 3);
                 for (int i = 0; i < 5; ++i)
                     putFile("Pictures/Shoot/r" + std::to_string(round) + "-" + std::to_string(i) + ".png");
             }
         }},
        {"a folder renamed while it is still being written, nested, through folders held open",
         [this] {
             fs::create_directories(inHome("Documents/Being written/nested"));
             const int folder = ::open(inHome("Documents/Being written").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
             const int nested = ::openat(folder, "nested", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
             ASSERT_GE(folder, 0);
             ASSERT_GE(nested, 0);
             const auto writeAt = [](int at, const std::string& name) {
                 const int fd = ::openat(at, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                 ASSERT_GE(fd, 0) << name;
                 ASSERT_EQ(::write(fd, "x", 1), 1);
                 ::close(fd);
             };
             for (int round = 0; round < 10; ++round) {
                 const std::string n = std::to_string(round);
                 for (const auto* ext : {".txt", ".pdf", ".png"}) writeAt(folder, "rwf " + n + ext);
                 writeAt(nested, "scan " + n + ".png");
                 if (round == 4) {
                     // A folder made a moment before the rename, written into after it.
                     ASSERT_EQ(::mkdirat(folder, "late", 0755), 0);
                     fs::rename(inHome("Documents/Being written"), inHome("Documents/Written out"));
                 }
                 if (round >= 4) writeAt(folder, "late/page " + n + ".txt");
                 advanceUntil([] { return false; }, 2);
             }
             ::close(nested);
             ::close(folder);
         }},
        {"names that are not UTF-8",
         [] {
             putFile("Pictures/Caf\xe9 \xff/\xfe photo.png");
             putFile("Pictures/Caf\xe9 \xff/plain.png");
             putFile("Documents/Notes \xc3\x28/memo.txt");
         }},
        {"a folder with two thousand files",
         [] {
             for (int i = 0; i < 2000; ++i) putFile("Pictures/Import/DSC" + std::to_string(10000 + i) + ".jpg");
         }},
    };
    // The panel shows a kind while each step changes the files, as a person watching it would.
    const FileFilterMode shownKinds[] = {FileFilterMode::images, FileFilterMode::documents};
    size_t stepIndex = 0;
    for (const auto& step : steps) {
        live->model->fileFilterMode.set(shownKinds[stepIndex++ % std::size(shownKinds)]);
        // A pause before each step: the order of recent items weighs what happened in the last
        // minutes (bursts of new files in a folder, edit batches, edit storms), and a list is not
        // ordered again while nothing happens. Without the pause a window opened by an earlier
        // step (or an earlier test, in this process) could close between the live run's last batch
        // and the restart's, and the two would weigh the same items differently.
        clock->advanceSeconds(BurstDetector::editWindow + 30);
        platform::test::drainMainQueue();
        step.change();
        expectTheListsOfARestart(step.what);
        if (HasFatalFailure()) return;
    }
    // The first step as a person sees it: the pictures in Images and the notes in Documents,
    // each folder one tile in all recents.
    const auto listed = [&](FileFilterMode mode, const std::string& rel) {
        const auto list = pathsOf(live->store.items(mode));
        return std::find(list.begin(), list.end(), inHome(rel)) != list.end();
    };
    EXPECT_TRUE(listed(FileFilterMode::images, "Pictures/Burst renamed/IMG_1029.png"));
    EXPECT_TRUE(listed(FileFilterMode::documents, "Documents/Small kinds/c.txt"));
    EXPECT_TRUE(listed(FileFilterMode::allRecents, "Pictures/Burst renamed"));
    EXPECT_FALSE(listed(FileFilterMode::allRecents, "Pictures/Burst renamed/IMG_1029.png"));
    // The folder renamed while it was written: its files under the new name, in their kinds.
    EXPECT_TRUE(listed(FileFilterMode::documents, "Documents/Written out/rwf 3.pdf"));
    EXPECT_TRUE(listed(FileFilterMode::images, "Documents/Written out/nested/scan 4.png"));
    EXPECT_TRUE(listed(FileFilterMode::documents, "Documents/Written out/late/page 9.txt"));
}

namespace {

// The live run's file events come in the reads the test makes: the file-system watcher (its
// filter, classification, flush window and renames) is fed by hand, without a stream or a live
// query of its own, so that every way the kernel's reads can split a change, handled with the
// watcher's passes between them or not, is gone through.
class PipelineRestartByHand : public PipelineRestart {
protected:
    void startLiveByHand() {
        live = std::make_unique<AppRun>(inHome("list-cache"));
        auto s = servicesFor(*live, false);
        s.startFileSystemWatcher = [this] {
            FileSystemWatcher::Services events;
            // No stream: while the watcher is made its folders read as none; the renames it is
            // fed afterwards are judged against them.
            events.watchPaths = [this] { return fsWatcher ? roots : std::vector<std::string>{}; };
            events.ignoredDirPaths = [] { return std::vector<std::string>{}; };
            events.signals = &sourceSignals;
            fsWatcher = std::make_unique<FileSystemWatcher>(std::move(events));
            fsWatcher->waitForSetupForTesting();
        };
        live->watcher = RecentsWatcher2::make(std::move(s));
        ASSERT_TRUE(loaded(*live));
        ASSERT_TRUE(fsWatcher);
        live->makeModel();
    }

    // One change on disk and the events the kernel reports for it; or, without a change, the
    // live query's report of what it found changed (which comes on its own timer, beside the reads).
    struct Change {
        std::function<void()> onDisk;
        std::vector<FileEvent> events;
        std::vector<std::string> reported;
    };
    static Change queryReport(const std::vector<std::string>& rels) {
        Change change{[] {}, {}, {}};
        for (const auto& rel : rels) change.reported.push_back(inHome(rel));
        return change;
    }
    static FileEvent event(const std::string& rel, uint32_t flags, uint32_t cookie = 0) {
        return {inHome(rel), FileEventFlags(flags | platform::FSEventFlag::itemIsFile), cookie};
    }
    // A file written (made, or made again) by one open, write and close.
    static Change write(const std::string& rel) {
        return {[rel] { putFile(rel, 0, "saved " + rel); },
                {event(rel, FileEventFlags::itemCreated), event(rel, FileEventFlags::itemModified)}};
    }
    static Change rename(const std::string& from, const std::string& to) {
        static uint32_t cookie = 1000;
        ++cookie;
        return {[from, to] { fs::rename(inHome(from), inHome(to)); },
                {event(from, FileEventFlags::itemRenamed, cookie), event(to, FileEventFlags::itemRenamed, cookie)}};
    }
    // A folder made with its files, as one read.
    void makeFolder(const std::string& rel, const std::vector<std::string>& names) {
        std::vector<Change> changes{{[rel] { fs::create_directories(inHome(rel)); },
                                     {FileEvent{inHome(rel), FileEventFlags(FileEventFlags::itemCreated |
                                                                            platform::FSEventFlag::itemIsDir),
                                                0}}}};
        for (const auto& name : names) changes.push_back(write(rel + "/" + name));
        deliver(changes, 0, true, false);
    }

    // The changes made on disk and read: a read ends after each change whose bit is set in
    // `splits`. With `diskFirst` every change is made before the first read (a reader that fell
    // behind), else each read's changes just before it; with `passBetween` the watcher finishes
    // each read (its flush window and key pass) before the next, else only the main queue runs.
    void deliver(const std::vector<Change>& changes, unsigned splits, bool diskFirst, bool passBetween) {
        if (diskFirst)
            for (const auto& change : changes) change.onDisk();
        std::vector<FileEvent> read;
        for (size_t i = 0; i < changes.size(); ++i) {
            if (!diskFirst) changes[i].onDisk();
            read.insert(read.end(), changes[i].events.begin(), changes[i].events.end());
            if (!changes[i].reported.empty())
                sourceSignals.send(LBSignal::Recents::ModifiedAccumulated{changes[i].reported});
            if (i + 1 < changes.size() && !(splits & (1u << i))) continue;
            if (!read.empty())
                filterFileEvents(read, [&](std::vector<FileEvent> kept) { fsWatcher->handleBatchForTesting(kept); });
            read.clear();
            platform::test::drainMainQueue();
            if (passBetween && i + 1 < changes.size()) {
                int quiet = 0;
                advanceUntil([&] {
                    const auto& w = *live->watcher;
                    quiet = fsWatcher->pendingModifiedCountForTesting() == 0 && !w.modifiedKeysInFlight &&
                                    w.pendingModifiedPaths.empty() && w.corpusSettledForTesting()
                                ? quiet + 1
                                : 0;
                    return quiet >= 5;
                });
            }
        }
    }
    // What a step does before it changes the files: the windows of an earlier step close.
    void pauseBeforeStep() {
        clock->advanceSeconds(BurstDetector::editWindow + 30);
        platform::test::drainMainQueue();
    }
};

}  // namespace

// Atomic saves in a grouped folder (a visible and a hidden temporary file each renamed onto its
// document, one of them listed already), then the live query's report of them: however the
// kernel's reads split the events, whether the watcher handles each read to its end first, and
// whether the files changed before the first read or each just before its read, the live lists are
// a restart's once they settle.
TEST_F(PipelineRestartByHand, AtomicSavesInAGroupedFolderLeaveTheListsOfARestartInEveryGrouping) {
    startLiveByHand();
    live->model->fileFilterMode.set(FileFilterMode::documents);
    int run = 0;
    struct Delivery {
        bool diskFirst, passBetween;
        const char* what;
    } deliveries[] = {{true, false, "the files changed first"},
                      {false, false, "each read's files changed just before it"},
                      {false, true, "each read handled to its end before the next"}};
    for (unsigned splits = 0; splits < 16; ++splits)
        for (const auto& delivery : deliveries) {
            // One read has nothing between reads; with all the files changed first, only where the
            // reads split matters, and with a pass after each read, only the reads of each file.
            if (splits == 0 && delivery.passBetween) continue;
            if (splits != 0 && delivery.diskFirst && splits != 15) continue;
            if (delivery.passBetween && splits != 15 && splits != 0b0101 && splits != 0b1010) continue;
            const std::string folder = "Documents/Saved " + std::to_string(run++);
            const std::string step = folder + ": reads split at " + std::to_string(splits) + ", " + delivery.what;
            pauseBeforeStep();
            makeFolder(folder, {"a.txt", "b.md", "c.txt"});
            ASSERT_TRUE(settled()) << step;
            pauseBeforeStep();
            deliver({write(folder + "/a.txt.tmp-4411"), rename(folder + "/a.txt.tmp-4411", folder + "/a.txt"),
                     write(folder + "/.goutputstream-X1"), rename(folder + "/.goutputstream-X1", folder + "/d.txt"),
                     queryReport({folder + "/a.txt", folder + "/d.txt"})},
                    splits, delivery.diskFirst, delivery.passBetween);
            expectTheListsOfARestart(step);
            if (HasFatalFailure()) return;
        }
}

// Seven steps in one grouped folder 0.05 s apart (atomic saves of its files, new files beside
// them), read as one batch or step by step without waiting for the watcher between them: the live
// lists are a restart's, and the files are listed newest first by when each was saved or made.
TEST_F(PipelineRestartByHand, SevenQuickStepsInOneFolderLeaveTheListsOfARestartInFileOrder) {
    startLiveByHand();
    live->model->fileFilterMode.set(FileFilterMode::documents);
    for (const bool oneRead : {true, false}) {
        const std::string folder = std::string("Documents/Seven ") + (oneRead ? "at once" : "step by step");
        pauseBeforeStep();
        makeFolder(folder, {"a.txt", "b.md", "c.txt"});
        ASSERT_TRUE(settled()) << folder;
        pauseBeforeStep();
        const auto save = [&](const std::string& name, const std::string& temporary) {
            return std::vector<Change>{write(folder + "/" + temporary),
                                       rename(folder + "/" + temporary, folder + "/" + name)};
        };
        const std::vector<std::vector<Change>> steps = {
            save("a.txt", "a.txt.tmp-1"), {write(folder + "/d.txt")}, save("c.txt", ".goutputstream-3"),
            {write(folder + "/e.md")},    {write(folder + "/f.txt")}, save("d.txt", "d.txt.tmp-6"),
            save("b.md", ".goutputstream-7")};
        if (oneRead) {
            std::vector<Change> all;
            for (const auto& step : steps) {
                for (const auto& change : step) change.onDisk();
                for (const auto& change : step) all.push_back({[] {}, change.events, {}});
                clock->advanceSeconds(0.05);
            }
            deliver(all, 0, false, false);
        } else {
            for (const auto& step : steps) {
                deliver(step, 0, false, false);
                clock->advanceSeconds(0.05);
            }
        }
        expectTheListsOfARestart(folder);
        if (HasFatalFailure()) return;
        // Newest first by the files' own times: each file's is when its last step made it (a save
        // makes the document anew), which the kernel gives in ticks, so two files may share one.
        std::vector<std::pair<std::string, platform::Date>> listed;
        for (const auto& path : pathsOf(live->store.items(FileFilterMode::documents)))
            if (path.starts_with(inHome(folder) + "/"))
                listed.emplace_back(path.substr(inHome(folder).size() + 1),
                                    platform::FileOps::attributes(path).value().creationDate.value());
        ASSERT_EQ(listed.size(), 6u) << folder;
        for (size_t i = 1; i < listed.size(); ++i)
            EXPECT_GE(listed[i - 1].second, listed[i].second)
                << folder << ": " << listed[i - 1].first << " listed above " << listed[i].first << ", made after it";
    }
}
