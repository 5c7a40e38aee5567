// The settings pages reach the process's models (folder access, the recents model) for whatever a
// test does not hand them, so every test here runs on the engine's services brought up as the
// start-up does.

#include "app/startup/tests/EngineForTests.h"

namespace {
const bool settingsEngineUp = lumbra::test::startEngineAtFirstTest();
}  // namespace
