#pragma once

// The grid as its tests build it: on the harness's own gate, burst controller, holder, stores, copy
// progress and model subjects, with a config wired to them.
//   class MyGridTest : public lumbra::test::GridHarness {};
//   TEST_F(MyGridTest, ...) { displayed = urls; show(gridConfig()); replaced.send(...); }

#include "app/grid/LBCollectionView.h"
#include "app/gridstate/BatchUpdateController.h"
#include "app/gridstate/RefreshGate.h"
#include "app/gridstate/SelectionHolder.h"
#include "app/model/ExportAckRegistry.h"
#include "app/noise/FolderSeenStore.h"
#include "app/startup/EngineServices.h"

#include "platform/core/Clock.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/reactive/PassthroughSubject.h"
#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace lumbra::test {

class GridHarness : public ::testing::Test {
protected:
    void SetUp() override {
        gate.holder = &holder;
        gate.displayed.urls = [this]() -> const std::vector<platform::URL>& { return displayed; };
        gate.batch = &batch;
        // The tiles the grid makes read the process's stores for what the harness does not hand
        // them, brought up as the start-up does.
        startEngineServices();
    }
    void TearDown() override {
        delete grid;
        grid = nullptr;
        platform::test::drainMainQueue();
    }
    GridServices services() {
        GridServices given;
        given.refreshGate = &gate;
        given.batch = &batch;
        given.exportAcks = &exportAcks;
        given.folderSeen = &folderSeen;
        given.copyProgress = &copyProgress;
        return given;
    }
    // A grid of `displayed`: the harness's services, holder and actions, and a model that shows
    // `displayed`, finds an identity's first position in it and sends `replaced` and `renames`.
    LBCollectionView::Config gridConfig() {
        LBCollectionView::Config config;
        config.items = NSCollectionController::urlArrayFromSequence(displayed);
        config.selectionHolder = &holder;
        config.services = services();
        config.action = actions.eraseToAnyPublisher();
        config.model.displayed = [this]() -> const std::vector<platform::URL>& { return displayed; };
        config.model.index = [this](const ItemID& id) -> std::optional<long> {
            for (std::size_t i = 0; i < displayed.size(); ++i)
                if (ItemID(displayed[i]) == id) return long(i);
            return std::nullopt;
        };
        config.model.displayedReplaced = replaced.eraseToAnyPublisher();
        config.model.renames = renames.eraseToAnyPublisher();
        return config;
    }
    // Makes the grid of the config, the panel's size, shown, with its first list taken.
    void show(LBCollectionView::Config config) {
        grid = new LBCollectionView(std::move(config));
        grid->resize(1210, 475);
        grid->show();
        platform::test::drainMainQueue();
    }

    platform::ScopedManualClock clock;
    SelectionHolder holder;
    RefreshGate gate;
    BatchUpdateController batch{gate};
    ExportAckRegistry exportAcks;
    platform::UserDefaults defaults{platform::test::tempHome() + "/grid-defaults.json"};
    FolderSeenStore folderSeen{defaults};
    platform::Published<std::optional<CopyProgress>> copyProgress;
    std::vector<platform::URL> displayed;
    platform::PassthroughSubject<SharedURLList> replaced;
    platform::PassthroughSubject<GridRenames> renames;
    platform::PassthroughSubject<LBCAction> actions;
    LBCollectionView* grid = nullptr;
};

}  // namespace lumbra::test
