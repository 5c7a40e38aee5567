// The rebuild of the recents index: it ends only with the reload it caused (not one already
// running), after its time-out at the latest, and automatic requests during a run start one more.
// The list it waits for is a recents model of its own that loads nothing; time from the manual
// clock.

#include "app/viewmodel/Caches.h"
#include "app/viewmodel/RebuildIndexCommand.h"
#include "app/base/LBSignal.h"
#include "app/gridstate/SelectionHolder.h"
#include "app/pipeline/RecentsStore.h"
#include "app/startup/EngineServices.h"
#include "app/viewmodel/RecentsModel.h"

#include "platform/basalt/Basalt.h"
#include "platform/core/Clock.h"
#include "platform/dispatch/DispatchTesting.h"

#include <gtest/gtest.h>

#include <any>
#include <memory>

namespace {

// The caches a reset clears are the process's, brought up as the start-up does.
class RebuildIndexCommandTests : public ::testing::Test {
protected:
    void SetUp() override {
        lumbra::startEngineServices();
        ready().set(true);
    }
    void TearDown() override {
        command.reset();
        platform::test::drainMainQueue();
        ready().set(false);
    }
    platform::Published<bool>& ready() { return recents.recentsReady; }

    platform::ScopedManualClock clock;
    lumbra::RecentsStore store{[] { return false; }};
    lumbra::RecentsModel recents{lumbra::RecentsModel::WatcherFactory{}, &store};
    int reindexes = 0;
    bool reloadOnReindex = true;
    lumbra::Caches caches{{.reindex = [this] {
        ++reindexes;
        if (reloadOnReindex) ready().set(false);
    }}};
    std::unique_ptr<lumbra::RebuildIndexCommand> command =
        std::make_unique<lumbra::RebuildIndexCommand>(caches, ready());
};

TEST_F(RebuildIndexCommandTests, TheStartedRebuildEndsWhenItsReloadIsReady) {
    command->rebuildRecentsIndex();
    EXPECT_TRUE(command->rebuildInProgress());
    platform::test::drainMainQueue();  // the re-index runs: the list reloads
    EXPECT_EQ(reindexes, 1);
    EXPECT_TRUE(command->rebuildInProgress());
    ready().set(true);
    EXPECT_FALSE(command->rebuildInProgress());
}

// Caches wired as the process's are (their re-index is reindexOnMain on the recents model, the
// selection and the signals service): the re-index reloads the list through the watcher's forced
// rebuild, and that reload ends the rebuild.
TEST_F(RebuildIndexCommandTests, TheCachesReindexReloadsTheRecentsListAndEndsTheRebuild) {
    int forced = 0;
    basalt::Basalt::signals().setHook([&](const std::any& value) {
        if (std::any_cast<lumbra::LBSignal::Spotlight::ForceRebuildRecentsCache>(&value)) ++forced;
    });
    lumbra::SelectionHolder selection;
    lumbra::Caches wired{{.reindex = [&] {
        lumbra::Caches::reindexOnMain(recents, selection, basalt::Basalt::signals());
    }}};
    lumbra::RebuildIndexCommand rebuild(wired, ready());
    rebuild.rebuildRecentsIndex();
    platform::test::drainMainQueue();
    EXPECT_EQ(forced, 1);
    EXPECT_FALSE(ready().get());
    EXPECT_EQ(rebuild.phase(), lumbra::RebuildIndexCommand::Phase::loading);
    ready().set(true);
    EXPECT_FALSE(rebuild.rebuildInProgress());
    basalt::Basalt::signals().setHook(nullptr);
}

TEST_F(RebuildIndexCommandTests, AReloadAlreadyRunningDoesNotEndTheRebuild) {
    ready().set(false);  // a reload is running when the rebuild starts
    command->rebuildRecentsIndex();
    ready().set(true);  // ... and finishes before the rebuild's re-index has run
    EXPECT_TRUE(command->rebuildInProgress());
    platform::test::drainMainQueue();  // now the rebuild's own reload starts
    EXPECT_TRUE(command->rebuildInProgress());
    ready().set(true);
    EXPECT_FALSE(command->rebuildInProgress());
}

TEST_F(RebuildIndexCommandTests, ARebuildThatNeverBecomesReadyEndsAfterItsTimeOut) {
    command->rebuildRecentsIndex();
    platform::test::drainMainQueue();
    clock.clock().advanceSeconds(119);
    platform::test::drainMainQueue();
    EXPECT_TRUE(command->rebuildInProgress());
    clock.clock().advanceSeconds(1);
    platform::test::drainMainQueue();
    EXPECT_FALSE(command->rebuildInProgress());
}

TEST_F(RebuildIndexCommandTests, AutomaticRequestsDuringARebuildStartExactlyOneMore) {
    command->requestAutomatic();
    platform::test::drainMainQueue();
    EXPECT_EQ(reindexes, 1);
    command->requestAutomatic();
    command->requestAutomatic();
    EXPECT_TRUE(command->rebuildRetryPending());
    clock.clock().advanceSeconds(2);
    platform::test::drainMainQueue();
    EXPECT_EQ(reindexes, 1);  // still waiting for the running one
    ready().set(true);        // it ends
    clock.clock().advanceSeconds(0.5);
    platform::test::drainMainQueue();
    platform::test::drainMainQueue();
    EXPECT_EQ(reindexes, 2);
    EXPECT_FALSE(command->rebuildRetryPending());
    clock.clock().advanceSeconds(5);
    platform::test::drainMainQueue();
    EXPECT_EQ(reindexes, 2);
}

}  // namespace
