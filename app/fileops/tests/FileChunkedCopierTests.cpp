// The copy and move engine and its progress: the "nothing is ever lost" cases on temporary trees,
// with failures injected through the engine's seams (tests may run as root, which permissions do
// not stop). Its undo, and the faults on a second file system, are the tiles' tests.

#include "app/fileops/DropProgressTracker.h"
#include "app/fileops/FileChunkedCopier.h"
#include "app/fileops/tests/EngineTree.h"

#include "platform/core/FileOps.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>

namespace {

using lumbra::FileChunkedCopier;
using lumbra::FileOperation;
using lumbra::FileOperationType;
using platform::URL;

using lumbra::test::contentOf;
using lumbra::test::EngineTree;
using lumbra::test::present;

}  // namespace

TEST(FileEngine, TakenNamesGetTheNextFreeNameAlsoWhenTakenAtTheLastMoment) {
    EngineTree t;
    platform::test::writeFile(t.dst + "/report.pdf", "old");
    platform::test::writeFile(t.dst + "/archive.tar.gz", "old");
    const URL report = t.file("report.pdf", "new"), archive = t.file("archive.tar.gz", "new");
    const URL racy = t.file("racy.txt", "new");
    FileChunkedCopier::Hooks hooks;
    // Something else creates racy.txt right after the free-name check.
    hooks.fault = [&](FileChunkedCopier::Step step, const std::string& path) {
        if (step == FileChunkedCopier::Step::createFile && path == t.dst + "/racy.txt" && !present(path))
            platform::test::writeFile(path, "theirs");
        return 0;
    };
    FileChunkedCopier copier(hooks);
    auto result = copier.perform({report, archive, racy}, t.folder(), false);
    ASSERT_TRUE(result.complete());
    ASSERT_EQ(result.operations.size(), 3u);
    EXPECT_EQ(result.operations[0].destinationURL.path(), t.dst + "/report-1.pdf");
    EXPECT_EQ(result.operations[1].destinationURL.path(), t.dst + "/archive.tar-1.gz");
    EXPECT_EQ(result.operations[2].destinationURL.path(), t.dst + "/racy-1.txt");
    EXPECT_EQ(contentOf(t.dst + "/report.pdf"), "old");
    EXPECT_EQ(contentOf(t.dst + "/racy.txt"), "theirs");
    EXPECT_EQ(contentOf(t.dst + "/racy-1.txt"), "new");
    EXPECT_EQ(FileChunkedCopier::candidateName("Photos", 1), "Photos-1");
}

TEST(FileEngine, VanishedFifoAndSelfNestedSourcesAreSkippedAndNamed) {
    EngineTree t;
    const URL gone = URL::fileURLWithPath(t.src + "/gone.txt", false);
    ASSERT_EQ(::mkfifo((t.src + "/pipe").c_str(), 0600), 0);
    const URL pipe = URL::fileURLWithPath(t.src + "/pipe", false);
    const URL ok = t.file("ok.txt");
    const URL self = URL::fileURLWithPath(t.home, true);  // dst lies inside it
    FileChunkedCopier copier;
    auto result = copier.perform({gone, pipe, self, ok}, t.folder(), true);
    ASSERT_TRUE(result.complete());
    ASSERT_EQ(result.operations.size(), 1u) << "no record for what was skipped";
    EXPECT_EQ(result.vanished, std::vector<URL>{gone}) << "not left out: it is nowhere to leave";
    ASSERT_EQ(result.skipped.size(), 2u);
    EXPECT_EQ(result.skipped[0].first, pipe);
    EXPECT_EQ(result.skipped[1].first, self);
    EXPECT_TRUE(present(t.src + "/pipe"));
    EXPECT_FALSE(present(t.dst + "/pipe"));
}

TEST(FileEngine, AFailureStopsAtItsItemRemovesThePartAndReturnsWhatIsDone) {
    struct Case {
        const char* what;
        bool move;
        bool folderItem;
        bool reading = false;  // the failure is reading a source entry, not writing the target
    };
    for (const Case& c : {Case{"copy of files", false, false}, Case{"move of a folder across devices", true, true},
                          Case{"move of a folder with an entry that cannot be read", true, true, true}}) {
        EngineTree t;
        const URL first = t.file("first.txt");
        URL second = t.file("second.txt");
        if (c.folderItem) {
            platform::test::writeFile(t.src + "/box/a.txt", "a");
            platform::test::writeFile(t.src + "/box/b.txt", "b");
            second = URL::fileURLWithPath(t.src + "/box", true);
        }
        const URL third = t.file("third.txt");
        FileChunkedCopier::Hooks hooks;
        hooks.sameVolume = [](const std::string&, const std::string&) { return false; };
        const std::string failing = c.reading ? t.src + "/box/b.txt" : c.folderItem ? t.dst + "/box/b.txt" : t.dst + "/second.txt";
        const auto failingStep = c.reading ? FileChunkedCopier::Step::read : FileChunkedCopier::Step::createFile;
        hooks.fault = [&](FileChunkedCopier::Step step, const std::string& path) {
            return step == failingStep && path == failing ? EACCES : 0;
        };
        FileChunkedCopier copier(hooks);
        auto result = copier.perform({first, second, third}, t.folder(), c.move);
        ASSERT_TRUE(result.error) << c.what;
        EXPECT_EQ(result.failedItem, second) << c.what;
        EXPECT_NE(result.error->localizedDescription().find(second.lastPathComponent()), std::string::npos)
            << result.error->localizedDescription();
        EXPECT_NE(result.error->localizedDescription().find("dst"), std::string::npos) << "names the folder";
        if (c.reading) {
            EXPECT_EQ(result.error->localizedDescription(),
                      "Could not move \"box\" into \"dst\": \"box/b.txt\" cannot be read (Permission denied)");
            EXPECT_EQ(result.unreadable, URL::fileURLWithPath(failing, false));
        } else {
            EXPECT_FALSE(result.unreadable) << "the target failed, not a source";
        }
        ASSERT_EQ(result.operations.size(), 1u) << c.what;
        EXPECT_EQ(result.operations[0].type, FileOperationType::copy) << "a stopped move removes no source";
        EXPECT_TRUE(present(t.dst + "/first.txt"));
        EXPECT_FALSE(present(t.dst + "/second.txt") || present(t.dst + "/box")) << "the partial copy is gone";
        EXPECT_FALSE(present(t.dst + "/third.txt"));
        EXPECT_TRUE(present(first.path()) && present(second.path()) && present(third.path())) << c.what;
    }
}

TEST(FileEngine, MovesAcrossDevicesCopyAllThenRemoveAndKeepWhatCannotBeRemoved) {
    EngineTree t;
    const URL a = t.file("a.txt", "A"), b = t.file("b.txt", "B");
    platform::test::writeFile(t.src + "/tree/inner/deep.txt", "D");
    ASSERT_EQ(::symlink("inner/deep.txt", (t.src + "/tree/link").c_str()), 0);
    const URL tree = URL::fileURLWithPath(t.src + "/tree", true);
    FileChunkedCopier::Hooks hooks;
    hooks.sameVolume = [](const std::string&, const std::string&) { return false; };
    hooks.fault = [&](FileChunkedCopier::Step step, const std::string& path) {
        return step == FileChunkedCopier::Step::removeSource && path == b.path() ? EACCES : 0;
    };
    FileChunkedCopier copier(hooks);
    auto result = copier.perform({a, b, tree}, t.folder(), true);
    ASSERT_TRUE(result.complete());
    ASSERT_EQ(result.operations.size(), 3u);
    EXPECT_EQ(result.operations[0].type, FileOperationType::move);
    EXPECT_EQ(result.operations[1].type, FileOperationType::copy) << "its source stayed";
    ASSERT_EQ(result.notRemoved.size(), 1u);
    EXPECT_EQ(result.notRemoved[0].first, b);
    EXPECT_FALSE(present(a.path()));
    EXPECT_TRUE(present(b.path()));
    EXPECT_FALSE(present(tree.path()));
    EXPECT_EQ(contentOf(t.dst + "/tree/inner/deep.txt"), "D");
    char target[64] = {};
    ASSERT_GT(::readlink((t.dst + "/tree/link").c_str(), target, sizeof target - 1), 0) << "a link is copied as a link";
    EXPECT_STREQ(target, "inner/deep.txt");
}

TEST(FileEngine, ARenameRefusedByTheSourceFolderBecomesACopyAndRemove) {
    EngineTree t;
    const URL a = t.file("a.txt", "A");
    FileChunkedCopier::Hooks hooks;
    hooks.fault = [&](FileChunkedCopier::Step step, const std::string&) {
        return step == FileChunkedCopier::Step::rename || step == FileChunkedCopier::Step::removeSource ? EACCES : 0;
    };
    FileChunkedCopier copier(hooks);
    auto result = copier.perform({a}, t.folder(), true);
    ASSERT_TRUE(result.complete());
    ASSERT_EQ(result.operations.size(), 1u);
    EXPECT_EQ(result.operations[0].type, FileOperationType::copy);
    EXPECT_EQ(result.notRemoved.size(), 1u);
    EXPECT_EQ(contentOf(t.dst + "/a.txt"), "A");
    EXPECT_EQ(contentOf(a.path()), "A");
}

TEST(FileEngine, CancelMidRunReturnsTheCompletedItems) {
    EngineTree t;
    const URL a = t.file("a.txt"), b = t.file("b.txt"), c = t.file("c.txt");
    FileChunkedCopier* self = nullptr;
    FileChunkedCopier::Hooks hooks;
    hooks.sameVolume = [](const std::string&, const std::string&) { return false; };
    hooks.fault = [&](FileChunkedCopier::Step step, const std::string& path) {
        if (step == FileChunkedCopier::Step::write && path == t.dst + "/b.txt") self->cancel();
        return 0;
    };
    FileChunkedCopier copier(hooks);
    self = &copier;
    auto result = copier.perform({a, b, c}, t.folder(), true);
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.error);
    ASSERT_EQ(result.operations.size(), 1u);
    EXPECT_FALSE(present(t.dst + "/b.txt"));
    EXPECT_TRUE(present(a.path()) && present(b.path())) << "no source removed after a cancel";
    // The next run is not affected by the old cancel.
    EXPECT_TRUE(copier.perform({c}, t.folder(), false).complete());
}

TEST(FileEngine, ChunkCopiesKeepModeTimeAndUserAttributesButNoSetuid) {
    EngineTree t;
    const URL a = t.file("tool.sh", "#!/bin/sh\n");
    ASSERT_EQ(::chmod(a.path().c_str(), 04751), 0);
    const bool xattrs = ::setxattr(a.path().c_str(), "user.xdg.origin.url", "https://example.org/x", 21, 0) == 0;
    timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, a.path().c_str(), times, 0), 0);
    FileChunkedCopier::Hooks hooks;
    hooks.sameVolume = [](const std::string&, const std::string&) { return false; };
    FileChunkedCopier copier(hooks);
    ASSERT_TRUE(copier.perform({a}, t.folder(), true).complete());
    struct stat st {};
    ASSERT_EQ(::stat((t.dst + "/tool.sh").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0751u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1600000000);
    if (xattrs) {
        char value[64] = {};
        EXPECT_EQ(::getxattr((t.dst + "/tool.sh").c_str(), "user.xdg.origin.url", value, sizeof value), 21);
        EXPECT_STREQ(value, "https://example.org/x");
    }
}

TEST(FileEngine, ProgressIsThrottledAndReachesTheSinkOnTheMainQueue) {
    std::vector<double> seen;
    lumbra::DropProgressTracker tracker;
    bool cancelled = false;
    tracker.start([&] { cancelled = true; }, [&](double f) { seen.push_back(f); });
    for (double v : {0.001, 0.003, 0.0061, 0.5, 0.502, 1.0, 1.0}) tracker.update(v);
    platform::test::drainMainQueue();
    EXPECT_EQ(seen, (std::vector<double>{0.001, 0.0061, 0.5, 0.999, 0.999}));
    tracker.cancel();
    EXPECT_TRUE(cancelled);
    bool cleared = false;
    tracker.finish([&] { cleared = true; });
    EXPECT_FALSE(tracker.hasCancel());
    platform::test::drainMainQueue();
    EXPECT_TRUE(cleared);
}

// A copier reports to the tracker it was given: the process's pill sees nothing of it.
TEST(FileEngine, ACopiersProgressGoesToItsOwnTracker) {
    EngineTree t;
    const URL a = t.file("a.txt", std::string(3000, 'a')), b = t.file("b.txt", std::string(1000, 'b'));
    lumbra::DropProgressTracker own;
    std::vector<double> seen, seenByProcess;
    own.start(nullptr, [&](double f) { seen.push_back(f); });
    auto& process = lumbra::DropProgressTracker::shared();
    process.start(nullptr, [&](double f) { seenByProcess.push_back(f); });
    FileChunkedCopier::Hooks hooks;
    hooks.sameVolume = [](const std::string&, const std::string&) { return false; };
    FileChunkedCopier copier(hooks, own);
    const auto result = copier.perform({a, b}, t.folder(), /*move=*/false, 4000);
    platform::test::drainMainQueue();
    process.finish();
    platform::test::drainMainQueue();
    EXPECT_TRUE(result.complete());
    EXPECT_EQ(seen, (std::vector<double>{0.75, 0.999}));
    EXPECT_TRUE(seenByProcess.empty());
}

namespace {

// The source and target folders, empty: a table's rows share the test's home.
EngineTree freshTree() {
    const std::string home = platform::test::tempHome();
    std::filesystem::remove_all(home + "/src");
    std::filesystem::remove_all(home + "/dst");
    return EngineTree();
}

// Sets or clears the append-only flag of a folder; false where the file system has no such flag.
bool setAppendOnly(const std::string& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}

}  // namespace

// A moved item whose source cannot go whole is not touched at all: its original stays whole beside
// its copy, and the words say where it stayed. Run where permission bits bind (a root run drops the
// capabilities that override them for the step).
TEST(FileEngine, AMoveThatCannotRemoveAllOfItsSourceRemovesNothing) {
    // How `locked` is made to refuse: read-only, sticky and another user's, append-only (which
    // still grants write permission), or a second file system mounted there.
    enum class Lock { readOnly, sticky, appendOnly, mounted };
    struct Case {
        const char* what;
        std::string source;               // below src
        std::vector<std::string> files;   // below src, each holding its own name
        std::string locked;               // below src
        Lock lock;
        bool otherDrive;
    } cases[] = {
        {"a folder in a read-only folder, on one drive", "P/F", {"P/F/a.txt", "P/F/sub/b.txt"}, "P", Lock::readOnly, false},
        {"a folder with a read-only sub-folder, across drives", "F", {"F/a.txt", "F/ro/b.txt", "F/z.txt"}, "F/ro", Lock::readOnly, true},
        {"another user's folder in a sticky folder", "P/F", {"P/F/a.txt"}, "P", Lock::sticky, false},
        {"a folder in an append-only folder, across drives", "P/F", {"P/F/a.txt", "P/F/sub/b.txt"}, "P", Lock::appendOnly, true},
        {"a folder in an append-only folder, on one drive (the rename is refused)", "P/F", {"P/F/a.txt"}, "P",
         Lock::appendOnly, false},
        {"a folder with a drive mounted inside it, across drives", "F", {"F/a.txt", "F/m/c.txt"}, "F/m", Lock::mounted, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EngineTree t = freshTree();
        const std::string locked = t.src + "/" + c.locked;
        if (c.lock == Lock::mounted) {
            (void)platform::FileOps::createDirectories(locked);
            if (::geteuid() != 0 || ::mount("tmpfs", locked.c_str(), "tmpfs", 0, "size=4m,mode=0755") != 0) {
                std::cout << "[ skipped  ] \"" << c.what << "\": mounting a second file system needs root\n";
                continue;
            }
        }
        for (const auto& f : c.files) platform::test::writeFile(t.src + "/" + f, f);
        if (c.lock == Lock::appendOnly) {
            if (!setAppendOnly(locked, true)) {
                std::cout << "[ skipped  ] \"" << c.what << "\": the append-only flag needs root and a file system that keeps it\n";
                continue;
            }
        } else if (c.lock == Lock::sticky) {
            if (::geteuid() != 0) {
                std::cout << "[ skipped  ] \"" << c.what << "\": giving the folder to another user needs root\n";
                continue;
            }
            // Everything below P belongs to nobody; P is sticky and open to all, as /tmp is.
            const uid_t nobody = 65534;
            for (const auto& f : c.files) ASSERT_EQ(::chown((t.src + "/" + f).c_str(), nobody, nobody), 0);
            ASSERT_EQ(::chown((t.src + "/" + c.source).c_str(), nobody, nobody), 0);
            ASSERT_EQ(::chmod((t.src + "/" + c.source).c_str(), 0777), 0);
            ASSERT_EQ(::chown(locked.c_str(), nobody, nobody), 0);
            ASSERT_EQ(::chmod(locked.c_str(), 01777), 0);
        } else if (c.lock == Lock::readOnly) {
            ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
        }
        const URL source = URL::fileURLWithPath(t.src + "/" + c.source, true);
        const std::string said = lumbra::test::boundByPermissions([&] {
            FileChunkedCopier::Hooks hooks;
            if (c.otherDrive) hooks.sameVolume = [](const std::string&, const std::string&) { return false; };
            lumbra::DropProgressTracker tracker;
            FileChunkedCopier copier(hooks, tracker);
            const auto result = copier.perform({source}, t.folder(), true);
            std::string told = result.complete() ? "complete" : "stopped";
            for (const auto& op : result.operations) told += op.type == FileOperationType::copy ? " copy" : " move";
            for (const auto& [url, error] : result.notRemoved) told += " | " + error.localizedDescription();
            return told;
        });
        if (c.lock == Lock::appendOnly) {
            ASSERT_TRUE(setAppendOnly(locked, false));
        } else if (c.lock != Lock::mounted) {
            ASSERT_EQ(::chmod(locked.c_str(), 0755), 0);
        }
        // The mounted drive's contents were copied, and are all still there.
        for (const auto& f : c.files) {
            EXPECT_EQ(present(t.src + "/" + f) ? contentOf(t.src + "/" + f) : "<missing>", f) << "the original stays whole";
            const std::string copied = t.dst + "/" + f.substr(c.source.size() - 1);
            EXPECT_EQ(present(copied) ? contentOf(copied) : "<missing>", f) << "beside its copy";
        }
        if (c.lock == Lock::mounted) {
            ASSERT_EQ(::umount2(locked.c_str(), MNT_DETACH), 0);
        }
        const std::string parent = c.source.find('/') == std::string::npos ? "src" : c.source.substr(0, c.source.find('/'));
        EXPECT_EQ(said.rfind("complete copy | Could not remove the original of \"F\" from \"" + parent + "\" (", 0), 0u)
            << said;
        EXPECT_NE(said.find("it stayed whole, beside its copy"), std::string::npos) << said;
    }
}

TEST(FileEngine, AFoldersTagsAndCommentGoWithItsCopyAndItsMoveToAnotherDrive) {
    for (const bool move : {false, true}) {
        SCOPED_TRACE(move ? "move" : "copy");
        const EngineTree t = freshTree();
        const std::string box = t.src + "/box";
        platform::test::writeFile(box + "/inner/x.txt", "x");
        if (::setxattr(box.c_str(), "user.xdg.tags", "trip,2024", 9, 0) != 0)
            GTEST_SKIP() << "the test's file system keeps no user attributes on folders: " << std::strerror(errno);
        ASSERT_EQ(::setxattr((box + "/inner").c_str(), "user.xdg.comment", "maps", 4, 0), 0);
        FileChunkedCopier::Hooks hooks;
        hooks.sameVolume = [](const std::string&, const std::string&) { return false; };
        FileChunkedCopier copier(hooks);
        ASSERT_TRUE(copier.perform({URL::fileURLWithPath(box, true)}, t.folder(), move).complete());
        EXPECT_EQ(present(box), !move);
        char value[32] = {};
        EXPECT_EQ(::getxattr((t.dst + "/box").c_str(), "user.xdg.tags", value, sizeof value), 9);
        EXPECT_STREQ(value, "trip,2024");
        std::fill(std::begin(value), std::end(value), '\0');
        EXPECT_EQ(::getxattr((t.dst + "/box/inner").c_str(), "user.xdg.comment", value, sizeof value), 4);
        EXPECT_STREQ(value, "maps");
    }
}

// What a run tells is what is on the disk: an original another program took away is not said to
// be kept, a FIFO is left out by name and its folder is not called changed, a copy that may match
// neither version of a moved file is removed (a copied one is named), and an original that stays
// is named from where it stays.
TEST(FileEngine, WhatStaysGoesOrIsLeftOutIsToldAsItIs) {
    using Step = FileChunkedCopier::Step;
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // below src
        std::string source;                                      // below src
        bool move;
        Step step;  // where `act` runs, once
        std::function<void(EngineTree&, const std::string& path)> act;  // `path`: the step's
        int code;  // the step's failure, or 0
        std::size_t operations;
        std::size_t gone, changed, incomplete;
        std::string notRemoved;  // the start of the only notRemoved text, or empty: none
        std::string skipped;     // the last name of the only skipped item, or empty: none
        std::vector<std::pair<std::string, std::optional<std::string>>> expect;  // below home
        std::string partlyMoved = {};  // the start of the only partlyMoved text, or empty: none
        // The only vanished item or entry, below src ("box/?": whichever entry of box), or empty: none.
        std::string vanished = {};
        bool oneDrive = false;  // a move is tried as a rename first (a step of its own)
        FileOperationType type = FileOperationType::copy;
    };
    const Case cases[] = {
        {"a folder another program removes during the move",
         {{"box/a.txt", "a"}}, "box", true, Step::flush,
         [](EngineTree& t, const std::string&) { ASSERT_TRUE(platform::FileOps::removeItem(t.src + "/box")); }, 0, 1, 1, 0, 0, "", "",
         {{"dst/box/a.txt", "a"}, {"src/box", std::nullopt}}},
        {"a folder holding a FIFO",
         {{"box/a.txt", "a"}}, "box", true, Step::createFolder,
         [](EngineTree& t, const std::string&) { ASSERT_EQ(::mkfifo((t.src + "/box/pipe").c_str(), 0600), 0); }, 0, 1, 0, 0, 0,
         "\"box\" stayed where it was, beside its copy: \"box\" holds \"pipe\", which cannot be copied", "pipe",
         {{"src/box/a.txt", "a"}, {"dst/box/a.txt", "a"}, {"dst/box/pipe", std::nullopt}}},
        {"a file that shrinks while it is moved",
         {{"big.bin", "0123456789abcdefghij"}}, "big.bin", true, Step::write,
         [](EngineTree& t, const std::string&) { ASSERT_EQ(::truncate((t.src + "/big.bin").c_str(), 5), 0); }, 0, 0, 0, 1, 0, "", "",
         {{"src/big.bin", "01234"}, {"dst/big.bin", std::nullopt}}},
        {"a file cut short while it is copied",
         {{"log.txt", "one"}}, "log.txt", false, Step::write,
         [](EngineTree& t, const std::string&) { ASSERT_EQ(::truncate((t.src + "/log.txt").c_str(), 2), 0); }, 0, 1, 0, 0, 1, "", "",
         {{"src/log.txt", "on"}, {"dst/log.txt", "one"}}},
        {"an original that cannot be removed",
         {{"a.txt", "a"}}, "a.txt", true, Step::removeSource, nullptr, EACCES, 1, 0, 0, 0,
         "Could not remove the original of \"a.txt\" from \"src\" (Permission denied); it stayed whole, beside its copy", "",
         {{"src/a.txt", "a"}, {"dst/a.txt", "a"}}},
        {"a program writing into a folder while it is removed",
         {{"box/a.txt", "a"}, {"box/b.txt", "b"}}, "box", true, Step::removeEntry,
         [](EngineTree& t, const std::string&) { platform::test::writeFile(t.src + "/box/new.txt", "fresh"); }, 0, 1, 0, 0, 0, "", "",
         {{"src/box/new.txt", "fresh"}, {"src/box/a.txt", std::nullopt}, {"dst/box/a.txt", "a"}, {"dst/box/b.txt", "b"}},
         "Only part of the original of \"box\" could be removed from \"src\" (it gained items during the move); what is "
         "left of it stayed there, and its copy is whole"},
        {"an entry another program removes while its folder is copied",
         {{"box/a.txt", "a"}, {"box/b.txt", "b"}}, "box", false, Step::createFile,
         [](EngineTree& t, const std::string& path) {
             // The other of the two goes, whichever the walk reaches first.
             const std::string other = path.ends_with("/a.txt") ? "b.txt" : "a.txt";
             ASSERT_EQ(::unlink((t.src + "/box/" + other).c_str()), 0);
         },
         0, 1, 0, 0, 0, "", "", {}, "", "box/?"},
        {"an entry another program removes just before it is opened",
         {{"box/a.txt", "a"}, {"box/b.txt", "b"}}, "box", true, Step::createFile,
         [](EngineTree& t, const std::string& path) {
             ASSERT_EQ(::unlink((t.src + "/box/" + platform::URL::fileURLWithPath(path, false).lastPathComponent()).c_str()), 0);
         },
         0, 1, 0, 0, 0, "", "", {{"src/box", std::nullopt}}, "", "box/?", false, FileOperationType::move},
        {"a file another program removes just before it is opened",
         {{"f.txt", "f"}}, "f.txt", false, Step::createFile,
         [](EngineTree& t, const std::string&) { ASSERT_EQ(::unlink((t.src + "/f.txt").c_str()), 0); }, 0, 0, 0, 0, 0, "", "",
         {{"dst/f.txt", std::nullopt}}, "", "f.txt"},
        {"a folder another program removes just before it is listed",
         {{"box/a.txt", "a"}}, "box", true, Step::createFolder,
         [](EngineTree& t, const std::string&) { ASSERT_TRUE(platform::FileOps::removeItem(t.src + "/box")); }, 0, 0, 0, 0, 0,
         "", "", {{"dst/box", std::nullopt}}, "", "box"},
        {"an item another program removes between the run's first look at it and its copy",
         {{"box/a.txt", "a"}}, "box", true, Step::rename,
         [](EngineTree& t, const std::string&) { ASSERT_TRUE(platform::FileOps::removeItem(t.src + "/box")); }, EXDEV, 0, 0, 0,
         0, "", "", {{"dst/box", std::nullopt}}, "", "box", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EngineTree t = freshTree();
        for (const auto& [rel, bytes] : c.files) platform::test::writeFile(t.src + "/" + rel, bytes);
        bool done = false;
        FileChunkedCopier::Hooks hooks;
        hooks.sameVolume = [&](const std::string&, const std::string&) { return c.oneDrive; };
        hooks.fault = [&](Step step, const std::string& path) {
            if (step != c.step || done) return 0;
            done = true;
            if (c.act) c.act(t, path);
            return c.code;
        };
        FileChunkedCopier copier(hooks);
        const URL source = URL::fileURLWithPath(t.src + "/" + c.source, false);
        const auto result = copier.perform({source}, t.folder(), c.move);
        EXPECT_TRUE(result.complete()) << (result.error ? result.error->localizedDescription() : "cancelled");
        ASSERT_EQ(result.operations.size(), c.operations);
        for (const auto& op : result.operations) EXPECT_EQ(op.type, c.type);
        EXPECT_EQ(result.originalGone.size(), c.gone);
        EXPECT_EQ(result.changed.size(), c.changed);
        EXPECT_EQ(result.incomplete.size(), c.incomplete);
        for (const auto& url : result.originalGone) EXPECT_EQ(url, source);
        for (const auto& url : result.incomplete) EXPECT_EQ(url, source);
        if (c.notRemoved.empty()) {
            EXPECT_TRUE(result.notRemoved.empty());
        } else {
            ASSERT_EQ(result.notRemoved.size(), 1u);
            EXPECT_EQ(result.notRemoved[0].second.localizedDescription().rfind(c.notRemoved, 0), 0u)
                << result.notRemoved[0].second.localizedDescription();
        }
        if (c.skipped.empty()) {
            EXPECT_TRUE(result.skipped.empty());
        } else {
            ASSERT_EQ(result.skipped.size(), 1u);
            EXPECT_EQ(result.skipped[0].first.lastPathComponent(), c.skipped);
        }
        if (c.partlyMoved.empty()) {
            EXPECT_TRUE(result.partlyMoved.empty());
        } else {
            ASSERT_EQ(result.partlyMoved.size(), 1u);
            EXPECT_EQ(result.partlyMoved[0].first, source);
            EXPECT_EQ(result.partlyMoved[0].second.localizedDescription().rfind(c.partlyMoved, 0), 0u)
                << result.partlyMoved[0].second.localizedDescription();
        }
        ASSERT_EQ(result.vanished.size(), c.vanished.empty() ? 0u : 1u);
        if (!c.vanished.empty()) {
            // "?": whichever of the entries went; its copy must not exist either.
            std::string rel = c.vanished;
            if (rel.ends_with("?")) rel = rel.substr(0, rel.size() - 1) + result.vanished[0].lastPathComponent();
            EXPECT_EQ(result.vanished[0].path(), t.src + "/" + rel);
            EXPECT_FALSE(present(t.dst + "/" + rel));
            if (rel == c.source) {
                EXPECT_EQ(result.vanished[0], source) << "the item is named as it was given";
            }
        }
        for (const auto& [rel, bytes] : c.expect) {
            const std::string path = t.home + "/" + rel;
            if (bytes) EXPECT_EQ(present(path) ? contentOf(path) : "<missing>", *bytes) << rel;
            else EXPECT_FALSE(present(path)) << rel << " should not exist";
        }
    }
}

// An attribute the target refuses (no room for attributes, or no support) is not dropped without a
// word: the item is named with what its copy lacks, and a move of it still goes, as the copy holds
// all of its content. Any other failure to set one (an I/O error) is the item's failure: the run
// stops there and its original stays, attributes and all.
TEST(FileEngine, AttributesTheTargetRefusesAreToldAndTheItemStillGoes) {
    struct Case {
        const char* what;
        std::string item;     // below src
        std::string carrier;  // below src: the file or folder holding the attributes
        bool move;
        int refusal;
    } cases[] = {
        {"a moved file, no room for its attributes", "a.txt", "a.txt", true, ENOSPC},
        {"a copied folder, no support for attributes on one of its entries", "box", "box/inner", false, ENOTSUP},
        {"a moved file, an I/O error setting its attributes", "a.txt", "a.txt", true, EIO},
        {"a moved folder, an I/O error setting an entry's attributes", "box", "box/inner", true, EIO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EngineTree t = freshTree();
        platform::test::writeFile(t.src + "/box/inner/x.txt", "x");
        platform::test::writeFile(t.src + "/a.txt", "a");
        const std::string carrier = t.src + "/" + c.carrier;
        if (::setxattr(carrier.c_str(), "user.xdg.tags", "trip", 4, 0) != 0 ||
            ::setxattr(carrier.c_str(), "user.xdg.origin.url", "https://example.org/a", 21, 0) != 0)
            GTEST_SKIP() << "the test's file system keeps no user attributes: " << std::strerror(errno);
        FileChunkedCopier::Hooks hooks;
        hooks.sameVolume = [](const std::string&, const std::string&) { return false; };
        hooks.fault = [&](FileChunkedCopier::Step step, const std::string& path) {
            return step == FileChunkedCopier::Step::attribute && path == t.dst + "/" + c.carrier ? c.refusal : 0;
        };
        FileChunkedCopier copier(hooks);
        const URL item = URL::fileURLWithPath(t.src + "/" + c.item, false);
        const auto result = copier.perform({item}, t.folder(), c.move);
        if (c.refusal == EIO) {
            ASSERT_TRUE(result.error);
            EXPECT_EQ(result.error->localizedDescription(), "Could not move \"" + c.item + "\" into \"dst\": Input/output error");
            EXPECT_TRUE(result.operations.empty() && result.attributesLost.empty());
            EXPECT_FALSE(present(t.dst + "/" + c.item)) << "no partial copy";
            char value[8] = {};
            EXPECT_EQ(::getxattr(carrier.c_str(), "user.xdg.tags", value, sizeof value), 4) << "the original keeps them";
            continue;
        }
        ASSERT_TRUE(result.complete());
        ASSERT_EQ(result.operations.size(), 1u);
        EXPECT_EQ(result.operations[0].type, c.move ? FileOperationType::move : FileOperationType::copy);
        ASSERT_EQ(result.attributesLost.size(), 1u);
        EXPECT_EQ(result.attributesLost[0].first, item) << "the item is named, not the entry inside it";
        EXPECT_NE(result.attributesLost[0].second.find("user.xdg.tags"), std::string::npos) << result.attributesLost[0].second;
        EXPECT_NE(result.attributesLost[0].second.find("user.xdg.origin.url"), std::string::npos);
        EXPECT_EQ(present(t.src + "/" + c.item), !c.move);
        EXPECT_TRUE(present(t.dst + "/" + c.carrier));
    }
}

// A read-only file's "user." attributes (its download address, its tags) go with its copy and its
// move, on one drive and onto another, also when a user (not root) runs the engine: the kernel asks
// write permission of the file for them, which the copy has until it gets the file's own mode. A
// file the user cannot read at all is not copied, and its original stays with its attributes.
TEST(FileEngine, AReadOnlyFilesAttributesGoWithItsCopyAndItsMove) {
    const std::vector<std::pair<std::string, std::string>> attributes = {
        {"user.xdg.origin.url", "https://example.org/f.pdf"}, {"user.xdg.tags", "trip,2024"}};
    // As root too where the test runs as root; a root run drops the capabilities that override
    // permission bits to run as a user.
    std::vector<bool> users{true};
    if (::geteuid() == 0) users.push_back(false);
    for (const bool asUser : users)
        for (const mode_t mode : {0444u, 0400u, 0000u})
            for (const bool move : {false, true})
                for (const bool otherDrive : {false, true}) {
                    const std::string what = std::string(move ? "move" : "copy") + " of a " +
                                             (mode == 0444 ? "0444" : mode == 0400 ? "0400" : "0000") + " file " +
                                             (otherDrive ? "onto another drive" : "on one drive") + (asUser ? ", as a user" : ", as root");
                    SCOPED_TRACE(what);
                    const EngineTree t = freshTree();
                    const std::string other = t.home + "/other";
                    (void)platform::FileOps::createDirectories(other);
                    // Another drive: a tmpfs where the test may mount one (root), else the volume seam.
                    const bool mounted = otherDrive && ::geteuid() == 0 &&
                                         ::mount("tmpfs", other.c_str(), "tmpfs", 0, "size=4m,mode=0755") == 0;
                    const std::string target = otherDrive ? other : t.dst;
                    const std::string original = platform::test::writeFile(t.src + "/F.pdf", "pdf");
                    bool kept = true;
                    for (const auto& [name, value] : attributes)
                        kept = kept && ::setxattr(original.c_str(), name.c_str(), value.data(), value.size(), 0) == 0;
                    if (!kept) {
                        if (mounted) ::umount2(other.c_str(), MNT_DETACH);
                        GTEST_SKIP() << "the test's file system keeps no user attributes: " << std::strerror(errno);
                    }
                    if (mounted && ::setxattr(other.c_str(), "user.probe", "1", 1, 0) != 0) {
                        std::cout << "[ skipped  ] \"" << what << "\": this kernel's tmpfs keeps no user attributes\n";
                        ::umount2(other.c_str(), MNT_DETACH);
                        continue;
                    }
                    ASSERT_EQ(::chmod(original.c_str(), mode), 0);
                    const auto work = [&] {
                        FileChunkedCopier::Hooks hooks;
                        if (otherDrive && !mounted) hooks.sameVolume = [](const std::string&, const std::string&) { return false; };
                        lumbra::DropProgressTracker tracker;
                        FileChunkedCopier copier(hooks, tracker);
                        const auto result =
                            copier.perform({URL::fileURLWithPath(original, false)}, URL::fileURLWithPath(target, true), move);
                        std::string told = result.complete() ? "complete" : "stopped";
                        for (const auto& op : result.operations) told += op.type == FileOperationType::copy ? " copy" : " move";
                        for (const auto& [url, names] : result.attributesLost) told += " | lost " + names;
                        if (result.error) told += " | " + result.error->localizedDescription();
                        return told;
                    };
                    const std::string said = asUser ? lumbra::test::boundByPermissions(work) : work();
                    const std::string copy = target + "/F.pdf";
                    // Only a move on one drive (a rename) needs no reading; a user cannot read a 0000 file.
                    if (asUser && mode == 0000 && !(move && !otherDrive)) {
                        EXPECT_EQ(said, std::string("stopped | Could not ") + (move ? "move" : "copy") + " \"F.pdf\" into \"" +
                                            (otherDrive ? "other" : "dst") + "\": it cannot be read (Permission denied)");
                        EXPECT_FALSE(present(copy)) << "no partial copy";
                    } else {
                        EXPECT_EQ(said, move ? "complete move" : "complete copy");
                        EXPECT_EQ(present(original), !move);
                        ASSERT_TRUE(present(copy));
                        struct stat st {};
                        ASSERT_EQ(::stat(copy.c_str(), &st), 0);
                        EXPECT_EQ(st.st_mode & 07777, mode);
                    }
                    for (const std::string& path : {original, copy}) {
                        if (!present(path)) continue;
                        for (const auto& [name, value] : attributes) {
                            char got[64] = {};
                            const ssize_t n = ::getxattr(path.c_str(), name.c_str(), got, sizeof got - 1);
                            EXPECT_EQ(n < 0 ? std::string("<missing>") : std::string(got, static_cast<std::size_t>(n)), value)
                                << name << " of " << path;
                        }
                    }
                    if (mounted) ::umount2(other.c_str(), MNT_DETACH);
                }
}

namespace {

// Makes `name` in the folder `at` as a chain of folders whose last one lies past PATH_MAX, with a
// file in it, and returns the chain below `at`. Made through folder
// handles: no path that long can be handed to the kernel.
std::string makePastPathMax(const std::string& at, const std::string& name) {
    std::string rel = name;
    int dir = ::open(at.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || ::mkdirat(dir, name.c_str(), 0755) != 0) return {};
    int next = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(dir);
    dir = next;
    const std::string level(200, 'n');
    // Down to the first folder whose path the kernel refuses (PATH_MAX counts the closing zero).
    while (dir >= 0 && at.size() + 1 + rel.size() < PATH_MAX) {
        if (::mkdirat(dir, level.c_str(), 0755) != 0) break;
        next = ::openat(dir, level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(dir);
        dir = next;
        rel += "/" + level;
    }
    if (dir < 0) return {};
    const int file = ::openat(dir, "x.txt", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (file >= 0) ::close(file);
    ::close(dir);
    return file >= 0 ? rel : std::string();
}

// Removes what `name` in the open folder `dir` holds, however deep, through folder handles.
void removeThrough(int dir, const std::string& name) {
    const int inner = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inner >= 0) {
        std::vector<std::string> names;
        if (DIR* listing = ::fdopendir(::dup(inner))) {
            while (const dirent* e = ::readdir(listing))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
            ::closedir(listing);
        }
        for (const auto& n : names) removeThrough(inner, n);
        ::close(inner);
        ::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
    } else {
        ::unlinkat(dir, name.c_str(), 0);
    }
}

}  // namespace

// A source that is there but cannot be looked at (in a folder the user may list but not search, a
// name past PATH_MAX, a folder the user may search but not list) is never told as removed by
// another program, nor its copy as complete: the item stops as one that cannot be read, saying
// why, its partial copy goes, and a move keeps the original. So also for the item itself, and for
// a moved item whose original goes out of sight between its copy and its removal. Run where
// permission bits bind (a root run drops the capabilities that override them for the step).
TEST(FileEngine, ASourceThatIsThereButCannotBeLookedAtIsUnreadableNotGone) {
    struct Case {
        const char* what;
        bool move;
        std::string source;              // below src
        std::vector<std::string> files;  // below the source, each holding its own name
        // Below src, made 0644 (list, no search) or 0311 (search, no list) while the engine runs;
        // none: the source holds a chain of folders past PATH_MAX instead.
        std::string locked;
        mode_t lockedMode;
        std::string told;
        bool lockAtFlush = false;  // locked only once the copies are made and flushed
    };
    const Case cases[] = {
        {"copy of a folder whose entries cannot be looked at", false, "F", {"a.txt"}, "F", 0644,
         "stopped | Could not copy \"F\" into \"dst\": \"F/a.txt\" cannot be read (Permission denied)"},
        {"move of such a folder onto another drive", true, "F", {"a.txt"}, "F", 0644,
         "stopped | Could not move \"F\" into \"dst\": \"F/a.txt\" cannot be read (Permission denied)"},
        {"copy of an item in a folder that cannot be searched", false, "P/F", {"a.txt"}, "P", 0644,
         "stopped | Could not copy \"F\" into \"dst\": it cannot be read (Permission denied)"},
        {"move of an item in a folder that cannot be searched", true, "P/F", {"a.txt"}, "P", 0644,
         "stopped | Could not move \"F\" into \"dst\": it cannot be read (Permission denied)"},
        {"copy of a folder holding a folder that cannot be listed", false, "F", {"a.txt", "sub/b.txt"}, "F/sub", 0311,
         "stopped | Could not copy \"F\" into \"dst\": \"F/sub\" cannot be read (Permission denied)"},
        {"move of a folder whose original goes out of sight once it is copied", true, "P/F", {"a.txt"}, "P", 0644,
         "complete copy | Could not remove the original of \"F\" from \"P\" (Permission denied); it stayed whole, beside "
         "its copy",
         true},
        {"copy of a folder holding an entry past PATH_MAX", false, "F", {"a.txt"}, "", 0, ""},
        {"move of a folder holding an entry past PATH_MAX", true, "F", {"a.txt"}, "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EngineTree t = freshTree();
        const std::string source = t.src + "/" + c.source;
        for (const auto& f : c.files) platform::test::writeFile(source + "/" + f, f);
        std::string told = c.told;
        // The chain past PATH_MAX, shown as "deep/…" in what the run tells.
        std::string chain;
        if (c.locked.empty()) {
            chain = makePastPathMax(source, "deep");
            ASSERT_FALSE(chain.empty()) << std::strerror(errno);
            told = std::string("stopped | Could not ") + (c.move ? "move" : "copy") +
                   " \"F\" into \"dst\": \"F/deep/…\" cannot be read (File name too long)";
        }
        const std::string locked = t.src + "/" + c.locked;
        const auto work = [&] {
            FileChunkedCopier::Hooks hooks;
            // Onto another drive: a move copies, then removes.
            hooks.sameVolume = [](const std::string&, const std::string&) { return false; };
            hooks.fault = [&](FileChunkedCopier::Step step, const std::string&) {
                if (c.lockAtFlush && step == FileChunkedCopier::Step::flush) (void)::chmod(locked.c_str(), c.lockedMode);
                return 0;
            };
            lumbra::DropProgressTracker tracker;
            FileChunkedCopier copier(hooks, tracker);
            const auto result = copier.perform({URL::fileURLWithPath(source, true)}, t.folder(), c.move);
            std::string said = result.complete() ? "complete" : "stopped";
            for (const auto& op : result.operations) said += op.type == FileOperationType::copy ? " copy" : " move";
            for (const auto& url : result.vanished) said += " | vanished " + url.path();
            for (const auto& url : result.originalGone) said += " | gone " + url.path();
            for (const auto& [url, error] : result.notRemoved) said += " | " + error.localizedDescription();
            if (result.error) said += " | " + result.error->localizedDescription();
            return said;
        };
        if (!c.lockAtFlush && !c.locked.empty()) {
            ASSERT_EQ(::chmod(locked.c_str(), c.lockedMode), 0);
        }
        std::string said = lumbra::test::boundByPermissions(work);
        for (std::size_t at; !chain.empty() && (at = said.find(chain)) != std::string::npos;)
            said.replace(at, chain.size(), "deep/…");
        if (!c.locked.empty()) {
            ASSERT_EQ(::chmod(locked.c_str(), 0755), 0);
        }
        EXPECT_EQ(said, told);
        // Nothing is lost: the original is whole, and no partial copy is left.
        for (const auto& f : c.files)
            EXPECT_EQ(present(source + "/" + f) ? contentOf(source + "/" + f) : "<missing>", f) << "the original stays whole";
        EXPECT_EQ(present(t.dst + "/F"), c.lockAtFlush) << "a copy only where all of it was copied";
        if (c.lockAtFlush) {
            EXPECT_EQ(contentOf(t.dst + "/F/a.txt"), "a.txt");
        }
        if (c.locked.empty()) {
            const int at = ::open(source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            removeThrough(at, "deep");
            ::close(at);
        }
    }
}

// A move's copy that is there but cannot be looked at when the originals are about to go (its
// folder made 0644 by another program, an I/O error of a network or FUSE drive) is no gone copy:
// no original can be checked against it, so every one stays; every copy stays recorded, so an undo
// can still take it back; and the run says which copy cannot be read and why, asking no access of
// the target. A folder that may be searched but not listed (0311) hides nothing the move needs. A
// target folder locked while the copies are still to take their names keeps them out of it (under
// their recorded temporary names) and every original where it was. Run where permission bits bind.
TEST(FileEngine, AMovesCopyThatCannotBeLookedAtKeepsEveryOriginalAndEveryRecord) {
    struct Case {
        const char* what;
        std::string locked;   // below dst ("." for dst), given `mode` while z.txt is written; empty: none
        mode_t mode;
        std::string failing;  // below dst: a look at it fails with EIO; empty: none
        std::string told;     // a temporary name in it told as "<temporary>"
        // Locked once every copy has its name, at the first look at one; else while z.txt is written.
        bool oncePlaced = false;
    };
    const std::string kept = "; every original was kept";
    const Case cases[] = {
        {"the copy's folder made 0644", "F", 0644, "",
         "stopped F:copy z.txt:copy | The copy of \"F\" in \"dst\" cannot be read (\"F/a.txt\": Permission denied)" + kept +
             " | unreadable F/a.txt",
         true},
        {"the target folder made 0644 once the copies have their names", ".", 0644, "",
         "stopped F:copy z.txt:copy | The copy of \"F\" in \"dst\" cannot be read (Permission denied)" + kept +
             " | unreadable F",
         true},
        {"the target folder made 0644 while a copy is written", ".", 0644, "",
         "stopped | Could not move \"F\" into \"dst\": Permission denied; its unfinished copy could not be removed "
         "(Permission denied) and is left at <temporary>"},
        {"an I/O error at a copy", "", 0, "z.txt",
         "stopped F:copy z.txt:copy | The copy of \"z.txt\" in \"dst\" cannot be read (Input/output error)" + kept +
             " | unreadable z.txt"},
        {"the copy's folder made 0311", "F", 0311, "", "complete F:move z.txt:move", true},
        {"the target folder made 0311", ".", 0311, "", "complete F:move z.txt:move"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EngineTree t = freshTree();
        const URL a = t.file("F/a.txt", "a"), z = t.file("z.txt", "z");
        const std::string locked = t.dst + "/" + c.locked;
        const std::string said = lumbra::test::boundByPermissions([&] {
            FileChunkedCopier::Hooks hooks;
            hooks.sameVolume = [](const std::string&, const std::string&) { return false; };
            hooks.fault = [&](FileChunkedCopier::Step step, const std::string& path) {
                // F is copied whole by now; another program takes away what the user may do.
                const bool now = c.oncePlaced ? step == FileChunkedCopier::Step::look && path.starts_with(t.dst + "/")
                                              : step == FileChunkedCopier::Step::write && path == t.dst + "/z.txt";
                if (now && !c.locked.empty()) (void)::chmod(locked.c_str(), c.mode);
                return step == FileChunkedCopier::Step::look && !c.failing.empty() && path == t.dst + "/" + c.failing ? EIO : 0;
            };
            lumbra::DropProgressTracker tracker;
            FileChunkedCopier copier(hooks, tracker);
            const auto result = copier.perform({URL::fileURLWithPath(t.src + "/F", true), z}, t.folder(), true);
            std::string told = result.complete() ? "complete" : "stopped";
            for (const auto& op : result.operations)
                told += " " + op.destinationURL.lastPathComponent() + (op.type == FileOperationType::copy ? ":copy" : ":move");
            if (result.error) told += " | " + result.error->localizedDescription();
            if (result.unreadable) told += " | unreadable " + result.unreadable->path().substr(t.dst.size() + 1);
            if (const auto at = told.find(t.dst + "/.lumbra-move-"); at != std::string::npos)
                told.replace(at, told.find_first_of(" ;", at) - at, "<temporary>");
            return told;
        });
        if (!c.locked.empty()) {
            ASSERT_EQ(::chmod(locked.c_str(), 0755), 0);
        }
        EXPECT_EQ(said, c.told);
        // Nothing is lost: every copy is whole, and the originals stay unless the move completed.
        const bool moved = c.told.starts_with("complete");
        if (c.told.find("F:") != std::string::npos) {
            EXPECT_EQ(contentOf(t.dst + "/F/a.txt"), "a");
        } else {
            EXPECT_FALSE(present(t.dst + "/F")) << "a copy that could not take its name is not under it";
        }
        if (c.told.find("z.txt:") != std::string::npos) {
            EXPECT_EQ(contentOf(t.dst + "/z.txt"), "z");
        } else {
            EXPECT_FALSE(present(t.dst + "/z.txt")) << "a copy that could not take its name is not under it";
        }
        EXPECT_EQ(present(a.path()), !moved);
        EXPECT_EQ(present(z.path()), !moved);
        if (!moved) {
            EXPECT_EQ(contentOf(a.path()), "a");
            EXPECT_EQ(contentOf(z.path()), "z");
        }
    }
}
