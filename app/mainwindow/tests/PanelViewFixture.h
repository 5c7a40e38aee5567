#pragma once
// The main window's view over models of each test's own: its own recents model (around its own list
// state, without a watcher, so nothing loads) and main view model; the rest of the engine is the
// process's, brought up as the start-up does, and the selection and refresh gate the grid reads
// start at rest: no selection, no rename, gate free. The models' warm-ups and the tiles load their
// pictures through the test's own tile records and thumbnail queue, on a manual clock: a test ends
// with its picture work done, and none of it reaches the process's queue or a later test.

#include "app/base/Config.h"
#include "app/gridstate/RefreshGate.h"
#include "app/gridstate/SelectionHolder.h"
#include "app/mainwindow/RecentsWndView.h"
#include "app/model/LBCollectionCache.h"
#include "app/pipeline/RecentsStore.h"
#include "app/startup/EngineServices.h"
#include "app/tiles/FilePreviewVM.h"
#include "app/tiles/ThumbnailLoader.h"
#include "app/viewmodel/MainViewModel.h"
#include "app/viewmodel/RecentsModel.h"

#include "platform/core/Clock.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/files/ThumbnailCache.h"
#include "platform/reactive/Published.h"
#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <memory>

namespace lumbra::test {

class PanelViewFixture : public ::testing::Test {
protected:
    void SetUp() override {
        startEngineServices();
        reset();
        tiles.setPreviewFactory([this](const platform::URL& url) -> std::shared_ptr<TilePreview> {
            return std::make_shared<FilePreviewVM>(url, &thumbnails);
        });
        processThumbnailsBefore = ThumbnailLoader::shared().operationCount();
    }
    void TearDown() override {
        view.reset();
        platform::test::drainMainQueue();
        EXPECT_TRUE(platform::test::runMainUntil([&] { return thumbnails.operationCount() == 0; }));
        EXPECT_EQ(ThumbnailLoader::shared().operationCount(), processThumbnailsBefore)
            << "picture work handed to the process's queue";
        reset();
    }
    static void reset() {
        auto& gate = RefreshGate::shared();
        while (gate.isLocked())
            for (auto& [reason, n] : gate.activeLocks)
                if (n > 0) gate.unlock(reason);
        gate.pendingScrollToTop = false;
        SelectionHolder::shared().setSelection({});
        SelectionHolder::shared().renamingURL.set(std::nullopt);
        platform::test::drainMainQueue();
    }
    RecentsWndView::Services services() {
        RecentsWndView::Services given{model, recents, SelectionHolder::shared(), RefreshGate::shared(), Config::shared()};
        given.cache = &tiles;
        return given;
    }
    // The view, sized as the panel shows it (not shown).
    RecentsWndView& make() {
        view = std::make_unique<RecentsWndView>(services());
        view->resize(1210, 475);
        platform::test::drainMainQueue();
        return *view;
    }

    platform::ScopedManualClock clock;
    ThumbnailLoader thumbnails{
        std::make_shared<platform::ThumbnailCache>(platform::test::tempHome() + "/.cache/thumbnails")};
    LBCollectionCache tiles;
    std::size_t processThumbnailsBefore = 0;
    RecentsStore store{[] { return false; }};
    // Flipped by a test after it changes the store, as the watcher flips its refresher after each
    // change it makes to the list state (a search shown then runs again over the new state).
    platform::Published<bool> listStateChanged{false};
    RecentsModel recents{
        RecentsModel::Services{.store = &store, .refresher = listStateChanged.publisher(), .tileCache = &tiles}};
    MainViewModel model{MainViewModel::Services{.recents = &recents, .tileCache = &tiles}};
    std::unique_ptr<RecentsWndView> view;
};

}  // namespace lumbra::test
