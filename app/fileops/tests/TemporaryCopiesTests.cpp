// The temporary copies of drops and of moves to an exact name (an undo or redo across drives): what
// a step left behind, killed at its copy or flush or unable to take its copy away, goes at the next
// step in that folder or at the next start; a running step's copy and any name Lumbra did not
// record stay.
// A second drive is the engine's volume seam here: the kernel's refusal is the tiles' tests'.

#include "app/fileops/FileChunkedCopier.h"
#include "app/fileops/TemporaryCopies.h"
#include "app/fileops/tests/EngineTree.h"

#include "platform/core/PlatformPaths.h"
#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

using lumbra::FileChunkedCopier;
using lumbra::TemporaryCopies;
using platform::URL;
using Step = FileChunkedCopier::Step;

using lumbra::test::contentOf;
using lumbra::test::EngineTree;
using lumbra::test::present;

// The records of temporary copies: none when the folder was never made.
std::vector<std::string> records() {
    const std::string registry = platform::PlatformPaths::applicationSupport() + "/Lumbra/Temporary copies";
    return present(registry) ? platform::test::namesIn(registry) : std::vector<std::string>();
}

// The temporary names in a folder, the user's look-alikes among them.
std::vector<std::string> temporariesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& name : platform::test::namesIn(folder))
        if (name.rfind(TemporaryCopies::prefix, 0) == 0) names.push_back(name);
    return names;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& n : names) text += (text.empty() ? "" : " ") + n;
    return text;
}

// The engine with the volume seam saying "another drive" and `fault` for its steps.
FileChunkedCopier::Hooks acrossDrives(std::function<int(Step, const std::string&)> fault = nullptr) {
    FileChunkedCopier::Hooks hooks;
    hooks.fault = std::move(fault);
    hooks.sameVolume = [](const std::string&, const std::string&) { return false; };
    return hooks;
}

// Files that merely look like temporary copies: the user's, never recorded by Lumbra.
const std::vector<std::string> lookAlikes = {".lumbra-move-1-0", ".lumbra-move-4242-0123456789abcdef"};

// A step killed part-way runs in a process of its own: this executable started again for the
// current test only, told by its environment which case to run and in which test's home. Not a
// fork of this process: a fork while another thread held a lock (the sanitizer's allocator, taken
// by a worker ending) left the child waiting on it for ever, and the suite with it.
constexpr const char* killedCaseVariable = "LUMBRA_KILLED_STEP_CASE";
constexpr const char* killedHomeVariable = "LUMBRA_KILLED_STEP_HOME";

// In that process: the case it runs.
std::optional<std::size_t> killedStepCase() {
    const char* value = std::getenv(killedCaseVariable);
    if (!value || !*value) return std::nullopt;
    return static_cast<std::size_t>(std::strtoul(value, nullptr, 10));
}

// In that process: the starting test's tree, its home in place of the one made for this run (which
// goes now: the kill leaves this test no end to remove it at).
EngineTree startersTree() {
    EngineTree t;
    std::error_code ignored;
    std::filesystem::remove_all(t.home, ignored);
    t.home = std::getenv(killedHomeVariable);
    t.src = t.home + "/src";
    t.dst = t.home + "/dst";
    // Its records are where the starting test looks for them. The variables exist (set for every
    // test), so each is changed in place.
    ::setenv("HOME", t.home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (t.home + "/.config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (t.home + "/.local/share").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (t.home + "/.cache").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (t.home + "/.local/state").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (t.home + "/run").c_str(), 1);
    return t;
}

// The steps that make temporary copies: a move to an exact name (an undo's or redo's copy back), a
// moving drop and a copying drop.
enum class Kind { exactName, dropMove, dropCopy };

// Runs that step on `name` in the tree's source folder, into its target folder.
void runStep(FileChunkedCopier& copier, const EngineTree& t, const std::string& name, Kind kind) {
    const URL item = URL::fileURLWithPath(t.src + "/" + name, false);
    if (kind == Kind::exactName) (void)copier.moveTo(item, t.dst + "/" + name);
    else (void)copier.perform({item}, t.folder(), kind == Kind::dropMove);
}

// A tree with empty source and target folders: the test's home is the same for every case of a
// table.
EngineTree emptiedTree() {
    EngineTree t;
    std::error_code ignored;
    std::filesystem::remove_all(t.src, ignored);
    std::filesystem::remove_all(t.dst, ignored);
    std::filesystem::create_directories(t.src);
    std::filesystem::create_directories(t.dst);
    return t;
}

// The next step in the target folder: "next.txt" moved there by a drop or by a move to its exact
// name, which sweeps the folder first.
FileChunkedCopier::RunResult nextStepIn(const EngineTree& t, bool exactName) {
    platform::test::writeFile(t.src + "/next.txt", "next");
    FileChunkedCopier copier(acrossDrives());
    const URL item = URL::fileURLWithPath(t.src + "/next.txt", false);
    auto next = exactName ? copier.moveTo(item, t.dst + "/next.txt") : copier.perform({item}, t.folder(), true);
    EXPECT_TRUE(next.complete()) << (next.error ? next.error->localizedDescription() : "");
    EXPECT_EQ(contentOf(t.dst + "/next.txt"), "next");
    return next;
}

// Runs case `index` of the current test in a process of its own working in `home`; its wait
// status, or -1 when it could not be started.
int runKilledStep(std::size_t index, const std::string& home) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (!std::string_view(*e).starts_with("LUMBRA_KILLED_STEP_")) env.emplace_back(*e);
    env.push_back(std::string(killedCaseVariable) + "=" + std::to_string(index));
    env.push_back(std::string(killedHomeVariable) + "=" + home);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string brief = "--gtest_brief=1";
    std::vector<char*> argv{exe.data(), filter.data(), brief.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return status;
}

}  // namespace

// A drop, or a move to an exact name, killed (SIGKILL) at its copy or flush leaves only its
// temporary copy: a half-written file, part of a folder, a whole copy with a read-only folder
// inside; nothing is under the item's own name. Another folder's sweep leaves it; the next step in
// its folder (a drop or a move to an exact name alike), or the next start, removes it and its
// record, and neither touches a look-alike name of the user's. The item is whole where it was.
TEST(TemporaryCopies, WhatAKilledStepLeftGoesAtTheNextStepOrStartAndNothingElse) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // below the item's folder
        std::string item;
        Step killedAt;
        int nth;                  // the nth such step of the copy
        std::string readOnly;     // a folder of the item made 0555
        bool atStart;             // swept by the next start, else by the next step in the folder
        Kind kind = Kind::exactName;
    };
    const std::string twoChunks(FileChunkedCopier::chunkSize + 1000, 'b');
    const Case cases[] = {
        {"a file killed between two chunks of its copy", {{"big.bin", twoChunks}}, "big.bin", Step::write, 2, {}, false},
        {"a folder killed in the middle of its copy", {{"box/a.txt", "a"}, {"box/b.txt", "b"}, {"box/sub/c.txt", "c"}},
         "box", Step::write, 2, {}, false},
        {"a folder with a read-only folder inside, killed at its flush", {{"box/ro/a.txt", "a"}, {"box/b.txt", "b"}},
         "box", Step::flush, 1, "box/ro", false},
        {"a file killed at its flush, swept at the next start", {{"doc.txt", "doc"}}, "doc.txt", Step::flush, 1, {}, true},
        {"a drop moving a large file killed between two chunks of its copy", {{"big.bin", twoChunks}}, "big.bin",
         Step::write, 2, {}, false, Kind::dropMove},
        {"a drop copying a folder killed in the middle of its copy",
         {{"box/a.txt", "a"}, {"box/b.txt", "b"}, {"box/sub/c.txt", "c"}}, "box", Step::write, 2, {}, false, Kind::dropCopy},
        {"a drop moving a folder killed at its flush, swept at the next start",
         {{"box/ro/a.txt", "a"}, {"box/b.txt", "b"}}, "box", Step::flush, 1, "box/ro", true, Kind::dropMove},
        {"a drop copying a file killed at its flush", {{"doc.txt", "doc"}}, "doc.txt", Step::flush, 1, {}, false,
         Kind::dropCopy},
    };
    // The killed step, in its own process: killed at the case's step, else it ends as it stands.
    if (const auto index = killedStepCase()) {
        const Case& c = cases[*index];
        const EngineTree t = startersTree();
        int seen = 0;
        // A drop's copy is named to the seam by the name it is to get.
        const std::string copy = c.kind == Kind::exactName ? t.dst + "/.lumbra-move-" : t.dst + "/" + c.item;
        FileChunkedCopier copier(acrossDrives([&](Step step, const std::string& path) {
            const bool ours = step == Step::flush ? path == t.dst : path.find(copy) == 0;
            if (step == c.killedAt && ours && ++seen == c.nth) ::kill(::getpid(), SIGKILL);
            return 0;
        }));
        runStep(copier, t, c.item, c.kind);
        ::_exit(0);
    }
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const Case& c = cases[index];
        SCOPED_TRACE(c.what);
        EngineTree t = emptiedTree();
        for (const auto& [rel, bytes] : c.files) platform::test::writeFile(t.src + "/" + rel, bytes);
        if (!c.readOnly.empty()) {
            ASSERT_EQ(::chmod((t.src + "/" + c.readOnly).c_str(), 0555), 0);
        }
        for (const auto& name : lookAlikes) platform::test::writeFile(t.dst + "/" + name, "the user's");

        const int status = runKilledStep(index, t.home);
        ASSERT_TRUE(status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the step was not killed where it should be";

        const auto left = temporariesIn(t.dst);
        EXPECT_FALSE(present(t.dst + "/" + c.item)) << "nothing is under the item's own name";
        ASSERT_EQ(left.size(), lookAlikes.size() + 1) << joined(left);
        for (const auto& [rel, bytes] : c.files) EXPECT_EQ(contentOf(t.src + "/" + rel), bytes) << "the item is whole where it was";

        // A sweep of another folder leaves it.
        (void)TemporaryCopies().sweep(t.src);
        EXPECT_EQ(temporariesIn(t.dst), left);

        if (c.atStart) {
            const auto swept = TemporaryCopies().sweep();
            EXPECT_EQ(swept.removed, 1);
            EXPECT_EQ(swept.kept, 0);
        } else {
            (void)nextStepIn(t, c.kind == Kind::exactName);
        }
        EXPECT_EQ(temporariesIn(t.dst), lookAlikes) << "only the user's look-alikes are left";
        for (const auto& name : lookAlikes) EXPECT_EQ(contentOf(t.dst + "/" + name), "the user's");
        EXPECT_EQ(joined(records()), "") << "no record is left";
        EXPECT_FALSE(present(t.dst + "/" + c.item));
        for (const auto& [rel, bytes] : c.files) EXPECT_EQ(contentOf(t.src + "/" + rel), bytes);
        if (!c.readOnly.empty()) (void)::chmod((t.src + "/" + c.readOnly).c_str(), 0755);
    }
}

// A step's own temporary copy is never taken for a leftover: sweeps of its folder and of every
// folder, as another step and a start make them, run while it is being written and leave it, and
// the step ends with the item in place and nothing left behind.
TEST(TemporaryCopies, ARunningStepsCopyIsNeverSwept) {
    EngineTree t;
    const std::string bytes(FileChunkedCopier::chunkSize + 10, 'r');
    const URL item = t.file("run.bin", bytes);
    std::vector<TemporaryCopies::Swept> sweeps;
    FileChunkedCopier copier(acrossDrives([&](Step step, const std::string& path) {
        if (step == Step::write && path.find(t.dst + "/.lumbra-move-") == 0 && sweeps.empty()) {
            sweeps.push_back(TemporaryCopies().sweep(t.dst));
            sweeps.push_back(TemporaryCopies().sweep());
        }
        return 0;
    }));
    const auto result = copier.moveTo(item, t.dst + "/run.bin");
    ASSERT_TRUE(result.complete()) << (result.error ? result.error->localizedDescription() : "");
    ASSERT_EQ(sweeps.size(), 2u);
    for (const auto& swept : sweeps) EXPECT_EQ(swept.removed + swept.kept, 0);
    EXPECT_EQ(contentOf(t.dst + "/run.bin"), bytes);
    EXPECT_FALSE(present(item.path()));
    EXPECT_EQ(joined(temporariesIn(t.dst)), "");
    EXPECT_EQ(joined(records()), "");
}

// A folder that allows creating but refuses renames and removals (append-only) keeps the copy the
// step could neither place nor take away: the error says where it is, the item stays whole where
// it was, and the copy is removed by the first step in that folder once the folder lets it go.
TEST(TemporaryCopies, ACopyThatCouldNotBeTakenAwayGoesOnceItsFolderLetsIt) {
    EngineTree t;
    const URL item = t.file("keep.txt", "keep");
    const auto appendOnly = [&](bool on) {
        const int fd = ::open(t.dst.c_str(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        if (fd >= 0) ::close(fd);
        return done;
    };
    if (!appendOnly(true)) GTEST_SKIP() << "the folder cannot be made append-only here (not root, or no support)";
    FileChunkedCopier copier(acrossDrives());
    const auto result = copier.moveTo(item, t.dst + "/keep.txt");
    const auto left = temporariesIn(t.dst);
    // Still refused: the sweep keeps it and its record.
    const auto refused = TemporaryCopies().sweep(t.dst);
    ASSERT_TRUE(appendOnly(false));
    ASSERT_TRUE(result.error);
    ASSERT_EQ(left.size(), 1u) << joined(left);
    EXPECT_NE(result.error->localizedDescription().find("is left at " + t.dst + "/" + left[0]), std::string::npos)
        << result.error->localizedDescription();
    EXPECT_EQ(refused.kept, 1);
    EXPECT_EQ(contentOf(item.path()), "keep");
    EXPECT_FALSE(present(t.dst + "/keep.txt"));

    const URL other = t.file("other.txt", "other");
    const auto next = copier.moveTo(other, t.dst + "/other.txt");
    EXPECT_TRUE(next.complete()) << (next.error ? next.error->localizedDescription() : "");
    EXPECT_EQ(joined(temporariesIn(t.dst)), "");
    EXPECT_EQ(joined(records()), "");
    EXPECT_EQ(contentOf(item.path()), "keep");
}

// Between a copy taking its name and its original's removal, a drop or a move to an exact name
// killed there leaves the item at both places, each whole; no temporary copy or record is left, so
// no sweep ever takes the copy. And the names are flushed before any original goes: a power loss
// after the removal cannot leave a copy under a temporary name that the next start would sweep.
TEST(TemporaryCopies, ACopyUnderItsNameIsOnTheDiskBeforeItsOriginalGoesAndNoSweepTakesIt) {
    // The killed step, in its own process (case 1: a drop, 0: a move to an exact name).
    if (const auto index = killedStepCase()) {
        const bool drop = *index == 1;
        const EngineTree t = startersTree();
        const URL item = URL::fileURLWithPath(t.src + "/box", true);
        FileChunkedCopier killed(acrossDrives([&](Step step, const std::string&) {
            if (step == Step::removeSource) ::kill(::getpid(), SIGKILL);
            return 0;
        }));
        (void)(drop ? killed.perform({item}, t.folder(), true) : killed.moveTo(item, t.dst + "/box"));
        ::_exit(0);
    }
    for (const bool drop : {true, false}) {
        SCOPED_TRACE(drop ? "a drop" : "a move to an exact name");
        EngineTree t;
        std::error_code ignored;
        std::filesystem::remove_all(t.src, ignored);
        std::filesystem::remove_all(t.dst, ignored);
        std::filesystem::create_directories(t.dst);
        platform::test::writeFile(t.src + "/box/a.txt", "a");
        platform::test::writeFile(t.src + "/box/sub/b.txt", "b");
        const URL item = URL::fileURLWithPath(t.src + "/box", true);

        // What the seams saw, in order: "flush placed" for a flush with the copy under its name.
        std::vector<std::string> steps;
        FileChunkedCopier copier(acrossDrives([&](Step step, const std::string&) {
            if (step == Step::flush) steps.push_back(present(t.dst + "/box") ? "flush placed" : "flush");
            if (step == Step::removeSource) steps.push_back("remove");
            return 0;
        }));
        const auto result = drop ? copier.perform({item}, t.folder(), true) : copier.moveTo(item, t.dst + "/box");
        ASSERT_TRUE(result.complete()) << (result.error ? result.error->localizedDescription() : "");
        const auto placedFlush = std::find(steps.begin(), steps.end(), "flush placed");
        EXPECT_LT(placedFlush - steps.begin(), std::find(steps.begin(), steps.end(), "remove") - steps.begin())
            << joined(steps);
        EXPECT_EQ(contentOf(t.dst + "/box/sub/b.txt"), "b");

        platform::test::writeFile(t.src + "/box/a.txt", "a");
        platform::test::writeFile(t.src + "/box/sub/b.txt", "b");
        std::filesystem::remove_all(t.dst + "/box", ignored);
        const int status = runKilledStep(drop ? 1 : 0, t.home);
        ASSERT_TRUE(status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the step was not killed where it should be";
        EXPECT_EQ(joined(temporariesIn(t.dst)), "");
        EXPECT_EQ(joined(records()), "");
        const auto swept = TemporaryCopies().sweep();
        EXPECT_EQ(swept.removed + swept.kept, 0);
        for (const auto& at : {t.src, t.dst}) {
            EXPECT_EQ(contentOf(at + "/box/a.txt"), "a") << at;
            EXPECT_EQ(contentOf(at + "/box/sub/b.txt"), "b") << at;
        }
    }
}

// A leftover is removed only while its original is still the item it was made of, in place; else
// it may be all that is left of the item, and the next step in its folder or the next start puts
// it at the name its copy was to get (a free "-n" name beside it when that is taken) and says
// where. A drop and a move to an exact name (an undo's copy back) alike, killed at their flush
// after another program removed the original, or replaced it by a folder, while it was copied.
TEST(TemporaryCopies, ALeftoverWhoseOriginalIsNotInPlaceIsKeptUnderItsName) {
    enum class Other { removes, replacesByFolder };
    struct Case {
        const char* what;
        Kind kind;
        Other other;
        bool atStart;          // settled by the next start, else by the next step in the folder
        bool nameTaken;        // the user puts a file of their own at the item's name before that
    };
    const Case cases[] = {
        {"a copy drop whose original is removed, then the next start", Kind::dropCopy, Other::removes, true, false},
        {"a copy drop whose original is removed, then the next step in its folder", Kind::dropCopy, Other::removes, false, false},
        {"a moving drop whose original is replaced by a folder, then the next start", Kind::dropMove, Other::replacesByFolder,
         true, false},
        {"a moving drop whose original is removed and whose name is taken, then the next step", Kind::dropMove,
         Other::removes, false, true},
        {"an undo's copy back whose original is replaced by a folder, then the next start", Kind::exactName,
         Other::replacesByFolder, true, false},
        {"an undo's copy back whose original is removed and whose name is taken, then the next step", Kind::exactName,
         Other::removes, false, true},
    };
    const std::string bytes(FileChunkedCopier::chunkSize + 1000, 'k');
    // The killed step, in its own process: the other program acts at its first write, the step is
    // killed at its flush.
    if (const auto index = killedStepCase()) {
        const Case& c = cases[*index];
        const EngineTree t = startersTree();
        const std::string original = t.src + "/big.bin";
        bool acted = false;
        FileChunkedCopier copier(acrossDrives([&](Step step, const std::string& path) {
            if (step == Step::write && !acted && path.find(t.dst + "/") == 0) {
                acted = true;
                (void)::unlink(original.c_str());
                if (c.other == Other::replacesByFolder) platform::test::writeFile(original + "/theirs.txt", "theirs");
            }
            if (step == Step::flush && path == t.dst) ::kill(::getpid(), SIGKILL);
            return 0;
        }));
        runStep(copier, t, "big.bin", c.kind);
        ::_exit(0);
    }
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const Case& c = cases[index];
        SCOPED_TRACE(c.what);
        EngineTree t = emptiedTree();
        platform::test::writeFile(t.src + "/big.bin", bytes);
        for (const auto& name : lookAlikes) platform::test::writeFile(t.dst + "/" + name, "the user's");

        const int status = runKilledStep(index, t.home);
        ASSERT_TRUE(status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the step was not killed where it should be";
        ASSERT_EQ(temporariesIn(t.dst).size(), lookAlikes.size() + 1) << joined(temporariesIn(t.dst));
        EXPECT_FALSE(present(t.dst + "/big.bin"));
        if (c.nameTaken) platform::test::writeFile(t.dst + "/big.bin", "the user's own");
        const std::string keptAt = t.dst + (c.nameTaken ? "/big-1.bin" : "/big.bin");

        std::vector<TemporaryCopies::Recovered> recovered;
        if (c.atStart) {
            const auto swept = TemporaryCopies().sweep();
            EXPECT_EQ(swept.removed, 0);
            EXPECT_EQ(swept.kept, 0);
            recovered = swept.recovered;
        } else {
            recovered = nextStepIn(t, c.kind == Kind::exactName).recovered;
        }
        ASSERT_EQ(recovered.size(), 1u) << "the step says where it kept the copy";
        EXPECT_EQ(recovered[0].original, t.src + "/big.bin");
        EXPECT_EQ(recovered[0].keptAt, keptAt);
        EXPECT_TRUE(present(keptAt) && contentOf(keptAt) == bytes) << "the item's bytes are whole at " << keptAt;
        if (c.nameTaken) EXPECT_EQ(contentOf(t.dst + "/big.bin"), "the user's own");
        if (c.other == Other::replacesByFolder) EXPECT_EQ(contentOf(t.src + "/big.bin/theirs.txt"), "theirs");
        EXPECT_EQ(temporariesIn(t.dst), lookAlikes) << "only the user's look-alikes are left";
        for (const auto& name : lookAlikes) EXPECT_EQ(contentOf(t.dst + "/" + name), "the user's");
        EXPECT_EQ(joined(records()), "") << "no record is left";
    }
}

// A record written by an earlier version names no original, so nothing shows that its leftover is
// a spare copy: the sweep leaves it where it is, says where, and drops the record; it never removes
// it.
TEST(TemporaryCopies, ALeftoverOfAnEarlierVersionsRecordIsLeftWhereItIs) {
    EngineTree t;
    const std::string registry = platform::PlatformPaths::applicationSupport() + "/Lumbra/Temporary copies";
    const std::string id = "4242-00112233445566ff";
    const std::string leftover = t.dst + "/" + TemporaryCopies::prefix + id;
    platform::test::writeFile(leftover, "all that is left");
    platform::test::writeFile(registry + "/" + id, leftover + "\n");
    const auto swept = TemporaryCopies().sweep();
    EXPECT_EQ(swept.removed, 0);
    ASSERT_EQ(swept.recovered.size(), 1u);
    EXPECT_EQ(swept.recovered[0].keptAt, leftover);
    EXPECT_EQ(contentOf(leftover), "all that is left");
    EXPECT_EQ(joined(records()), "");
}
