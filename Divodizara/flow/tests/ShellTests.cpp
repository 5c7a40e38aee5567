/*
 * Runs real /bin/sh children and checks what the shell object reports: a tail of the last two
 * output chunks, the end of each stream and the exit status. Chunks are folded into the tail as
 * they arrive, but the visible tail passes through a throttle driven by a manual clock, so held
 * output appears when a test advances the clock. Announcements come on the main queue, which the
 * tests pump. The usual order is makeShell, run, waitForEnd and then endWindow.
 */
#include "Divodizara/flow/Shell.h"

#include "platform/core/Clock.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>

namespace Vodu = divodizara::Vodu;
using Vodu::ShellOutput;
using platform::test::drainMainQueue;
using platform::test::runMainUntil;

namespace {

class VoduShellTest : public ::testing::Test {
protected:
    platform::ScopedManualClock clock;  // throttle windows end only when the test says so

    // Small helper programs are the test's own sh scripts, run as `/bin/sh -c <script>`.
    std::shared_ptr<Vodu::Shell> makeShell(std::string cmd = "/bin/sh") {
        auto shell = Vodu::Shell::make(std::move(cmd), platform::URL::fileURLWithPath(platform::test::tempHome(), true));
        // Assigning the member replaces the subscription to an earlier shell, so the count follows
        // the shell made last. The count itself is not reset.
        cancellable = shell->objectWillChange.sink([this](const platform::Void&) { ++announcements; });
        return shell;
    }
    // Waits (pumping the main queue) until both streams ended and the child was reaped.
    void waitForEnd(const std::shared_ptr<Vodu::Shell>& shell) {
        // The exit status is waited for by blocking, whereas the two stream ends are counted on
        // the main queue and need pumping. Both are required, since the child's exit does not mean
        // its output has been read to the end.
        ASSERT_TRUE(shell->exitStatus()->wait().isSuccess());
        std::atomic<int> ended{0};
        shell->stdEOF()->onComplete(platform::DispatchQueue::main(), [&](const auto&) { ++ended; });
        shell->errEOF()->onComplete(platform::DispatchQueue::main(), [&](const auto&) { ++ended; });
        ASSERT_TRUE(runMainUntil([&] { return ended == 2; }));
        drainMainQueue();
    }
    // Ends the open throttle window and waits until the held value reached `tail`.
    void endWindow(const std::shared_ptr<Vodu::Shell>& shell) {
        clock->advanceSeconds(3.0);
        // A tail that already holds something would satisfy this at once, so the helper suits
        // shells whose output is still entirely held back.
        ASSERT_TRUE(runMainUntil([&] { return !shell->tail().empty(); }));
    }

    int announcements = 0;
    platform::AnyCancellable cancellable;
};

}  // namespace

TEST(VoduShellFold, KeepsTheLastTwoChunks) {
    using Tail = Vodu::Shell::Tail;
    const auto a = ShellOutput::out("a"), b = ShellOutput::error("b"), c = ShellOutput::out("c");
    EXPECT_EQ(Vodu::Shell::keepLastTwo({}, a), (Tail{a}));
    EXPECT_EQ(Vodu::Shell::keepLastTwo({a}, b), (Tail{a, b}));
    // With two chunks present the oldest is dropped: {a, b} plus c gives {b, c}. Order is by
    // arrival, whichever stream a chunk came from.
    EXPECT_EQ(Vodu::Shell::keepLastTwo({a, b}, c), (Tail{b, c}));
    EXPECT_NE(ShellOutput::out("x"), ShellOutput::error("x"));
    EXPECT_NE(std::hash<ShellOutput>()(ShellOutput::out("x")), std::hash<ShellOutput>()(ShellOutput::error("x")));
}

TEST_F(VoduShellTest, QuietProgramAnnouncesTheEmptyTailAndEachStreamEnd) {
    auto shell = makeShell();
    // the initial empty list passes the throttle
    ASSERT_TRUE(runMainUntil([&] { return announcements == 1; }));
    ASSERT_TRUE(shell->run({"-c", "exit 0"}).isSuccess());
    waitForEnd(shell);
    // One announcement for the initial empty tail plus one for each of the two stream ends makes
    // three, although the program printed nothing.
    ASSERT_TRUE(runMainUntil([&] { return announcements == 3; }));
    EXPECT_TRUE(shell->tail().empty());
    EXPECT_TRUE(shell->exitStatus()->wait().value().succeeded());
}

TEST_F(VoduShellTest, OutputOfBothStreamsSharesTheTailAfterTheWindow) {
    auto shell = makeShell();
    drainMainQueue();
    // The sleeps make the writes arrive as separate chunks in a known order across two pipes. Of
    // one, two and three the fold keeps the last two, and exit code 4 must come through unchanged.
    ASSERT_TRUE(shell->run({"-c", "printf one; sleep 0.1; printf two >&2; sleep 0.1; printf three; exit 4"}).isSuccess());
    waitForEnd(shell);
    EXPECT_TRUE(shell->tail().empty());  // held by the window opened at construction
    endWindow(shell);
    EXPECT_EQ(shell->tail(), (Vodu::Shell::Tail{ShellOutput::error("two"), ShellOutput::out("three")}));
    const auto status = shell->exitStatus()->wait().value();
    EXPECT_EQ(status.reason, divodizara::process::ExitStatus::Reason::exit);
    EXPECT_EQ(status.status, 4);
}

TEST_F(VoduShellTest, CharacterSplitBetweenReadsIsKept) {
    auto shell = makeShell();
    // The octal bytes 303 and 251 are C3 A9, a single two-byte UTF-8 character. The pause splits
    // it between two reads, so the first byte has to be kept until the second arrives. Joining the
    // chunks makes the check independent of how they are divided.
    ASSERT_TRUE(shell->run({"-c", "printf '\\303'; sleep 0.1; printf '\\251'"}).isSuccess());
    waitForEnd(shell);
    endWindow(shell);
    Vodu::Shell::Tail tail = shell->tail();
    std::string text;
    for (const auto& chunk : tail) text += chunk.text;
    EXPECT_EQ(text, "\xC3\xA9");
}

TEST_F(VoduShellTest, LargeOutputOnBothStreamsEnds) {
    auto shell = makeShell();
    // Each stream carries 1.5 million bytes, far more than a pipe normally buffers. The error
    // stream is filled first, so a reader that waited for standard output to end before emptying
    // the other would block the child for ever.
    ASSERT_TRUE(shell->run({"-c", "head -c 1500000 /dev/zero | tr '\\0' e >&2; head -c 1500000 /dev/zero | tr '\\0' o"})
                    .isSuccess());
    waitForEnd(shell);
    endWindow(shell);
    ASSERT_FALSE(shell->tail().empty());
    EXPECT_EQ(shell->tail().back().kind, ShellOutput::Kind::std_);
}

TEST_F(VoduShellTest, MissingProgramOrFolderFailsAndASecondRunIsRefused) {
    auto missing = makeShell(platform::test::tempHome() + "/no-such-program");
    auto run = missing->run({});
    ASSERT_TRUE(run.isFailure());
    EXPECT_EQ(run.error().domain(), "FTW");
    // A failed start also fails the stream end and the exit status, so code waiting on them
    // returns instead of hanging.
    EXPECT_TRUE(missing->stdEOF()->wait().isFailure());
    EXPECT_TRUE(missing->exitStatus()->wait().isFailure());

    auto noFolder = Vodu::Shell::make("/bin/sh", platform::URL::fileURLWithPath(platform::test::tempHome() + "/absent", true));
    EXPECT_TRUE(noFolder->run({"-c", "true"}).isFailure());

    auto twice = makeShell();
    ASSERT_TRUE(twice->run({"-c", "true"}).isSuccess());
    // A shell runs one program in its life; the refused second run must not disturb the first,
    // which waitForEnd then sees through to its end.
    EXPECT_TRUE(twice->run({"-c", "true"}).isFailure());
    waitForEnd(twice);
}

TEST_F(VoduShellTest, FreedShellLetsTheProgramFinish) {
    auto shell = makeShell();
    // The future is taken before the shell is released and still completes afterwards. The child
    // writes after the release, and that late output must not make it fail.
    auto exit = shell->exitStatus();
    ASSERT_TRUE(shell->run({"-c", "sleep 0.1; echo late"}).isSuccess());
    shell.reset();
    auto status = exit->wait();
    ASSERT_TRUE(status.isSuccess());
    EXPECT_TRUE(status.value().succeeded());
    drainMainQueue();
}

TEST_F(VoduShellTest, AfterAQuietWindowTheFirstChunkPassesAtOnceAndTheLastOfTheBurstFollows) {
    auto shell = makeShell();
    ASSERT_TRUE(runMainUntil([&] { return announcements == 1; }));
    clock->advanceSeconds(3.0);  // the window opened by the empty list ends with nothing held
    drainMainQueue();
    // The window is closed now, so "a" passes at once and opens a new one. While that is open the
    // fold goes on unseen, from {a} to {a, b} to {b, c}.
    ASSERT_TRUE(shell->run({"-c", "printf a; sleep 0.2; printf b; sleep 0.2; printf c"}).isSuccess());
    ASSERT_TRUE(runMainUntil([&] { return !shell->tail().empty(); }));
    EXPECT_EQ(shell->tail(), Vodu::Shell::Tail{ShellOutput::out("a")});
    waitForEnd(shell);
    EXPECT_EQ(shell->tail(), Vodu::Shell::Tail{ShellOutput::out("a")});  // b and c held by the window
    clock->advanceSeconds(3.0);
    // Only the newest held tail is released when the window ends, so the size goes from one to two
    // without {a, b} showing in between.
    ASSERT_TRUE(runMainUntil([&] { return shell->tail().size() == 2; }));
    EXPECT_EQ(shell->tail(), (Vodu::Shell::Tail{ShellOutput::out("b"), ShellOutput::out("c")}));
}
