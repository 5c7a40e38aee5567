// The live road: modified paths (pre-filter, collapse, key pass and merge, backlog), deletions.

#include "app/pipeline/tests/PipelineTestSupport.h"

#include "app/base/LBBus.h"
#include "app/cache/FolderCountCache.h"
#include "app/model/BundlePathChecker.h"
#include "app/model/BurstDetector.h"
#include "app/model/ExportAckRegistry.h"
#include "app/noise/FolderSeenStore.h"
#include "app/noise/GroupBadgeCache.h"
#include "app/model/PathKey.h"
#include "app/noise/SortKey.h"
#include "app/noise/NoiseConfig.h"
#include "app/noise/RecentsFilter.h"
#include "app/pipeline/RecentsStore.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/HangingMount.h"
#include "platform/testsupport/TempHome.h"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <thread>

using namespace lumbra;
using lumbra::test::pathsOf;
using lumbra::test::pipelineFile;

namespace {

// Folder visits and acknowledged exports are keyed by path and by folder name: the watcher keeps
// its own, so an export another test acknowledged under the same name changes nothing here.
class PipelineLive : public test::LiveWatcherFixture {
protected:
    // The batch of the corpus as it is now, as the pipeline builds it.
    CategoryBatch batchOfTheCorpusNow() {
        auto snapshot = watcher->corpusSnapshot(watcher->allRecentsNotFiltred.get());
        snapshot.revision = watcher->corpusRevisionForTesting();
        CategoryBatch batch = watcher->makeBatchInBackground(snapshot);
        batch.revision = snapshot.revision;
        return batch;
    }
    void giveOwnStores(RecentsWatcher2::Services& s) override {
        s.folderSeen = &folderSeen;
        s.exportAcks = &exportAcks;
    }
    FolderSeenStore folderSeen{platform::UserDefaults::standard()};
    ExportAckRegistry exportAcks;
};

// A watcher whose existence question goes to a stand-in for a mount: it may hang until released,
// names some items gone although they are on disk, and notes whether the main thread asked it.
class PipelineLiveExistence : public PipelineLive {
protected:
    void giveOwnStores(RecentsWatcher2::Services& s) override {
        PipelineLive::giveOwnStores(s);
        s.fileExists = [mount = mount](const std::string& path) { return mount->exists(path); };
    }
    void TearDown() override {
        mount->release();
        PipelineLive::TearDown();
    }
    std::shared_ptr<platform::test::HangingMount> mount = std::make_shared<platform::test::HangingMount>();
};

// A watcher (of the suite `Base`) whose reads of changed items go through a mount that may hang.
template <class Base>
class WithHangingReads : public Base {
protected:
    void giveOwnStores(RecentsWatcher2::Services& s) override {
        Base::giveOwnStores(s);
        s.readFromDisk = [mount = mount](const std::string& path) {
            mount->exists(path);
            return RecentsWatcher2::readChangedPath(path);
        };
    }
    void TearDown() override {
        mount->release();
        Base::TearDown();
    }
    std::shared_ptr<platform::test::HangingMount> mount = std::make_shared<platform::test::HangingMount>();
};
using PipelineLiveReads = WithHangingReads<PipelineLive>;

// A watcher whose intake reads call the test's hook (on the reading worker) with each path.
class PipelineLiveReadHook : public PipelineLive {
protected:
    void giveOwnStores(RecentsWatcher2::Services& s) override {
        PipelineLive::giveOwnStores(s);
        s.readFromDisk = [hook = hook](const std::string& path) {
            if (*hook) (*hook)(path);
            return RecentsWatcher2::readChangedPath(path);
        };
    }
    std::shared_ptr<std::function<void(const std::string&)>> hook =
        std::make_shared<std::function<void(const std::string&)>>();
};

// A watcher whose walks of arrived folders are scripted: the test yields their hits and ends them.
class PipelineLiveWalks : public PipelineLive {
protected:
    void giveOwnStores(RecentsWatcher2::Services& s) override {
        PipelineLive::giveOwnStores(s);
        s.startFolderQuery = [walks = walks](const AsyncSpotlightConfig& c, SpotlightResultStream::Continuation k) {
            walks->start(c, std::move(k));
        };
    }
    // A walk reaches only what a start's walk of the watched folders reaches: "w" is watched here.
    void SetUp() override {
        PipelineLive::SetUp();
        watchListBefore = Config::shared().watchListJSON.value();
        const auto folder = platform::URL::fileURLWithPath(platform::test::tempHome() + "/w", true);
        Config::shared().watchListJSON.setValue(Config::encodeURLs({folder}).value());
    }
    void TearDown() override {
        walks->finishAll();
        PipelineLive::TearDown();
        Config::shared().watchListJSON.setValue(watchListBefore);
    }
    bool inCorpus(const std::string& path) const {
        const auto corpus = watcher->allRecentsNotFiltred.get();
        return std::any_of(corpus.begin(), corpus.end(), [&](const platform::URL& url) { return url.path() == path; });
    }
    std::shared_ptr<test::ScriptedQueries> walks = std::make_shared<test::ScriptedQueries>();
    std::string watchListBefore;
};

// The rules a test changes are the process's settings: put back when it ends.
struct RestoredRules {
    Config& config = Config::shared();
    const std::string dirs = config.ignoredDirsJSON.value();
    const std::string files = config.ignoredFilesJSON.value();
    const std::string extensions = config.ignoredExtensionsJSON.value();
    ~RestoredRules() {
        config.ignoredDirsJSON.setValue(dirs);
        config.ignoredFilesJSON.setValue(files);
        config.ignoredExtensionsJSON.setValue(extensions);
    }
};

// As the settings' commands do: the list stored, then the watcher told.
void ignoreFolder(RecentsWatcher2& watcher, const std::string& rel) {
    const auto folder = platform::URL::fileURLWithPath(platform::test::tempHome() + "/" + rel, true);
    auto dirs = Config::shared().ignoredDirs();
    dirs.push_back(folder);
    Config::shared().ignoredDirsJSON.setValue(Config::encodeURLs(dirs).value());
    watcher.handleIgnoredDirsAdded({folder});
}

}  // namespace

TEST(PipelinePaths, CollapseNestedPathsKeepsTheOutermostAndRespectsTheSeparator) {
    struct Case {
        std::vector<std::string> in, out;
    } cases[] = {
        {{"/h/a/b.txt", "/h/a"}, {"/h/a"}},
        {{"/h/a", "/h/ab/c.txt", "/h/a/x/y"}, {"/h/a", "/h/ab/c.txt"}},
        {{"/h/z", "/h/b", "/h/b"}, {"/h/b", "/h/z"}},
        {{"/h/caf\xe9/x", "/h/caf\xe9"}, {"/h/caf\xe9"}},  // not UTF-8: bytes compare as they are
        {{}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(RecentsWatcher2::collapseNestedPaths(c.in), c.out);
}

// The live pass folds what lies inside a folder into it only when that folder arrives (its walk
// finds what it holds); inside a folder the corpus has, each path stays for a look of its own.
TEST(PipelinePaths, CollapseIntoArrivingFoldersFoldsOnlyIntoFoldersThatArrive) {
    const std::set<std::string> arrivingFolders = {"/h/new", "/h/old/new"};
    struct Case {
        const char* what;
        std::vector<std::string> in, out, asked;
    } cases[] = {
        {"an arriving folder with its files, in any order",
         {"/h/new/b.txt", "/h/new", "/h/new/a.png"},
         {"/h/new"},
         {"/h/new"}},
        {"a folder the corpus has with its files: each stays",
         {"/h/old/b.txt", "/h/old", "/h/old/a.png"},
         {"/h/old", "/h/old/a.png", "/h/old/b.txt"},
         {"/h/old"}},
        {"an arriving folder inside one the corpus has takes its own files only",
         {"/h/old/new/x/y.png", "/h/old", "/h/old/new", "/h/old/a.png", "/h/old/new/b.txt"},
         {"/h/old", "/h/old/a.png", "/h/old/new"},
         {"/h/old", "/h/old/new"}},
        {"inside an arriving folder everything folds, a folder the corpus has too",
         {"/h/new/old", "/h/new/old/a.png", "/h/new"},
         {"/h/new"},
         {"/h/new"}},
        {"repeats are one path; a folder named twice with its files",
         {"/h/old", "/h/old/a.png", "/h/old", "/h/old/a.png", "/h/new", "/h/new"},
         {"/h/new", "/h/old", "/h/old/a.png"},
         {"/h/old"}},
        {"a name that merely begins like a folder is not inside it; nothing inside, nothing asked",
         {"/h/new", "/h/newer.txt", "/h/old", "/h/older/a.png"},
         {"/h/new", "/h/newer.txt", "/h/old", "/h/older/a.png"},
         {}},
        {"nothing", {}, {}, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> asked;
        const auto out = RecentsWatcher2::collapseIntoArrivingFolders(c.in, [&](const std::string& folder) {
            asked.push_back(folder);
            return arrivingFolders.contains(folder);
        });
        EXPECT_EQ(out, c.out) << c.what;
        EXPECT_EQ(asked, c.asked) << c.what << ": each folder with something inside asked once";
    }
}

// The collapse asks a path's folder once for its enclosing package: what it gives is what asking
// each path gives, with dot segments, doubled slashes and names that change the folder too.
TEST(PipelinePaths, CollapseToEnclosingPackagesGivesWhatEachPathsOwnPackageGives) {
    const std::string home = platform::test::tempHome();
    std::filesystem::create_directories(home + "/w/Plan.graffle");
    const std::vector<std::string> paths = {
        "/Applications/Tool.app/Contents/MacOS/tool", "/Applications/Tool.app/Contents/MacOS/helper",
        "/Applications/Tool.app/Contents/Info.plist", "/Applications/Tool.app",
        "/Applications/Tool.app/..", "/Applications/Tool.app/.", "/Applications/Tool.app/Contents/..",
        "/Applications//Tool.app/x", "/Applications/Tool.app/", home + "/w/Plan.graffle/data.plist",
        home + "/w/Plan.graffle/more.plist", home + "/w/plain.txt", home + "/w/other.txt",
        home + "/w/Plan.graffle/../sibling.txt", "/file-at-root", "relative/App.app/x", "",
    };
    std::vector<std::string> expected;
    std::set<std::string> seen;
    for (const auto& path : paths) {
        std::string p = BundlePathChecker::enclosingPackage(path).value_or(path);
        if (seen.insert(p).second) expected.push_back(std::move(p));
    }
    EXPECT_EQ(RecentsWatcher2::collapseToEnclosingPackages(paths), expected);
}

// A change recounts its parent folder: afresh under the home; outside the homes and drives only a
// count a tile already holds (a watched folder there), so that one does not stay stale.
TEST(PipelinePaths, AChangeRecountsItsParentUnderTheHomeAndAHeldCountElsewhere) {
    FolderCountCache counts;
    const std::string home = platform::test::tempHome();
    const std::string elsewhere = home + "-elsewhere";
    std::filesystem::create_directories(home + "/f");
    std::filesystem::create_directories(elsewhere);
    for (const std::string& file : {home + "/f/a", elsewhere + "/a", elsewhere + "/b"}) std::ofstream(file) << "x";
    const auto folder = [](const std::string& path) { return platform::URL::fileURLWithPath(path, true); };
    counts.store(1, folder(elsewhere));  // its tile's count before b arrived
    RecentsWatcher2::recountParentFolders({home + "/f/a", elsewhere + "/b", "/usr/share/unlisted"}, counts);
    counts.queue()->sync([] {});
    EXPECT_EQ(counts.count(folder(home + "/f")), 1);
    EXPECT_EQ(counts.count(folder(elsewhere)), 2);
    EXPECT_EQ(counts.count(folder("/usr/share")), std::nullopt) << "no count nobody asked for outside the homes";
    std::filesystem::remove_all(elsewhere);
}

TEST_F(PipelineLive, ANewFileSavedInAWatchedFolderIsListedFirstWithTheLiveLine) {
    platform::ScopedLogCapture logs;
    clock->advanceSeconds(5);
    const auto saved = pipelineFile("w/d9/report.txt");
    LBBus::send(LBSignal::Recents::ModifiedAccumulated{{saved, saved}});
    ASSERT_TRUE(settle([&] { return isListed(saved); }));
    EXPECT_EQ(listed().front(), saved);
    EXPECT_EQ(listed().size(), 4u);
    EXPECT_TRUE(logs.contains("live FS event (main): ")) << "the key-pass line";
    EXPECT_TRUE(logs.contains("for 1 path(s)")) << "repeats are removed before the handler";
    EXPECT_FALSE(watcher->modifiedKeysInFlight);
    EXPECT_GE(batches, 1);
}

// The key set a pool thread makes after a batch is the corpus's, taken only while the corpus is
// the one it was made from; otherwise it is built when asked, from the corpus then.
TEST_F(PipelineLive, TheCorpusKeysMadeAfterABatchAreTakenOnlyForTheSameCorpus) {
    const auto keysOf = [](const std::vector<platform::URL>& corpus) {
        std::set<std::string, std::less<>> keys;
        for (const auto& url : corpus) keys.insert(pathKey(url));
        return keys;
    };
    ASSERT_TRUE(platform::test::runMainUntil([&] { return watcher->corpusKeysCurrentForTesting(); }))
        << "made after the load's batch";
    EXPECT_EQ(watcher->corpusKeysForTesting(), keysOf(watcher->allRecentsNotFiltred.get()));

    const auto first = std::vector<platform::URL>{platform::URL::fileURLWithPath(pipelineFile("w/a.txt"))};
    const auto second = std::vector<platform::URL>{platform::URL::fileURLWithPath(pipelineFile("w/b.txt")),
                                                   platform::URL::fileURLWithPath(pipelineFile("w/c/../b.txt"))};
    watcher->allRecentsNotFiltred.set(first);
    watcher->warmCorpusKeys();
    watcher->allRecentsNotFiltred.set(second);  // before the keys of `first` arrive
    EXPECT_FALSE(watcher->corpusKeysCurrentForTesting());
    watcher->warmCorpusKeys();
    ASSERT_TRUE(platform::test::runMainUntil([&] { return watcher->corpusKeysCurrentForTesting(); }));
    EXPECT_EQ(watcher->corpusKeysForTesting(), keysOf(second)) << "never the keys of the corpus before";
}

TEST_F(PipelineLive, HiddenIgnoredAndBuildPathsNeverReachTheList) {
    platform::ScopedLogCapture logs;
    const auto hidden = pipelineFile("w/d0/.swp");
    const auto build = pipelineFile("w/proj/CMakeFiles/x.o");
    watcher->handleModifiedAccumulated({hidden, build});
    platform::test::drainMainQueue();
    EXPECT_EQ(listed().size(), 3u);
    EXPECT_FALSE(logs.contains("live FS event")) << "an empty pre-filter result ends silently";
}

TEST_F(PipelineLive, AFileFoldedIntoItsChangedFolderStaysListed) {
    // The folder and a listed file inside it change together: the collapse keeps the folder only.
    const std::string folder = platform::test::tempHome() + "/w/d0";
    const std::string file = listedFiles[0];
    ASSERT_TRUE(file.starts_with(folder + "/"));
    ASSERT_TRUE(isListed(file));
    watcher->handleModifiedAccumulated({file, folder});
    ASSERT_TRUE(settle([&] { return !watcher->modifiedKeysInFlight && batches > 0; }));
    EXPECT_TRUE(isListed(file)) << "only what the handler re-examined leaves the list";
}

TEST_F(PipelineLive, WhileAKeyPassRunsTheBacklogFillsToItsCapThenDropsAndReplaysAfter) {
    platform::ScopedLogCapture logs;
    watcher->modifiedKeysInFlight = true;
    watcher->pendingModifiedPaths.assign(49999, "/x");
    std::vector<std::string> thousand(1000, "/y");
    watcher->handleModifiedAccumulated(thousand);
    EXPECT_EQ(watcher->pendingModifiedPaths.size(), 50999u) << "a signal below the cap is taken whole";
    watcher->handleModifiedAccumulated({"/z"});
    EXPECT_EQ(watcher->pendingModifiedPaths.size(), 50999u);
    EXPECT_TRUE(logs.contains("ModifiedAccumulated backlog capped — dropping tail"));
    watcher->pendingModifiedPaths.clear();
    watcher->modifiedKeysInFlight = false;
}

TEST_F(PipelineLive, AGateFiresOnlyForItsOwnStalledPass) {
    platform::ScopedLogCapture logs;
    const auto saved = pipelineFile("w/d9/new.txt");
    watcher->handleModifiedAccumulated({saved});
    EXPECT_TRUE(watcher->modifiedKeysInFlight);
    ASSERT_TRUE(settle([&] { return !watcher->modifiedKeysInFlight; }));
    clock->advanceSeconds(31);
    platform::test::drainMainQueue();
    EXPECT_FALSE(logs.contains("off-main key pass exceeded 30s")) << "the pass ended before its gate";
}

// A new file deleted before its canonical re-check ran must not come back with that re-check.
TEST_F(PipelineLive, AFileDeletedBeforeItsReCheckDoesNotReturnWithIt) {
    tileCache.setInitialLoadComplete(false);  // the re-check waits its 1.2 s
    const auto saved = pipelineFile("w/g/brief.txt");
    watcher->handleModifiedAccumulated({saved});
    ASSERT_TRUE(settle([&] { return !watcher->modifiedKeysInFlight && isListed(saved); }, 0.5));
    ASSERT_FALSE(watcher->pendingCanonicalFresh.empty());
    std::filesystem::remove(saved);
    watcher->handleDeleted({saved});
    clock->advanceSeconds(2);
    letClockPass(1.0);  // the re-check and the batch after it
    EXPECT_FALSE(isListed(saved));
    const auto corpus = watcher->allRecentsNotFiltred.get();
    EXPECT_TRUE(std::none_of(corpus.begin(), corpus.end(), [&](const auto& url) { return url.path() == saved; }));
}

// A folder that arrives is walked for what it holds, which its own event does not name. A walk
// finds items where they were when it looked: the folder renamed while it is walked is walked
// again where it went, and its files reach the corpus and the kind lists at their new paths only.
TEST_F(PipelineLiveWalks, AFolderRenamedWhileItIsWalkedIsWalkedAgainWhereItWent) {
    const std::string from = platform::test::tempHome() + "/w/new", to = platform::test::tempHome() + "/w/moved";
    const auto a = pipelineFile("w/new/a.png"), b = pipelineFile("w/new/sub/b.png");
    // As the event stream reports a new folder: the folder, and the files its walk of it found.
    watcher->handleModifiedAccumulated({from, a, from + "/sub", b});
    ASSERT_TRUE(settle([&] { return walks->count() == 1 && isListed(from) && !watcher->modifiedKeysInFlight; }, 3.0));
    EXPECT_EQ(walks->config(0).watchList, std::vector<std::string>{from});
    walks->yield(0, {a, from + "/sub", b});
    std::filesystem::rename(from, to);
    watcher->handleRenamed({{from, to}});
    walks->finish(0);
    // The rename walks the folder where it went, and so does the end of the walk it cut short: two
    // more walks, in either order, both perhaps started before the test looks.
    ASSERT_TRUE(settle([&] { return walks->count() >= 2; }, 3.0)) << "the folder is walked again where it went";
    const std::string movedA = to + "/a.png", movedB = to + "/sub/b.png";
    for (size_t walk = 1; walk < walks->count(); ++walk) {
        EXPECT_EQ(walks->config(walk).watchList, std::vector<std::string>{to});
        walks->yield(walk, {movedA, to + "/sub", movedB});
        walks->finish(walk);
    }
    const auto inImages = [&](const std::string& path) {
        const auto& images = store.items(FileFilterMode::images);
        return std::any_of(images.begin(), images.end(), [&](const platform::URL& url) { return url.path() == path; });
    };
    ASSERT_TRUE(settle([&] { return inImages(movedA) && inImages(movedB) && watcher->pendingCanonicalFresh.empty(); },
                       3.0));
    EXPECT_TRUE(inCorpus(movedA) && inCorpus(movedB) && inCorpus(to));

    const auto corpus = watcher->allRecentsNotFiltred.get();
    EXPECT_TRUE(std::none_of(corpus.begin(), corpus.end(), [&](const platform::URL& url) {
        return url.path().starts_with(from + "/") || url.path() == from;
    })) << "nothing at the old paths";
    for (auto mode : allFileFilterModes)
        for (const auto& url : store.items(mode)) EXPECT_FALSE(url.path().starts_with(from)) << url.path();
}

// A listed folder renamed while files are still written into it: the events of the files made just
// before the rename name the old path, gone when they are handled. The folder is walked where it
// went, and every file of it is listed under the new name.
TEST_F(PipelineLiveWalks, AListedFolderRenamedWhileItIsWrittenListsEveryFileUnderTheNewName) {
    const std::string from = platform::test::tempHome() + "/w/Being written",
                      to = platform::test::tempHome() + "/w/Written out";
    const auto first = pipelineFile("w/Being written/first.png");
    watcher->handleModifiedAccumulated({from, first});
    ASSERT_TRUE(settle([&] { return walks->count() == 1 && isListed(from) && !watcher->modifiedKeysInFlight; }, 3.0));
    walks->yield(0, {first});
    walks->finish(0);
    const auto inList = [&](FileFilterMode mode, const std::string& path) {
        const auto& list = store.items(mode);
        return std::any_of(list.begin(), list.end(), [&](const platform::URL& url) { return url.path() == path; });
    };
    ASSERT_TRUE(settle([&] { return inList(FileFilterMode::images, first); }, 3.0));

    pipelineFile("w/Being written/note.txt");
    pipelineFile("w/Being written/nested/scan.png");
    std::filesystem::rename(from, to);
    watcher->handleRenamed({{from, to}});
    // The events read before the rename come after it, naming what is gone.
    watcher->handleModifiedAccumulated({from + "/note.txt", from + "/nested", from + "/nested/scan.png"});
    ASSERT_TRUE(settle([&] { return walks->count() == 2; }, 3.0)) << "the renamed folder is walked";
    EXPECT_EQ(walks->config(1).watchList, std::vector<std::string>{to});
    walks->yield(1, {to + "/first.png", to + "/note.txt", to + "/nested", to + "/nested/scan.png"});
    walks->finish(1);
    ASSERT_TRUE(settle([&] {
        return inList(FileFilterMode::images, to + "/first.png") && inList(FileFilterMode::documents, to + "/note.txt") &&
               inList(FileFilterMode::images, to + "/nested/scan.png") && watcher->pendingCanonicalFresh.empty() &&
               !watcher->modifiedKeysInFlight;
    }, 3.0));
    for (auto mode : allFileFilterModes)
        for (const auto& url : store.items(mode)) EXPECT_FALSE(url.path().starts_with(from)) << url.path();
    const auto corpus = watcher->allRecentsNotFiltred.get();
    EXPECT_TRUE(std::none_of(corpus.begin(), corpus.end(), [&](const platform::URL& url) {
        return url.path().starts_with(from + "/") || url.path() == from;
    })) << "nothing at the old paths";
}

// A listed folder renamed while it is written is walked where it went; the files written after
// that walk are known only from the events that name them. Those come grouped in every way: the
// metadata query names the renamed folder with everything in it when the rename reaches it, the
// file events name the files, and a backlog replays every batch that waited as one. However they
// are grouped, once settled every file is in the corpus and in its kind list under the new name,
// and every list is the one the batch of that corpus makes.
TEST_F(PipelineLiveWalks, FilesWrittenAfterARenamedFoldersWalkAreListedHoweverTheirEventsAreGrouped) {
    // In a batch, "F" names the renamed folder and "f" every item in it (those the rename's walk
    // found and those written after it, a new folder with its file among them).
    struct Case {
        const char* what;
        std::vector<std::string> batches;
        bool behindAPass;  // they come while a key pass runs, and are replayed together after it
    } cases[] = {
        {"the folder with its files", {"Ff"}, false},
        {"its files with the folder after them", {"fF"}, false},
        {"the folder with its files, twice", {"Ff", "Ff"}, false},
        {"the folder, then its files", {"F", "f"}, false},
        {"its files, then the folder", {"f", "F"}, false},
        {"the folder, then its files, both waiting behind a pass", {"F", "f"}, true},
        {"its files, then the folder twice, waiting behind a pass", {"f", "F", "F"}, true},
    };
    const auto inList = [&](FileFilterMode mode, const std::string& path) {
        const auto& list = store.items(mode);
        return std::any_of(list.begin(), list.end(), [&](const platform::URL& url) { return url.path() == path; });
    };
    // A walk answers as a walk of the disk does: everything beneath its folder as it is now.
    const auto answerWalks = [&] {
        for (size_t i = 0; i < walks->count(); ++i) {
            if (walks->ended(i)) continue;
            std::vector<std::string> found;
            for (const auto& folder : walks->config(i).watchList)
                for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
                    found.push_back(entry.path().string());
            walks->yield(i, found);
            walks->finish(i);
        }
    };
    const auto idle = [&] {
        return !watcher->modifiedKeysInFlight && watcher->pendingModifiedPaths.empty() &&
               watcher->pendingCanonicalFresh.empty() && watcher->corpusSettledForTesting();
    };
    // The walks answered at every turn, and the clock moved on in steps of a quarter second: the
    // re-checks and batches wait on it for seconds in all, which the fixture's fine steps would
    // stretch to minutes.
    const auto settled = [&](const std::function<bool()>& done) {
        const auto turn = [&] { return answerWalks(), done(); };
        for (int i = 0; i < int(200 * platform::test::waitScale()); ++i) {
            if (platform::test::runMainFor(turn, std::chrono::milliseconds(20))) return true;
            clock->advanceSeconds(0.25);
        }
        return turn();
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string tag = std::to_string(n++);
        const std::string from = platform::test::tempHome() + "/w/Being written " + tag,
                          to = platform::test::tempHome() + "/w/Written out " + tag;
        watcher->handleModifiedAccumulated({from, pipelineFile("w/Being written " + tag + "/first.png")});
        ASSERT_TRUE(settled([&] { return isListed(from) && idle(); })) << c.what;

        pipelineFile("w/Being written " + tag + "/note.txt");
        std::filesystem::rename(from, to);
        watcher->handleRenamed({{from, to}});
        ASSERT_TRUE(settled([&] { return inList(FileFilterMode::documents, to + "/note.txt") && idle(); }))
            << c.what << ": the rename's walk";

        const std::vector<std::string> late = {pipelineFile("w/Written out " + tag + "/late.pdf"),
                                               pipelineFile("w/Written out " + tag + "/late.png"),
                                               pipelineFile("w/Written out " + tag + "/Pages/scan.png")};
        const std::vector<std::string> items = {to + "/first.png", to + "/note.txt", late[0], late[1],
                                                to + "/Pages", late[2]};
        if (c.behindAPass) {
            watcher->handleModifiedAccumulated({pipelineFile("w/elsewhere " + tag + "/other.txt")});
            ASSERT_TRUE(watcher->modifiedKeysInFlight);
        }
        for (const auto& batch : c.batches) {
            std::vector<std::string> paths;
            for (char part : batch) {
                if (part == 'F') paths.push_back(to);
                else paths.insert(paths.end(), items.begin(), items.end());
            }
            watcher->handleModifiedAccumulated(paths);
            if (!c.behindAPass) {
                ASSERT_TRUE(settled(idle)) << c.what;
            }
        }
        const struct {
            std::string path;
            FileFilterMode kind;
        } expected[] = {{to + "/first.png", FileFilterMode::images}, {to + "/note.txt", FileFilterMode::documents},
                        {late[0], FileFilterMode::documents},        {late[1], FileFilterMode::images},
                        {late[2], FileFilterMode::images}};
        settled([&] {
            return idle() && std::all_of(std::begin(expected), std::end(expected),
                                         [&](const auto& e) { return inList(e.kind, e.path); });
        });
        for (const auto& e : expected) {
            EXPECT_TRUE(inCorpus(e.path)) << c.what << ": " << e.path;
            EXPECT_TRUE(inList(e.kind, e.path)) << c.what << ": " << e.path;
        }
        ASSERT_TRUE(idle()) << c.what;
        const auto batch = batchOfTheCorpusNow();
        ASSERT_TRUE(batch.prepared);
        const auto asSet = [](const std::vector<platform::URL>& list) {
            const auto paths = pathsOf(list);
            return std::set<std::string>(paths.begin(), paths.end());
        };
        EXPECT_EQ(asSet(store.state().all), asSet(batch.all)) << c.what;
        for (const auto& [mode, list] : batch.prepared->kindLists)
            EXPECT_EQ(asSet(store.items(mode)), asSet(list)) << c.what << ": the list of kind " << static_cast<int>(mode);
        for (auto mode : allFileFilterModes)
            for (const auto& url : store.items(mode)) EXPECT_FALSE(url.path().starts_with(from)) << c.what << ": " << url.path();
    }
}

// A folder with nothing listed beneath it whose items the corpus already holds (a walk brought
// them; the batch that lists them has not come yet): renamed, its items follow it in the corpus.
TEST_F(PipelineLiveWalks, ItemsOnlyTheCorpusHoldsFollowTheirFolderRenamed) {
    const std::string home = platform::test::tempHome();
    pipelineFile("elsewhere/Trip/day one/a.png");
    std::filesystem::rename(home + "/elsewhere/Trip", home + "/w/Trip");
    watcher->handleRenamed({{home + "/elsewhere/Trip", home + "/w/Trip"}});
    // No clock moves here: the corpus's next batch waits for it.
    ASSERT_TRUE(platform::test::runMainUntil([&] { return walks->count() == 1; }, std::chrono::seconds(5)));
    const std::string from = home + "/w/Trip/day one", to = home + "/w/Trip/day 1";
    walks->yield(0, {from, from + "/a.png"});
    walks->finish(0);
    ASSERT_TRUE(platform::test::runMainUntil([&] { return inCorpus(from + "/a.png"); }, std::chrono::seconds(5)));
    ASSERT_FALSE(isListed(from) || isListed(from + "/a.png"));

    std::filesystem::rename(from, to);
    watcher->handleRenamed({{from, to}});
    EXPECT_TRUE(inCorpus(to) && inCorpus(to + "/a.png"));
    const auto corpus = watcher->allRecentsNotFiltred.get();
    for (const auto& url : corpus) EXPECT_FALSE(url.path().starts_with(from)) << url.path();
}

TEST_F(PipelineLive, DeletingAFolderRemovesItAndEverythingBeneathButNotANamePrefixSibling) {
    const std::string base = platform::test::tempHome() + "/w/d1";
    const std::string sibling = platform::test::tempHome() + "/w/d10/keep.txt";
    pipelineFile("w/d10/keep.txt");
    watcher->handleModifiedAccumulated({sibling});
    ASSERT_TRUE(settle([&] { return isListed(sibling); }));
    ASSERT_TRUE(isListed(listedFiles[1]));
    LBBus::send(LBSignal::Recents::Deleted{{base}});
    ASSERT_TRUE(settle([&] { return !isListed(listedFiles[1]); }));
    EXPECT_TRUE(isListed(sibling));
    const auto corpus = watcher->allRecentsNotFiltred.get();
    EXPECT_TRUE(std::none_of(corpus.begin(), corpus.end(), [&](const platform::URL& u) { return u.path() == listedFiles[1]; }));
}

namespace {

int badgeOf(const std::string& folder) {
    return GroupBadgeCache::state().read(
        [&](const GroupBadgeCache::State& s) { return GroupBadgeCache::count(s, platform::URL::fileURLWithPath(folder, true)); });
}

}  // namespace

TEST_F(PipelineLive, ANewFileCountsTowardsItsFolderBadgeUnlessTheFolderWasJustSeenOrReceivedAnExport) {
    const std::string home = platform::test::tempHome();
    const auto fresh = pipelineFile("w/fresh/a.txt");
    const auto seen = pipelineFile("w/seen/a.txt");
    const auto exported = pipelineFile("w/exports/a.txt");  // a file saved into a folder just dragged out
    clock->advanceSeconds(5);  // the files were written before this moment
    const platform::Date now = platform::Date::now();
    folderSeen.markSeen({platform::URL::fileURLWithPath(home + "/w/seen", true)}, now);
    exportAcks.acknowledge({platform::URL::fileURLWithPath(home + "/w/exports", true)}, now);

    watcher->handleModifiedAccumulated({fresh, seen, exported});
    ASSERT_TRUE(settle([&] { return isListed(fresh); }));
    EXPECT_EQ(badgeOf(home + "/w/fresh"), 1) << "new since the folder's last visit";
    EXPECT_EQ(badgeOf(home + "/w/seen"), 0) << "the folder was looked at after the file came";
    EXPECT_EQ(badgeOf(home + "/w/exports"), 0) << "the export stamped its folder seen";
    const auto stamped = folderSeen.state().read(
        [&](const FolderSeenStore::Map& m) { return FolderSeenStore::lastSeen(m, pathKey(home + "/w/exports")); });
    EXPECT_EQ(stamped, std::optional<platform::Date>(now));

    // The same file again is known: it is not counted twice.
    watcher->handleModifiedAccumulated({fresh});
    ASSERT_TRUE(settle([&] { return !watcher->modifiedKeysInFlight; }));
    EXPECT_EQ(badgeOf(home + "/w/fresh"), 1);
}

TEST_F(PipelineLive, AFileMovedIntoAnotherFolderCountsTowardsThatFoldersBadge) {
    const std::string home = platform::test::tempHome();
    const std::string to = home + "/w/inbox/old.txt";
    std::filesystem::create_directories(home + "/w/inbox");
    std::filesystem::rename(listedFiles[0], to);
    clock->advanceSeconds(5);
    watcher->handleRenamed({{listedFiles[0], to}});
    EXPECT_TRUE(isListed(to));
    EXPECT_EQ(badgeOf(home + "/w/inbox"), 1);
    EXPECT_EQ(badgeOf(home + "/w/d0"), 0);
}

TEST_F(PipelineLive, SavesArrivingDuringAPassAreAllListedByOneFollowingPass) {
    platform::ScopedLogCapture logs;
    const auto first = pipelineFile("w/b/first.txt");
    watcher->handleModifiedAccumulated({first});
    ASSERT_TRUE(watcher->modifiedKeysInFlight);
    std::vector<std::string> burst;
    for (int i = 0; i < 20; ++i) {
        burst.push_back(pipelineFile("w/b" + std::to_string(i) + "/saved.txt"));
        watcher->handleModifiedAccumulated({burst.back(), first});  // the first file changes again too
    }
    const auto allListed = [&] {
        return isListed(first) && std::all_of(burst.begin(), burst.end(), [&](const auto& p) { return isListed(p); });
    };
    ASSERT_TRUE(settle([&] { return !watcher->modifiedKeysInFlight && watcher->pendingModifiedPaths.empty() && allListed(); }));
    std::vector<std::string> passes;
    for (const auto& m : logs.messages())
        if (m.find("sync + ") != std::string::npos) passes.push_back(m);
    ASSERT_EQ(passes.size(), 2u) << "the saves during the first pass wait for one pass together";
    EXPECT_NE(passes[1].find("for 21 path(s)"), std::string::npos) << "repeats in the backlog count once: " << passes[1];
}

// A signal naming more paths than a pass takes is listed by passes of at most the cap each, one
// after the other, the signals that come meanwhile joining the backlog behind its rest. Each path
// waiting is taken once, by the first pass that reaches it, however often the backlog names it.
TEST_F(PipelineLive, ASignalOfMorePathsThanAPassTakesIsListedByPassesOfAtMostTheCap) {
    platform::ScopedLogCapture logs;
    const std::string folder = platform::test::tempHome() + "/w/many";
    std::vector<std::string> many;
    for (size_t i = 0; i < RecentsWatcher2::passPathCap + 150; ++i)
        many.push_back(pipelineFile("w/many/f" + std::to_string(i) + ".txt"));
    watcher->handleModifiedAccumulated(many);
    EXPECT_EQ(watcher->pendingModifiedPaths.size(), 150u) << "the rest waits for the next pass";
    watcher->handleModifiedAccumulated(many);  // every one of them changes again
    const auto late = pipelineFile("w/late/saved.txt");
    watcher->handleModifiedAccumulated({late});
    const auto allListed = [&] {
        return isListed(late) && (isListed(folder) || std::all_of(many.begin(), many.end(), [&](const auto& p) {
                                      return isListed(p);
                                  }));
    };
    ASSERT_TRUE(settle([&] { return !watcher->modifiedKeysInFlight && watcher->pendingModifiedPaths.empty() && allListed(); },
                       3.0));
    std::vector<long> passes;
    for (const auto& m : logs.messages())
        if (auto at = m.find("sync + "); at != std::string::npos)
            passes.push_back(std::stol(m.substr(m.find(" for ", at) + 5)));
    // The rest and the first of the repeats; then the repeats the second pass left, and the late save.
    EXPECT_EQ(passes, (std::vector<long>{long(RecentsWatcher2::passPathCap), long(RecentsWatcher2::passPathCap), 151}));
}

TEST_F(PipelineLive, ABacklogPastItsCapEndsInAQueryOfTheWatchedFoldersNotInALoss) {
    platform::ScopedLogCapture logs;
    const auto first = pipelineFile("w/c/first.txt");
    watcher->handleModifiedAccumulated({first});
    ASSERT_TRUE(watcher->modifiedKeysInFlight);
    watcher->pendingModifiedPaths.assign(RecentsWatcher2::backlogCap, platform::test::tempHome() + "/gone.txt");
    const auto late = pipelineFile("w/c2/late.txt");
    watcher->handleModifiedAccumulated({late});
    EXPECT_TRUE(logs.contains("backlog capped"));
    ASSERT_TRUE(settle([&] { return logs.contains("querying the watched folders again"); }));
    ASSERT_TRUE(queryStarted(2));
    std::vector<std::string> found = listedFiles;
    found.push_back(first);
    found.push_back(late);
    for (size_t i = 1; i < queries->count(); ++i) {
        queries->yield(i, found);
        queries->finish(i);
    }
    EXPECT_TRUE(settle([&] { return isListed(late) && isListed(first); }, 3.0)) << "the dropped save comes back with the query";
}

// Each pass keys only what changed and merges it into lists that keep their order; after any run
// of saves, saves again and deletions the lists are what keying and sorting everything would give,
// each path once.
TEST_F(PipelineLive, AfterSeededRunsOfSavesAndDeletesTheListsEqualARebuild) {
    for (unsigned seed : {11u, 12u, 13u}) {
        std::mt19937 rng(seed);
        std::vector<std::string> files = listedFiles;
        for (int step = 0; step < 16; ++step) {
            const auto op = rng() % 4;
            if (op < 2 || files.size() < 2) {
                const std::string ext = step % 3 == 0 ? ".png" : ".txt";
                files.push_back(pipelineFile("w/r" + std::to_string(seed) + "-" + std::to_string(step) + "/n" + ext));
                watcher->handleModifiedAccumulated({files.back()});
            } else if (op == 2) {
                const auto& path = files[rng() % files.size()];
                std::ofstream(path, std::ios::app) << "again";
                watcher->handleModifiedAccumulated({path});
            } else {
                const auto at = files.begin() + static_cast<std::ptrdiff_t>(rng() % files.size());
                std::filesystem::remove(*at);
                watcher->handleDeleted({*at});
                files.erase(at);
            }
            clock->advanceSeconds(1);
            ASSERT_TRUE(settle([&] { return !watcher->modifiedKeysInFlight && watcher->pendingModifiedPaths.empty(); }));
        }
        // A category batch of the corpus from before the last deletions can still land and bring
        // them back until the next batch (the corpus is debounced); the lists are compared once
        // they hold exactly the files.
        ASSERT_TRUE(settle([&] {
            return store.state().all.size() == files.size() &&
                   std::all_of(files.begin(), files.end(), [&](const auto& p) { return isListed(p); });
        }, 3.0)) << "seed " << seed;
        SortKey::Services stores;
        stores.activities = &activity;
        stores.tileCache = &tileCache;
        const auto rebuilt = [&](const std::vector<platform::URL>& list) {
            return SortKey::sort(list, SortKey::compute(list, platform::Date::now(), NoiseConfig::current(Config::shared()),
                                                        false, stores));
        };
        const auto& all = store.state().all;
        EXPECT_EQ(pathsOf(all), pathsOf(rebuilt(all))) << "seed " << seed;
        EXPECT_EQ(all.size(), std::set<platform::URL>(all.begin(), all.end()).size());
        EXPECT_EQ(all.size(), files.size()) << "every file listed, each once, the deleted ones gone";
        for (auto mode : {FileFilterMode::documents, FileFilterMode::images}) {
            const auto list = store.items(mode);
            EXPECT_EQ(pathsOf(list), pathsOf(rebuilt(list))) << "seed " << seed;
        }
        for (const auto& path : files) {
            std::filesystem::remove(path);
            watcher->handleDeleted({path});
        }
        listedFiles.clear();
    }
}

namespace {

// The list state's indexes (the key of each item, by position and by path key) must describe the
// lists exactly after every apply, or a later merge puts items in the wrong place or twice.
void expectIndexesDescribeTheLists(RecentsStore& store, const std::string& context) {
    for (auto mode : {FileFilterMode::allRecents, FileFilterMode::audio, FileFilterMode::documents,
                      FileFilterMode::video, FileFilterMode::images}) {
        const auto* index = store.index(mode);
        if (!index) continue;
        const auto& list = store.items(mode);
        ASSERT_EQ(index->keys.size(), list.size()) << context;
        ASSERT_EQ(index->byPathKey.size(), list.size()) << context << ": each path key once";
        for (size_t i = 0; i < list.size(); ++i) {
            auto it = index->byPathKey.find(pathKey(list[i]));
            ASSERT_NE(it, index->byPathKey.end()) << context << " " << list[i].path();
            EXPECT_EQ(it->second, index->keys[i]) << context << " " << list[i].path();
            if (i > 0) {
                EXPECT_TRUE(index->keys[i] < index->keys[i - 1]) << context << ": newest first at " << i;
            }
        }
    }
    std::set<std::string> paths;
    for (const auto& url : store.state().all) paths.insert(url.path());
    const auto& listed = store.listedPaths();
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), paths) << context;
}

}  // namespace

// The snapshot a batch is built from shares the corpus's list: a change of the corpus while the
// builder reads it (a delete landing during a batch) must leave the snapshot as it was taken, and
// the builder must find in it what the corpus held then.
TEST_F(PipelineLive, ACorpusChangedWhileABatchIsBuiltLeavesTheSnapshotAsItWasTaken) {
    const std::string gone = listedFiles[0];  // left on disk: only the handler's change counts here
    auto snapshot = watcher->corpusSnapshot(watcher->allRecentsNotFiltred.get());
    const std::vector<platform::URL> taken = snapshot.corpus;
    CategoryBatch batch;
    std::thread builder([&] { batch = watcher->makeBatchInBackground(snapshot); });
    watcher->handleDeleted({gone});
    watcher->handleDeleted({listedFiles[1]});  // a second change, with no other copy left or one
    builder.join();

    EXPECT_EQ(snapshot.corpus, taken) << "the snapshot is the corpus of its moment";
    const auto corpus = pathsOf(watcher->allRecentsNotFiltred.get());
    EXPECT_EQ(std::count(corpus.begin(), corpus.end(), gone), 0) << "the corpus lost the item";
    const auto built = pathsOf(batch.all);
    EXPECT_EQ(std::count(built.begin(), built.end(), gone), 1) << "the builder read the snapshot";
    EXPECT_EQ(batch.all.size(), 3u);
}

// A batch is built off the main thread from the corpus of its moment; deletes and renames that
// land before it do not come undone when it is applied: they are applied to its lists again, and
// the newer batches after them agree.
TEST_F(PipelineLive, ABatchBuiltBeforeADeleteAndARenameLandsWithoutWhatTheyTookAway) {
    const std::string deleted = listedFiles[0], folder = platform::test::tempHome() + "/w/d1";
    const std::string from = folder + "/old.txt", movedFolder = folder + "-moved", to = movedFolder + "/old.txt";
    auto snapshot = watcher->corpusSnapshot(watcher->allRecentsNotFiltred.get());
    snapshot.revision = watcher->corpusRevisionForTesting();
    CategoryBatch early = watcher->makeBatchInBackground(snapshot);
    early.revision = snapshot.revision;
    ASSERT_EQ(early.all.size(), 3u);

    std::filesystem::remove(deleted);
    watcher->handleDeleted({deleted});
    std::filesystem::rename(folder, movedFolder);
    watcher->handleRenamed({{folder, movedFolder}});
    const auto expectLists = [&](const std::string& context) {
        EXPECT_FALSE(isListed(deleted)) << context;
        EXPECT_FALSE(isListed(from)) << context;
        EXPECT_TRUE(isListed(to)) << context;
        EXPECT_TRUE(isListed(listedFiles[2])) << context;
        for (auto mode : {FileFilterMode::documents, FileFilterMode::allRecents}) {
            const auto list = pathsOf(store.items(mode));
            EXPECT_EQ(std::count(list.begin(), list.end(), deleted) + std::count(list.begin(), list.end(), from), 0)
                << context << " mode " << static_cast<int>(mode);
        }
        expectIndexesDescribeTheLists(store, context);
    };
    expectLists("before the batch");
    watcher->receiveBatch(early);
    expectLists("the early batch applied");
    const auto generation = store.state().generation;
    ASSERT_TRUE(settle([&] { return store.state().generation != generation; }, 3.0)) << "the batches after the edits";
    expectLists("the newer batch applied");
}

// A batch is filtered off the main thread under the rules of its snapshot. A folder ignored after
// it was built and before it is applied (the list patched at once by the handler) must not come
// back with it: the batch is built again under the rules now, and only that one is applied.
TEST_F(PipelineLive, ABatchBuiltBeforeAFolderIsIgnoredNeverListsTheFoldersItems) {
    RestoredRules restoredRules;
    const std::string ignored = listedFiles[1];  // in w/d1
    CategoryBatch early = batchOfTheCorpusNow();
    ASSERT_EQ(early.all.size(), 3u);

    ignoreFolder(*watcher, "w/d1");
    // The list of all (the kind lists after an ignore and a batch are the next test's).
    const auto expectNotShown = [&](const std::string& context) {
        EXPECT_FALSE(isListed(ignored)) << context;
        EXPECT_TRUE(isListed(listedFiles[0])) << context;
        EXPECT_TRUE(isListed(listedFiles[2])) << context;
    };
    expectNotShown("the folder ignored");
    const auto generation = store.state().generation;
    watcher->receiveBatch(std::move(early));
    expectNotShown("the batch built before arrived");
    ASSERT_TRUE(settle([&] { return store.state().generation != generation; }, 3.0)) << "a batch built under the rules now";
    expectNotShown("the batch built after applied");
    EXPECT_EQ(store.state().all.size(), 2u);
}

// An ignore takes its items out of the lists at once, while the corpus keeps them until it is
// queried again. The next batch (after a save elsewhere) cuts the kind lists from that corpus:
// none of the ignored items comes back in any of them, nor in the source a kind list is derived
// again from, whichever list named them; what the ignores leave stays listed.
TEST_F(PipelineLive, ItemsIgnoredDuringTheRunStayOutOfEveryKindListAfterTheNextBatch) {
    RestoredRules restoredRules;
    const auto url = [](const std::string& rel, bool directory = false) {
        return platform::URL::fileURLWithPath(platform::test::tempHome() + "/" + rel, directory);
    };
    // As the settings' commands do: the list stored, then the signal sent.
    struct Case {
        const char* what;
        std::function<void()> ignore;
        std::vector<std::string> ignored, kept;  // relative to the home
    } cases[] = {
        {"a folder",
         [&] {
             auto dirs = Config::shared().ignoredDirs();
             dirs.push_back(url("w/i0", true));
             Config::shared().ignoredDirsJSON.setValue(Config::encodeURLs(dirs).value());
             LBBus::send(LBSignal::Spotlight::IgnoreDirs{SAct::add, {url("w/i0", true)}});
         },
         {"w/i0/a.txt", "w/i0/b.png", "w/i0/c.zip"},
         {"w/i0x/a.txt"}},
        {"files",
         [&] {
             auto files = Config::shared().ignoredFiles();
             files.push_back(url("w/i1/a.txt"));
             files.push_back(url("w/i1/c.zip"));
             Config::shared().ignoredFilesJSON.setValue(Config::encodeURLs(files).value());
             LBBus::send(LBSignal::Spotlight::IgnoreFiles{SAct::add, {url("w/i1/a.txt"), url("w/i1/c.zip")}});
         },
         {"w/i1/a.txt", "w/i1/c.zip"},
         {"w/i1/b.png"}},
        {"an extension",
         [&] {
             auto extensions = Config::shared().ignoredExtensions();
             extensions.push_back("zip");
             Config::shared().ignoredExtensionsJSON.setValue(Config::encodeStrings(extensions).value());
             LBBus::send(LBSignal::Spotlight::IgnoreExt{SAct::add, {"zip"}});
         },
         {"w/i2/c.zip", "w/i2/D.ZIP"},
         {"w/i2/a.txt", "w/i2/b.png"}},
    };
    const auto inList = [](const std::vector<platform::URL>& list, const std::string& path) {
        return std::any_of(list.begin(), list.end(), [&](const auto& u) { return u.path() == path; });
    };
    const auto modesOf = [&](const std::string& path) {
        std::vector<int> modes;
        for (auto mode : allFileFilterModes)
            if (inList(store.items(mode), path)) modes.push_back(static_cast<int>(mode));
        return modes;
    };
    // The saves' re-check of the corpus waits 1.2 s of the clock: it is moved on in larger steps
    // than settle() takes, the background work waited for in real time.
    const auto untilBatch = [&](std::uint64_t generation, const std::function<bool()>& also) {
        for (int i = 0; i < int(100 * platform::test::waitScale()); ++i) {
            if (platform::test::runMainFor(
                    [&] { return store.state().generation != generation && !watcher->modifiedKeysInFlight && also(); },
                    std::chrono::milliseconds(20)))
                return true;
            clock->advanceSeconds(0.1);
        }
        return false;
    };
    int step = 0;
    for (const auto& c : cases) {
        std::vector<std::string> saved;
        for (const auto& rel : c.ignored) saved.push_back(pipelineFile(rel));
        for (const auto& rel : c.kept) saved.push_back(pipelineFile(rel));
        const auto before = store.state().generation;
        watcher->handleModifiedAccumulated(saved);
        // The saves' re-check of the corpus ends in a batch, which cuts every kind list.
        ASSERT_TRUE(untilBatch(before, [&] {
            return std::all_of(saved.begin(), saved.end(), [&](const auto& p) { return isListed(p); });
        })) << c.what;
        for (const auto& path : saved)
            ASSERT_GE(modesOf(path).size(), 2u) << c.what << ": " << path << " in all and a kind list";

        c.ignore();
        platform::test::drainMainQueue();
        for (const auto& rel : c.ignored) {
            const std::string path = platform::test::tempHome() + "/" + rel;
            EXPECT_FALSE(isListed(path)) << c.what << ", ignored: " << path;
            ASSERT_TRUE(inList(watcher->allRecentsNotFiltred.get(), path)) << c.what << ": the corpus keeps it";
        }

        // The next batch, after a save elsewhere.
        const auto generation = store.state().generation;
        const auto next = pipelineFile("w/d0/next" + std::to_string(step++) + ".txt");
        watcher->handleModifiedAccumulated({next});
        ASSERT_TRUE(untilBatch(generation, [&] { return isListed(next); })) << c.what;
        for (const auto& rel : c.ignored) {
            const std::string path = platform::test::tempHome() + "/" + rel;
            EXPECT_EQ(modesOf(path), std::vector<int>{}) << c.what << ", after the batch: " << path;
            EXPECT_FALSE(inList(store.state().sourceResults, path)) << c.what << ": " << path;
            for (auto mode : allFileFilterModes) {
                if (mode == FileFilterMode::allRecents) continue;
                EXPECT_FALSE(inList(RecentsStore::categoryList(mode, store.state().sourceResults, store.state().sourceKeys,
                                                               false, tileCache),
                                    path))
                    << c.what << ", derived again: " << path;
            }
        }
        for (const auto& rel : c.kept)
            EXPECT_GE(modesOf(platform::test::tempHome() + "/" + rel).size(), 2u) << c.what << ", kept: " << rel;
        expectIndexesDescribeTheLists(store, c.what);
    }
}

// A batch brings every kind list and each list's index made off the main thread: none is derived
// or indexed again on the main thread at the next read or save, and what the batch brings is what
// deriving and indexing there would have made.
TEST_F(PipelineLive, ABatchBringsItsKindListsAndIndexesSoTheNextSaveRebuildsNothing) {
    const std::vector<std::string> saved = {pipelineFile("w/m1/a.png"), pipelineFile("w/m2/b.mp3"),
                                            pipelineFile("w/m3/c.txt"), pipelineFile("w/m4/d.zip")};
    watcher->handleModifiedAccumulated(saved);
    const auto generation = store.state().generation;
    // The saves' re-check of the corpus ends in a batch.
    ASSERT_TRUE(settle([&] { return store.state().generation != generation && !watcher->modifiedKeysInFlight; }, 5.0));
    ASSERT_TRUE(settle([&] { return std::all_of(saved.begin(), saved.end(), [&](const auto& p) { return isListed(p); }); }));
    const auto& state = store.state();
    for (auto mode : allFileFilterModes) {
        if (mode == FileFilterMode::allRecents) continue;
        ASSERT_TRUE(state.freshGeneration.contains(mode) && state.freshGeneration.at(mode) == state.generation)
            << static_cast<int>(mode) << ": derived with the batch";
        EXPECT_EQ(pathsOf(state.categories.at(mode)),
                  pathsOf(RecentsStore::categoryList(mode, state.sourceResults, state.sourceKeys, false, tileCache)))
            << static_cast<int>(mode);
    }
    for (auto mode : {FileFilterMode::allRecents, FileFilterMode::audio, FileFilterMode::documents, FileFilterMode::images}) {
        const auto* index = store.index(mode);
        ASSERT_NE(index, nullptr) << static_cast<int>(mode) << ": indexed with the batch";
        const auto& list = store.items(mode);
        EXPECT_FALSE(list.empty()) << static_cast<int>(mode);
        for (size_t i = 0; i < list.size(); ++i) {
            const auto key = state.sourceKeys.find(pathKey(list[i]));
            ASSERT_NE(key, state.sourceKeys.end()) << list[i].path();
            EXPECT_EQ(index->keys[i], key->second) << list[i].path() << ": listed under the batch's key";
        }
    }
    expectIndexesDescribeTheLists(store, "after the batch");

    // The next save is merged by position into the lists the batch brought.
    const auto next = pipelineFile("w/m5/e.png");
    watcher->handleModifiedAccumulated({next});
    ASSERT_TRUE(settle([&] { return !watcher->modifiedKeysInFlight && isListed(next); }));
    EXPECT_EQ(store.state().generation, state.generation);
    ASSERT_NE(store.index(FileFilterMode::images), nullptr);
    EXPECT_EQ(pathsOf(store.items(FileFilterMode::images)).front(), next);
    expectIndexesDescribeTheLists(store, "after the save");
}

// Saves are merged into the indexed lists by position (the tail as it is, the head filtered
// again); renames, deletions and kind changes replace lists, whose index the next save builds
// again. After every step of a seeded run the indexes describe the lists, and at the end every
// list is what the whole-list merge (everything filtered and ordered again) makes of it.
TEST_F(PipelineLive, PositionalMergesKeepTheIndexesAndEqualTheWholeListMerge) {
    const char* kinds[] = {".txt", ".png", ".mp3"};
    for (unsigned seed : {21u, 22u, 23u, 24u}) {
        std::mt19937 rng(seed);
        std::vector<std::string> files = listedFiles;
        bool afterRename = false;
        int mergedByPosition = 0;
        for (int step = 0; step < 24; ++step) {
            const std::string context = "seed " + std::to_string(seed) + " step " + std::to_string(step);
            const auto op = rng() % 6;
            const auto generation = store.state().generation;
            bool saved = true, renamed = false;
            if (op < 2 || files.size() < 3) {
                const std::string folder = "w/p" + std::to_string(seed) + "-" + std::to_string(rng() % 4);
                files.push_back(pipelineFile(folder + "/n" + std::to_string(step) + kinds[rng() % 3]));
                watcher->handleModifiedAccumulated({files.back()});
            } else if (op == 2) {
                // Two saves in one signal, one of them of a listed file.
                const std::string again = files[rng() % files.size()];
                std::ofstream(again, std::ios::app) << "again";
                files.push_back(pipelineFile("w/q" + std::to_string(seed) + "/m" + std::to_string(step) + ".txt"));
                watcher->handleModifiedAccumulated({again, files.back()});
            } else if (op == 3) {
                const auto& again = files[rng() % files.size()];
                std::ofstream(again, std::ios::app) << "again";
                watcher->handleModifiedAccumulated({again});
                saved = false;  // a known file's save may change no list at all
            } else if (op == 4) {
                // A rename that may change the item's kind.
                auto& from = files[rng() % files.size()];
                const std::string to = std::filesystem::path(from).replace_extension("").string() + "-r" +
                                       std::to_string(step) + kinds[rng() % 3];
                std::filesystem::rename(from, to);
                watcher->handleRenamed({{from, to}});
                from = to;
                saved = false;
                renamed = true;
            } else {
                const auto at = files.begin() + static_cast<std::ptrdiff_t>(rng() % files.size());
                std::filesystem::remove(*at);
                watcher->handleDeleted({*at});
                files.erase(at);
                saved = false;
            }
            clock->advanceSeconds(1);
            ASSERT_TRUE(settle([&] { return !watcher->modifiedKeysInFlight && watcher->pendingModifiedPaths.empty(); }));
            // A save into lists that no batch replaced meanwhile is merged by position (a rename may
            // leave the corpus out of key order, and an edit storm beginning or ending keys every
            // item again: the save after those orders the whole list again).
            if (saved && !afterRename && store.state().generation == generation && store.index(FileFilterMode::allRecents) &&
                store.index(FileFilterMode::images))
                ++mergedByPosition;
            afterRename = renamed;
            expectIndexesDescribeTheLists(store, context);
        }
        // A last save merges what the renames left in place (a renamed item keeps its place until
        // then).
        files.push_back(pipelineFile("w/q" + std::to_string(seed) + "/last.txt"));
        watcher->handleModifiedAccumulated({files.back()});
        ASSERT_TRUE(settle([&] {
            return !watcher->modifiedKeysInFlight &&
                   std::all_of(files.begin(), files.end(), [&](const auto& p) { return isListed(p); });
        }, 3.0)) << "seed " << seed;
        expectIndexesDescribeTheLists(store, "seed " + std::to_string(seed));
        EXPECT_GT(mergedByPosition, 0) << "seed " << seed << ": the saves take the positional road";
        const auto all = store.state().all;
        SortKey::KeyMap keys;
        auto whole = all;
        watcher->mergeIntoCorpus(whole, {}, keys, {});
        EXPECT_EQ(pathsOf(all), pathsOf(whole)) << "seed " << seed;
        const std::pair<FileFilterMode, RecentsWatcher2::KindFilter> kindLists[] = {
            {FileFilterMode::documents, &RecentsFilter::filterDocuments},
            {FileFilterMode::images, &RecentsFilter::filterImages},
            {FileFilterMode::audio, &RecentsFilter::filterAudio},
        };
        for (const auto& [mode, filter] : kindLists) {
            const auto list = store.items(mode);
            auto wholeList = list;
            watcher->mergeIntoKindList(wholeList, {}, keys, filter);
            EXPECT_EQ(pathsOf(list), pathsOf(wholeList)) << "seed " << seed;
        }
        for (const auto& path : files) {
            std::filesystem::remove(path);
            watcher->handleDeleted({path});
        }
        listedFiles.clear();
    }
}

// A saved file and the list's newest items are filtered again with each pass; whether they are
// still there is asked on the key pass's thread. A mount that hangs on the question holds that
// pass, never the main thread, and what it names gone is not listed.
TEST_F(PipelineLiveExistence, ExistenceIsAskedOffTheMainThreadSoAHungMountHoldsOnlyThePass) {
    const auto saved = pipelineFile("w/e1/kept.txt");
    const auto vanished = pipelineFile("w/e2/vanished.txt");
    mount->hold({vanished, listedFiles[0]});
    watcher->handleModifiedAccumulated({saved, vanished});
    ASSERT_TRUE(mount->waitUntilAsked());
    bool turned = false;
    platform::DispatchQueue::main()->async([&] { turned = true; });
    EXPECT_TRUE(platform::test::runMainUntil([&] { return turned; }, std::chrono::seconds(2)))
        << "the main queue keeps running while the mount hangs";
    EXPECT_FALSE(isListed(saved));

    mount->release();
    ASSERT_TRUE(settle([&] { return !watcher->modifiedKeysInFlight && isListed(saved); }));
    EXPECT_FALSE(isListed(vanished));
    EXPECT_FALSE(isListed(listedFiles[0])) << "a listed item of the head found gone leaves the list";
    EXPECT_TRUE(isListed(listedFiles[1]));
    std::lock_guard guard(mount->lock);
    EXPECT_EQ(mount->askedOnMain, 0);
    EXPECT_GE(mount->asked, 5) << "both saved files and the three listed ones";
}

// What the intake reads of each changed path on disk (whether it is a folder, its record, its
// modification time) is read on a worker: a burst's thousands of reads, or one on a hung mount, hold only the pass, and what
// arrives meanwhile waits for the next pass.
TEST_F(PipelineLiveReads, ChangedItemsAreReadOffTheMainThreadSoAHungMountHoldsOnlyThePass) {
    const auto saved = pipelineFile("w/r1/new.txt");
    const std::string edited = listedFiles[0];
    std::ofstream(edited, std::ios::app) << "edited";
    mount->hold({});
    watcher->handleModifiedAccumulated({saved, edited});
    ASSERT_TRUE(mount->waitUntilAsked());
    bool turned = false;
    platform::DispatchQueue::main()->async([&] { turned = true; });
    EXPECT_TRUE(platform::test::runMainUntil([&] { return turned; }, std::chrono::seconds(2)))
        << "the main queue keeps running while the mount hangs";
    const auto later = pipelineFile("w/r2/later.txt");
    watcher->handleModifiedAccumulated({later});
    EXPECT_EQ(watcher->pendingModifiedPaths, std::vector<std::string>{later}) << "it waits for the pass";
    EXPECT_FALSE(isListed(saved));

    mount->release();
    ASSERT_TRUE(settle([&] {
        return !watcher->modifiedKeysInFlight && watcher->pendingModifiedPaths.empty() && isListed(saved) &&
               isListed(later);
    }));
    EXPECT_TRUE(isListed(edited));
    std::lock_guard guard(mount->lock);
    EXPECT_EQ(mount->askedOnMain, 0);
    EXPECT_EQ(mount->asked, 3) << "each changed item read once";
}

// An edit storm beginning or ending keys every listed item again, and the pass merges every list
// whole, on the key pass's thread from the lists as the pass found them. The merge takes that
// result while the lists are the same; a list changed meanwhile (an item deleted while the pass
// ran) is merged again on the main thread. Either way every list is what the whole-list merge
// makes of it, the deleted item gone, with indexes that describe the lists.
TEST_F(PipelineLiveExistence, PassesAtAnEditStormsEdgesMergeEveryListWhole) {
    const auto stormAt = platform::Date::now();
    for (int i = 0; i < int(BurstDetector::stormEvents); ++i)
        BurstDetector::shared().record("/storm/f" + std::to_string(i % BurstDetector::stormFolders) + "/e" +
                                           std::to_string(i) + ".txt",
                                       BurstKind::edit, stormAt);
    ASSERT_TRUE(BurstDetector::shared().isEditStorm(platform::Date::now()));
    const auto expectWholeLists = [&](const std::string& context) {
        expectIndexesDescribeTheLists(store, context);
        SortKey::KeyMap keys;
        auto whole = store.state().all;
        watcher->mergeIntoCorpus(whole, {}, keys, {});
        EXPECT_EQ(pathsOf(store.state().all), pathsOf(whole)) << context;
        for (const auto& [mode, filter] : RecentsWatcher2::positionalKinds) {
            const auto list = store.items(mode);
            auto wholeList = list;
            watcher->mergeIntoKindList(wholeList, {}, keys, filter);
            EXPECT_EQ(pathsOf(list), pathsOf(wholeList)) << context;
        }
    };
    struct Step {
        const char* what;
        bool deleteWhileThePassRuns;
    };
    const Step steps[] = {{"the storm begins", false}, {"the storm ends, a listed item deleted meanwhile", true}};
    int n = 0;
    for (const auto& step : steps) {
        const auto saved = pipelineFile("w/storm" + std::to_string(n++) + "/saved.png");
        const std::string deleted = listedFiles[1];
        const int asked = step.deleteWhileThePassRuns ? mount->hold({}) : 0;
        watcher->handleModifiedAccumulated({saved, listedFiles[0]});
        if (step.deleteWhileThePassRuns) {
            ASSERT_TRUE(mount->waitUntilAsked(asked));
            std::filesystem::remove(deleted);
            watcher->handleDeleted({deleted});
            mount->release();
        }
        ASSERT_TRUE(settle([&] { return !watcher->modifiedKeysInFlight && isListed(saved); })) << step.what;
        EXPECT_TRUE(isListed(listedFiles[0])) << step.what;
        if (step.deleteWhileThePassRuns) {
            EXPECT_FALSE(isListed(deleted)) << step.what;
        }
        expectWholeLists(step.what);
        if (HasFatalFailure()) return;
        // The storm's events leave its window: the next pass is at its end.
        clock->advanceSeconds(BurstDetector::stormWindow + 1);
        ASSERT_FALSE(BurstDetector::shared().isEditStorm(platform::Date::now()));
    }
}

// A changed path found gone by the key pass (its event named it just before its folder was
// renamed) joins no list at all: not All Recents, and no kind list either; one listed before
// leaves them.
TEST_F(PipelineLiveExistence, AnItemFoundGoneJoinsNoKindList) {
    const auto inKind = [&](FileFilterMode mode, const std::string& path) {
        const auto& list = store.items(mode);
        return std::any_of(list.begin(), list.end(), [&](const platform::URL& url) { return url.path() == path; });
    };
    const auto shot = pipelineFile("w/e1/shot.png"), goneShot = pipelineFile("w/e1/gone.png"),
               goneNote = pipelineFile("w/e1/gone.txt");
    {
        std::lock_guard guard(mount->lock);
        mount->gone = {goneShot, goneNote};
    }
    watcher->handleModifiedAccumulated({shot, goneShot, goneNote});
    ASSERT_TRUE(settle([&] { return !watcher->modifiedKeysInFlight && inKind(FileFilterMode::images, shot); }, 3.0));
    const struct {
        std::string path;
        FileFilterMode kind;
    } goneOnes[] = {{goneShot, FileFilterMode::images}, {goneNote, FileFilterMode::documents}};
    for (const auto& g : goneOnes) {
        EXPECT_FALSE(isListed(g.path)) << g.path;
        EXPECT_FALSE(inKind(g.kind, g.path)) << g.path;
    }

    // Listed, then changed again and found gone: it leaves the kind list too.
    {
        std::lock_guard guard(mount->lock);
        mount->gone = {shot};
    }
    watcher->handleModifiedAccumulated({shot});
    ASSERT_TRUE(settle([&] { return !watcher->modifiedKeysInFlight && !isListed(shot); }, 3.0));
    EXPECT_FALSE(inKind(FileFilterMode::images, shot));
}

namespace {

// A watcher whose batch builds can be held: every build asks for the fixer's items first, on the
// builder's thread, and there waits for a permit while the test holds the builds.
class PipelineBuilds : public PipelineLive {
protected:
    struct BuildGate {
        std::mutex lock;
        std::condition_variable changed;
        bool holding = false;
        int permits = 0;
        int builds = 0;  // builds that reached the gate since it closed
        std::set<int> permitted;  // builds let on by the order they reached the gate (1 the first)

        void pass() {
            std::unique_lock guard(lock);
            const int ticket = ++builds;
            changed.wait(guard, [&] { return !holding || permits > 0 || permitted.contains(ticket); });
            if (holding && !permitted.erase(ticket)) --permits;
        }
        // Holds every build from now on; the load's own builds before do not count.
        void close() {
            std::lock_guard guard(lock);
            holding = true;
            builds = 0;
        }
        // Lets one held build (or the next one to come) go on.
        void permitOne() {
            std::lock_guard guard(lock);
            ++permits;
            changed.notify_all();
        }
        // Lets the `ticket`-th build to reach the gate since it closed go on, and no other.
        void permitBuild(int ticket) {
            std::lock_guard guard(lock);
            permitted.insert(ticket);
            changed.notify_all();
        }
        void open() {
            std::lock_guard guard(lock);
            holding = false;
            changed.notify_all();
        }
        int reached() {
            std::lock_guard guard(lock);
            return builds;
        }
    };
    void giveOwnStores(RecentsWatcher2::Services& s) override {
        PipelineLive::giveOwnStores(s);
        s.batchBuildsAtOnce = buildsAtOnce;
        s.fixedItems = [gate = gate] {
            gate->pass();
            return std::vector<platform::URL>{};
        };
    }
    void TearDown() override {
        gate->open();
        PipelineLive::TearDown();
    }
    // A corpus of `count` new files and every one before (so no listed item is carried over beside
    // a batch, as a recently touched item missing from it would be), set as the pipeline's own
    // writers set it (a new revision, which orders the builds' batches) and let out of the debounce.
    std::vector<platform::URL> publish(const std::string& tag, int count) {
        for (int i = 0; i < count; ++i)
            listedFiles.push_back(pipelineFile("w/" + tag + "/f" + std::to_string(i) + ".txt"));
        std::vector<platform::URL> corpus;
        for (const auto& path : listedFiles) corpus.push_back(platform::URL::fileURLWithPath(path));
        watcher->setCorpusForTesting(corpus);
        clock->advanceSeconds(RecentsWatcher2::corpusDebounceSeconds + 0.05);
        platform::test::drainMainQueue();
        return corpus;
    }
    bool built(const std::vector<platform::URL>& corpus) { return pathsOf(store.state().sourceResults) == pathsOf(corpus); }
    // Once the builds settle: `builds` reached the gate in all (the last of them the newest corpus's),
    // and every list is what one whole build of `newest` makes.
    void expectOneMoreBuildListingTheWholeOf(const std::vector<platform::URL>& newest, int builds) {
        ASSERT_TRUE(settle([&] { return built(newest); }));
        clock->advanceSeconds(1);
        platform::test::drainMainQueue();
        EXPECT_EQ(gate->reached(), builds) << "one more build, of the newest corpus";

        const auto whole = watcher->makeBatchInBackground(watcher->corpusSnapshot(newest));
        EXPECT_EQ(pathsOf(store.state().all), pathsOf(whole.all));
        ASSERT_TRUE(whole.prepared);
        for (const auto& [mode, list] : whole.prepared->kindLists)
            EXPECT_EQ(pathsOf(store.items(mode)), pathsOf(list)) << static_cast<int>(mode);
    }

    std::shared_ptr<BuildGate> gate = std::make_shared<BuildGate>();
    int buildsAtOnce = 1;
};

}  // namespace

// Builds never run side by side: corpora that come while one builds wait, the build's own batch
// is applied, and then only the newest waiting corpus is built, once. What is listed then is what
// one whole build of the final corpus lists.
TEST_F(PipelineBuilds, CorporaComingDuringABuildWaitAndOnlyTheNewestIsBuiltNext) {
    gate->close();
    const auto first = publish("a", 2);
    ASSERT_TRUE(platform::test::runMainUntil([&] { return gate->reached() == 1; }));
    std::vector<platform::URL> newest;
    for (int i = 0; i < 3; ++i) newest = publish("b" + std::to_string(i), 3 + i);
    EXPECT_EQ(gate->reached(), 1) << "no second build while one runs";

    gate->permitOne();
    ASSERT_TRUE(settle([&] { return built(first) && gate->reached() == 2; })) << "the first build's batch applied";
    gate->open();
    expectOneMoreBuildListingTheWholeOf(newest, 2);
}

// A corpus that changes during every build is not starved: each build's batch is applied when it
// ends, and the next build takes the corpus that came during it.
TEST_F(PipelineBuilds, ACorpusChangingDuringEveryBuildStillGetsEachBuildApplied) {
    gate->close();
    auto building = publish("c0", 1);
    ASSERT_TRUE(platform::test::runMainUntil([&] { return gate->reached() == 1; }));
    for (int k = 1; k <= 4; ++k) {
        const auto next = publish("c" + std::to_string(k), k + 1);
        gate->permitOne();
        ASSERT_TRUE(settle([&] { return built(building) && gate->reached() == k + 1; })) << "build " << k;
        building = next;
    }
    gate->open();
    ASSERT_TRUE(settle([&] { return built(building); }));
    EXPECT_EQ(gate->reached(), 5);
}

namespace {
class PipelineTwoBuilds : public PipelineBuilds {
public:
    PipelineTwoBuilds() { buildsAtOnce = 2; }
};
}  // namespace

// With two builds allowed, a corpus that comes during a build is built beside it at once (a load's
// final corpus does not wait behind a paint's build); later ones wait, and only the newest of them
// is built, once. Whichever of the two ends first, what is listed is one whole build of the final
// corpus.
TEST_F(PipelineTwoBuilds, ASecondCorpusIsBuiltBesideTheFirstAndLaterOnesWaitForTheNewest) {
    gate->close();
    publish("a", 2);
    ASSERT_TRUE(platform::test::runMainUntil([&] { return gate->reached() == 1; }));
    publish("b", 3);
    ASSERT_TRUE(platform::test::runMainUntil([&] { return gate->reached() == 2; })) << "the second builds at once";
    std::vector<platform::URL> newest;
    for (int i = 0; i < 3; ++i) newest = publish("c" + std::to_string(i), 4 + i);
    EXPECT_EQ(gate->reached(), 2) << "no third build while two run";

    gate->open();
    expectOneMoreBuildListingTheWholeOf(newest, 3);
}

// The two builds side by side end in any order, and the newest corpus's build, started when the
// first of them ended, may end before the second: the older corpus's batch then arriving last
// lists nothing of its own (its lists would drop what the newer corpus added, or keep what it
// dropped, while the items it lacks are carried over into its list of all).
TEST_F(PipelineTwoBuilds, AnOlderCorpusBuildEndingAfterTheNewestIsNotApplied) {
    gate->close();
    const auto first = publish("a", 2);
    ASSERT_TRUE(platform::test::runMainUntil([&] { return gate->reached() == 1; }));
    publish("b", 3);
    ASSERT_TRUE(platform::test::runMainUntil([&] { return gate->reached() == 2; }));
    const auto newest = publish("c", 4);

    gate->permitBuild(1);
    ASSERT_TRUE(settle([&] { return built(first) && gate->reached() == 3; })) << "the newest builds in the first's slot";
    gate->permitBuild(3);
    ASSERT_TRUE(settle([&] { return built(newest); }));
    gate->permitBuild(2);
    ASSERT_TRUE(settle([&] { return !watcher->corpusWorkRunningForTesting(); })) << "the older build ended";
    gate->open();
    expectOneMoreBuildListingTheWholeOf(newest, 3);
}

namespace {
// Builds counted at the gate, and the live passes' reads through a mount that may hang.
using PipelineBuildsBesidePasses = WithHangingReads<PipelineBuilds>;
}  // namespace

// A corpus that changes while a live pass runs (a burst's walk and its newly found items do) is
// built once the pass ends, not beside it on the same cores; but a pass that does not end (a hung
// mount) holds the build no longer than its wait. Either way the build lists the whole corpus.
TEST_F(PipelineBuildsBesidePasses, ACorpusBuildWaitsForTheLivePassButNoLongerThanItsWait) {
    const std::string edited = listedFiles[0];
    for (const bool passEnds : {true, false}) {
        SCOPED_TRACE(passEnds ? "the pass ends" : "the pass hangs");
        gate->close();
        std::ofstream(edited, std::ios::app) << "edited";
        const int asked = mount->hold({});
        watcher->handleModifiedAccumulated({edited});
        ASSERT_TRUE(mount->waitUntilAsked(asked));
        const auto corpus = publish(passEnds ? "ends" : "hangs", 2);
        clock->advanceSeconds(RecentsWatcher2::batchWaitForLiveSeconds / 2);
        platform::test::drainMainQueue();
        EXPECT_EQ(gate->reached(), 0) << "no build while the pass runs";
        if (passEnds) {
            mount->release();
        } else {
            clock->advanceSeconds(RecentsWatcher2::batchWaitForLiveSeconds / 2);
            platform::test::drainMainQueue();
        }
        ASSERT_TRUE(platform::test::runMainUntil([&] { return gate->reached() == 1; }));
        EXPECT_EQ(watcher->modifiedKeysInFlight, !passEnds);
        gate->open();
        mount->release();
        ASSERT_TRUE(settle([&] { return built(corpus) && !watcher->modifiedKeysInFlight; }));
        EXPECT_TRUE(isListed(edited));
        expectOneMoreBuildListingTheWholeOf(corpus, 1);
    }
}

// A save's merge takes the head of `all` as the key pass filtered it with the saved items off the
// main thread, and moves only the items the filter changed. In each case the list is what the
// whole merge (the head filtered with the saved items on the main thread, everything put in key
// order) makes of the list as it stood before the save's merge, and the indexes still describe it;
// the list changing while the pass runs (a delete, a batch) included, and a rule changing (the
// pass's filtered head then is not the one the rules of the merge make).
TEST_F(PipelineLiveExistence, ASaveMergedWithItsHeadFilteredOffTheMainThreadEqualsTheWholeMerge) {
    RestoredRules restoredRules;
    const auto ignoreExtension = [&](const std::string& extension) {
        auto extensions = Config::shared().ignoredExtensions();
        extensions.push_back(extension);
        Config::shared().ignoredExtensionsJSON.setValue(Config::encodeStrings(extensions).value());
        watcher->handleIgnoredExtensionsAdded();
    };
    const auto save = [](const std::vector<std::string>& rels) {
        std::vector<std::string> paths;
        for (const auto& rel : rels) paths.push_back(pipelineFile(rel));
        return paths;
    };
    const auto saveAndSettle = [&](const std::vector<std::string>& paths) {
        watcher->handleModifiedAccumulated(paths);
        return settle([&] { return !watcher->modifiedKeysInFlight && watcher->pendingModifiedPaths.empty(); });
    };
    const auto batchNow = [&] {
        const auto generation = store.state().generation;
        watcher->receiveBatch(batchOfTheCorpusNow());
        ASSERT_NE(store.state().generation, generation) << "the batch was applied";
    };
    struct Case {
        const char* name;
        std::vector<std::string> listedFirst;  // saved one by one before the case's save
        std::vector<std::string> saved;        // the case's save, one signal
        // Runs on the main thread while the save's key pass is held (the list changing meanwhile).
        std::function<void()> during;
    };
    const Case cases[] = {
        {"two new files in one signal", {}, {"w/t/b.txt", "w/t/a.txt"}, {}},
        {"the save that makes its folder a pack",
         {"w/pk/1.jpg", "w/pk/2.jpg", "w/pk/3.jpg", "w/pk/4.jpg", "w/pk/5.jpg"},
         {"w/pk/6.jpg"},
         {}},
        {"a save into the pack folder", {}, {"w/pk/7.jpg"}, {}},
        {"a sidecar beside its listed photo (a derived export)", {"w/sc/photo.jpg"}, {"w/sc/photo.xmp"}, {}},
        {"a photo beside its listed sidecar", {"w/sd/shot.xmp"}, {"w/sd/shot.jpg"}, {}},
        {"a file inside an opaque bundle", {}, {"w/b/Thing.bundle/inner.txt"}, {}},
        {"a listed file saved again", {"w/again/notes.txt", "w/again/other.txt"}, {"w/again/notes.txt"}, {}},
        {"a save after a rename that changed the item's kind", {"w/rk/draft.txt"}, {"w/rk/next.txt"},
         {}},
        {"a save while a delete takes a listed item", {"w/dl/gone.txt"}, {"w/dl/new.txt"},
         [&] {
             const auto gone = platform::test::tempHome() + "/w/dl/gone.txt";
             std::filesystem::remove(gone);
             watcher->handleDeleted({gone});
         }},
        {"a save while a batch replaces the list", {"w/bt/one.txt"}, {"w/bt/two.txt"}, batchNow},
        {"a save while its folder becomes ignored", {"w/ig0/listed.txt"}, {"w/ig/new.txt"},
         [&] { ignoreFolder(*watcher, "w/ig"); }},
        {"a save while its extension becomes ignored", {"w/ie/listed.txt"}, {"w/ie/new.draft"},
         [&] { ignoreExtension("draft"); }},
        // The video list's filter judges an item with its neighbours: its head is filtered with
        // the save on the key pass's thread, and again here when the head changed meanwhile.
        {"a video saved beside a listed one", {"w/v/first.mp4"}, {"w/v/second.mp4"}, {}},
        {"a video saved while a delete takes the listed one", {"w/dv/gone.mp4"}, {"w/dv/new.mp4"},
         [&] {
             const auto gone = platform::test::tempHome() + "/w/dv/gone.mp4";
             std::filesystem::remove(gone);
             watcher->handleDeleted({gone});
         }},
    };
    for (const auto& c : cases) {
        for (const auto& rel : c.listedFirst) ASSERT_TRUE(saveAndSettle(save({rel}))) << c.name;
        if (std::string_view(c.name).starts_with("a save after a rename")) {
            const auto from = platform::test::tempHome() + "/w/rk/draft.txt";
            const auto to = platform::test::tempHome() + "/w/rk/draft.png";
            std::filesystem::rename(from, to);
            watcher->handleRenamed({{from, to}});
            ASSERT_TRUE(settle([&] { return isListed(to); })) << c.name;
        }
        clock->advanceSeconds(1);
        const int asked = c.during ? mount->hold({}) : 0;
        const auto paths = save(c.saved);
        watcher->handleModifiedAccumulated(paths);
        if (c.during) {
            ASSERT_TRUE(mount->waitUntilAsked(asked)) << c.name;
            c.during();
        }
        const auto before = store.state().all;
        std::vector<std::vector<platform::URL>> kindsBefore;
        for (const auto& [mode, filter] : RecentsWatcher2::positionalKinds) kindsBefore.push_back(store.items(mode));
        const auto genBefore = store.state().generation;
        mount->release();
        ASSERT_TRUE(settle([&] { return !watcher->modifiedKeysInFlight && watcher->pendingModifiedPaths.empty(); }))
            << c.name;

        const auto changed = RecentsWatcher2::collapseToEnclosingPackages(paths);
        // The kind lists, whose filters (those judging each item alone) ran on the key pass's
        // thread, are what their whole merge makes of them too, unless a batch (the rename's)
        // replaced them meanwhile.
        std::vector<platform::URL> present;
        for (const auto& path : changed)
            if (std::filesystem::exists(path)) present.push_back(platform::URL::fileURLWithPath(path));
        for (size_t i = 0; genBefore == store.state().generation && i < std::size(RecentsWatcher2::positionalKinds); ++i) {
            const auto& [mode, filter] = RecentsWatcher2::positionalKinds[i];
            auto list = kindsBefore[i];
            std::erase_if(list, [&](const platform::URL& url) {
                return std::find(changed.begin(), changed.end(), url.path()) != changed.end();
            });
            SortKey::KeyMap kindKeys;
            watcher->mergeIntoKindList(list, present, kindKeys, filter);
            EXPECT_EQ(pathsOf(store.items(mode)), pathsOf(list)) << c.name << ", kind " << i;
        }
        auto whole = before;
        std::erase_if(whole, [&](const platform::URL& url) {
            return std::find(changed.begin(), changed.end(), url.path()) != changed.end();
        });
        std::vector<platform::URL> candidates;
        for (const auto& path : changed) candidates.push_back(platform::URL::fileURLWithPath(path));
        SortKey::KeyMap keys;
        watcher->mergeIntoCorpus(whole, candidates, keys, {});
        EXPECT_EQ(pathsOf(store.state().all), pathsOf(whole)) << c.name;
        expectIndexesDescribeTheLists(store, c.name);
    }
    EXPECT_FALSE(isListed(platform::test::tempHome() + "/w/pk/6.jpg")) << "the pack's files show as its folder";
    EXPECT_TRUE(isListed(platform::test::tempHome() + "/w/pk"));
    EXPECT_FALSE(isListed(platform::test::tempHome() + "/w/sc/photo.xmp"));
    EXPECT_FALSE(isListed(platform::test::tempHome() + "/w/sd/shot.xmp")) << "the photo's save drops its sidecar";
    EXPECT_FALSE(isListed(platform::test::tempHome() + "/w/b/Thing.bundle"));
    EXPECT_TRUE(isListed(platform::test::tempHome() + "/w/bt/two.txt"));
    EXPECT_FALSE(isListed(platform::test::tempHome() + "/w/ig/new.txt")) << "saved into a folder ignored meanwhile";
    EXPECT_FALSE(isListed(platform::test::tempHome() + "/w/ie/new.draft")) << "of an extension ignored meanwhile";
    const auto videos = pathsOf(store.items(FileFilterMode::video));
    for (const auto* rel : {"w/v/first.mp4", "w/v/second.mp4", "w/dv/new.mp4"})
        EXPECT_EQ(std::count(videos.begin(), videos.end(), platform::test::tempHome() + "/" + rel), 1) << rel;
    EXPECT_EQ(std::count(videos.begin(), videos.end(), platform::test::tempHome() + "/w/dv/gone.mp4"), 0);
}

// A batch built before a save lacks the saved file, which the list keeps (touched within 300 s), in
// all and in its kind's list: the batch's index of its own items no longer describes the whole
// list. The index of the list it leaves is made off the main thread, so the next save merges by position without indexing the
// whole list first, and the list is then what the whole merge makes of it.
TEST_F(PipelineLive, AfterABatchThatKeptAnUnbatchedSaveTheListIsIndexedBeforeTheNextSave) {
    // The kind shown (whose list the batch makes as it is built) is another one, then this one.
    const std::string kept[] = {pipelineFile("w/k0/kept.txt"), pipelineFile("w/k1/kept.txt")};
    std::string saved;
    for (const auto shown : {FileFilterMode::images, FileFilterMode::documents}) {
        SCOPED_TRACE(shown == FileFilterMode::documents ? "documents shown" : "images shown");
        saved = kept[shown == FileFilterMode::documents];
        watcher->activeModeProvider = [shown] { return shown; };
        watcher->handleModifiedAccumulated({saved});
        ASSERT_TRUE(settle([&] { return !watcher->modifiedKeysInFlight && isListed(saved); }));
        // The corpus takes the save only with its re-check, later: a batch of the corpus now lacks it.
        const auto corpus = watcher->allRecentsNotFiltred.get();
        ASSERT_FALSE(std::any_of(corpus.begin(), corpus.end(), [&](const auto& url) { return url.path() == saved; }));
        watcher->receiveBatch(batchOfTheCorpusNow());
        ASSERT_TRUE(isListed(saved)) << "kept by the list although the batch lacks it";
        const auto documents = pathsOf(store.items(FileFilterMode::documents));
        EXPECT_EQ(std::count(documents.begin(), documents.end(), saved), 1) << "and by its kind's list";
    }
    watcher->activeModeProvider = [] { return FileFilterMode::allRecents; };
    const auto generation = store.state().generation;
    watcher->receiveBatch(batchOfTheCorpusNow());
    ASSERT_NE(store.state().generation, generation);
    ASSERT_TRUE(isListed(saved)) << "kept by the list although the batch lacks it";
    EXPECT_TRUE(platform::test::runMainUntil([&] { return store.index(FileFilterMode::allRecents) != nullptr; },
                                             std::chrono::seconds(5)))
        << "indexed without a save";
    expectIndexesDescribeTheLists(store, "after the batch");

    const auto before = store.state().all;
    const auto next = pipelineFile("w/k2/next.txt");
    watcher->handleModifiedAccumulated({next});
    ASSERT_TRUE(settle([&] { return !watcher->modifiedKeysInFlight && isListed(next); }));
    EXPECT_EQ(store.state().generation, generation + 1) << "merged by position, no batch between";
    auto whole = before;
    SortKey::KeyMap keys;
    watcher->mergeIntoCorpus(whole, {platform::URL::fileURLWithPath(next)}, keys, {});
    EXPECT_EQ(pathsOf(store.state().all), pathsOf(whole));
    expectIndexesDescribeTheLists(store, "after the next save");
}

// A pass registers its items a slice per turn of the main queue, so what waits for the main thread
// runs between two slices. A delete that comes then, of an item of a later slice, keeps that item
// out of the lists and the corpus, as a delete after the whole pass would.
TEST_F(PipelineLiveReadHook, APassRegistersASliceAtATurnAndADeleteBetweenSlicesKeepsItsItemOut) {
    const size_t count = 2 * RecentsWatcher2::intakeSlice + 10;
    std::vector<std::string> saved;
    char name[32];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "w/s/f%04zu.txt", i);  // the order the intake takes them in
        saved.push_back(pipelineFile(name));
    }
    const std::string first = saved.front(), last = saved.back();
    const auto held = [&](const std::string& path) {
        return tileCache.displayDate(platform::URL::fileURLWithPath(path)).has_value();
    };
    bool ran = false, firstHeld = false, lastHeld = true;
    // Queued on the last read, the check runs at each turn of the main queue until the first item is
    // registered (or a while passed): the turn after the intake's first slice.
    const auto giveUp = std::chrono::steady_clock::now() + platform::test::scaled(std::chrono::milliseconds(10000));
    // The test's locals are reached only while it runs: a check still queued when it ends (a
    // failed assertion) does nothing.
    const auto alive = std::make_shared<std::atomic<bool>>(true);
    struct Ended {
        std::shared_ptr<std::atomic<bool>> alive;
        ~Ended() { *alive = false; }
    } ended{alive};
    std::function<void()> check = [&, alive] {
        if (!*alive) return;
        if (!held(first) && std::chrono::steady_clock::now() < giveUp) {
            platform::DispatchQueue::main()->async(check);
            return;
        }
        ran = true;
        firstHeld = held(first);
        lastHeld = held(last);
        std::filesystem::remove(last);
        watcher->handleDeleted({last});
    };
    auto reads = std::make_shared<std::atomic<size_t>>(0);
    *hook = [&, reads, alive](const std::string&) {
        if (++*reads == count && *alive) platform::DispatchQueue::main()->async(check);
    };
    watcher->handleModifiedAccumulated(saved);
    const std::string folder = platform::test::tempHome() + "/w/s";
    ASSERT_TRUE(settle([&] {
        return ran && !watcher->modifiedKeysInFlight && watcher->pendingModifiedPaths.empty() &&
               (isListed(folder) || std::all_of(saved.begin(), saved.end() - 1, [&](const auto& p) { return isListed(p); }));
    }));
    EXPECT_TRUE(firstHeld) << "the first slice was registered before the check ran";
    EXPECT_FALSE(lastHeld) << "the last slice waited for the check";
    letClockPass(2.0);  // the re-check of the saves, and the batch after it
    EXPECT_FALSE(isListed(last));
    const auto corpus = watcher->allRecentsNotFiltred.get();
    const auto inCorpus = [&](const std::string& path) {
        return std::any_of(corpus.begin(), corpus.end(), [&](const auto& url) { return url.path() == path; });
    };
    EXPECT_TRUE(inCorpus(first) || inCorpus(folder));
    EXPECT_FALSE(inCorpus(last));
    for (const auto& [mode, filter] : RecentsWatcher2::positionalKinds) {
        const auto items = store.items(mode);
        EXPECT_TRUE(std::none_of(items.begin(), items.end(), [&](const auto& url) { return url.path() == last; }));
    }
}

// A corpus loses what a removal names in place when it holds its list alone; while another copy
// shares the list, only the items that stay are copied, the other copy keeps the list as it was,
// and a removal that names nothing leaves the list shared. Items put in front the same way.
TEST(PipelineCorpus, AnEraseCopiesOnlyWhatStaysOfASharedListAndNothingWhenNothingGoes) {
    const auto urls = [](std::initializer_list<const char*> paths) {
        std::vector<platform::URL> out;
        for (const char* p : paths) out.push_back(platform::URL::fileURLWithPath(p));
        return out;
    };
    const auto inB = [](const platform::URL& url) { return url.path().starts_with("/b"); };
    for (const bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "shared" : "alone");
        Corpus corpus(urls({"/a/1", "/b", "/b/2", "/c/3", "/b/4"}));
        std::optional<Corpus> other;
        if (shared) other = corpus;
        EXPECT_EQ(corpus.eraseIf(inB), 3u);
        EXPECT_EQ(pathsOf(corpus.items()), (std::vector<std::string>{"/a/1", "/c/3"}));
        if (other) {
            EXPECT_EQ(other->size(), 5u);
        }
        const Corpus again = corpus;
        EXPECT_EQ(corpus.eraseIf(inB), 0u);
        EXPECT_EQ(&corpus.items(), &again.items()) << "still one list";
        // Items put in front: the other copy keeps the list it had.
        std::optional<Corpus> before;
        if (shared) before = corpus;
        corpus.prepend(urls({"/d/5", "/e"}));
        EXPECT_EQ(pathsOf(corpus.items()), (std::vector<std::string>{"/d/5", "/e", "/a/1", "/c/3"}));
        if (before) {
            EXPECT_EQ(pathsOf(before->items()), (std::vector<std::string>{"/a/1", "/c/3"}));
        }
    }
}
