/*
 * Runs real child processes and checks what comes back as text, error or exit status. A Shell
 * holds a program and a working folder; run2 and run3 collect the output themselves, while run
 * hands back a Task whose streams outputAsString collects. The last tests take the text helpers
 * alone: the decoder that joins characters split between reads, and the trimming. The programs are
 * sh, echo, head and tr, so a Unix system is needed, and the descriptor test also relies on /proc.
 */
#include "Divodizara/flow/ChildProcess.h"
#include "Divodizara/flow/Task.h"
#include "Divodizara/flow/XRShell.h"

#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using divodizara::Task;
using divodizara::XR::Shell;
namespace process = divodizara::process;

namespace {

// Small helper programs are written as sh scripts and run as `/bin/sh -c <script>`: the script is
// the test's own, so no outside text reaches a shell.
Shell sh() { return Shell("/bin/sh", platform::URL::fileURLWithPath(platform::test::tempHome(), true)); }
std::vector<std::string> script(std::string text) { return {"-c", std::move(text)}; }

}  // namespace

// The line break stays in all three results, run2 included, because its trimming stops at line
// breaks. The second argument of run is false here, so the task may still be running when
// outputAsString starts to collect.
TEST(XRShellRun, OneLineOnStandardOutputIsTheResultOfEveryCollector) {
    const auto args = script("echo hello");
    for (auto result : {sh().run2(args), sh().run3(args)}) {
        ASSERT_TRUE(result.isSuccess()) << result.error().localizedDescription();
        EXPECT_EQ(result.value(), "hello\n");
    }
    auto task = sh().run(args, false);
    ASSERT_TRUE(task.isSuccess());
    auto collected = outputAsString(*task.value());
    ASSERT_TRUE(collected.isSuccess());
    EXPECT_EQ(collected.value(), "hello\n");
}

// run2 trims both the output and the error text before it judges them; run3 takes both as they
// are. Any error text left after that step makes the result a failure. So " \t " on standard error
// is a success with "out" for run2 and a failure for run3.
TEST(XRShellRun, TrimmingAndErrorTextPerCollector) {
    struct Case {
        const char* script;
        bool run2Succeeds;
        std::string run2Text;
        bool run3Succeeds;
        std::string run3Text;
    };
    const Case cases[] = {
        // spaces and tabs at the ends go, inside they stay; line breaks stay
        {"printf ' \\t a  b \\t'", true, "a  b", true, " \t a  b \t"},
        // an error text of spaces and tabs is no error once trimmed
        {"printf 'out'; printf ' \\t ' >&2", true, "out", false, " \t "},
        // two writes to standard error: the whole error text, in both collectors
        {"printf 'first ' >&2; printf 'second' >&2", false, "first second", false, "first second"},
        // warnings count even with exit status 0
        {"echo done; echo warning >&2", false, "warning\n", false, "warning\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        auto r2 = sh().run2(script(c.script));
        auto r3 = sh().run3(script(c.script));
        // These must stop the case on a mismatch, since the lines below read value() or error()
        // according to the outcome.
        ASSERT_EQ(r2.isSuccess(), c.run2Succeeds);
        ASSERT_EQ(r3.isSuccess(), c.run3Succeeds);
        EXPECT_EQ(r2.isSuccess() ? r2.value() : r2.error().localizedDescription(), c.run2Text);
        EXPECT_EQ(r3.isSuccess() ? r3.value() : r3.error().localizedDescription(), c.run3Text);
        if (r2.isFailure()) {
            EXPECT_EQ(r2.error().domain(), "FTW");
            EXPECT_EQ(r2.error().code(), 0);
        }
    }
}

TEST(XRShellRun, ExitStatusIsPartOfTheResult) {
    // With nothing on standard error, the message is made from the program path and the status,
    // and the "partial" output does not show in it.
    auto quiet = sh().run2(script("echo partial; exit 3"));
    ASSERT_TRUE(quiet.isFailure());
    EXPECT_EQ(quiet.error().localizedDescription(), "/bin/sh ended with exit status 3");
    EXPECT_EQ(quiet.error().userInfoValue("ExitStatus"), "exit status 3");

    // When the program did write an error text, that text is the description, and the status is
    // found only in the user info.
    auto loud = sh().run3(script("echo broken >&2; exit 2"));
    ASSERT_TRUE(loud.isFailure());
    EXPECT_EQ(loud.error().localizedDescription(), "broken\n");
    EXPECT_EQ(loud.error().userInfoValue("ExitStatus"), "exit status 2");

    // In sh, $$ is the shell's own process id, so the program ends by a signal and has no exit
    // status of its own; the same user info key then names the signal.
    auto killed = sh().run2(script("kill -9 $$"));
    ASSERT_TRUE(killed.isFailure());
    EXPECT_EQ(killed.error().userInfoValue("ExitStatus"), "signal 9");
}

// Each shell has one thing wrong: no such program, no such folder, or a plain text file in place
// of a program. All three must fail at launch in each way of running, with or without arguments.
TEST(XRShellRun, MissingProgramOrFolderIsAFailure) {
    const auto home = platform::URL::fileURLWithPath(platform::test::tempHome(), true);
    const Shell missingProgram(platform::test::tempHome() + "/no-such-program", home);
    const Shell missingFolder("/bin/sh", platform::URL::fileURLWithPath(platform::test::tempHome() + "/absent", true));
    const Shell notExecutable(platform::test::writeFile("plain.txt", "echo hi\n"), home);
    for (const auto* shell : {&missingProgram, &missingFolder, &notExecutable}) {
        SCOPED_TRACE(shell->cmd + " in " + shell->workDir.path());
        auto r2 = shell->run2(script("echo hi"));
        auto r3 = shell->run3(script("echo hi"));
        auto r = shell->run(std::nullopt, true);
        ASSERT_TRUE(r2.isFailure());
        ASSERT_TRUE(r3.isFailure());
        ASSERT_TRUE(r.isFailure());
        EXPECT_EQ(r2.error().domain(), "FTW");
        EXPECT_NE(r2.error().localizedDescription().find("cannot launch"), std::string::npos);
    }
    // /bin/sh itself exists here, so the message has to name the folder as the cause.
    auto noFolder = missingFolder.run2(std::nullopt);
    EXPECT_NE(noFolder.error().localizedDescription().find("no folder at"), std::string::npos);
}

TEST(XRShellRun, LargeOutputOnBothStreamsDoesNotDeadlock) {
    // Standard error is filled first: a reader that waited for standard output alone would hang
    // while the program blocks on the full error pipe.
    const char* big = "head -c 1500000 /dev/zero | tr '\\0' e >&2; head -c 1500000 /dev/zero | tr '\\0' o";
    // Each stream carries 1500000 bytes, far more than a pipe holds, so both must be read side by
    // side. The error text is not empty, so run3 fails and its description must hold every byte of
    // it.
    auto r3 = sh().run3(script(big));
    ASSERT_TRUE(r3.isFailure());
    EXPECT_EQ(r3.error().localizedDescription(), std::string(1500000, 'e'));

    // A waiting run returns after the program has ended, so both pipes have to be emptied during
    // the wait. The collected text is then read from the finished task, each stream on its own.
    auto task = sh().run(script(std::string(big) + "; exit 0"), true);  // waiting run
    ASSERT_TRUE(task.isSuccess());
    EXPECT_FALSE(task.value()->isRunning());
    EXPECT_EQ(task.value()->collectedOutput(process::OutputStream::standardOutput), std::string(1500000, 'o'));
    EXPECT_EQ(task.value()->collectedOutput(process::OutputStream::standardError).size(), 1500000u);
}

// A collector that decoded each read by itself would see two broken halves. The pause makes it
// likely that they arrive in separate reads.
TEST(XRShellRun, CharacterSplitBetweenWritesIsKept) {
    // "é" is C3 A9; the two bytes reach the pipe in two writes.
    auto r = sh().run2(script("printf '\\303'; sleep 0.05; printf '\\251'"));
    ASSERT_TRUE(r.isSuccess());
    EXPECT_EQ(r.value(), "\xC3\xA9");
}

// The strings go to the program as separate arguments, so a variable, a semicolon and backquotes
// come out unchanged, joined by the single spaces echo puts between them. No arguments at all
// leaves just echo's line break.
TEST(XRShellRun, ArgumentsAreNotInterpretedByAShell) {
    const Shell echo("/bin/echo", platform::URL::fileURLWithPath(platform::test::tempHome(), true));
    auto r = echo.run2(std::vector<std::string>{"$HOME", "a;b", "`x`"});
    ASSERT_TRUE(r.isSuccess());
    EXPECT_EQ(r.value(), "$HOME a;b `x`\n");
    auto none = echo.run2(std::nullopt);
    ASSERT_TRUE(none.isSuccess());
    EXPECT_EQ(none.value(), "\n");
}

// The listing has one entry only if the program really started in "sub", where the marker is the
// single file written.
TEST(XRShellRun, WorkingDirectoryIsTheShellsFolder) {
    platform::test::writeFile("sub/marker", "x");
    const Shell pwd("/bin/sh", platform::URL::fileURLWithPath(platform::test::tempHome() + "/sub", true));
    auto r = pwd.run2(script("ls"));
    ASSERT_TRUE(r.isSuccess());
    EXPECT_EQ(r.value(), "marker\n");
}

TEST(XRShellRun, HostDescriptorsDoNotReachTheProgram) {
    // A descriptor opened without close-on-exec, as a careless library would.
    const int fd = ::open("/dev/null", O_RDONLY);
    // Numbers 0 to 2 are the standard streams, which the program has in any case; the check means
    // something only for a higher number.
    ASSERT_GE(fd, 3);
    // The test command is built into sh, so /proc/self is the launched program itself and shows
    // the descriptors it received.
    auto r = sh().run2(script("test -e /proc/self/fd/" + std::to_string(fd) + " && echo open || echo closed"));
    ::close(fd);
    ASSERT_TRUE(r.isSuccess());
    EXPECT_EQ(r.value(), "closed\n");
}

TEST(XRShellTask, OutputOfAnExitedTaskAndOfAStreamThatIsNoPipe) {
    // The program has already ended when its output is collected, so the text must still be there.
    // Error text outweighs output: "out" is dropped and the result is a failure.
    auto finished = sh().run(script("echo out; echo err >&2"), true);
    ASSERT_TRUE(finished.isSuccess());
    auto r = outputAsString(*finished.value());
    ASSERT_TRUE(r.isFailure());
    EXPECT_EQ(r.error().localizedDescription(), "err\n");

    process::SpawnRequest request;
    request.executable = "/bin/sh";
    request.workingDirectory = platform::test::tempHome();
    request.arguments = script("echo only-error >&2");
    // Standard output is no pipe now, so there is nothing to read from it, and the collector must
    // still finish and report the error stream.
    request.pipeStandardOutput = false;
    auto task = Task::launch(request);
    ASSERT_TRUE(task.isSuccess());
    EXPECT_FALSE(task.value()->standardOutputIsPipe());
    auto errOnly = outputAsString(*task.value());
    ASSERT_TRUE(errOnly.isFailure());
    EXPECT_EQ(errOnly.error().localizedDescription(), "only-error\n");
}

// The text is 14 bytes long and holds characters of 1, 2, 3 and 4 bytes. Every cut from 0 to 14 is
// tried, so each character is split at each inner byte, and the cuts at both ends feed an empty
// piece. At cut 5 the byte E2 must be held back until 82 AC arrives.
TEST(ChildProcessText, IncrementalDecodingKeepsSplitCharacters) {
    const std::string text = "a\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 z";  // é € 😀
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        process::Utf8ChunkDecoder decoder;
        std::string out = decoder.feed(std::string_view(text).substr(0, cut));
        out += decoder.feed(std::string_view(text).substr(cut));
        out += decoder.finish();
        EXPECT_EQ(out, text) << "cut at " << cut;
    }
    process::Utf8ChunkDecoder broken;
    // FF can never occur in UTF-8, so it turns at once into the replacement character U+FFFD (EF
    // BF BD). E2 82 could still become a whole character, so it is held and nothing comes out
    // until finish, which gives one replacement for the two bytes.
    EXPECT_EQ(broken.feed("x\xFFy"), "x\xEF\xBF\xBDy");
    EXPECT_EQ(broken.feed("\xE2\x82"), "");
    EXPECT_EQ(broken.finish(), "\xEF\xBF\xBD");
}

TEST(ChildProcessText, TrimsSpacesAndTabsButNotLineBreaks) {
    // C2 A0 is the no-break space and E3 80 80 the ideographic space; both count as spaces at the
    // ends. The space between x and y stays.
    EXPECT_EQ(process::trimmingWhitespace(" \t\xC2\xA0x y\xE3\x80\x80 "), "x y");
    EXPECT_EQ(process::trimmingWhitespace("\nx\n"), "\nx\n");
    EXPECT_EQ(process::trimmingWhitespace(" \t "), "");
    EXPECT_EQ(process::trimmingWhitespace(""), "");
}
