/*
 * Checks the record of launch times: the process start lies in the past, a phase keeps its first
 * mark, and the text line puts marked phases and passed-in times in time order while leaving out
 * the unmarked.
 */
#include "app/base/LaunchPhases.h"

#include <gtest/gtest.h>

#include <string>

using namespace lumbra;

TEST(LaunchPhases, TheProcessStartedBeforeMainAndEachPhaseKeepsItsFirstMark) {
    // This test program's own start, read from /proc: before now, and not long before.
    const auto start = LaunchPhases::processStart();
    const auto now = LaunchPhases::Clock::now();
    EXPECT_LE(start, now);
    EXPECT_LT(now - start, std::chrono::minutes(30));

    // Marks are static, so this holds only while nothing earlier in the same process has marked
    // this phase.
    EXPECT_FALSE(LaunchPhases::at(LaunchPhases::Phase::panelBuilt));
    LaunchPhases::mark(LaunchPhases::Phase::panelBuilt);
    const auto first = LaunchPhases::at(LaunchPhases::Phase::panelBuilt);
    ASSERT_TRUE(first);
    LaunchPhases::mark(LaunchPhases::Phase::panelBuilt);
    EXPECT_EQ(LaunchPhases::at(LaunchPhases::Phase::panelBuilt), first);

    // The line lists what happened, in order, in milliseconds after the start.
    const auto click = *first + std::chrono::milliseconds(5);
    // The tiles come 15 ms after the click (20 against 5 past the first mark), which fixes the
    // order expected below.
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
