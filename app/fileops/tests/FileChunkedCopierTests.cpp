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

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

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
    ASSERT_EQ(result.skipped.size(), 3u);
    EXPECT_EQ(result.skipped[0].first, gone);
    EXPECT_EQ(result.skipped[1].first, pipe);
    EXPECT_EQ(result.skipped[2].first, self);
    EXPECT_TRUE(present(t.src + "/pipe"));
    EXPECT_FALSE(present(t.dst + "/pipe"));
}

TEST(FileEngine, AFailureStopsAtItsItemRemovesThePartAndReturnsWhatIsDone) {
    struct Case {
        const char* what;
        bool move;
        bool folderItem;
    };
    for (const Case& c : {Case{"copy of files", false, false}, Case{"move of a folder across devices", true, true}}) {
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
        const std::string failing = c.folderItem ? t.dst + "/box/b.txt" : t.dst + "/second.txt";
        hooks.fault = [&](FileChunkedCopier::Step step, const std::string& path) {
            return step == FileChunkedCopier::Step::createFile && path == failing ? EACCES : 0;
        };
        FileChunkedCopier copier(hooks);
        auto result = copier.perform({first, second, third}, t.folder(), c.move);
        ASSERT_TRUE(result.error) << c.what;
        EXPECT_EQ(result.failedItem, second) << c.what;
        EXPECT_NE(result.error->localizedDescription().find(second.lastPathComponent()), std::string::npos)
            << result.error->localizedDescription();
        EXPECT_NE(result.error->localizedDescription().find("dst"), std::string::npos) << "names the folder";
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
