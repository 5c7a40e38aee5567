// Renames, atomic saves, and what a batch keeps of items the user touched a moment ago.

#include "app/pipeline/tests/PipelineTestSupport.h"

#include "app/model/FileActivityStore.h"
#include "app/model/GroupOverrideStore.h"
#include "app/model/RecentFile.h"
#include "app/model/PathKey.h"
#include "app/noise/SortKey.h"
#include "app/noise/NoiseConfig.h"
#include "app/noise/PackMemoryStore.h"
#include "app/viewmodel/RecentsModel.h"

#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

using namespace lumbra;
using lumbra::test::pipelineFile;
namespace fs = std::filesystem;

namespace {

// Pack memory and group overrides are the watcher's own: what one test records under a folder is
// not there for the next.
class PipelineRename : public test::LiveWatcherFixture {
protected:
    void giveOwnStores(RecentsWatcher2::Services& s) override {
        s.packMemory = packMemory.get();
        s.groupOverrides = &overrides;
    }
    std::shared_ptr<PackMemoryStore> packMemory = PackMemoryStore::make(platform::UserDefaults::standard());
    GroupOverrideStore overrides{platform::UserDefaults::standard(), activity};
    std::string home(const std::string& rel) const { return platform::test::tempHome() + "/" + rel; }
    int count(const std::string& path) const {
        const auto all = listed();
        return static_cast<int>(std::count(all.begin(), all.end(), path));
    }
};

// The same with the fixer's memory of live paths, which a batch puts in front of the corpus.
class PipelineRenameRemembered : public PipelineRename {
protected:
    void giveOwnStores(RecentsWatcher2::Services& s) override {
        PipelineRename::giveOwnStores(s);
        s.rememberFixed = [remembered = remembered](const std::vector<std::string>& paths) {
            remembered->insert(remembered->end(), paths.begin(), paths.end());
        };
        s.fixedItems = [remembered = remembered] {
            std::vector<platform::URL> urls;
            for (const auto& path : *remembered) urls.push_back(platform::URL::fileURLWithPath(path));
            return urls;
        };
    }
    std::shared_ptr<std::vector<std::string>> remembered = std::make_shared<std::vector<std::string>>();
};

}  // namespace

TEST_F(PipelineRename, AFileRenamedInPlaceIsReKeyedTheSelectionFollowsAndTheGridHears) {
    std::vector<LightweightRenamePayload> heard;
    auto token = RecentsModel::lightweightRenames().sink([&](const LightweightRenamePayload& p) { heard.push_back(p); });
    const std::string from = listedFiles[0], to = home("w/d0/renamed.txt");
    selection = {platform::URL::fileURLWithPath(from)};
    fs::rename(from, to);
    watcher->handleRenamed({{from, to}});
    EXPECT_EQ(count(to), 1);
    EXPECT_EQ(count(from), 0);
    EXPECT_EQ(selection, (std::set<platform::URL>{platform::URL::fileURLWithPath(to)}));
    ASSERT_EQ(inFlight.size(), 1u);
    EXPECT_EQ(inFlight[0].path(), from);
    ASSERT_EQ(heard.size(), 1u);
    ASSERT_EQ(heard[0].mapping.size(), 1u);
    EXPECT_EQ(heard[0].mapping[0].new_.path(), to);
    EXPECT_EQ(heard[0].renamedIDs.size(), 1u) << "the renamed file's identity";
    EXPECT_EQ(activity.activities({platform::URL::fileURLWithPath(to)}).size(), 1u);
}

TEST_F(PipelineRename, AFolderRenamedInPlaceReRootsEverythingBeneathIt) {
    const std::string folder = home("w/d1"), renamed = home("w/d1-renamed");
    const std::string inside = listedFiles[1];
    selection = {platform::URL::fileURLWithPath(inside)};
    fs::rename(folder, renamed);
    const std::string now = renamed + "/old.txt";
    watcher->handleRenamed({{folder, renamed}});
    EXPECT_EQ(count(inside), 0);
    EXPECT_EQ(count(now), 1);
    EXPECT_EQ(selection, (std::set<platform::URL>{platform::URL::fileURLWithPath(now)}));
    const auto corpus = watcher->allRecentsNotFiltred.get();
    EXPECT_TRUE(std::any_of(corpus.begin(), corpus.end(), [&](const platform::URL& u) { return u.path() == now; }));
}

// A file renamed to another extension changes kind at once: it leaves the kind list of its old
// name and joins that of its new one, in the place `all` gives it, not at the next whole merge.
TEST_F(PipelineRename, AFileRenamedToAnotherKindMovesBetweenTheKindLists) {
    struct Case {
        std::string from, to;
        FileFilterMode before, after;
    } cases[] = {
        {"w/k1/a.png", "w/k1/a.mp3", FileFilterMode::images, FileFilterMode::audio},
        {"w/k2/b.mp3", "w/k2/b.txt", FileFilterMode::audio, FileFilterMode::documents},
        {"w/k3/c.txt", "w/k3/c.zip", FileFilterMode::documents, FileFilterMode::archives},
    };
    const auto holds = [&](FileFilterMode mode, const std::string& path) {
        const auto& list = store.items(mode);
        return std::count(list.begin(), list.end(), platform::URL::fileURLWithPath(path));
    };
    for (const auto& c : cases) {
        const std::string from = pipelineFile(c.from), to = home(c.to);
        watcher->handleModifiedAccumulated({from});
        ASSERT_TRUE(settle([&] { return !watcher->modifiedKeysInFlight && holds(c.before, from) == 1; })) << c.from;
        fs::rename(from, to);
        watcher->handleRenamed({{from, to}});
        EXPECT_EQ(count(to), 1) << c.to;
        for (auto mode : {FileFilterMode::audio, FileFilterMode::documents, FileFilterMode::video, FileFilterMode::images,
                          FileFilterMode::archives}) {
            EXPECT_EQ(holds(mode, from), 0) << c.to << " mode " << static_cast<int>(mode);
            EXPECT_EQ(holds(mode, to), mode == c.after ? 1 : 0) << c.to << " mode " << static_cast<int>(mode);
        }
        // In the kind list as in `all`: after what `all` lists before it, before what it lists after.
        const auto& all = store.state().all;
        const auto& kind = store.items(c.after);
        std::vector<platform::URL> inAllOrder;
        for (const auto& url : all)
            if (std::find(kind.begin(), kind.end(), url) != kind.end()) inAllOrder.push_back(url);
        EXPECT_EQ(kind, inAllOrder) << c.to;
    }
}

// The user's history of the files beneath a renamed folder moves to their new paths, whether the
// folder holds listed items or not; nothing of it stays at, or is forgotten with, the old paths.
TEST_F(PipelineRename, ARenamedFolderKeepsTheHistoryOfTheFilesBeneathIt) {
    const std::string listedFolder = home("w/d1"), quietFolder = home("w/quiet");
    const std::string quietFile = pipelineFile("w/quiet/sub/notes.txt");
    const platform::Date when(700000000.0);
    activity.record(platform::URL::fileURLWithPath(listedFiles[1]), FileActivityStore::ActivitySource::created, when);
    activity.record(platform::URL::fileURLWithPath(quietFile), FileActivityStore::ActivitySource::created, when);
    const std::string listedTo = home("w/d1-renamed"), quietTo = home("w/quiet-renamed");
    fs::rename(listedFolder, listedTo);
    fs::rename(quietFolder, quietTo);
    watcher->handleRenamed({{listedFolder, listedTo}, {quietFolder, quietTo}});
    const std::vector<std::string> moved = {listedTo + "/old.txt", quietTo + "/sub/notes.txt"};
    const auto entries = [&](const std::vector<std::string>& paths) {
        std::vector<platform::URL> urls;
        for (const auto& p : paths) urls.push_back(platform::URL::fileURLWithPath(p));
        return activity.activities(urls);
    };
    // The forgetting of the old paths runs off the main thread: wait until it has asked the disk.
    ASSERT_TRUE(settle([&] { return entries(moved).size() == 2 && entries({listedFiles[1], quietFile}).empty(); }, 3.0));
    for (const auto& [key, entry] : entries(moved)) EXPECT_EQ(entry.activityDate, when) << key;
}

TEST_F(PipelineRename, AnAtomicSaveOntoAListedNameKeepsItListedOnce) {
    // Editors write a temporary file and rename it onto the final name.
    const std::string target = listedFiles[2];
    for (const std::string temp : {"old.txt.tmp", "~old.txt", "old.txt.swp"}) {
        const std::string tempPath = home("w/d2/" + temp);
        pipelineFile("w/d2/" + temp, "new contents");
        fs::rename(tempPath, target);
        watcher->handleRenamed({{tempPath, target}});
        EXPECT_EQ(count(target), 1) << temp;
        EXPECT_EQ(count(tempPath), 0) << temp;
    }
}

// A document that arrives by a rename while the list does not hold it (an editor's first save
// through a temporary file) goes in front at once, and the batch the arrival asks for brings it
// into its kind list, as the next start lists it.
TEST_F(PipelineRenameRemembered, AFileArrivingByARenameReachesItsKindListWithTheBatchAfterIt) {
    const auto inList = [&](FileFilterMode mode, const std::string& path) {
        const auto& list = store.items(mode);
        return std::any_of(list.begin(), list.end(), [&](const platform::URL& url) { return url.path() == path; });
    };
    const std::pair<const char*, const char*> saves[] = {
        {"w/d1/.goutputstream-AB12", "w/d1/report.txt"},
        {"w/d2/photo.png.tmp", "w/d2/photo.png"},
    };
    for (const auto& [temporary, name] : saves) {
        const std::string from = pipelineFile(temporary, "first save"), to = home(name);
        fs::rename(from, to);
        const auto generation = store.state().generation;
        watcher->handleRenamed({{from, to}});
        EXPECT_EQ(listed().front(), to) << name;
        ASSERT_TRUE(settle([&] { return store.state().generation != generation && !watcher->modifiedKeysInFlight; }, 3.0))
            << name << ": no batch followed the arrival";
        EXPECT_TRUE(inList(FileFilterMode::allRecents, to)) << name;
        EXPECT_TRUE(inList(to.ends_with(".png") ? FileFilterMode::images : FileFilterMode::documents, to)) << name;
    }
}

// One rule for every editor: whatever it names its temporary file, a save onto a listed document
// raises it to the front, listed once, with the tile data cache holding the saved file's record and
// the save recorded. It is placed as a save in place is, the item alone keyed again: the clock is
// held after the save, so no whole corpus pass (which waits out its debounce) can order it.
TEST_F(PipelineRename, EveryEditorsAtomicSaveRaisesTheDocumentTheSameWay) {
    namespace chrono = std::chrono;
    const char* temporaries[] = {
        ".goutputstream-7QK2ZX",  // GIO
        "lu1234abcd.tmp",         // LibreOffice
        "old.txt.tmp",            // name.tmp
        "old.txt.a1B2c3",         // Qt
        "~old.txt",               // a "~" name
        ".old.txt.swp",           // a swap file
    };
    int step = 0;
    for (const char* temporary : temporaries) {
        ++step;
        const std::string target = listedFiles[static_cast<size_t>(step) % listedFiles.size()];
        ASSERT_NE(listed().front(), target) << temporary;
        const std::string tempPath = fs::path(target).parent_path().string() + "/" + temporary;
        std::ofstream(tempPath) << "saved " << step;
        // Later than anything recorded for the document before, as a save's file is.
        fs::last_write_time(tempPath, fs::file_time_type::clock::now() + chrono::minutes(step));
        clock->advanceSeconds(60);
        platform::test::drainMainQueue();
        const auto batchesApplied = store.state().generation;
        fs::rename(tempPath, target);
        watcher->handleRenamed({{tempPath, target}});
        ASSERT_TRUE(platform::test::runMainUntil(
            [&] { return !watcher->modifiedKeysInFlight && listed().front() == target; }, std::chrono::seconds(5)))
            << temporary << ": first is " << listed().front();
        EXPECT_EQ(store.state().generation, batchesApplied) << temporary;
        EXPECT_EQ(activity.activities({platform::URL::fileURLWithPath(target)}).size(), 1u) << temporary;
        EXPECT_EQ(count(target), 1) << temporary;
        EXPECT_EQ(count(tempPath), 0) << temporary;
        const auto held = tileCache.existingMeta(target);
        ASSERT_TRUE(held) << temporary;
        EXPECT_EQ(held->contentModificationDate, RecentFile(platform::URL::fileURLWithPath(target)).contentModificationDate)
            << temporary << ": the tile data cache holds the saved file's record";
    }
}

TEST_F(PipelineRename, ARenameWhoseTargetIsGoneLeavesTheList) {
    const std::string from = listedFiles[0], to = home("w/d0/gone.txt");
    fs::remove(from);
    watcher->handleRenamed({{from, to}});
    EXPECT_EQ(count(from), 0);
    EXPECT_EQ(count(to), 0);
}

TEST_F(PipelineRename, ABatchKeepsARecentlyTouchedItemOnlyWhileItExists) {
    // The user touched a file and a folder a moment ago; a batch built before that lacks both.
    const std::string touched = listedFiles[0];
    const std::string folder = home("w/d1");
    activity.record(platform::URL::fileURLWithPath(touched), FileActivityStore::ActivitySource::modified);
    activity.record(platform::URL::fileURLWithPath(folder, true), FileActivityStore::ActivitySource::modified);
    watcher->handleModifiedAccumulated({folder});
    ASSERT_TRUE(settle([&] { return count(folder) == 1 && !watcher->modifiedKeysInFlight; }));

    CategoryBatch stale;
    stale.all = {platform::URL::fileURLWithPath(listedFiles[2])};
    watcher->applyBatch(stale, false);
    EXPECT_EQ(count(touched), 1) << "touched 0 s ago: kept";
    EXPECT_EQ(count(folder), 1) << "an existing folder touched 0 s ago: kept";

    fs::remove(touched);  // deleted after the batch was built
    watcher->applyBatch(stale, false);
    // Whether it is still there is asked off the main thread; the answer takes it off the lists.
    EXPECT_TRUE(settle([&] { return count(touched) == 0; })) << "a deleted file never comes back through an older batch";
    EXPECT_EQ(count(folder), 1);
}

TEST_F(PipelineRename, AfterSeededRunsOfRenamesTheListsEqualARebuild) {
    // Renames in place, onto another listed name, in chains within one event, of folders holding
    // listed files, and atomic saves: afterwards each existing file is listed once under its
    // current name, in the order a fresh keying gives, and nothing is left under an old name.
    for (unsigned seed : {21u, 22u, 23u}) {
        std::mt19937 rng(seed);
        const std::string root = "w/s" + std::to_string(seed);
        std::vector<std::string> files;
        for (int i = 0; i < 8; ++i)
            files.push_back(pipelineFile(root + "/f" + std::to_string(i % 3) + "/n" + std::to_string(i) + ".txt"));
        watcher->handleModifiedAccumulated(files);
        ASSERT_TRUE(settle([&] {
            return !watcher->modifiedKeysInFlight && std::all_of(files.begin(), files.end(), [&](const auto& p) {
                return isListed(p);
            });
        }, 3.0)) << "seed " << seed;
        int fresh = 0;
        const auto freshName = [&](const std::string& folder) {
            return folder + "/r" + std::to_string(seed) + "-" + std::to_string(fresh++) + ".txt";
        };
        for (int step = 0; step < 12; ++step) {
            clock->advanceSeconds(1);
            const auto op = rng() % 5;
            const size_t at = rng() % files.size();
            const std::string file = files[at], folder = fs::path(file).parent_path().string();
            if (op == 0) {  // in place
                const std::string to = freshName(folder);
                fs::rename(file, to);
                watcher->handleRenamed({{file, to}});
                files[at] = to;
            } else if (op == 1 && files.size() > 2) {  // onto another listed file, which it replaces
                const size_t other = (at + 1) % files.size();
                fs::rename(file, files[other]);
                watcher->handleRenamed({{file, files[other]}});
                files.erase(files.begin() + static_cast<std::ptrdiff_t>(at));
            } else if (op == 2) {  // a chain reported in one event
                const std::string middle = freshName(folder), last = freshName(folder);
                fs::rename(file, middle);
                fs::rename(middle, last);
                watcher->handleRenamed({{file, middle}, {middle, last}});
                files[at] = last;
            } else if (op == 3) {  // the folder holding it
                const std::string moved = folder + "-m" + std::to_string(step);
                fs::rename(folder, moved);
                watcher->handleRenamed({{folder, moved}});
                for (auto& path : files)
                    if (path.starts_with(folder + "/")) path = moved + path.substr(folder.size());
            } else {  // an atomic save
                const std::string temp = file + ".tmp";
                std::ofstream(temp) << "saved " << step;
                fs::rename(temp, file);
                watcher->handleRenamed({{temp, file}});
            }
            ASSERT_TRUE(settle([&] { return !watcher->modifiedKeysInFlight; })) << "seed " << seed;
        }
        // The corpus pass that follows a rename (after its debounce) orders what it moved.
        letClockPass(0.6);

        std::set<std::string> expected;
        for (const auto& path : files) expected.insert(path);
        std::set<std::string> mine;
        for (const auto& path : listed())
            if (path.starts_with(home(root) + "/")) mine.insert(path);
        EXPECT_EQ(mine, expected) << "seed " << seed;
        const auto& all = store.state().all;
        EXPECT_EQ(all.size(), std::set<platform::URL>(all.begin(), all.end()).size()) << "seed " << seed;
        SortKey::Services stores;
        stores.activities = &activity;
        stores.tileCache = &tileCache;
        const auto rebuilt = [&](const std::vector<platform::URL>& list) {
            std::vector<std::string> out;
            for (const auto& url : SortKey::sort(list, SortKey::compute(list, platform::Date::now(),
                                                                        NoiseConfig::current(Config::shared()), false, stores)))
                out.push_back(url.path());
            return out;
        };
        EXPECT_EQ(listed(), rebuilt(all)) << "seed " << seed;
        for (auto mode : {FileFilterMode::documents, FileFilterMode::folders})
            for (const auto& url : store.items(mode)) EXPECT_TRUE(fs::exists(url.path())) << url.path();
        for (const auto& url : watcher->allRecentsNotFiltred.get()) EXPECT_TRUE(fs::exists(url.path())) << url.path();
        for (const auto& path : files) {
            fs::remove(path);
            watcher->handleDeleted({path});
        }
    }
}

// ---- Moves made by the application (a drop onto a folder tile)

TEST_F(PipelineRename, AnAppMoveReKeysTheListStateAndTheCorpusAndOpensTheBracket) {
    // d0/old.txt moves into d2; d1/old.txt is renamed in place to a name that is also listed.
    const std::string moved = pipelineFile("w/d2/moved.txt");
    const std::string renamed = listedFiles[2];
    const std::vector<std::pair<platform::URL, platform::URL>> pairs = {
        {platform::URL::fileURLWithPath(listedFiles[0]), platform::URL::fileURLWithPath(moved)},
        {platform::URL::fileURLWithPath(listedFiles[1]), platform::URL::fileURLWithPath(renamed)},
    };
    const std::vector<platform::URL> archivesBefore = store.items(FileFilterMode::archives);
    const int batchesBefore = batches;
    watcher->applySelectionUpdate(pairs);

    EXPECT_EQ(listed(), (std::vector<std::string>{moved, renamed})) << "the new URLs first, once each; no old URL";
    for (auto mode : {FileFilterMode::documents, FileFilterMode::folders, FileFilterMode::images})
        for (const auto& url : store.items(mode))
            EXPECT_TRUE(url.path() != listedFiles[0] && url.path() != listedFiles[1]) << url.path();
    EXPECT_EQ(store.items(FileFilterMode::archives), archivesBefore);
    const auto corpus = watcher->allRecentsNotFiltred.get();
    ASSERT_GE(corpus.size(), 2u);
    EXPECT_EQ(corpus[0].path(), moved);
    EXPECT_EQ(corpus[1].path(), renamed);
    EXPECT_EQ(std::count_if(corpus.begin(), corpus.end(), [&](const platform::URL& u) { return u.path() == renamed; }), 1);
    EXPECT_EQ(batches, batchesBefore + 1);
    // The next batch is built from the corpus: the moved file stays listed.
    EXPECT_TRUE(settle([&] { return isListed(moved) && !isListed(listedFiles[0]); }));
}

TEST_F(PipelineRename, AFileMovedAloneIntoAQuietPackEscapesItUnlessTheMoveIsBulkOrThePackKeptCollapsed) {
    struct Case {
        const char* folder;
        int files;
        bool keptCollapsed;
        bool escapes;
    } cases[] = {
        {"alone", 1, false, true},
        {"bulk", 6, false, false},
        {"collapsed", 1, true, false},
    };
    const platform::Date now = platform::Date::now();
    auto& memory = *packMemory;
    for (const auto& c : cases) {
        const std::string pack = home(std::string("packs/") + c.folder);
        memory.recordPack(pack, now - 1000);  // quiet for more than 600 s
        if (c.keptCollapsed)
            overrides.state().access([&](GroupOverrideStore::Map& map) {
                GroupOverrideStore::setMode(map, GroupOverrideStore::Mode::alwaysCollapse, pack);
            });
        std::vector<std::pair<platform::URL, platform::URL>> pairs;
        for (int i = 0; i < c.files; ++i) {
            const std::string name = "/m" + std::to_string(i) + ".txt";
            pairs.emplace_back(platform::URL::fileURLWithPath(home("src") + name),
                               platform::URL::fileURLWithPath(pipelineFile(std::string("packs/") + c.folder + name)));
        }
        watcher->applySelectionUpdate(pairs);
        EXPECT_EQ(memory.escapedCopy().contains(pathKey(pairs[0].second)), c.escapes) << c.folder;
        EXPECT_EQ(memory.lastFileDateFor(pathKey(pack)), std::optional<platform::Date>(now))
            << c.folder << ": the pack's last file date moves on in every case";
    }
}

TEST_F(PipelineRename, AFolderMovedByTheAppTakesItsOverrideAndPackMemoryAlong) {
    const std::string from = home("w/d1"), to = home("w/renamed");
    fs::create_directories(to);
    overrides.state().access([&](GroupOverrideStore::Map& map) {
        GroupOverrideStore::setMode(map, GroupOverrideStore::Mode::alwaysCollapse, from);
    });
    packMemory->recordPack(from, platform::Date::now());
    watcher->applySelectionUpdate({{platform::URL::fileURLWithPath(from, true), platform::URL::fileURLWithPath(to, true)}});
    const auto mode = [&](const std::string& path) {
        return overrides.state().read(
            [&](const GroupOverrideStore::Map& map) { return GroupOverrideStore::mode(map, path); });
    };
    EXPECT_EQ(mode(to), GroupOverrideStore::Mode::alwaysCollapse);
    EXPECT_EQ(mode(from), std::nullopt);
    EXPECT_TRUE(packMemory->isPack(pathKey(to)));
    EXPECT_FALSE(packMemory->isPack(pathKey(from)));
}

// Renamed files are patched into the corpus in place of re-rooting all of it, and its key set is
// kept instead of built again: the corpus must be the whole pass's, the key set its keys, in every
// case the patch takes and every one it leaves to the whole pass.
TEST_F(PipelineRename, TheCorpusFollowingRenamesEqualsTheWholeReRooting) {
    using Moves = std::vector<std::pair<std::string, std::string>>;
    const auto file = [&](const std::string& rel) { return platform::URL::fileURLWithPath(home(rel), false); };
    const auto folder = [&](const std::string& rel) { return platform::URL::fileURLWithPath(home(rel), true); };
    const std::vector<platform::URL> base = {file("c/a.txt"), file("c/b.txt"), folder("c/f"), file("c/f/x.txt"),
                                             file("c/d.png"), file("e/a.txt")};
    struct Case {
        const char* name;
        std::vector<platform::URL> corpus;
        Moves moves;  // relative to home
        bool filesOnly;
    } cases[] = {
        {"one file in place", base, {{"c/a.txt", "c/a2.txt"}}, true},
        {"another kind", base, {{"c/d.png", "c/d.mp3"}}, true},
        {"not in the corpus", base, {{"c/q.txt", "c/r.txt"}}, true},
        {"onto a listed name (the first kept)", base, {{"c/b.txt", "c/a.txt"}}, true},
        {"a chain", base, {{"c/a.txt", "c/t.txt"}, {"c/t.txt", "c/u.txt"}}, true},
        {"a chain meeting a listed item", base, {{"c/a.txt", "c/b.txt"}, {"c/b.txt", "c/z.txt"}}, true},
        {"a swap through a temporary name", base, {{"c/a.txt", "c/t"}, {"c/b.txt", "c/a.txt"}, {"c/t", "c/b.txt"}}, true},
        {"into another folder", base, {{"c/a.txt", "e/a2.txt"}}, true},
        {"a folder", base, {{"c/f", "c/g"}}, false},
        {"a file over what a stale corpus holds beneath it", base, {{"c/f", "c/h"}}, true},
        {"a corpus with repeats", {file("c/a.txt"), file("c/b.txt"), file("c/a.txt")}, {{"c/b.txt", "c/b2.txt"}}, true},
    };
    for (const auto& c : cases) {
        watcher->allRecentsNotFiltred.set(c.corpus);
        (void)watcher->corpusKeysForTesting();  // current before the renames, as after any live event
        Moves moves;
        for (const auto& [from, to] : c.moves) moves.emplace_back(home(from), home(to));
        const auto expected = RecentsWatcher2::rerooted(c.corpus, moves, {});
        watcher->followMovesInCorpus(moves, c.filesOnly);
        const auto corpus = watcher->allRecentsNotFiltred.get();
        EXPECT_EQ(corpus, expected) << c.name;
        std::set<std::string, std::less<>> keys;
        for (const auto& url : corpus) keys.insert(pathKey(url));
        EXPECT_EQ(watcher->corpusKeysForTesting(), keys) << c.name;
    }
}

TEST_F(PipelineRename, FilesRenamedWhereTheyStandLeaveEveryListAsReRootingItWholeDoes) {
    // Listed files of two kinds in three folders, four of them with one date (ties keep their
    // places); the renames of each row are made on disk, then reported in one event.
    std::vector<std::string> files;
    for (int i = 0; i < 8; ++i)
        files.push_back(pipelineFile("w/t" + std::to_string(i % 3) + "/f" + std::to_string(i) + (i % 2 ? ".jpg" : ".txt")));
    const auto when = fs::last_write_time(files[0]);
    for (size_t i = 1; i < 4; ++i) fs::last_write_time(files[i], when);
    watcher->handleModifiedAccumulated(files);
    ASSERT_TRUE(settle([&] {
        return !watcher->modifiedKeysInFlight &&
               std::all_of(files.begin(), files.end(), [&](const auto& p) { return isListed(p); });
    }, 3.0));
    const auto beside = [&](size_t i, const std::string& name) { return fs::path(files[i]).parent_path().string() + "/" + name; };
    using Moves = std::vector<std::pair<std::string, std::string>>;
    const struct {
        const char* name;
        Moves moves;
        std::optional<FileFilterMode> leaves;  // the kind list the renamed file leaves
    } cases[] = {
        {"one of equal dates", {{files[1], beside(1, "g1.jpg")}}, {}},
        {"two in one event, in two folders", {{files[2], beside(2, "g2.txt")}, {files[5], beside(5, "g5.jpg")}}, {}},
        {"onto a listed name", {{files[3], files[7]}}, {}},
        {"a chain", {{files[4], beside(4, "m4.txt")}, {beside(4, "m4.txt"), beside(4, "n4.txt")}}, {}},
        {"back to a name of the list's past", {{beside(1, "g1.jpg"), files[1]}}, {}},
        {"to a name of no kind", {{files[0], files[0] + "-renamed"}}, FileFilterMode::documents},
    };
    const FileFilterMode kinds[] = {FileFilterMode::documents, FileFilterMode::images, FileFilterMode::folders};
    for (const auto& c : cases) {
        letClockPass(0.6);  // the corpus pass of what came before
        std::vector<platform::URL> all = store.state().all;
        std::map<FileFilterMode, std::vector<platform::URL>> before;
        for (auto mode : kinds) before[mode] = store.items(mode);
        for (const auto& [from, to] : c.moves) fs::rename(from, to);
        watcher->handleRenamed(c.moves);
        // The whole pass: every list re-rooted; the pack rules and the tidy change nothing in a
        // list without packs or stale folders.
        EXPECT_EQ(store.state().all, RecentsWatcher2::rerooted(all, c.moves, {})) << c.name;
        for (auto mode : kinds) {
            auto expected = RecentsWatcher2::rerooted(before[mode], c.moves, {});
            if (c.leaves == mode) std::erase(expected, platform::URL::fileURLWithPath(c.moves.back().second));
            EXPECT_EQ(store.items(mode), expected) << c.name << " mode " << static_cast<int>(mode);
        }
        std::set<std::string> paths;
        for (const auto& url : store.state().all) paths.insert(url.path());
        EXPECT_EQ(std::set<std::string>(store.listedPaths().begin(), store.listedPaths().end()), paths) << c.name;
    }
    // A save after the renames is merged into lists that still know where each item stands: the
    // order is the one a fresh keying gives.
    letClockPass(0.6);
    clock->advanceSeconds(1);
    const std::string saved = pipelineFile("w/t0/saved.txt");
    watcher->handleModifiedAccumulated({saved});
    ASSERT_TRUE(settle([&] { return !watcher->modifiedKeysInFlight && isListed(saved); }, 3.0));
    SortKey::Services stores;
    stores.activities = &activity;
    stores.tileCache = &tileCache;
    const auto& all = store.state().all;
    std::vector<std::string> rebuilt;
    for (const auto& url :
         SortKey::sort(all, SortKey::compute(all, platform::Date::now(), NoiseConfig::current(Config::shared()), false, stores)))
        rebuilt.push_back(url.path());
    EXPECT_EQ(listed(), rebuilt);
}

// A batch built before a run of deletes and renames gets them all in one pass; what it lists then
// is what applying each of them in turn would list (deletes drop, renames re-root and drop
// repeats and missing targets).
TEST(PipelineLaterEdits, ReplayingTheEditsAtOnceEqualsApplyingEachInTurn) {
    using Edit = RecentsWatcher2::LaterEdit;
    const auto file = [](const std::string& p) { return platform::URL::fileURLWithPath("/h/" + p); };
    const auto folder = [](const std::string& p) { return platform::URL::fileURLWithPath("/h/" + p, true); };
    const auto del = [](std::vector<std::string> paths) { return Edit{0, std::move(paths), {}, {}}; };
    const auto mv = [](std::vector<std::pair<std::string, std::string>> moves, std::unordered_set<std::string> missing = {}) {
        return Edit{0, {}, std::move(moves), std::move(missing)};
    };
    const std::vector<platform::URL> list = {file("a.txt"), folder("d"),    file("d/x.txt"), file("d/e/y.txt"),
                                             file("b.txt"), file("c.txt"), file("dd.txt"),  file("a.txt")};
    struct Case {
        const char* what;
        std::vector<Edit> edits;
    };
    const std::vector<Case> cases = {
        {"deletes only: a folder with what is beneath it, then a file", {del({"/h/d"}), del({"/h/b.txt"})}},
        {"a rename chain: each later rename applies to what the earlier made",
         {mv({{"/h/a.txt", "/h/a2.txt"}}), mv({{"/h/a2.txt", "/h/a3.txt"}})}},
        {"a rename onto a listed name keeps the first", {mv({{"/h/b.txt", "/h/c.txt"}})}},
        {"a rename whose target is gone drops the item", {mv({{"/h/b.txt", "/h/b2.txt"}}, {"/h/b2.txt"})}},
        {"a missing path no rename names drops the item", {mv({}, {"/h/c.txt"})}},
        {"a delete of a renamed item's new path", {mv({{"/h/c.txt", "/h/n/c.txt"}}), del({"/h/n"})}},
        {"a delete before a rename onto the deleted name", {del({"/h/b.txt"}), mv({{"/h/c.txt", "/h/b.txt"}})}},
        {"a folder renamed, then a file beneath its new name",
         {mv({{"/h/d", "/h/f"}}), mv({{"/h/f/e/y.txt", "/h/f/y.txt"}}), del({"/h/f/x.txt"})}},
        {"a rename and back, a sibling with a shared prefix untouched",
         {mv({{"/h/d", "/h/g"}}), mv({{"/h/g", "/h/d"}, {"/h/dd.txt", "/h/d/dd.txt"}})}},
        {"deletes then renames in one run", {del({"/h/a.txt"}), mv({{"/h/d/x.txt", "/h/x.txt"}}), del({"/h/d/e"})}},
    };
    for (const auto& c : cases) {
        std::vector<platform::URL> inTurn = list;
        std::vector<const Edit*> edits;
        for (const auto& edit : c.edits) {
            edits.push_back(&edit);
            std::erase_if(inTurn, [&](const platform::URL& url) {
                const std::string path = url.path();
                return std::any_of(edit.deleted.begin(), edit.deleted.end(),
                                   [&](const std::string& d) { return path == d || path.starts_with(d + "/"); });
            });
            if (!edit.moves.empty() || !edit.missing.empty()) inTurn = RecentsWatcher2::rerooted(inTurn, edit.moves, edit.missing);
        }
        EXPECT_EQ(RecentsWatcher2::replayedEdits(list, edits), inTurn) << c.what;
    }
}
