// The tiles' widgets and menus reach the process's stores and caches for whatever a test does not
// hand them, so every test here runs on the engine's services brought up as the start-up does.

#include "app/startup/tests/EngineForTests.h"

namespace {
const bool tilesEngineUp = lumbra::test::startEngineAtFirstTest();
}  // namespace
