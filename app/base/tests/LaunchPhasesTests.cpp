#include "app/base/LaunchPhases.h"

#include <gtest/gtest.h>

#include <string>

using namespace lumbra;

namespace {

// A /proc/<pid>/stat line whose command name is `comm` and whose start time is 4242 ticks.
std::string statLine(const std::string& comm) {
    return "1234 (" + comm +
           ") S 1 1234 1234 0 -1 4194560 500 0 0 0 3 1 0 0 20 0 4 0 4242 123456789 2000 "
           "18446744073709551615 1 1 0 0 0 0 0 4096 17663 0 0 0 17 2 0 0 0 0 0\n";
}

}  // namespace

TEST(LaunchPhases, TheStartTimeIsTheTwentySecondFieldCountedAfterTheCommandName) {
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
    for (const auto& c : cases) EXPECT_EQ(LaunchPhases::startTicksFromStat(c.line), c.ticks) << c.line;
}

TEST(LaunchPhases, TheProcessStartedBeforeMainAndEachPhaseKeepsItsFirstMark) {
    // This test program's own start, read from /proc: before now, and not long before.
    const auto start = LaunchPhases::processStart();
    const auto now = LaunchPhases::Clock::now();
    EXPECT_LE(start, now);
    EXPECT_LT(now - start, std::chrono::minutes(30));

    EXPECT_FALSE(LaunchPhases::at(LaunchPhases::Phase::panelBuilt));
    LaunchPhases::mark(LaunchPhases::Phase::panelBuilt);
    const auto first = LaunchPhases::at(LaunchPhases::Phase::panelBuilt);
    ASSERT_TRUE(first);
    LaunchPhases::mark(LaunchPhases::Phase::panelBuilt);
    EXPECT_EQ(LaunchPhases::at(LaunchPhases::Phase::panelBuilt), first);

    // The line lists what happened, in order, in milliseconds after the start.
    const auto click = *first + std::chrono::milliseconds(5);
    const auto tiles = *first + std::chrono::milliseconds(20);
    const std::string line = LaunchPhases::describe(tiles, click);
    EXPECT_EQ(line.rfind("start phases: ", 0), 0u) << line;
    const auto built = line.find("panel built ");
    const auto clicked = line.find(", tray click ");
    const auto shown = line.find(", first tiles ");
    ASSERT_NE(built, std::string::npos) << line;
    EXPECT_LT(built, clicked) << line;
    EXPECT_LT(clicked, shown) << line;
    EXPECT_EQ(line.find("list cache read"), std::string::npos) << "a phase never marked is left out: " << line;
    EXPECT_NE(line.find("ms after process start"), std::string::npos) << line;
}
