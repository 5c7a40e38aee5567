/*
 * Checks what ProcessInfo reports about the machine, the environment and running processes. The
 * two parsers, for os-release text and for a /proc stat line, are fed fixed strings, so their edge
 * cases do not depend on the host. The other tests ask the live system and therefore compare
 * values with each other or with loose bounds. Where a value can be absent, std::nullopt has to
 * stay distinct from an empty text.
 */
#include "platform/core/ProcessInfo.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

using platform::ProcessInfo;

TEST(ProcessInfoTests, ReadsOsReleaseValues) {
    const std::string text =
        "NAME=\"Debian GNU/Linux\"\n"
        "# PRETTY_NAME=\"commented\"\n"
        "VERSION_ID=12\n"
        "PRETTY_NAME='Single (quoted)'\n"
        "ID=\"with \\\"escape\\\"\"\r\n"
        "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
        "EMPTY=\n";
    // The last assignment of a key wins: the commented line is no assignment, and the
    // single-quoted value is replaced by the later double-quoted one.
    EXPECT_EQ(ProcessInfo::osReleaseValue(text, "PRETTY_NAME"), "Debian GNU/Linux 12 (bookworm)");
    // NAME is also the tail of PRETTY_NAME, so a plain substring search could pick up the wrong
    // line.
    EXPECT_EQ(ProcessInfo::osReleaseValue(text, "NAME"), "Debian GNU/Linux");
    EXPECT_EQ(ProcessInfo::osReleaseValue(text, "VERSION_ID"), "12");
    // This line ends in \r\n: the carriage return must not reach the value, and each \" inside the
    // quotes becomes a plain quote.
    EXPECT_EQ(ProcessInfo::osReleaseValue(text, "ID"), "with \"escape\"");
    EXPECT_EQ(ProcessInfo::osReleaseValue(text, "EMPTY"), "");
    // VERSION and PRETTY only begin longer keys, so a key must match up to its "=".
    EXPECT_EQ(ProcessInfo::osReleaseValue(text, "VERSION"), std::nullopt);
    EXPECT_EQ(ProcessInfo::osReleaseValue(text, "PRETTY"), std::nullopt);
}

TEST(ProcessInfoTests, DescribesMachineAndProcess) {
    EXPECT_GT(ProcessInfo::physicalMemory(), 64ull << 20);
    EXPECT_GE(ProcessInfo::processorCount(), ProcessInfo::activeProcessorCount());
    EXPECT_GE(ProcessInfo::activeProcessorCount(), 1);
    // The name of the test binary itself. With 19 characters it exceeds the 15 that Linux keeps as
    // a command name, so a truncated name would fail here.
    EXPECT_EQ(ProcessInfo::processName(), "platform_core_tests");
    EXPECT_FALSE(ProcessInfo::hostName().empty());
    const std::string os = ProcessInfo::operatingSystemVersionString();
    EXPECT_TRUE(os.starts_with(ProcessInfo::osPrettyName())) << os;
    EXPECT_NE(os.find(ProcessInfo::machine()), std::string::npos) << os;
    EXPECT_NE(os.find(ProcessInfo::kernelRelease()), std::string::npos) << os;

    ::setenv("LUMBRA_PROCESSINFO_TEST", "", 1);
    EXPECT_EQ(ProcessInfo::environment("LUMBRA_PROCESSINFO_TEST"), "");
    ::unsetenv("LUMBRA_PROCESSINFO_TEST");
    EXPECT_EQ(ProcessInfo::environment("LUMBRA_PROCESSINFO_TEST"), std::nullopt);
}

namespace {

// A /proc/<pid>/stat line whose command name is `comm` and whose start time is 4242 ticks.
std::string statLine(const std::string& comm) {
    // The state "S" is field 3, which makes 4242, the 20th value after the closing parenthesis,
    // field 22.
    return "1234 (" + comm +
           ") S 1 1234 1234 0 -1 4194560 500 0 0 0 3 1 0 0 20 0 4 0 4242 123456789 2000 "
           "18446744073709551615 1 1 0 0 0 0 0 4096 17663 0 0 0 17 2 0 0 0 0 0\n";
}

}  // namespace

TEST(ProcessInfoTests, TheStartTimeIsTheTwentySecondFieldCountedAfterTheCommandName) {
    struct Case {
        std::string line;
        std::optional<unsigned long long> ticks;
    } cases[] = {
        {statLine("lumbra"), 4242},
        // The name is the program's own choice: spaces and parentheses in it move no field.
        {statLine("a b"), 4242},
        {statLine("x) 1 2 3 (y"), 4242},
        {statLine(")"), 4242},
        {"1234 (lumbra) S 1 2 3", std::nullopt},  // cut short
        {"1234 lumbra S 1", std::nullopt},        // no command name
        {"1234 (lumbra) S 1 1234 1234 0 -1 4194560 500 0 0 0 3 1 0 0 20 0 4 0 -7 1", std::nullopt},
        {"1234 (lumbra) S 1 1234 1234 0 -1 4194560 500 0 0 0 3 1 0 0 20 0 4 0 12ab 1", std::nullopt},
        {"", std::nullopt},
    };
    // The name ends at the last ")" of the line: in "1234 (x) 1 2 3 (y) S ..." stopping at the
    // first one would shift the count. The field itself must be a whole unsigned number, so "-7"
    // and "12ab" give nothing.
    for (const auto& c : cases) EXPECT_EQ(ProcessInfo::startTicksFromStat(c.line), c.ticks) << c.line;
}

// A running process has a start time; one that ended (reaped) has none.
TEST(ProcessInfoTests, OnlyARunningProcessHasAStartTime) {
    EXPECT_TRUE(ProcessInfo::startTicks(::getpid()));
    const pid_t child = ::fork();
    // _exit() skips the exit handlers and the flushing of stdio buffers that the child inherited
    // from the test runner.
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    int status = 0;
    // Until it is waited for, an ended child remains as a zombie with its /proc entry, so the
    // check below needs this step first.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(ProcessInfo::startTicks(child), std::nullopt);
    EXPECT_EQ(ProcessInfo::startTicks(0), std::nullopt);
    EXPECT_EQ(ProcessInfo::startTicks(-1), std::nullopt);
}
