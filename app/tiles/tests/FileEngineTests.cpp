// The copy and move engine's undo, and the engine with its undo on a second file system: the
// "nothing is ever lost" cases on temporary trees, with failures injected through the engine's seams
// (tests may run as root, which permissions do not stop), the second file system a tmpfs where the
// test may mount one, else the volume seam. The engine alone is tested with it in app/fileops.

#include "app/fileops/FileChunkedCopier.h"
#include "app/fileops/tests/EngineTree.h"
#include "app/tiles/FileUndoManager.h"

#include "Pavane/foundation/Localization.h"
#include "platform/core/FileOps.h"
#include "platform/core/PlatformPaths.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/files/Trash.h"
#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>

namespace {

using lumbra::FileChunkedCopier;
using lumbra::FileOperation;
using lumbra::FileOperationType;
using platform::URL;

using lumbra::test::contentOf;
using lumbra::test::EngineTree;
using lumbra::test::present;

}  // namespace

// ---- Undo and redo

namespace {

struct UndoHarness {
    platform::UndoManager stack;
    std::vector<std::string> errors;
    int refreshes = 0;
    std::vector<std::string> recounted;
    lumbra::FileUndoManager undo{&stack,
                                 {[this](const std::string& m) { errors.push_back(m); }, [this] { ++refreshes; }, nullptr, {},
                                  [this](const URL& folder) { recounted.push_back(folder.path()); }}};
    // The folders counted again since the last call.
    std::set<std::string> takeRecounted() {
        std::set<std::string> taken(recounted.begin(), recounted.end());
        recounted.clear();
        return taken;
    }
};

}  // namespace

TEST(FileUndo, MoveUndoRedoCycleAndNames) {
    EngineTree t;
    const URL a = t.file("report.pdf", "R"), b = t.file("b.txt", "B");
    FileChunkedCopier copier;
    auto result = copier.perform({a, b}, t.folder(), true);
    ASSERT_TRUE(result.complete());
    UndoHarness h;
    h.undo.registerMove(result.operations);
    EXPECT_EQ(h.stack.undoActionName(), "Move 2 Items");
    EXPECT_EQ(lumbra::FileUndoManager::actionName("Copy", {result.operations[0]}), "Copy \"report.pdf\"");

    h.stack.undo();
    EXPECT_EQ(contentOf(a.path()), "R");
    EXPECT_FALSE(present(t.dst + "/report.pdf"));
    // The folder the drop went into and the one the items came back to are counted again, so a
    // folder tile's count does not go on showing the drop.
    const std::set<std::string> both = {t.src, t.dst};
    EXPECT_EQ(h.takeRecounted(), both);
    ASSERT_TRUE(h.stack.canRedo());
    EXPECT_EQ(h.stack.redoActionName(), "Move 2 Items");
    h.stack.redo();
    EXPECT_EQ(contentOf(t.dst + "/report.pdf"), "R");
    EXPECT_FALSE(present(a.path()));
    EXPECT_EQ(h.takeRecounted(), both);
    h.stack.undo();
    EXPECT_EQ(contentOf(b.path()), "B");
    EXPECT_TRUE(h.errors.empty());
    EXPECT_EQ(h.refreshes, 3);
}

TEST(FileUndo, ChangedItemsAreSkippedAndNothingIsOverwritten) {
    EngineTree t;
    const URL gone = t.file("gone.txt"), replaced = t.file("replaced.txt"), taken = t.file("taken.txt"), fine = t.file("fine.txt");
    FileChunkedCopier copier;
    auto result = copier.perform({gone, replaced, taken, fine}, t.folder(), true);
    ASSERT_TRUE(result.complete());
    UndoHarness h;
    h.undo.registerMove(result.operations);
    ASSERT_TRUE(platform::FileOps::removeItem(t.dst + "/gone.txt"));
    // Another file takes the name (made first, so it cannot reuse the inode).
    platform::test::writeFile(t.dst + "/replaced.new", "another file");
    ASSERT_TRUE(platform::FileOps::removeItem(t.dst + "/replaced.txt"));
    ASSERT_TRUE(platform::FileOps::moveNoReplace(t.dst + "/replaced.new", t.dst + "/replaced.txt"));
    platform::test::writeFile(taken.path(), "new occupant");
    h.stack.undo();
    EXPECT_EQ(h.errors.size(), 3u);
    for (const auto& e : h.errors) EXPECT_EQ(e.rfind("Failed to undo move: ", 0), 0u) << e;
    EXPECT_EQ(contentOf(t.dst + "/replaced.txt"), "another file");
    EXPECT_FALSE(present(replaced.path()));
    EXPECT_EQ(contentOf(taken.path()), "new occupant");
    EXPECT_TRUE(present(t.dst + "/taken.txt"));
    EXPECT_TRUE(present(fine.path()));
    EXPECT_TRUE(h.stack.canRedo()) << "redo offered for the one that went back";

    // Nothing could go back: no redo.
    UndoHarness none;
    none.undo.registerMove({result.operations[0]});
    none.stack.undo();
    EXPECT_FALSE(none.stack.canRedo());
}

TEST(FileUndo, UndoingACopyOnlyTrashesAndRedoCopiesAgain) {
    EngineTree t;
    const URL a = t.file("a.txt", "A");
    platform::test::writeFile(t.dst + "/a.txt", "occupied");
    FileChunkedCopier copier;
    auto result = copier.perform({a}, t.folder(), false);
    ASSERT_TRUE(result.complete());
    ASSERT_EQ(result.operations[0].destinationURL.path(), t.dst + "/a-1.txt");
    UndoHarness h;
    h.undo.registerCopy(result.operations);
    h.stack.undo();
    EXPECT_FALSE(present(t.dst + "/a-1.txt"));
    EXPECT_EQ(h.takeRecounted().count(t.dst), 1u) << "the copy's folder is counted again";
    EXPECT_TRUE(present(platform::PlatformPaths::trash() + "/files/a-1.txt")) << "in the trash, not deleted";
    EXPECT_TRUE(present(a.path()));
    h.stack.redo();
    EXPECT_EQ(contentOf(t.dst + "/a-1.txt"), "A");
    EXPECT_EQ(contentOf(t.dst + "/a.txt"), "occupied");
    EXPECT_EQ(h.stack.undoActionName(), "Copy \"a.txt\"");

    // The copy changed since: the undo leaves it alone.
    platform::test::writeFile(t.dst + "/a-1.txt.tmp", "x");
    ASSERT_TRUE(platform::FileOps::removeItem(t.dst + "/a-1.txt"));
    ASSERT_TRUE(platform::FileOps::moveNoReplace(t.dst + "/a-1.txt.tmp", t.dst + "/a-1.txt"));
    h.stack.undo();
    EXPECT_EQ(contentOf(t.dst + "/a-1.txt"), "x");
    EXPECT_EQ(h.errors.size(), 1u);
    EXPECT_TRUE(h.stack.canRedo()) << "redo is offered even when nothing was trashed";
}

// ---- Moves never lose a file: faults in the middle of a run, on a second file system

namespace {

// A second file system under the test's own folder: a tmpfs where the test may mount one (root);
// otherwise the engine's volume seam tells the same file system apart, and the rows that need the
// kernel's own cross-device refusal are skipped, saying why.
struct SecondDrive {
    std::string home = platform::test::tempHome();
    std::string src = home + "/src";
    std::string mount = home + "/other";
    std::string dst = mount + "/target";
    std::string near = home + "/near";
    bool mounted = false;
    SecondDrive() {
        // The test's home is the same for every case of a table: each starts from empty folders.
        std::error_code ignored;
        for (const auto& dir : {src, near, home + "/link"}) std::filesystem::remove_all(dir, ignored);
        for (const auto& dir : {src, mount, near}) (void)platform::FileOps::createDirectories(dir);
        mounted = ::geteuid() == 0 && ::mount("tmpfs", mount.c_str(), "tmpfs", 0, "size=32m,mode=0700") == 0;
        (void)platform::FileOps::createDirectories(dst);
    }
    ~SecondDrive() {
        if (mounted) ::umount2(mount.c_str(), MNT_DETACH);
    }
    SecondDrive(const SecondDrive&) = delete;
    SecondDrive& operator=(const SecondDrive&) = delete;

    // "S/..." in the sources, "D/..." in the target on the other drive, "N/..." in a folder on the
    // sources' drive, "L" a link to "S/box/sub", "T/..." the trash that items of "D" go to.
    std::string at(const std::string& rel) const {
        const std::string rest = rel.size() > 1 ? rel.substr(1) : std::string();
        switch (rel[0]) {
        case 'S': return src + rest;
        case 'D': return dst + rest;
        case 'N': return near + rest;
        case 'L': return home + "/link" + rest;
        case 'T': return platform::Trash::trashFolderFor(dst).value() + rest;
        }
        return rel;
    }
};

void appendTo(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
}

}  // namespace

TEST(FileEngine, MovesNeverLoseAFile) {
    using Step = FileChunkedCopier::Step;
    using Fault = std::function<int(SecondDrive&, Step, const std::string&)>;
    enum class Then { nothing, undo, undoRedo };
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        std::vector<std::string> sources;
        char folder;  // 'D', 'N' or 'L'
        bool move;
        Fault fault;
        Then then;
        // Bytes on disk at both ends afterwards; none: nothing there.
        std::vector<std::pair<std::string, std::optional<std::string>>> expect;
        bool complete;
        std::size_t notRemoved;
        std::size_t skipped;
        std::size_t undoErrors = 0;
        bool needsRealDrive = false;
        // A trash information file and the original path it must hold.
        std::pair<std::string, std::string> info = {};
        std::string undoSays = {};  // in every undo error
        std::string itemAt = "D/";  // where every undo error says the item is
    };
    const auto once = [](Step step, std::string where, std::function<void(SecondDrive&)> act, int code = 0) -> Fault {
        auto done = std::make_shared<bool>(false);
        return [=](SecondDrive& d, Step s, const std::string& path) {
            if (s != step || *done || path.find(d.at(where)) != 0) return 0;
            *done = true;
            if (act) act(d);
            return code;
        };
    };
    // Fires at the nth matching step (a large file's copy is written in several chunks).
    const auto nth = [](Step step, std::string where, int n, std::function<void(SecondDrive&)> act) -> Fault {
        auto seen = std::make_shared<int>(0);
        return [=](SecondDrive& d, Step s, const std::string& path) {
            if (s != step || path.find(d.at(where)) != 0 || ++*seen != n) return 0;
            act(d);
            return 0;
        };
    };
    const auto removes = [](std::string rel) { return [rel](SecondDrive& d) { ASSERT_EQ(::unlink(d.at(rel).c_str()), 0); }; };
    // Another program removes the item and puts an item of its own at its name: a folder holding
    // "theirs.txt", or a file.
    const auto replacesByFolder = [](std::string rel) {
        return [rel](SecondDrive& d) {
            ASSERT_TRUE(platform::FileOps::removeItem(d.at(rel)));
            platform::test::writeFile(d.at(rel) + "/theirs.txt", "theirs");
        };
    };
    const auto replacesByFile = [](std::string rel) {
        return [rel](SecondDrive& d) {
            ASSERT_TRUE(platform::FileOps::removeItem(d.at(rel)));
            platform::test::writeFile(d.at(rel), "theirs");
        };
    };
    // Both faults, each asked at every step.
    const auto both = [](Fault first, Fault second) -> Fault {
        return [=](SecondDrive& d, Step s, const std::string& path) {
            const int e = first(d, s, path);
            return e ? e : second(d, s, path);
        };
    };
    const std::string small = "thirteen byte";
    const std::string large(20u << 20, 'L');
    // Told as a drop tells it, naming where the item is now (filled in below).
    const std::string goneSaid = "<gone, and its copy may be incomplete>";
    const std::string longName = std::string(246, 'n') + ".txt";
    const Case cases[] = {
        {"a file written into a moved folder during its copy stays, and so does the folder",
         {{"S/box/a.txt", "a"}, {"S/box/b.txt", "b"}}, {"S/box"}, 'D', true,
         once(Step::write, "D/box/", [](SecondDrive& d) { platform::test::writeFile(d.at("S/box/new.txt"), "fresh"); }),
         Then::nothing,
         {{"S/box/new.txt", "fresh"}, {"S/box/a.txt", "a"}, {"S/box/b.txt", "b"}, {"D/box/a.txt", "a"},
          {"D/box/b.txt", "b"}, {"D/box/new.txt", std::nullopt}},
         true, 1, 0},
        {"a source appended to during its copy stays, and its copy, which may match neither version, goes",
         {{"S/log.txt", "version 1"}}, {"S/log.txt"}, 'D', true,
         once(Step::write, "D/log.txt", [](SecondDrive& d) { appendTo(d.at("S/log.txt"), ", version 2"); }),
         Then::nothing, {{"S/log.txt", "version 1, version 2"}, {"D/log.txt", std::nullopt}}, true, 0, 0},
        {"a source shrunk during its copy stays, and its copy goes",
         {{"S/big.bin", "0123456789abcdefghij"}}, {"S/big.bin"}, 'D', true,
         once(Step::write, "D/big.bin", [](SecondDrive& d) { ASSERT_EQ(::truncate(d.at("S/big.bin").c_str(), 5), 0); }),
         Then::nothing, {{"S/big.bin", "01234"}, {"D/big.bin", std::nullopt}}, true, 0, 0},
        // Replaced by another file (as an editor saves), the original is gone: what has its name is
        // another item, which stays, and the copy is all that is left of the original.
        {"a source replaced after its copy, before its removal, is another item: both stay",
         {{"S/doc.txt", "old"}}, {"S/doc.txt"}, 'D', true,
         once(Step::removeSource, "S/doc.txt",
              [](SecondDrive& d) {
                  platform::test::writeFile(d.at("S/doc.new"), "new");
                  ASSERT_EQ(::rename(d.at("S/doc.new").c_str(), d.at("S/doc.txt").c_str()), 0);
              }),
         Then::nothing, {{"S/doc.txt", "new"}, {"D/doc.txt", "old"}}, true, 0, 0},
        // An original replaced by another item while it is copied is not the item: the copy, all
        // that is left of it, is kept, and what has its name now is left alone.
        {"a large source replaced by a folder during its copy: the copy is kept, the folder stays",
         {{"S/big.bin", large}}, {"S/big.bin"}, 'D', true, nth(Step::write, "D/big.bin", 2, replacesByFolder("S/big.bin")),
         Then::nothing, {{"D/big.bin", large}, {"S/big.bin/theirs.txt", "theirs"}}, true, 0, 0},
        {"a one-write source replaced by another file during its copy: the copy is kept, the file stays",
         {{"S/r.bin", small}}, {"S/r.bin"}, 'D', true, nth(Step::write, "D/r.bin", 1, replacesByFile("S/r.bin")),
         Then::nothing, {{"D/r.bin", small}, {"S/r.bin", "theirs"}}, true, 0, 0},
        {"the target folder deleted during the copy: no source is removed",
         {{"S/only.txt", "only"}}, {"S/only.txt"}, 'D', true,
         once(Step::write, "D/only.txt", [](SecondDrive& d) { ASSERT_TRUE(platform::FileOps::removeItem(d.dst)); }),
         Then::nothing, {{"S/only.txt", "only"}, {"D", std::nullopt}}, false, 0, 0},
        {"the copy deleted while it is written: no source is removed",
         {{"S/a.txt", "a"}, {"S/b.txt", "b"}}, {"S/a.txt", "S/b.txt"}, 'D', true,
         once(Step::write, "D/b.txt",
              [](SecondDrive& d) {
                  // Made under its temporary name: the one still empty (a.txt's is whole by now).
                  for (const auto& name : platform::test::namesIn(d.dst))
                      if (name.rfind(".lumbra-move-", 0) == 0 && contentOf(d.at("D/" + name)).empty()) {
                          ASSERT_EQ(::unlink(d.at("D/" + name).c_str()), 0);
                      }
              }),
         Then::nothing, {{"S/a.txt", "a"}, {"S/b.txt", "b"}, {"D/a.txt", "a"}, {"D/b.txt", std::nullopt}}, false, 0, 0},
        {"a flush that fails removes no source, and puts nothing under the item's name",
         {{"S/a.txt", "a"}}, {"S/a.txt"}, 'D', true, once(Step::flush, "D", nullptr, EIO), Then::nothing,
         {{"S/a.txt", "a"}, {"D/a.txt", std::nullopt}}, false, 0, 0},
        {"a folder moved into its own subfolder through a link is refused",
         {{"S/box/sub/f.txt", "f"}}, {"S/box"}, 'L', true, nullptr, Then::nothing,
         {{"S/box/sub/f.txt", "f"}, {"S/box/sub/box", std::nullopt}}, true, 0, 1},
        {"a rename refused as into itself (EINVAL) is not turned into a copy",
         {{"S/box/x.txt", "x"}}, {"S/box"}, 'N', true, once(Step::rename, "N/box", nullptr, EINVAL), Then::nothing,
         {{"S/box/x.txt", "x"}, {"N/box", std::nullopt}}, true, 0, 1},
        {"a rename failing otherwise (EIO) is not turned into a copy",
         {{"S/a.txt", "a"}}, {"S/a.txt"}, 'N', true, once(Step::rename, "N/a.txt", nullptr, EIO), Then::nothing,
         {{"S/a.txt", "a"}, {"N/a.txt", std::nullopt}}, false, 0, 0},
        {"undo of a stopped move puts its copies in the trash and leaves every original",
         {{"S/a.txt", "a"}, {"S/b.txt", "b"}}, {"S/a.txt", "S/b.txt"}, 'D', true,
         once(Step::createFile, "D/b.txt", nullptr, EIO), Then::undo,
         {{"S/a.txt", "a"}, {"S/b.txt", "b"}, {"D/a.txt", std::nullopt}, {"T/files/a.txt", "a"}}, false, 0, 0},
        {"undo of a move whose original lost part of itself puts the copy back beside it, never in the trash",
         {{"S/box/a.txt", "a"}, {"S/box/b.txt", "b"}}, {"S/box"}, 'D', true,
         once(Step::removeSource, "S/box", [](SecondDrive& d) { ASSERT_EQ(::unlink(d.at("S/box/a.txt").c_str()), 0); },
              EACCES),
         Then::undo,
         {{"S/box/a.txt", std::nullopt}, {"S/box/b.txt", "b"}, {"S/box-1/a.txt", "a"}, {"S/box-1/b.txt", "b"},
          {"D/box", std::nullopt}, {"T/files/box", std::nullopt}},
         true, 1, 0},
        {"undo across drives whose old name is taken during the copy-back leaves the item where it is",
         {{"S/r.txt", "r"}}, {"S/r.txt"}, 'D', true,
         once(Step::write, "S/.lumbra-move-",
              [](SecondDrive& d) { platform::test::writeFile(d.at("S/r.txt"), "someone else's"); }),
         Then::undo, {{"S/r.txt", "someone else's"}, {"D/r.txt", "r"}}, true, 0, 0, 1, true},
        {"an item another program removes between the run's first look at it and its copy is not recorded; the others "
         "are moved and go back on undo",
         {{"S/a.txt", "a"}, {"S/box/x.txt", "x"}, {"S/c.txt", "c"}}, {"S/a.txt", "S/box", "S/c.txt"}, 'N', true,
         once(Step::rename, "N/box", [](SecondDrive& d) { ASSERT_TRUE(platform::FileOps::removeItem(d.at("S/box"))); }, EXDEV),
         Then::undo, {{"S/a.txt", "a"}, {"S/c.txt", "c"}, {"N/a.txt", std::nullopt}, {"N/box", std::nullopt}}, true, 0, 0},
        {"a file another program removes just before it is opened is not recorded; the others are copied and their "
         "undo puts them in the trash",
         {{"S/a.txt", "a"}, {"S/b.txt", "b"}, {"S/c.txt", "c"}}, {"S/a.txt", "S/b.txt", "S/c.txt"}, 'D', false,
         once(Step::createFile, "D/b.txt", [](SecondDrive& d) { ASSERT_EQ(::unlink(d.at("S/b.txt").c_str()), 0); }),
         Then::undo,
         {{"S/a.txt", "a"}, {"S/c.txt", "c"}, {"D/b.txt", std::nullopt}, {"T/files/a.txt", "a"}, {"T/files/c.txt", "c"}},
         true, 0, 0},
        {"undo across drives whose item another program removes during the copy-back says it is gone",
         {{"S/r.txt", "r"}}, {"S/r.txt"}, 'D', true,
         once(Step::createFile, "S/.lumbra-move-", [](SecondDrive& d) { ASSERT_EQ(::unlink(d.at("D/r.txt").c_str()), 0); }),
         Then::undo, {{"S/r.txt", std::nullopt}, {"D/r.txt", std::nullopt}}, true, 0, 0, 1, true, {},
         "it was removed or moved away by another program; it is no longer at "},
        // Another program removes or moves away the item while its undo or redo copies it to the
        // other drive: the copy is all that is left of it, so it is put in place, and the alert says
        // so and where it is. One written to meanwhile stays, and the copy, matching neither
        // version, goes.
        {"undo across drives whose one-write item another program removes during the copy-back puts it back",
         {{"S/r.bin", small}}, {"S/r.bin"}, 'D', true, nth(Step::write, "S/.lumbra-move-", 1, removes("D/r.bin")),
         Then::undo, {{"S/r.bin", small}, {"D/r.bin", std::nullopt}}, true, 0, 0, 1, true, {}, goneSaid, "S/r.bin"},
        {"undo across drives whose large item another program removes between two chunks of the copy-back puts it back",
         {{"S/big.bin", large}}, {"S/big.bin"}, 'D', true, nth(Step::write, "S/.lumbra-move-", 2, removes("D/big.bin")),
         Then::undo, {{"S/big.bin", large}, {"D/big.bin", std::nullopt}}, true, 0, 0, 1, true, {}, goneSaid, "S/big.bin"},
        {"undo across drives whose item another program moves away during the copy-back puts it back too",
         {{"S/r.bin", small}}, {"S/r.bin"}, 'D', true,
         nth(Step::write, "S/.lumbra-move-", 1,
             [](SecondDrive& d) { ASSERT_EQ(::rename(d.at("D/r.bin").c_str(), d.at("D/away.bin").c_str()), 0); }),
         Then::undo, {{"S/r.bin", small}, {"D/away.bin", small}, {"D/r.bin", std::nullopt}}, true, 0, 0, 1, true, {},
         goneSaid, "S/r.bin"},
        {"redo across drives whose one-write item another program removes during its copy puts it in place",
         {{"S/r.bin", small}}, {"S/r.bin"}, 'D', true, nth(Step::write, "D/.lumbra-move-", 1, removes("S/r.bin")),
         Then::undoRedo, {{"D/r.bin", small}, {"S/r.bin", std::nullopt}}, true, 0, 0, 1, true, {}, goneSaid, "D/r.bin"},
        {"redo across drives whose large item another program removes between two chunks of its copy puts it in place",
         {{"S/big.bin", large}}, {"S/big.bin"}, 'D', true, nth(Step::write, "D/.lumbra-move-", 3, removes("S/big.bin")),
         Then::undoRedo, {{"D/big.bin", large}, {"S/big.bin", std::nullopt}}, true, 0, 0, 1, true, {}, goneSaid, "D/big.bin"},
        // Replaced by another item while its undo or redo copies it: the copy is all that is left of
        // it, put in place and told as such; the other program's item stays.
        {"undo across drives whose one-write item another program replaces by a folder during the copy-back puts it back",
         {{"S/r.bin", small}}, {"S/r.bin"}, 'D', true, nth(Step::write, "S/.lumbra-move-", 1, replacesByFolder("D/r.bin")),
         Then::undo, {{"S/r.bin", small}, {"D/r.bin/theirs.txt", "theirs"}}, true, 0, 0, 1, true, {}, goneSaid, "S/r.bin"},
        {"undo across drives whose large item another program replaces by a folder between two chunks puts it back",
         {{"S/big.bin", large}}, {"S/big.bin"}, 'D', true, nth(Step::write, "S/.lumbra-move-", 2, replacesByFolder("D/big.bin")),
         Then::undo, {{"S/big.bin", large}, {"D/big.bin/theirs.txt", "theirs"}}, true, 0, 0, 1, true, {}, goneSaid, "S/big.bin"},
        {"undo across drives whose large item another program replaces by another file between two chunks puts it back",
         {{"S/big.bin", large}}, {"S/big.bin"}, 'D', true, nth(Step::write, "S/.lumbra-move-", 2, replacesByFile("D/big.bin")),
         Then::undo, {{"S/big.bin", large}, {"D/big.bin", "theirs"}}, true, 0, 0, 1, true, {}, goneSaid, "S/big.bin"},
        {"undo across drives whose folder another program replaces by a file during the copy-back puts it back whole",
         {{"S/F/sub/big.bin", large}}, {"S/F"}, 'D', true, nth(Step::write, "S/.lumbra-move-", 2, replacesByFile("D/F")),
         Then::undo, {{"S/F/sub/big.bin", large}, {"D/F", "theirs"}}, true, 0, 0, 1, true, {}, goneSaid, "S/F"},
        {"redo across drives whose large item another program replaces by a folder between two chunks puts it in place",
         {{"S/big.bin", large}}, {"S/big.bin"}, 'D', true, nth(Step::write, "D/.lumbra-move-", 2, replacesByFolder("S/big.bin")),
         Then::undoRedo, {{"D/big.bin", large}, {"S/big.bin/theirs.txt", "theirs"}}, true, 0, 0, 1, true, {}, goneSaid,
         "D/big.bin"},
        // ... and a second failure on top: the old name taken when the copy is put there, which
        // puts it at a free name beside it, or an I/O error at that rename, which keeps it too.
        {"undo whose item is replaced during the copy-back and whose old name is taken meanwhile puts it beside",
         {{"S/big.bin", large}}, {"S/big.bin"}, 'D', true,
         nth(Step::write, "S/.lumbra-move-", 2,
             [](SecondDrive& d) {
                 ASSERT_TRUE(platform::FileOps::removeItem(d.at("D/big.bin")));
                 platform::test::writeFile(d.at("D/big.bin/theirs.txt"), "theirs");
                 platform::test::writeFile(d.at("S/big.bin"), "someone else's");
             }),
         Then::undo,
         {{"S/big.bin", "someone else's"}, {"S/big-1.bin", large}, {"D/big.bin/theirs.txt", "theirs"}}, true, 0, 0, 1, true, {},
         goneSaid, "S/big-1.bin"},
        {"undo whose item is replaced during the copy-back and whose copy cannot be put in place keeps the copy, saying where",
         {{"S/r.bin", small}}, {"S/r.bin"}, 'D', true,
         both(nth(Step::write, "S/.lumbra-move-", 1, replacesByFolder("D/r.bin")), once(Step::rename, "S/r.bin", nullptr, EIO)),
         Then::undo, {{"S/r.bin", small}, {"D/r.bin/theirs.txt", "theirs"}}, true, 0, 0, 1, true, {},
         "is no longer the item that was copied, so its copy", "S/r.bin"},
        {"undo across drives whose item is written to during the copy-back leaves it where it is",
         {{"S/r.bin", small}}, {"S/r.bin"}, 'D', true,
         nth(Step::write, "S/.lumbra-move-", 1, [](SecondDrive& d) { appendTo(d.at("D/r.bin"), "+"); }), Then::undo,
         {{"D/r.bin", small + "+"}, {"S/r.bin", std::nullopt}}, true, 0, 0, 1, true, {},
         "changed while it was copied; it stayed where it was and its copy was removed; it is still at "},
        {"undo of a copy with a long name puts it in the trash under a shorter name",
         {{"S/" + longName, "long"}}, {"S/" + longName}, 'D', false, nullptr, Then::undo,
         {{"S/" + longName, "long"}, {"D/" + longName, std::nullopt}, {"T/files/" + std::string(241, 'n') + ".txt", "long"}},
         true, 0, 0, 0, false, {"T/info/" + std::string(241, 'n') + ".txt.trashinfo", "/" + longName + "\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SecondDrive d;
        if (c.needsRealDrive && !d.mounted) {
            std::cout << "[ skipped  ] \"" << c.what << "\": no second file system could be mounted (not root)\n";
            continue;
        }
        for (const auto& [rel, bytes] : c.files) platform::test::writeFile(d.at(rel), bytes);
        if (c.folder == 'L') {
            ASSERT_EQ(::symlink(d.at("S/box/sub").c_str(), d.at("L").c_str()), 0);
        }
        FileChunkedCopier::Hooks hooks;
        if (c.fault) hooks.fault = [&](Step s, const std::string& path) { return c.fault(d, s, path); };
        if (!d.mounted && c.folder == 'D') hooks.sameVolume = [](const std::string&, const std::string&) { return false; };
        std::vector<URL> sources;
        for (const auto& rel : c.sources) sources.push_back(URL::fileURLWithPath(d.at(rel), false));
        FileChunkedCopier copier(hooks);
        const auto result = copier.perform(sources, URL::fileURLWithPath(d.at(std::string(1, c.folder)), true), c.move);
        EXPECT_EQ(result.complete(), c.complete) << (result.error ? result.error->localizedDescription() : "");
        EXPECT_EQ(result.notRemoved.size(), c.notRemoved);
        EXPECT_EQ(result.skipped.size(), c.skipped);
        if (result.error) {
            ASSERT_TRUE(result.failedItem);
            EXPECT_NE(result.error->localizedDescription().find(result.failedItem->lastPathComponent()), std::string::npos)
                << "the error names the item: " << result.error->localizedDescription();
        }
        for (const auto& kept : result.notRemoved)
            EXPECT_NE(kept.second.localizedDescription().find(kept.first.lastPathComponent()), std::string::npos);
        std::vector<std::string> undoErrors;
        if (c.then != Then::nothing) {
            platform::UndoManager stack;
            lumbra::FileUndoManager undo{&stack, {[&](const std::string& m) { undoErrors.push_back(m); }, [] {}, nullptr, hooks}};
            if (c.move) undo.registerMove(result.operations);
            else undo.registerCopy(result.operations);
            ASSERT_TRUE(stack.canUndo()) << "what the run placed is undoable";
            stack.undo();
            if (c.then == Then::undoRedo) {
                ASSERT_TRUE(stack.canRedo());
                stack.redo();
            }
        }
        EXPECT_EQ(undoErrors.size(), c.undoErrors);
        for (const auto& m : undoErrors) {
            EXPECT_NE(m.find(d.at(c.itemAt)), std::string::npos) << "says where the item is: " << m;
            const std::string said = c.undoSays != goneSaid
                                         ? c.undoSays
                                         : pavane::localized("drop_notice_gone", std::nullopt, {d.at(c.itemAt)}) + " " +
                                               pavane::localized("drop_notice_incomplete", std::nullopt, {d.at(c.itemAt)});
            EXPECT_NE(m.find(said), std::string::npos) << m;
        }
        for (const auto& [rel, bytes] : c.expect) {
            if (bytes) {
                // Large contents are told by their size: a screenful of one letter says nothing.
                const auto told = [](const std::string& b) { return b.size() > 64 ? std::to_string(b.size()) + " bytes" : b; };
                const std::string got = present(d.at(rel)) ? contentOf(d.at(rel)) : "<missing>";
                EXPECT_TRUE(got == *bytes) << rel << " holds " << told(got) << ", not " << told(*bytes);
            } else {
                EXPECT_FALSE(present(d.at(rel))) << rel << " should not exist";
            }
        }
        if (!c.info.first.empty()) {
            ASSERT_TRUE(present(d.at(c.info.first))) << c.info.first;
            EXPECT_NE(contentOf(d.at(c.info.first)).find(c.info.second), std::string::npos) << "the full original path";
        }
        for (const auto& folder : {d.src, d.dst})
            for (const auto& name : present(folder) ? platform::test::namesIn(folder) : std::vector<std::string>())
                EXPECT_EQ(name.find(".lumbra-move-"), std::string::npos) << "no temporary copy is left: " << name;
    }
}

// The undo of a move whose original lost part of itself puts the copy back beside the original;
// when that copy went back but could not be taken away from the other drive, the alert says it is
// at both places (not that it could not go back), and redo takes back only what the undo made.
TEST(FileEngine, AnUndoWhoseCopyWentBackButAlsoStayedSaysSoAndCanBeRedone) {
    SecondDrive d;
    if (!d.mounted) GTEST_SKIP() << "no second file system could be mounted (not root)";
    platform::test::writeFile(d.at("S/box/a.txt"), "a");
    platform::test::writeFile(d.at("S/box/b.txt"), "b");
    bool lostPart = false;
    FileChunkedCopier::Hooks hooks;
    hooks.fault = [&](FileChunkedCopier::Step step, const std::string& path) {
        if (step != FileChunkedCopier::Step::removeSource) return 0;
        if (path == d.at("S/box") && !lostPart) {
            // The original loses a file and cannot be removed: the copy alone is whole.
            lostPart = true;
            EXPECT_EQ(::unlink(d.at("S/box/a.txt").c_str()), 0);
            return EACCES;
        }
        return path == d.at("D/box") ? EACCES : 0;  // the undo cannot take the copy off the other drive
    };
    FileChunkedCopier copier(hooks);
    const auto result = copier.perform({URL::fileURLWithPath(d.at("S/box"), true)}, URL::fileURLWithPath(d.dst, true), true);
    ASSERT_EQ(result.notRemoved.size(), 1u);
    platform::UndoManager stack;
    std::vector<std::string> errors;
    lumbra::FileUndoManager undo{&stack, {[&](const std::string& m) { errors.push_back(m); }, [] {}, nullptr, hooks}};
    undo.registerMove(result.operations);
    stack.undo();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].find("could not go back"), std::string::npos) << errors[0];
    for (const std::string& said : {d.at("S/box-1"), d.at("D/box"), std::string("It is now at both places.")})
        EXPECT_NE(errors[0].find(said), std::string::npos) << said << " in " << errors[0];
    EXPECT_EQ(contentOf(d.at("S/box-1/a.txt")), "a");
    EXPECT_EQ(contentOf(d.at("D/box/a.txt")), "a");
    ASSERT_TRUE(stack.canRedo()) << "what the undo made is registered for redo";
    stack.redo();
    EXPECT_EQ(errors.size(), 1u) << (errors.size() > 1 ? errors.back() : "");
    EXPECT_FALSE(present(d.at("S/box-1"))) << "redo takes back what the undo made";
    EXPECT_EQ(contentOf(d.at("D/box/a.txt")), "a") << "the drop's copy is untouched";
    EXPECT_EQ(contentOf(d.at("S/box/b.txt")), "b");
    EXPECT_TRUE(stack.canUndo());
}

// An item an undo finds there but cannot look at (its folder made 0644 or 0311 by another program,
// an I/O error of a network or FUSE drive) is not told as gone: the alert says it cannot be read and
// why, nothing is done to it, and the step stays, named for it; once it can be read again, the same
// Ctrl+Z takes it back. A folder that may be searched but not listed lets a file go back at once.
// Run where permission bits bind, across drives where the test may mount one.
TEST(FileUndo, AnItemThatCannotBeLookedAtIsUnreadableAndItsStepStays) {
    struct Case {
        const char* what;
        bool move;
        std::string item;    // below S: "a.txt", or "F" holding a.txt
        std::string locked;  // below D ("." for D itself), given `mode` before Ctrl+Z; empty: none
        mode_t mode;
        bool eio;          // a look at the item in D fails with EIO until it is readable again
        std::string says;  // in the first undo's alert ("{D}": the target); empty: it went back at once
        bool needsRealDrive = false;
    };
    const Case cases[] = {
        {"a moved file whose folder was made 0644", true, "a.txt", ".", 0644, false,
         "a.txt: {D}/a.txt cannot be read (Permission denied)"},
        {"a moved file, an I/O error", true, "a.txt", "", 0, true, "a.txt: {D}/a.txt cannot be read (Input/output error)"},
        {"a copied file whose folder was made 0644", false, "a.txt", ".", 0644, false,
         "a.txt: {D}/a.txt cannot be read (Permission denied)"},
        {"a moved folder made 0644", true, "F", "F", 0644, false,
         "Could not move \"F\" into \"src\": \"F/a.txt\" cannot be read (Permission denied); it is still at {D}/F", true},
        {"a moved folder made 0311", true, "F", "F", 0311, false,
         "Could not move \"F\" into \"src\": it cannot be read (Permission denied); it is still at {D}/F", true},
        {"a moved file whose folder was made 0311", true, "a.txt", ".", 0311, false, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SecondDrive d;
        if (c.needsRealDrive && !d.mounted) {
            std::cout << "[ skipped  ] \"" << c.what << "\": no second file system could be mounted (not root)\n";
            continue;
        }
        platform::test::writeFile(d.at(c.item == "F" ? "S/F/a.txt" : "S/a.txt"), "a");
        // The folder itself, never "D/.": once D loses its search bit, "D/." no longer resolves.
        const std::string locked = c.locked == "." ? d.dst : d.dst + "/" + c.locked;
        const std::string said = lumbra::test::boundByPermissions([&] {
            bool failing = false;
            FileChunkedCopier::Hooks hooks;
            if (!d.mounted) hooks.sameVolume = [](const std::string&, const std::string&) { return false; };
            hooks.fault = [&](FileChunkedCopier::Step step, const std::string& path) {
                return failing && step == FileChunkedCopier::Step::look && path == d.at("D/" + c.item) ? EIO : 0;
            };
            FileChunkedCopier copier(hooks);
            const auto result = copier.perform({URL::fileURLWithPath(d.at("S/" + c.item), false)}, URL::fileURLWithPath(d.dst, true), c.move);
            if (!result.complete()) return std::string("the drop failed");
            platform::UndoManager stack;
            std::vector<std::string> errors;
            lumbra::FileUndoManager undo{&stack, {[&](const std::string& m) { errors.push_back(m); }, [] {}, nullptr, hooks,
                                                  [](const URL&) {}}};
            if (c.move) undo.registerMove(result.operations);
            else undo.registerCopy(result.operations);
            const auto state = [&] {
                std::string told;
                for (const auto& e : errors) told += (told.empty() ? "" : " || ") + e;
                errors.clear();
                return told + "\nundo=" + std::to_string(stack.canUndo()) + " redo=" + std::to_string(stack.canRedo()) +
                       (stack.canUndo() ? " " + stack.undoActionName() : std::string()) + "\n";
            };
            const auto lock = [&](mode_t mode) {
                return c.locked.empty() || ::chmod(locked.c_str(), mode) == 0
                           ? std::string()
                           : "chmod " + locked + " failed: " + std::strerror(errno) + "\n";
            };
            if (std::string failed = lock(c.mode); !failed.empty()) return failed;
            failing = c.eio;
            stack.undo();
            std::string told = state();
            if (std::string failed = lock(0755); !failed.empty()) return told + failed;
            failing = false;
            stack.undo();
            return told + state();
        });
        // Should the bound work not have unlocked it, the folder is still there to unlock for clean-up.
        if (!c.locked.empty() && present(locked)) {
            ASSERT_EQ(::chmod(locked.c_str(), 0755), 0);
        }
        std::string says = c.says;
        if (const auto at = says.find("{D}"); at != std::string::npos) says.replace(at, 3, d.dst);
        const std::string name = (c.move ? "Move \"" : "Copy \"") + c.item + "\"";
        const std::string prefix = c.move ? "Failed to undo move: " : "Failed to undo copy: ";
        // The first Ctrl+Z: told, and the step stays (unless it went back at once); the second
        // takes it back with nothing to tell.
        const std::string expected = (says.empty() ? "\nundo=0 redo=1\n" : prefix + says + "\nundo=1 redo=0 " + name + "\n") +
                                     "\nundo=0 redo=1\n";
        EXPECT_EQ(said, expected);
        const std::string inside = c.item == "F" ? "/F/a.txt" : "/a.txt";
        EXPECT_EQ(present(d.src + inside) ? contentOf(d.src + inside) : "<missing>", "a") << "the original is whole";
        EXPECT_FALSE(present(d.dst + "/" + c.item)) << "taken back once it could be read";
        if (!c.move) {
            EXPECT_EQ(contentOf(d.at("T/files/a.txt")), "a") << "the copy is in the trash";
        }
    }
}

// Undo and redo after a passing fault: one item cannot be looked at for one Ctrl+Z or
// Ctrl+Shift+Z (its folder's search permission taken for a moment, an I/O error, a stale or lost
// network mount), then can again, on one drive and across drives. After every step the table says
// where each item is ("S" its old folder, "T" the drop's, "S+T" both), the newest undo and redo
// entry the stack offers, and every alert of that step. An undo or redo that could not look at an
// item leaves that item's step on its own stack and offers the other way only what it did; an item
// is never left at two places unsaid, and no step offers a move that was not made. Run where
// permission bits bind (the search permission row takes it for real), across drives on a tmpfs.
TEST(FileUndo, UndoAndRedoAfterAPassingFaultOfferOnlyWhatWasDone) {
    using Step = FileChunkedCopier::Step;
    struct Fault {
        int code = 0;                // the errno of every look at a path below one of `at` ...
        std::size_t during = 0;      // ... during this step only
        std::vector<std::string> at;
        // Fails only once a copy was written below this path in that step (the look at the copy).
        std::string armedBy = {};
        // Instead: the first moment "S/a.txt" is there again during that step, the old folder loses
        // its search permission (0644) until the step is over.
        bool searchTakenFromS = false;
    };
    struct Case {
        const char* what;
        bool acrossDrives;
        std::vector<std::string> items;  // moved by the drop from S into T
        Fault fault;
        std::string steps;  // 'u' Ctrl+Z, 'r' Ctrl+Shift+Z
        std::vector<std::string> expect;
    };
    const Case cases[] = {
        {"undo on one drive, a.txt cannot be read (EIO)", false, {"a.txt", "b.txt"}, {EIO, 0, {"T/a.txt"}}, "uruurr",
         {R"(a:T b:S | undo Move "a.txt" | redo Move "b.txt" | Failed to undo move: a.txt: {T}/a.txt cannot be read (Input/output error))",
          R"(a:T b:T | undo Move "b.txt" | redo -)",
          R"(a:T b:S | undo Move "a.txt" | redo Move "b.txt")",
          R"(a:S b:S | undo - | redo Move "a.txt")",
          R"(a:T b:S | undo Move "a.txt" | redo Move "b.txt")",
          R"(a:T b:T | undo Move "b.txt" | redo -)"}},
        {"undo across drives, a.txt cannot be read (EACCES)", true, {"a.txt", "b.txt"}, {EACCES, 0, {"T/a.txt"}}, "uruu",
         {R"(a:T b:S | undo Move "a.txt" | redo Move "b.txt" | Failed to undo move: a.txt: {T}/a.txt cannot be read (Permission denied))",
          R"(a:T b:T | undo Move "b.txt" | redo -)",
          R"(a:T b:S | undo Move "a.txt" | redo Move "b.txt")",
          R"(a:S b:S | undo - | redo Move "a.txt")"}},
        {"a second undo on one drive, b.txt cannot be read (ESTALE)", false, {"a.txt", "b.txt"}, {ESTALE, 2, {"T/b.txt"}},
         "ururuu",
         {R"(a:S b:S | undo - | redo Move 2 Items)",
          R"(a:T b:T | undo Move 2 Items | redo -)",
          R"(a:S b:T | undo Move "b.txt" | redo Move "a.txt" | Failed to undo move: b.txt: {T}/b.txt cannot be read (Stale file handle))",
          R"(a:T b:T | undo Move "a.txt" | redo -)",
          R"(a:S b:T | undo Move "b.txt" | redo Move "a.txt")",
          R"(a:S b:S | undo - | redo Move "b.txt")"}},
        {"redo on one drive, a.txt cannot be read where the undo put it (EACCES)", false, {"a.txt", "b.txt"},
         {EACCES, 1, {"S/a.txt"}}, "urruu",
         {R"(a:S b:S | undo - | redo Move 2 Items)",
          R"(a:S b:T | undo Move "b.txt" | redo Move "a.txt" | Failed to redo move: a.txt: {S}/a.txt cannot be read (Permission denied))",
          R"(a:T b:T | undo Move "a.txt" | redo -)",
          R"(a:S b:T | undo Move "b.txt" | redo Move "a.txt")",
          R"(a:S b:S | undo - | redo Move "b.txt")"}},
        {"redo across drives, a.txt cannot be read where the undo put it (EIO)", true, {"a.txt", "b.txt"},
         {EIO, 1, {"S/a.txt"}}, "urruu",
         {R"(a:S b:S | undo - | redo Move 2 Items)",
          R"(a:S b:T | undo Move "b.txt" | redo Move "a.txt" | Failed to redo move: a.txt: {S}/a.txt cannot be read (Input/output error))",
          R"(a:T b:T | undo Move "a.txt" | redo -)",
          R"(a:S b:T | undo Move "b.txt" | redo Move "a.txt")",
          R"(a:S b:S | undo - | redo Move "b.txt")"}},
        {"undo across drives, its copy back cannot be looked at once written (EIO)", true, {"a.txt"},
         {EIO, 0, {"S/a.txt", "S/.lumbra-move-"}, "S/.lumbra-move-"}, "uur",
         {R"(a:T | undo Move "a.txt" | redo - | Failed to undo move: The copy of "a.txt" in "src" cannot be read (Input/output error); every original was kept; it is still at {T}/a.txt)",
          R"(a:S | undo - | redo Move "a.txt")",
          R"(a:T | undo Move "a.txt" | redo -)"}},
        {"undo across drives, its copy back cannot be looked at once written (EACCES)", true, {"a.txt"},
         {EACCES, 0, {"S/a.txt", "S/.lumbra-move-"}, "S/.lumbra-move-"}, "uu",
         {R"(a:T | undo Move "a.txt" | redo - | Failed to undo move: The copy of "a.txt" in "src" cannot be read (Permission denied); every original was kept; it is still at {T}/a.txt)",
          R"(a:S | undo - | redo Move "a.txt")"}},
        {"redo across drives, its copy cannot be looked at once written (ENOTCONN)", true, {"a.txt"},
         {ENOTCONN, 1, {"T/a.txt", "T/.lumbra-move-"}, "T/.lumbra-move-"}, "urru",
         {R"(a:S | undo - | redo Move "a.txt")",
          R"(a:S | undo - | redo Move "a.txt" | Failed to redo move: The copy of "a.txt" in "target" cannot be read (Transport endpoint is not connected); every original was kept; it is still at {S}/a.txt)",
          R"(a:T | undo Move "a.txt" | redo -)",
          R"(a:S | undo - | redo Move "a.txt")"}},
        {"undo across drives, the old folder loses its search permission right after the copy is placed", true,
         {"a.txt"}, {0, 0, {}, {}, true}, "uru",
         {R"(a:S | undo - | redo Move "a.txt")",
          R"(a:T | undo Move "a.txt" | redo -)",
          R"(a:S | undo - | redo Move "a.txt")"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SecondDrive d;
        if (c.acrossDrives && !d.mounted) {
            std::cout << "[ skipped  ] \"" << c.what << "\": no second file system could be mounted (not root)\n";
            continue;
        }
        const std::string target = c.acrossDrives ? d.dst : d.near;
        const auto at = [&](const std::string& rel) { return (rel[0] == 'S' ? d.src : target) + rel.substr(1); };
        for (const auto& item : c.items) platform::test::writeFile(at("S/" + item), item.substr(0, 1));
        const std::string said = lumbra::test::boundByPermissions([&] {
            std::size_t step = 0;
            bool running = false, armed = false, searchTaken = false;
            FileChunkedCopier::Hooks hooks;
            hooks.fault = [&](Step s, const std::string& path) {
                const Fault& f = c.fault;
                if (!running || step != f.during) return 0;
                if (f.searchTakenFromS) {
                    if (!searchTaken && present(at("S/a.txt"))) searchTaken = ::chmod(d.src.c_str(), 0644) == 0;
                    return 0;
                }
                if (!f.armedBy.empty() && !armed) {
                    armed = s == Step::write && path.rfind(at(f.armedBy), 0) == 0;
                    return 0;
                }
                if (s != Step::look) return 0;
                for (const auto& rel : f.at)
                    if (path.rfind(at(rel), 0) == 0) return f.code;
                return 0;
            };
            FileChunkedCopier copier(hooks);
            std::vector<URL> sources;
            for (const auto& item : c.items) sources.push_back(URL::fileURLWithPath(at("S/" + item), false));
            const auto result = copier.perform(sources, URL::fileURLWithPath(target, true), true);
            if (!result.complete() || result.operations.size() != c.items.size()) return std::string("the drop failed\n");
            platform::UndoManager stack;
            std::vector<std::string> errors;
            lumbra::FileUndoManager undo{&stack, {[&](const std::string& m) { errors.push_back(m); }, [] {}, nullptr, hooks,
                                                  [](const URL&) {}}};
            undo.registerMove(result.operations);
            const auto state = [&] {
                std::string told;
                for (const auto& item : c.items) {
                    std::string where;
                    for (const char* folder : {"S", "T"})
                        if (const std::string path = at(std::string(folder) + "/" + item); present(path))
                            where += (where.empty() ? "" : "+") + std::string(folder) +
                                     (contentOf(path) == item.substr(0, 1) ? "" : "(changed)");
                    told += (told.empty() ? "" : " ") + item.substr(0, 1) + ":" + (where.empty() ? "-" : where);
                }
                for (const auto& folder : {d.src, target})
                    for (const auto& name : platform::test::namesIn(folder))
                        if (std::find(c.items.begin(), c.items.end(), name) == c.items.end()) told += " left:" + name;
                told += " | undo " + (stack.canUndo() ? stack.undoActionName() : "-");
                told += " | redo " + (stack.canRedo() ? stack.redoActionName() : "-");
                for (const auto& e : errors) told += " | " + e;
                errors.clear();
                return told + "\n";
            };
            std::string told;
            for (step = 0; step < c.steps.size(); ++step) {
                running = true;
                armed = false;
                if (c.steps[step] == 'u') stack.undo();
                else stack.redo();
                running = false;
                if (searchTaken && ::chmod(d.src.c_str(), 0755) == 0) searchTaken = false;
                told += state();
            }
            return told;
        });
        // Should the bound work not have given it back, the folder is still there to unlock for clean-up.
        ASSERT_EQ(::chmod(d.src.c_str(), 0755), 0);
        std::string expected;
        for (std::string line : c.expect) {
            for (const auto& [key, path] : {std::pair<std::string, std::string>{"{S}", d.src}, {"{T}", target}})
                for (auto k = line.find(key); k != std::string::npos; k = line.find(key)) line.replace(k, 3, path);
            expected += line + "\n";
        }
        EXPECT_EQ(said, expected);
    }
}

// Faults that come and go between every step: each single file-system step of a move, its undo, a
// redo and an undo again (any look, read, write, flush or removal they make) fails once, on one
// drive and across drives, with EACCES, EIO, ESTALE and ENOTCONN in turn (the engine tells them
// apart only from a gone item's ENOENT and ENOTDIR, so every step need not fail with each). Nothing
// is lost, no temporary copy is left, an item is at both places only when an alert (or the drop's
// panel) said so, and once the fault is gone the stack offers only what can be done: undoing all,
// redoing all and undoing all again tells nothing and ends with each item at one place.
TEST(FileUndo, FaultsThatComeAndGoLoseNothingAndLeaveNoStepThatCannotBeDone) {
    using Step = FileChunkedCopier::Step;
    const std::vector<std::string> items = {"a.txt", "b.txt"};
    const int codes[] = {EACCES, EIO, ESTALE, ENOTCONN};
    for (const bool acrossDrives : {false, true}) {
        // The steps the sequence makes without a fault; then each of them fails in its turn.
        std::size_t steps = 0;
        for (std::size_t failing = 0; failing == 0 || failing <= steps; ++failing) {
            const bool counting = failing == 0;
            const int code = codes[failing % 4];
            SCOPED_TRACE(std::string(acrossDrives ? "across drives, " : "one drive, ") + std::strerror(code) +
                         ", step " + std::to_string(failing) + " failing");
            SecondDrive d;
            if (acrossDrives && !d.mounted) GTEST_SKIP() << "no second file system could be mounted (not root)";
            const std::string target = acrossDrives ? d.dst : d.near;
            std::vector<URL> sources;
            for (const auto& item : items)
                sources.push_back(URL::fileURLWithPath(platform::test::writeFile(d.src + "/" + item, item), false));
            std::size_t calls = 0;
            bool running = false;
            FileChunkedCopier::Hooks hooks;
            hooks.fault = [&](Step, const std::string&) {
                if (!running) return 0;
                return ++calls == failing ? code : 0;
            };
            FileChunkedCopier copier(hooks);
            running = true;
            const auto result = copier.perform(sources, URL::fileURLWithPath(target, true), true);
            platform::UndoManager stack;
            std::vector<std::string> errors;
            lumbra::FileUndoManager undo{&stack, {[&](const std::string& m) { errors.push_back(m); }, [] {}, nullptr,
                                                  hooks, [](const URL&) {}}};
            undo.registerMove(result.operations);
            // The drop's panel tells of an original kept beside its copy.
            bool bothSaid = result.error || !result.notRemoved.empty() || !result.partlyMoved.empty();
            const auto check = [&](const std::string& when) {
                for (const auto& e : errors) bothSaid = bothSaid || e.find("It is now at both places.") != std::string::npos;
                for (const auto& item : items) {
                    const bool inS = present(d.src + "/" + item), inT = present(target + "/" + item);
                    EXPECT_TRUE(inS || inT) << item << " is lost " << when;
                    for (const auto& path : {d.src + "/" + item, target + "/" + item})
                        EXPECT_EQ(present(path) ? contentOf(path) : item, item) << path << " " << when;
                    EXPECT_TRUE(!(inS && inT) || bothSaid) << item << " is at both places unsaid " << when;
                }
                for (const auto& folder : {d.src, target})
                    for (const auto& name : platform::test::namesIn(folder))
                        EXPECT_NE(std::find(items.begin(), items.end(), name), items.end())
                            << name << " is left in " << folder << " " << when;
            };
            check("after the drop");
            for (const char step : std::string("uru")) {
                if (step == 'u') stack.undo();
                else stack.redo();
                check(std::string("after ") + step);
            }
            running = false;
            if (counting) {
                steps = calls;
                ASSERT_GT(steps, 10u);
                EXPECT_TRUE(errors.empty());
            }
            errors.clear();
            for (const char drain : std::string("uru")) {
                for (int guard = 0; guard < 8 && (drain == 'u' ? stack.canUndo() : stack.canRedo()); ++guard) {
                    if (drain == 'u') stack.undo();
                    else stack.redo();
                }
                std::string told;
                for (const auto& e : errors) told += e + "\n";
                EXPECT_EQ(told, "") << "once the fault is gone, draining " << drain;
                errors.clear();
                check(std::string("draining ") + drain);
            }
            for (const auto& item : items)
                EXPECT_NE(present(d.src + "/" + item), present(target + "/" + item)) << item << " ends at one place";
            if (HasFailure()) return;
        }
    }
}
