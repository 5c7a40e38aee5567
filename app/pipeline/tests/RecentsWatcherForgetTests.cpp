// Removed and renamed-away paths leave the corpus and every store that remembers paths, live and
// in the prune at load; what exists (or came back) stays.

#include "app/pipeline/tests/PipelineTestSupport.h"

#include "app/model/ExportAckRegistry.h"
#include "app/noise/FolderSeenStore.h"
#include "app/sources/SpotlightFixerService.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/HangingMount.h"

#include <filesystem>
#include <set>

using namespace lumbra;
using lumbra::test::pipelineFile;
namespace fs = std::filesystem;

namespace {

// The fixer's memory is the watcher's own here, in this test's home, and counts everything in
// scope (no path lies in its home).
std::unique_ptr<SpotlightFixerService> ownFixer() {
    SpotlightFixerService::Services s;
    s.config = &Config::shared();
    s.home = [] { return std::string("/nonexistent-home"); };
    s.filePath = [] { return platform::test::tempHome() + "/url_fixer_v1.json"; };
    return std::make_unique<SpotlightFixerService>(std::move(s));
}

void giveOwnFixer(RecentsWatcher2::Services& s, SpotlightFixerService& fixer) {
    s.rememberFixed = [&fixer](const std::vector<std::string>& paths) { fixer.remember(paths); };
    s.forgetFixed = [&fixer](const std::vector<std::string>& paths, const std::function<bool(const std::string&)>& exists) {
        fixer.forget(paths, exists);
    };
    s.pruneFixed = [&fixer](const std::function<bool(const std::string&)>& exists) { fixer.pruneMissing(exists); };
}

// Every path a store remembers, by store.
struct Remembered {
    std::set<std::string> activity, tiles, fixer, corpus;
};

class PipelineForget : public test::LiveWatcherFixture {
protected:
    void giveOwnStores(RecentsWatcher2::Services& s) override {
        s.folderSeen = &folderSeen;
        s.exportAcks = &exportAcks;
        giveOwnFixer(s, *fixer);
    }
    void TearDown() override {
        LiveWatcherFixture::TearDown();
        fixer->stop();
    }
    Remembered remembered() {
        Remembered r;
        for (const auto& [key, entry] : activity.snapshot()) r.activity.insert(entry.url.path());
        for (const auto& meta : tileCache.persistableMetas()) r.tiles.insert(meta.path);
        r.fixer = fixer->rememberedForTesting();
        for (const auto& url : watcher->allRecentsNotFiltred.get()) r.corpus.insert(url.path());
        return r;
    }
    static bool allExist(const std::set<std::string>& paths) {
        return std::all_of(paths.begin(), paths.end(), [](const std::string& p) { return fs::exists(p); });
    }
    FolderSeenStore folderSeen{platform::UserDefaults::standard()};
    ExportAckRegistry exportAcks;
    std::unique_ptr<SpotlightFixerService> fixer = ownFixer();
};

}  // namespace

TEST_F(PipelineForget, DeletesAndRenamesLeaveEveryStoreWithOnlyExistingPaths) {
    const std::string home = platform::test::tempHome();
    // Saved files the stores learn about, as a working session leaves them.
    const std::vector<std::string> saved = {
        pipelineFile("w/s/deleted.txt"),   pipelineFile("w/s/back.txt"),      pipelineFile("w/s/renamed.txt"),
        pipelineFile("w/s/dir/a.txt"),     pipelineFile("w/s/dir/sub/b.txt"), pipelineFile("w/s/dir-other.txt"),
        pipelineFile("w/s/report.txt.tmp"), pipelineFile("w/s/kept.txt"),      pipelineFile("w/s/moved/c.txt"),
        pipelineFile("w/s/moved/sub/d.txt"),
    };
    clock->advanceSeconds(5);
    watcher->handleModifiedAccumulated(saved);
    ASSERT_TRUE(settle([&] { return !watcher->modifiedKeysInFlight && isListed(home + "/w/s/kept.txt"); }, 3.0));
    fixer->remember(saved);
    // The corpus takes fresh items after the coalescing pause.
    clock->advanceSeconds(2);
    ASSERT_TRUE(settle([&] { return remembered().corpus.contains(home + "/w/s/deleted.txt"); }, 3.0));

    struct Step {
        const char* what;
        std::function<void()> run;
    };
    const Step steps[] = {
        {"a file deleted", [&] {
             fs::remove(home + "/w/s/deleted.txt");
             watcher->handleDeleted({home + "/w/s/deleted.txt"});
         }},
        {"a file deleted and written again before the stores heard of it", [&] {
             fs::remove(home + "/w/s/back.txt");
             pipelineFile("w/s/back.txt", "again");
             watcher->handleDeleted({home + "/w/s/back.txt"});
         }},
        {"a folder deleted with everything below it", [&] {
             fs::remove_all(home + "/w/s/dir");
             watcher->handleDeleted({home + "/w/s/dir"});
         }},
        {"a file renamed", [&] {
             fs::rename(home + "/w/s/renamed.txt", home + "/w/s/renamed-new.txt");
             watcher->handleRenamed({{home + "/w/s/renamed.txt", home + "/w/s/renamed-new.txt"}});
         }},
        {"a folder renamed with files beneath it", [&] {
             fs::rename(home + "/w/s/moved", home + "/w/s/moved-new");
             watcher->handleRenamed({{home + "/w/s/moved", home + "/w/s/moved-new"}});
         }},
        {"a save by rename of a temporary file onto its final name", [&] {
             fs::rename(home + "/w/s/report.txt.tmp", home + "/w/s/report.txt");
             watcher->handleRenamed({{home + "/w/s/report.txt.tmp", home + "/w/s/report.txt"}});
         }},
        {"a file created and deleted before it joined the corpus", [&] {
             const auto brief = pipelineFile("w/s/brief.txt");
             watcher->handleModifiedAccumulated({brief});
             settle([&] { return !watcher->modifiedKeysInFlight; });
             fs::remove(brief);
             watcher->handleDeleted({brief});
         }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.run();
        ASSERT_TRUE(settle([&] { return !watcher->modifiedKeysInFlight; }));
    }
    // The stores forget off the main thread, and the corpus takes fresh items after its pause.
    clock->advanceSeconds(2);
    const auto clean = [&] {
        const auto r = remembered();
        return allExist(r.activity) && allExist(r.tiles) && allExist(r.fixer) && allExist(r.corpus);
    };
    ASSERT_TRUE(settle(clean, 3.0));
    const auto r = remembered();
    for (const auto* set : {&r.activity, &r.fixer}) {
        EXPECT_TRUE(set->contains(home + "/w/s/back.txt")) << "a file that came back stays";
        EXPECT_TRUE(set->contains(home + "/w/s/kept.txt"));
        EXPECT_TRUE(set->contains(home + "/w/s/dir-other.txt")) << "a name that merely begins like a removed folder stays";
    }
    EXPECT_FALSE(r.fixer.contains(home + "/w/s/report.txt.tmp")) << "the temporary name of a save by rename";
    EXPECT_TRUE(isListed(home + "/w/s/report.txt"));
    EXPECT_TRUE(isListed(home + "/w/s/renamed-new.txt"));

    // The fixer's file follows: what it writes holds only files that exist.
    fixer->stop();
    EXPECT_TRUE(allExist(ownFixer()->rememberedForTesting()));
}

// An editor's temporary file whose change event came while it still existed is gone by the time
// the change is keyed (renamed onto the saved name, or an unnamed temporary file's kernel name
// that never was a file to keep): it leaves no record in any store, and joins no corpus. A file
// that stays keeps its records.
TEST_F(PipelineForget, ANameGoneBeforeItsChangeIsKeyedLeavesNoRecord) {
    const std::string home = platform::test::tempHome();
    const std::string saved = home + "/w/t/letter.md";
    const std::vector<std::string> temporaries = {pipelineFile("w/t/letter.md.a1B2c3"), pipelineFile("w/t/#1234")};
    const std::string kept = pipelineFile("w/t/kept.txt");
    fs::rename(temporaries[0], saved);
    fs::remove(temporaries[1]);
    clock->advanceSeconds(5);
    watcher->handleModifiedAccumulated({temporaries[0], temporaries[1], kept});
    ASSERT_TRUE(settle([&] { return !watcher->modifiedKeysInFlight && isListed(kept); }, 3.0));
    // The stores forget off the main thread; fresh items join the corpus after a pause.
    clock->advanceSeconds(2);
    const auto holdsNone = [&](const std::set<std::string>& paths) {
        return std::none_of(temporaries.begin(), temporaries.end(), [&](const std::string& p) { return paths.contains(p); });
    };
    ASSERT_TRUE(settle([&] {
        const auto r = remembered();
        return r.corpus.contains(kept) && holdsNone(r.activity) && holdsNone(r.tiles) && holdsNone(r.fixer) &&
               holdsNone(r.corpus);
    }, 3.0));
    const auto r = remembered();
    EXPECT_TRUE(r.activity.contains(kept));
    EXPECT_TRUE(r.fixer.contains(kept));
    for (const auto& path : temporaries) EXPECT_FALSE(isListed(path)) << path;
}

namespace {

// A watcher made after its stores remember files that are gone, with the existence question going
// to a stand-in for a mount that may hang.
class PipelinePruneAtLoad : public test::WatcherFixture {
protected:
    void giveOwnStores(RecentsWatcher2::Services& s) override {
        s.fileExists = [mount = mount](const std::string& path) { return mount->exists(path); };
        giveOwnFixer(s, *fixer);
    }
    void TearDown() override {
        mount->release();
        WatcherFixture::TearDown();
        fixer->stop();
    }
    std::shared_ptr<platform::test::HangingMount> mount = std::make_shared<platform::test::HangingMount>();
    std::unique_ptr<SpotlightFixerService> fixer = ownFixer();
};

}  // namespace

TEST_F(PipelinePruneAtLoad, TheStoresDropWhatIsGoneOffTheMainThreadWhileTheLoadGoesOn) {
    const auto kept = pipelineFile("w/p/kept.txt");
    const std::string gone = platform::test::tempHome() + "/w/p/gone.txt";
    const std::string goneFolder = platform::test::tempHome() + "/w/p/old";
    for (const auto& path : {kept, gone, goneFolder + "/a.txt"})
        activity.record(platform::URL::fileURLWithPath(path), FileActivityStore::ActivitySource::created,
                        platform::Date::now());
    fixer->remember({kept, gone, goneFolder, goneFolder + "/a.txt"});
    // Every question hangs until released; the mount names the removed ones gone.
    mount->hold({gone, goneFolder, goneFolder + "/a.txt"});

    makeWatcher();
    ASSERT_TRUE(mount->waitUntilAsked());
    ASSERT_TRUE(queryStarted(1)) << "the load goes on while the prune waits for the disk";
    bool turned = false;
    platform::DispatchQueue::main()->async([&] { turned = true; });
    EXPECT_TRUE(platform::test::runMainUntil([&] { return turned; }, std::chrono::seconds(2)));
    queries->yield(0, {kept});
    queries->finish(0);

    mount->release();
    ASSERT_TRUE(settle([&] { return activity.snapshot().size() == 1 && fixer->rememberedForTesting().size() == 1; }, 3.0));
    EXPECT_TRUE(activity.snapshot().contains(kept));
    EXPECT_EQ(fixer->rememberedForTesting(), (std::set<std::string>{kept}));
    std::lock_guard guard(mount->lock);
    EXPECT_EQ(mount->askedOnMain, 0);
}

namespace {

// A watcher made over an activity store and a fixer read from their files.
class PipelinePruneStoredNames : public test::WatcherFixture {
protected:
    void giveOwnStores(RecentsWatcher2::Services& s) override {
        s.activity = stored.get();
        giveOwnFixer(s, *fixer);
    }
    void TearDown() override {
        WatcherFixture::TearDown();
        if (stored) stored->flush();
        if (fixer) fixer->stop();
    }
    const std::string storeFile = platform::test::tempHome() + "/StoredActivity.json";
    std::unique_ptr<FileActivityStore> stored;
    std::unique_ptr<SpotlightFixerService> fixer;
};

}  // namespace

// What an earlier session recorded for names that never stayed (an editor's temporary names, the
// kernel's name of an unnamed temporary file) goes at the next load with every other gone path,
// from the activity store and the fixer's memory, as both read them back from their files.
TEST_F(PipelinePruneStoredNames, NamesThatNeverStayedArePrunedFromTheStoresAtLoad) {
    const std::string kept = pipelineFile("w/n/letter.md");
    const std::string dir = platform::test::tempHome() + "/w/n/";
    const std::vector<std::string> gone = {dir + "letter.md.a1B2c3", dir + "#5577", dir + "~letter.md",
                                           dir + "letter.md.tmp", dir + "notes 100% #2.txt.Xy9Zq1"};
    {
        FileActivityStore earlier(storeFile);
        for (const auto& path : gone)
            earlier.record(platform::URL::fileURLWithPath(path), FileActivityStore::ActivitySource::created,
                           platform::Date::now());
        earlier.record(platform::URL::fileURLWithPath(kept), FileActivityStore::ActivitySource::created, platform::Date::now());
        earlier.flush();
        auto earlierFixer = ownFixer();
        std::vector<std::string> all = gone;
        all.push_back(kept);
        earlierFixer->remember(all);
        ASSERT_TRUE(earlierFixer->persist());
        earlierFixer->stop();
    }
    stored = std::make_unique<FileActivityStore>(storeFile);
    fixer = ownFixer();
    ASSERT_EQ(stored->snapshot().size(), gone.size() + 1) << "the names read back";
    ASSERT_EQ(fixer->rememberedForTesting().size(), gone.size() + 1) << "the names read back";

    makeWatcher();
    ASSERT_TRUE(settle([&] { return stored->snapshot().size() == 1 && fixer->rememberedForTesting().size() == 1; }, 3.0));
    EXPECT_TRUE(stored->snapshot().contains(kept));
    EXPECT_EQ(fixer->rememberedForTesting(), (std::set<std::string>{kept}));
}
