#pragma once

// For a test executable whose every test runs on the whole engine: the engine's services brought up
// as the process's start-up does, at the start of the first test, once that test's temporary home
// is in place (the stores made then read and write it). One line in one file of the executable:
//
//   const bool engineUp = lumbra::test::startEngineAtFirstTest();
//
// The listener that calls the start-up is added from a test environment, so it comes after the
// temporary home's listener and runs after it.

#include "app/startup/EngineServices.h"

#include <gtest/gtest.h>

namespace lumbra::test {

class EngineStartListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { startEngineServices(); }
};

class EngineStartEnvironment : public ::testing::Environment {
    void SetUp() override { ::testing::UnitTest::GetInstance()->listeners().Append(new EngineStartListener); }
};

inline bool startEngineAtFirstTest() {
    ::testing::AddGlobalTestEnvironment(new EngineStartEnvironment);
    return true;
}

}  // namespace lumbra::test
