#include "platform/core/ProcessInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>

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
    EXPECT_EQ(ProcessInfo::osReleaseValue(text, "PRETTY_NAME"), "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(ProcessInfo::osReleaseValue(text, "NAME"), "Debian GNU/Linux");
    EXPECT_EQ(ProcessInfo::osReleaseValue(text, "VERSION_ID"), "12");
    EXPECT_EQ(ProcessInfo::osReleaseValue(text, "ID"), "with \"escape\"");
    EXPECT_EQ(ProcessInfo::osReleaseValue(text, "EMPTY"), "");
    EXPECT_EQ(ProcessInfo::osReleaseValue(text, "VERSION"), std::nullopt);
    EXPECT_EQ(ProcessInfo::osReleaseValue(text, "PRETTY"), std::nullopt);
}

TEST(ProcessInfoTests, DescribesMachineAndProcess) {
    EXPECT_GT(ProcessInfo::physicalMemory(), 64ull << 20);
    EXPECT_GE(ProcessInfo::processorCount(), ProcessInfo::activeProcessorCount());
    EXPECT_GE(ProcessInfo::activeProcessorCount(), 1);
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
