/*
 * Tests how raw file events become signals for the list of recent files. Event batches first pass
 * filterFileEvents, which drops hidden and temporary names but keeps the two halves of an editor's
 * save, and then classifyFileEvents, which sorts them into renamed, removed and modified by
 * cookie, flags and what exists now. The watcher tests run both steps behind FileSystemWatcher:
 * handled batches wait for the main queue, renames and removals go out when it is drained, and
 * modified paths are held for a 0.2 s window. Those timing tests therefore advance a manual clock
 * and then drain the queue. The first watcher tests use invented paths with a set standing in for
 * the disk, while the last three work on real folders and kernel events.
 */
#include "app/sources/FileEventClassifier.h"
#include "app/sources/FileSystemWatcher.h"
#include "app/sources/PathScope.h"
#include "app/sources/tests/SourcesTestSupport.h"

#include "app/base/LBBus.h"
#include "platform/basalt/Basalt.h"

#include "platform/core/Clock.h"
#include "platform/dispatch/DispatchTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

using namespace lumbra;
using lumbra::test::SignalRecorder;
namespace F = platform::FSEventFlag;

namespace {

// The cookie ties the two halves of a rename together. The default 0 stands for no partner: two
// renamed events that both carry 0 are expected to stay a separate removal and arrival.
FileEvent ev(std::string path, uint32_t flags, uint32_t cookie = 0) {
    return FileEvent{std::move(path), FileEventFlags(flags), cookie};
}

// The result comes through a callback that is not called when nothing is kept, so a batch dropped
// whole gives an empty vector here. The check inside the callback holds the filter to that rule:
// it must never hand on an empty batch.
std::vector<std::string> filtered(const std::vector<FileEvent>& in) {
    std::vector<std::string> out;
    filterFileEvents(in, [&](std::vector<FileEvent> kept) {
        EXPECT_FALSE(kept.empty());
        for (auto& e : kept) out.push_back(e.path);
    });
    return out;
}

}  // namespace

// The flags and the name are judged separately, and either can drop an event. A name is temporary
// by ".tmp" at its end or by "-temp" or "-tmp" within it, which is why "template.txt" passes. A
// hidden component anywhere in the path drops it, except that a name of the form
// ".Report.pdf.icloud" passes even below a hidden folder; it needs a real name between the dot and
// the suffix, so ".icloud" and "..icloud" are dropped.
TEST(SourcesFileEvents, FilterTable) {
    // The file bit only describes the item. The created, removed and renamed rows pass without it,
    // whereas a lone itemInodeMetaMod, or the flags of a dropped scan, name no change to the file
    // and are filtered out.
    const uint32_t mod = F::itemModified | F::itemIsFile;
    struct Case {
        const char* path;
        uint32_t flags;
        bool passes;
    } cases[] = {
        {"/h/Docs/.DS_Store", mod, false},
        {"/h/Docs/save.tmp", mod, false},
        {"/h/Docs/notes-temp.txt", mod, false},
        {"/h/Docs/notes-temporary.txt", mod, false},
        {"/h/Docs/a-tmp-b", mod, false},
        {"/h/Docs/template.txt", mod, true},
        {"/h/Docs-temp/a.txt", mod, true},  // only the last component counts
        {"/h/.config/app/state.json", mod, false},
        {"/h/Docs/.hidden", mod, false},
        {"/h/.cloud/.Report.pdf.icloud", mod, true},
        {"/h/Docs/.Report.pdf.icloud", mod, true},
        {"/h/Docs/.icloud", mod, false},
        {"/h/Docs/..icloud", mod, false},
        {"/h/Docs/a.txt", F::itemInodeMetaMod, false},
        {"/h/Docs/a.txt", F::itemInodeMetaMod | F::itemModified, true},
        {"/h/Docs", F::mustScanSubDirs | F::kernelDropped, false},
        {"/h/Docs/a.txt", F::itemCreated, true},
        {"/h/Docs/a.txt", F::itemRemoved, true},
        {"/h/Docs/a.txt", F::itemRenamed, true},
    };
    // One event goes in per row, so the size of the result is 1 or 0 and tells directly whether
    // the row passed.
    for (const auto& c : cases)
        EXPECT_EQ(filtered({ev(c.path, c.flags)}).size(), c.passes ? 1u : 0u) << c.path << " " << std::hex << c.flags;
    // An empty batch calls nothing; order is kept.
    EXPECT_TRUE(filtered({}).empty());
    // The temporary name in the middle is dropped without disturbing its neighbours: b still comes
    // before a, as it arrived, so the filter neither sorts nor regroups.
    EXPECT_EQ(filtered({ev("/h/b", mod), ev("/h/x.tmp", mod), ev("/h/a", mod)}), (std::vector<std::string>{"/h/b", "/h/a"}));
}

// With roots given, the part of the path up to the root is exempt from the hidden-name rule;
// otherwise a watched folder below ".local" could never report anything. Below the root the usual
// rules hold, so ".cache/x.desktop" and "x.desktop.tmp" are still dropped there. The root's own
// path passes too.
TEST(SourcesFileEvents, FilterUnderWatchedRootsJudgesHiddenNamesBelowTheRoot) {
    const uint32_t mod = F::itemModified | F::itemIsFile;
    // The second root ends in a slash and the first does not; both spellings have to match the
    // paths beneath them.
    const std::vector<std::string> roots = {"/h/.local/share/applications", "/h/.local/share/flatpak/exports/share/applications/"};
    const std::pair<const char*, bool> cases[] = {
        {"/h/.local/share/applications/x.desktop", true},
        {"/h/.local/share/applications/kde/x.desktop", true},
        {"/h/.local/share/applications", true},
        {"/h/.local/share/applications/.x.desktop", false},
        {"/h/.local/share/applications/.cache/x.desktop", false},
        {"/h/.local/share/applications/x.desktop.tmp", false},
        {"/h/.local/share/flatpak/exports/share/applications/org.x.desktop", true},
        {"/h/.local/share/applications-old/x.desktop", false},  // not under a root: judged whole
        {"/h/.config/x.desktop", false},
    };
    for (const auto& [path, passes] : cases) {
        std::vector<std::string> out;
        // A single event is fed, so kept[0] is the whole result, and the callback is not reached
        // when the event is dropped.
        filterFileEvents({ev(path, mod)}, roots, [&](std::vector<FileEvent> kept) { out.push_back(kept[0].path); });
        EXPECT_EQ(out.size(), passes ? 1u : 0u) << path;
    }
}

// A rename needs two events with the same nonzero cookie, the old path gone and the new one
// present. When that fails, each half is judged alone by its existence: a present path counts as
// modified, a missing one as removed. For the pair a, b with cookie 2, only a present gives b
// removed and a modified, and both present gives two modifications.
TEST(SourcesFileEvents, ClassificationTable) {
    const uint32_t R = F::itemRenamed, C = F::itemCreated, D = F::itemRemoved, M = F::itemModified;
    // One batch with the state of the disk after it. The lists in want stand in the order renamed,
    // removed, modified.
    struct Case {
        const char* name;
        std::vector<FileEvent> batch;
        // The paths that exist when the batch is classified. Flags alone cannot decide: a removed
        // event for a path that is present again yields nothing, and so do creations and writes of
        // a path already gone.
        std::set<std::string> present;
        FileEventClassification want;
    };
    // The order within a list counts as well. In the duplicates row the batch is a created, a
    // modified, b created and modified, and the expected list is a, b, a: both paths with a
    // created flag come ahead of the plain modification of a, and a is not merged. Merging
    // repeated paths is left to the watcher's window.
    const std::vector<Case> cases = {
        {"rename pair", {ev("/w/a.txt", R, 7), ev("/w/b.txt", R, 7)}, {"/w/b.txt"}, {{{"/w/a.txt", "/w/b.txt"}}, {}, {}}},
        {"move out next to move in is not a rename",
         {ev("/w/a.txt", R), ev("/w/b.txt", R)},
         {"/w/b.txt"},
         {{}, {"/w/a.txt"}, {"/w/b.txt"}}},
        {"two unrelated pairs' halves do not pair",
         {ev("/w/a", R, 5), ev("/w/b", R, 6)},
         {"/w/b"},
         {{}, {"/w/a"}, {"/w/b"}}},
        {"odd count: a pair and a lone event",
         {ev("/w/old", R, 3), ev("/w/new", R, 3), ev("/w/in", R)},
         {"/w/new", "/w/in"},
         {{{"/w/old", "/w/new"}}, {}, {"/w/in"}}},
        {"lone rename before a pair",
         {ev("/w/out", R), ev("/w/old", R, 4), ev("/w/new", R, 4)},
         {"/w/new"},
         {{{"/w/old", "/w/new"}}, {"/w/out"}, {}}},
        {"swap: both exist", {ev("/w/a", R, 2), ev("/w/b", R, 2)}, {"/w/a", "/w/b"}, {{}, {}, {"/w/a", "/w/b"}}},
        {"both gone", {ev("/w/a", R, 2), ev("/w/b", R, 2)}, {}, {{}, {"/w/a", "/w/b"}, {}}},
        {"old back, new gone", {ev("/w/a", R, 2), ev("/w/b", R, 2)}, {"/w/a"}, {{}, {"/w/b"}, {"/w/a"}}},
        {"same path", {ev("/w/a", R, 2), ev("/w/a", R, 2)}, {"/w/a"}, {{}, {}, {"/w/a"}}},
        {"safe save through a temporary name",
         {ev("/w/doc.txt.sb-1a2b", R, 9), ev("/w/doc.txt", R, 9)},
         {"/w/doc.txt"},
         {{{"/w/doc.txt.sb-1a2b", "/w/doc.txt"}}, {}, {}}},
        {"created and removed, back again", {ev("/w/a", C | D)}, {"/w/a"}, {{}, {}, {}}},
        {"created and removed, gone", {ev("/w/a", C | D | M)}, {}, {{}, {"/w/a"}, {}}},
        {"removed but present again", {ev("/w/a", D)}, {"/w/a"}, {{}, {}, {}}},
        {"created then modified, duplicates stay",
         {ev("/w/a", C), ev("/w/a", M), ev("/w/b", C | M)},
         {"/w/a", "/w/b"},
         {{}, {}, {"/w/a", "/w/b", "/w/a"}}},
        // Names that never stayed: created and changed, then renamed onto the saved name (a pair,
        // or its other half outside the batch), or gone by the classification.
        {"a temporary renamed onto the saved name",
         {ev("/w/doc.txt.a1B2c3", C), ev("/w/doc.txt.a1B2c3", M), ev("/w/doc.txt.a1B2c3", R, 8), ev("/w/doc.txt", R, 8)},
         {"/w/doc.txt"},
         {{{"/w/doc.txt.a1B2c3", "/w/doc.txt"}}, {}, {}}},
        {"an unnamed temporary's kernel name, gone", {ev("/w/#1234", C), ev("/w/#1234", M)}, {}, {{}, {}, {}}},
        {"created, gone, next to one that stays",
         {ev("/w/gone.txt", C), ev("/w/kept.txt", C), ev("/w/kept.txt", M)},
         {"/w/kept.txt"},
         {{}, {}, {"/w/kept.txt", "/w/kept.txt"}}},
    };
    for (const auto& c : cases) {
        // Existence is asked through this predicate, so the rows need no real files and can
        // describe states that would be hard to time on a disk.
        auto got = classifyFileEvents(c.batch, [&](const std::string& p) { return c.present.count(p) > 0; });
        EXPECT_EQ(got.renamed, c.want.renamed) << c.name;
        EXPECT_EQ(got.removed, c.want.removed) << c.name;
        EXPECT_EQ(got.modified, c.want.modified) << c.name;
    }
}

// Editors save by writing a temporary file and renaming it onto the document. Whatever they name
// the temporary file, the pair is one rename onto the document; a temporary name standing alone (its
// writes, or a move that leaves the folder) is still dropped.
TEST(SourcesFileEvents, AnAtomicSaveStaysARenamePairWhateverTheTemporaryName) {
    // Follows each save through the filter and the classifier together, because the filter must
    // keep a rename half it would drop if it stood alone. Without that half the classifier would
    // see a lone arrival and report the document as modified, not renamed.
    const uint32_t R = F::itemRenamed, C = F::itemCreated, M = F::itemModified;
    // The third column: whether the temporary name standing alone is dropped (visible names such as
    // Qt's or a "~" name are reported as any visible file is).
    const std::tuple<const char*, const char*, bool> saves[] = {
        {".goutputstream-7QK2ZX", "notes.txt", true},   // GIO (gedit, GNOME apps): hidden
        {"lu1234abcd.tmp", "report.odt", true},         // LibreOffice
        {"photos.zip.tmp", "photos.zip", true},         // name.tmp
        {"letter.md.a1B2c3", "letter.md", false},       // Qt's QSaveFile
        {"~budget.ods", "budget.ods", false},           // a "~" name
        {".draft.md.swp", "draft.md", true},            // a swap file
        {"paper-tmp-41.tex", "paper.tex", true},        // "-tmp" in the name
    };
    for (const auto& [temporary, name, droppedAlone] : saves) {
        const std::string from = std::string("/h/Docs/") + temporary, to = std::string("/h/Docs/") + name;
        EXPECT_TRUE(isAtomicSave(from, to)) << temporary;
        // The sequence of an editor's save: the temporary file is created, written and then
        // renamed onto the document, with cookie 11 joining the last two events.
        const std::vector<FileEvent> batch = {ev(from, C), ev(from, M), ev(from, R, 11), ev(to, R, 11)};
        std::vector<FileEvent> kept;
        filterFileEvents(batch, [&](std::vector<FileEvent> k) { kept = std::move(k); });
        // Only the document exists once the save is done. That absence makes the pair a rename and
        // also discards the temporary file's own created and modified events when the filter let
        // them through.
        const auto got = classifyFileEvents(kept, [&](const std::string& p) { return p == to; });
        EXPECT_EQ(got.renamed, (std::vector<std::pair<std::string, std::string>>{{from, to}})) << temporary;
        // The temporary name is gone once the save is done: none of its own writes is a change,
        // whether the filter drops the name alone or not.
        EXPECT_TRUE(got.modified.empty()) << temporary;
        EXPECT_TRUE(got.removed.empty()) << temporary;
        // Under a watched root the same.
        kept.clear();
        filterFileEvents(batch, {"/h/Docs"}, [&](std::vector<FileEvent> k) { kept = std::move(k); });
        // For a name dropped alone, the two write events go and the rename pair stays, which
        // leaves 2 of 4. For a visible name such as "letter.md.a1B2c3" the filter keeps all 4, and
        // it is the classifier that discards the writes.
        EXPECT_EQ(kept.size(), droppedAlone ? 2u : 4u) << temporary;
    }
    // Not saves: the document does not pass (it is hidden, or temporary itself), the two lie in
    // different folders, or a visible temporary name is the target of an ordinary rename.
    const std::pair<const char*, const char*> others[] = {
        {"/h/Docs/.goutputstream-7QK2ZX", "/h/Docs/.notes.txt"},
        {"/h/Docs/lu1234abcd.tmp", "/h/Docs/x.tmp"},
        {"/h/Docs/.goutputstream-7QK2ZX", "/h/Docs/sub/notes.txt"},
        {"/h/.cache/lu1234abcd.tmp", "/h/Docs/report.odt"},
    };
    // Both halves share cookie 12, so a common cookie is not enough to rescue the temporary name.
    // The check looks at the old path alone, since whether the new one passes differs from row to
    // row.
    for (const auto& [from, to] : others) {
        std::vector<std::string> out = filtered({ev(from, R, 12), ev(to, R, 12)});
        EXPECT_TRUE(std::find(out.begin(), out.end(), std::string(from)) == out.end()) << from << " -> " << to;
    }
    // A moved-in document whose temporary name lay elsewhere arrives alone and is changed.
    const auto lone = filtered({ev("/h/.cache/lu1.tmp", R, 13), ev("/h/Docs/report.odt", R, 13)});
    // The old half is dropped because its folder is not the document's, so the document stands
    // alone and a later classification finds no pair for it.
    EXPECT_EQ(lone, (std::vector<std::string>{"/h/Docs/report.odt"}));
    // Names that are no save's temporary file, and renames that are no save.
    for (const char* name : {"notes.txt", ".Report.pdf.icloud", "notes.txt.bak", "letter.md.a1B2c", "template.txt"})
        EXPECT_FALSE(isAtomicSave(std::string("/h/Docs/") + name, "/h/Docs/letter.md")) << name;
    // A file renamed onto itself is no save, even though its name ends like a temporary one.
    EXPECT_FALSE(isAtomicSave("/h/Docs/notes.txt.tmp", "/h/Docs/notes.txt.tmp"));
}

// A plain prefix comparison would put "/h/Docs/a.txt" inside "/h/Doc"; the match has to end at a
// slash or at the end of the path. A folder is inside itself, a trailing slash on the folder
// changes nothing, "/" contains any absolute path, and an empty folder contains nothing.
TEST(SourcesFileEvents, PathInsideFolderIsComponentWise) {
    struct Case {
        const char* path;
        const char* folder;
        bool inside;
    } cases[] = {
        {"/h/Doc", "/h/Doc", true},           {"/h/Doc/a.txt", "/h/Doc", true},
        {"/h/Docs/a.txt", "/h/Doc", false},   {"/h/Documents/Adobe notes.txt", "/h/Documents/Adobe", false},
        {"/h/Doc/a.txt", "/h/Doc/", true},    {"/h/a", "", false},
        {"/anything", "/", true},
    };
    for (const auto& c : cases) EXPECT_EQ(isInside(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
}

namespace {

// A watcher whose folders, ignored folders and existence checks come from the members here. The
// callbacks capture this, so the fixture must stay at one address, and watcher is declared last so
// that it is destroyed before the members it reads.
struct WatcherFixture {
    SignalRecorder signals;
    // Tests set this to the state after the events of the next batch, since existence is looked up
    // while the batch is handled and not when the event was made.
    std::set<std::string> present;
    // One folder's name is the beginning of the other's, and the ignored folder lies in the
    // second, so a comparison by characters instead of components would show up in the results.
    std::vector<std::string> watch{"/w/Doc", "/w/Documents"};
    std::vector<std::string> ignored{"/w/Documents/Adobe"};
    std::unique_ptr<FileSystemWatcher> watcher;

    WatcherFixture() {
        FileSystemWatcher::Services s;
        s.watchPaths = [this] { return watch; };
        s.ignoredDirPaths = [this] { return ignored; };
        s.signals = &signals.service;
        s.exists = [this](const std::string& p) { return present.count(p) > 0; };
        watcher = std::make_unique<FileSystemWatcher>(std::move(s));
        // Setup is waited for here, so no test feeds a batch to a watcher that is still setting
        // up.
        watcher->waitForSetupForTesting();
    }
    // Handling a batch only queues its outcome for the main thread; the drain carries it out, so
    // removals and renames are recorded by the time this returns. Modified paths still wait for
    // their window.
    void feed(std::vector<FileEvent> events) {
        watcher->handleBatchForTesting(events);
        platform::test::drainMainQueue();
    }
};

}  // namespace

// A folder removed with its files comes in many small reads while the main thread is busy: their
// removals reach the list as one signal, and a rename between them keeps its place.
TEST(SourcesFileSystemWatcher, RemovalsOfReadsWaitingForTheMainThreadGoOutTogetherAroundRenames) {
    WatcherFixture f;
    const uint32_t R = F::itemRenamed;
    const uint32_t D = F::itemRemoved | F::itemIsFile;
    // The a files are absent, so their events count as removals, and b2 alone is present, so
    // cookie 7 gives a rename.
    f.present = {"/w/Doc/b2.txt"};
    for (auto batch : std::vector<std::vector<FileEvent>>{{ev("/w/Doc/a1.txt", D)},
                                                          {ev("/w/Doc/a2.txt", D)},
                                                          {ev("/w/Doc/b.txt", R, 7), ev("/w/Doc/b2.txt", R, 7)},
                                                          {ev("/w/Doc/a3.txt", D)},
                                                          {ev("/w/Doc/a4.txt", D)}})
        f.watcher->handleBatchForTesting(batch);  // read, not yet taken by the main thread
    // All five batches are waiting by now, and this one drain has to join them. Using feed()
    // instead would drain after each batch and leave nothing to join.
    platform::test::drainMainQueue();
    std::vector<std::string> sent;
    // Reads the recorded signals of every type in the order they were sent, which separate lists
    // per type would lose. A pointer any_cast gives null when the type differs, so other signals
    // leave the line empty and are skipped.
    for (const auto& value : f.signals.values()) {
        std::string line;
        if (const auto* d = std::any_cast<LBSignal::Recents::Deleted>(&value)) {
            line = "deleted";
            for (const auto& p : d->paths) line += " " + p;
        } else if (const auto* r = std::any_cast<LBSignal::Recents::Renamed>(&value)) {
            line = "renamed";
            for (const auto& [from, to] : r->paths) line += " " + from + ">" + to;
        }
        if (!line.empty()) sent.push_back(line);
    }
    // Five batches become three signals: removals are joined with their neighbours but not across
    // the rename. Joining all four would move a3 and a4 ahead of the rename, or a1 and a2 behind
    // it.
    EXPECT_EQ(sent, (std::vector<std::string>{"deleted /w/Doc/a1.txt /w/Doc/a2.txt", "renamed /w/Doc/b.txt>/w/Doc/b2.txt",
                                              "deleted /w/Doc/a3.txt /w/Doc/a4.txt"}));
}

// A rename is passed on as one only if the new path is watched and not ignored. Otherwise the file
// has left the list's area, so the old path is reported as deleted and the new one is not
// mentioned.
TEST(SourcesFileSystemWatcher, RenamesOutsideTheWatchedAreaOrIntoIgnoredFoldersRemoveTheOldPath) {
    WatcherFixture f;
    const uint32_t R = F::itemRenamed;
    f.present = {"/w/Docs/a.txt", "/w/Documents/Adobe notes.txt", "/w/Documents/Adobe/b.txt"};
    // The three pairs in turn: cookie 1 moves to "/w/Docs", which is not watched; cookie 2 stays
    // in "/w/Documents", as "Adobe notes.txt" is not inside "Adobe"; cookie 3 goes into the
    // ignored folder.
    f.feed({ev("/w/Doc/a.txt", R, 1), ev("/w/Docs/a.txt", R, 1),  // a sibling folder is not inside
            ev("/w/Documents/notes.txt", R, 2), ev("/w/Documents/Adobe notes.txt", R, 2),
            ev("/w/Documents/b.txt", R, 3), ev("/w/Documents/Adobe/b.txt", R, 3)});
    auto renamed = f.signals.all<LBSignal::Recents::Renamed>();
    ASSERT_EQ(renamed.size(), 1u);
    EXPECT_EQ(renamed[0].paths, (std::vector<std::pair<std::string, std::string>>{
                                    {"/w/Documents/notes.txt", "/w/Documents/Adobe notes.txt"}}));
    auto deleted = f.signals.all<LBSignal::Recents::Deleted>();
    // The two departures come from one batch and share one signal, in the order of their events.
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0].paths, (std::vector<std::string>{"/w/Doc/a.txt", "/w/Documents/b.txt"}));
    EXPECT_TRUE(f.signals.all<LBSignal::Recents::ModifiedAccumulated>().empty());
}

// The window opens with the first path and closes 0.2 s later whatever arrives in between. Were it
// restarted by each path, a file written without pause could hold back the signal for as long as
// the writing lasts.
TEST(SourcesFileSystemWatcher, ModifiedPathsFlushOnceAfterAFixedWindow) {
    // Declared before the fixture, so the watcher is created under the manual clock and destroyed
    // before the clock is put back.
    platform::ScopedManualClock clock;
    WatcherFixture f;
    f.present = {"/w/Doc/a", "/w/Doc/b", "/w/Doc/c"};
    f.feed({ev("/w/Doc/a", F::itemModified)});
    clock->advanceSeconds(0.05);
    f.feed({ev("/w/Doc/a", F::itemModified)});
    clock->advanceSeconds(0.1);
    f.feed({ev("/w/Doc/b", F::itemCreated)});
    // The steps add up to 0.05 + 0.1 + 0.049 = 0.199 s, just short of the window. The drain that
    // follows would deliver a flush that was already due, so finding no signal means that none
    // was.
    clock->advanceSeconds(0.049);
    platform::test::drainMainQueue();
    EXPECT_TRUE(f.signals.all<LBSignal::Recents::ModifiedAccumulated>().empty());
    clock->advanceSeconds(0.001);  // 0.2 s after the first path: later paths did not extend it
    platform::test::drainMainQueue();
    auto sent = f.signals.all<LBSignal::Recents::ModifiedAccumulated>();
    ASSERT_EQ(sent.size(), 1u);
    // The path a was fed twice and appears once: repeats within a window are merged, and the paths
    // keep the order of their first arrival.
    EXPECT_EQ(sent[0].paths, (std::vector<std::string>{"/w/Doc/a", "/w/Doc/b"}));

    clock->advanceSeconds(0.1);  // 0.3 s after the first batch: a new window
    // This path comes after the flush at 0.2 s, so it opens a window of its own from 0.3 s to 0.5
    // s and arrives in a second signal without a or b.
    f.feed({ev("/w/Doc/c", F::itemModified)});
    clock->advanceSeconds(0.2);
    platform::test::drainMainQueue();
    sent = f.signals.all<LBSignal::Recents::ModifiedAccumulated>();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].paths, (std::vector<std::string>{"/w/Doc/c"}));
}

// A folder renamed while paths beneath it wait in the window: they are handed on under the new
// name (a sibling whose name merely begins alike keeps its own).
TEST(SourcesFileSystemWatcher, PathsWaitingInTheWindowFollowAFolderRenamedMeanwhile) {
    platform::ScopedManualClock clock;
    WatcherFixture f;
    f.present = {"/w/Doc/Being written/a.txt", "/w/Doc/Being written/sub/b.png", "/w/Doc/Being writtenX/c.txt"};
    f.feed({ev("/w/Doc/Being written/a.txt", F::itemCreated), ev("/w/Doc/Being written/sub/b.png", F::itemCreated),
            ev("/w/Doc/Being writtenX/c.txt", F::itemCreated)});
    // The disk already shows the new names when the rename is handled, while the paths waiting in
    // the window still carry the old ones.
    f.present = {"/w/Doc/Written out", "/w/Doc/Written out/a.txt", "/w/Doc/Written out/sub/b.png",
                 "/w/Doc/Being writtenX/c.txt"};
    f.feed({ev("/w/Doc/Being written", F::itemRenamed | F::itemIsDir, 7),
            ev("/w/Doc/Written out", F::itemRenamed | F::itemIsDir, 7)});
    clock->advanceSeconds(0.2);
    platform::test::drainMainQueue();
    const auto sent = f.signals.all<LBSignal::Recents::ModifiedAccumulated>();
    ASSERT_EQ(sent.size(), 1u);
    // The waiting paths are rewritten in place: "Being written/sub/b.png" becomes "Written
    // out/sub/b.png", so deeper levels follow too and the order holds. Sent under their old names,
    // they would point at files that no longer exist.
    EXPECT_EQ(sent[0].paths, (std::vector<std::string>{"/w/Doc/Written out/a.txt", "/w/Doc/Written out/sub/b.png",
                                                       "/w/Doc/Being writtenX/c.txt"}));
}

// The steps share one tree and one recorder, so they depend on their order: new.txt, for example,
// exists only after the first rename. Kernel events arrive in their own time, hence the waits on
// conditions, while the 0.2 s window still runs on the manual clock.
TEST(SourcesFileSystemWatcher, RealEventsOnATemporaryTree) {
    namespace fs = std::filesystem;
    platform::ScopedManualClock clock;
    SignalRecorder signals;
    const auto root = test::makeDir(test::homePath("watched"));
    const auto outside = test::makeDir(test::homePath("outside"));
    test::makeFile(root + "/old.txt");
    test::makeFile(root + "/sub/inner.txt");
    test::makeFile(outside + "/incoming.txt");
    std::vector<std::string> watch;  // empty: no stream
    FileSystemWatcher::Services s;
    // Captured by reference, so the folders put into watch further down are seen when restart()
    // asks for them again.
    s.watchPaths = [&] { return watch; };
    s.ignoredDirPaths = [] { return std::vector<std::string>{}; };
    s.signals = &signals.service;
    FileSystemWatcher watcher(std::move(s));
    watcher.waitForSetupForTesting();
    EXPECT_EQ(watcher.watchedFolderCountForTesting(), 0u);
    // The missing folder adds nothing to the count and does not keep the existing one from being
    // watched.
    watch = {root, test::homePath("missing")};
    watcher.restart();
    EXPECT_EQ(watcher.watchedFolderCountForTesting(), 2u);  // the root and sub

    auto waitFor = [&](auto pred) { return platform::test::runMainUntil(pred); };
    // Every path sent as modified so far (the kernel may split one save over two batches).
    auto modifiedPaths = [&] {
        std::set<std::string> out;
        for (const auto& m : signals.all<LBSignal::Recents::ModifiedAccumulated>()) out.insert(m.paths.begin(), m.paths.end());
        return out;
    };
    test::makeFile(root + "/saved.txt", "hello");
    // The path must be waiting before the clock moves. Time advanced before the event arrives
    // would not count towards a window that has not opened yet.
    ASSERT_TRUE(waitFor([&] { return watcher.pendingModifiedCountForTesting() > 0; }));
    clock->advanceSeconds(0.2);
    platform::test::drainMainQueue();
    ASSERT_FALSE(signals.all<LBSignal::Recents::ModifiedAccumulated>().empty());
    EXPECT_EQ(signals.all<LBSignal::Recents::ModifiedAccumulated>()[0].paths,
              (std::vector<std::string>{root + "/saved.txt"}));

    fs::rename(root + "/old.txt", root + "/new.txt");
    ASSERT_TRUE(waitFor([&] { return !signals.all<LBSignal::Recents::Renamed>().empty(); }));
    EXPECT_EQ(signals.all<LBSignal::Recents::Renamed>()[0].paths,
              (std::vector<std::pair<std::string, std::string>>{{root + "/old.txt", root + "/new.txt"}}));

    // The target lies outside the watched tree, so the watcher learns of the old half alone and
    // reports a removal.
    fs::rename(root + "/new.txt", outside + "/gone.txt");
    ASSERT_TRUE(waitFor([&] { return !signals.all<LBSignal::Recents::Deleted>().empty(); }));
    EXPECT_EQ(signals.all<LBSignal::Recents::Deleted>()[0].paths, (std::vector<std::string>{root + "/new.txt"}));

    fs::rename(outside + "/incoming.txt", root + "/incoming.txt");
    // An arrival from outside is reported as modified. The condition moves the clock itself
    // whenever something is pending, because it is not known at which poll the kernel's event
    // comes in.
    ASSERT_TRUE(waitFor([&] {
        if (watcher.pendingModifiedCountForTesting() > 0) clock->advanceSeconds(0.2);
        return modifiedPaths().count(root + "/incoming.txt") > 0;
    }));

    fs::remove_all(root + "/sub");
    // The folder and the file in it may be reported in different signals, so the removed paths are
    // gathered over all of them before both are looked for.
    ASSERT_TRUE(waitFor([&] {
        std::set<std::string> gone;
        for (const auto& d : signals.all<LBSignal::Recents::Deleted>()) gone.insert(d.paths.begin(), d.paths.end());
        return gone.count(root + "/sub") && gone.count(root + "/sub/inner.txt");
    }));
}

// The same with the kernel's events: each editor's save arrives as one rename onto the document,
// and nothing of its temporary file is reported as changed.
TEST(SourcesFileSystemWatcher, RealAtomicSavesArriveAsRenamesOntoTheDocument) {
    namespace fs = std::filesystem;
    platform::ScopedManualClock clock;
    SignalRecorder signals;
    const auto root = test::makeDir(test::homePath("Documents"));
    FileSystemWatcher::Services s;
    s.watchPaths = [&] { return std::vector<std::string>{root}; };
    s.ignoredDirPaths = [] { return std::vector<std::string>{}; };
    s.signals = &signals.service;
    FileSystemWatcher watcher(std::move(s));
    watcher.waitForSetupForTesting();
    const std::pair<const char*, const char*> saves[] = {
        {".goutputstream-7QK2ZX", "notes.txt"},
        {"lu1234abcd.tmp", "report.odt"},
        {"photos.zip.tmp", "photos.zip"},
        {"letter.md.a1B2c3", "letter.md"},
    };
    for (const auto& [temporary, name] : saves) test::makeFile(root + "/" + name, "first");
    std::vector<std::pair<std::string, std::string>> want;
    // The saves run one after another with no wait, so events of several saves can be read
    // together; cookies keep the pairs apart, and want records the order in which the renames were
    // made.
    for (const auto& [temporary, name] : saves) {
        test::makeFile(root + "/" + temporary, "second");
        fs::rename(root + "/" + temporary, root + "/" + name);
        want.emplace_back(root + "/" + temporary, root + "/" + name);
    }
    const auto renamed = [&] {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& r : signals.all<LBSignal::Recents::Renamed>()) out.insert(out.end(), r.paths.begin(), r.paths.end());
        return out;
    };
    ASSERT_TRUE(platform::test::runMainUntil([&] {
        if (watcher.pendingModifiedCountForTesting() > 0) clock->advanceSeconds(0.2);
        // At least as many, not exactly as many: a surplus rename then ends the wait and shows up
        // in the comparison below instead of in a timeout.
        return renamed().size() >= want.size();
    }));
    EXPECT_EQ(renamed(), want);
    // The first writes of the documents are changes; no temporary name's writes are.
    platform::test::runMainUntil([&] {
        if (watcher.pendingModifiedCountForTesting() > 0) clock->advanceSeconds(0.2);
        return watcher.pendingModifiedCountForTesting() == 0;
    });
    for (const auto& m : signals.all<LBSignal::Recents::ModifiedAccumulated>())
        for (const auto& path : m.paths)
            for (const auto& [temporary, name] : saves) {
                // The name is tested without its folder, and the check covers the temporary names
                // this function recognises.
                if (isSaveTemporaryName(temporary)) {
                    EXPECT_NE(path, root + "/" + temporary);
                }
            }
}

namespace {
// Gathers one list of paths per signal received. It derives from LBBus::Owner so that the
// subscription can be tied to it.
struct BusListener : LBBus::Owner {
    std::vector<std::vector<std::string>> received;
};
}  // namespace

TEST(SourcesFileSystemWatcher, ASavedFileArrivesOnTheBusAsModifiedAccumulated) {
    platform::ScopedManualClock clock;
    const auto docs = test::makeDir(test::homePath("Documents"));
    // As the shell wires it at launch: every sent signal is published again on the bus.
    basalt::Basalt::signals().setHook(&LBBus::send);
    BusListener listener;
    // The callback is handed the listener as self and captures nothing, so it needs no pointer of
    // its own to the listener.
    sinkOnMain(LBBus::typed<LBSignal::Recents::ModifiedAccumulated>(), listener,
               [](BusListener& self, const LBSignal::Recents::ModifiedAccumulated& m) { self.received.push_back(m.paths); });
    // No signals service is set here, unlike in the other tests: what the watcher sends has to
    // reach the hook on Basalt::signals(), and through it the bus.
    FileSystemWatcher::Services s;
    s.watchPaths = [&] { return std::vector<std::string>{docs}; };
    s.ignoredDirPaths = [] { return std::vector<std::string>{}; };
    FileSystemWatcher watcher(std::move(s));
    watcher.waitForSetupForTesting();
    test::makeFile(docs + "/letter.odt", "draft");
    ASSERT_TRUE(platform::test::runMainUntil([&] {
        if (watcher.pendingModifiedCountForTesting() > 0) clock->advanceSeconds(0.2);
        return !listener.received.empty();
    }));
    EXPECT_EQ(listener.received[0], (std::vector<std::string>{docs + "/letter.odt"}));
    // The hook sits on an object reached through a static call and shared with other code in the
    // process, so it is taken off for the tests that run afterwards.
    basalt::Basalt::signals().setHook(nullptr);
}
