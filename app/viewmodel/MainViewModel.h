#pragma once

// The main window's state and commands: the window mode (kept in the settings store), the grid
// commands, the top divider, the indexing progress of a user action's refresh, the error banner
// and the copy progress. Main thread only.

#include "app/base/LBCAction.h"
#include "app/base/LBErrorBanner.h"
#include "app/base/MainWndMode.h"
#include "app/base/ProgressStage.h"
#include "app/viewmodel/CopyProgress.h"

#include "platform/reactive/CancellableBag.h"
#include "platform/reactive/PassthroughSubject.h"
#include "platform/reactive/Published.h"

#include <optional>

#include <cstdint>

namespace platform {
class Window;
}

namespace lumbra {

class MainViewModel {
public:
    // Made on first use, never freed.
    static MainViewModel& shared();

    // Marks a refresh started by the user: shows the indexing progress (shown, 0.1, "_") and, 6 s
    // later on the main queue, clears both again unless another refresh began meanwhile.
    void beginActionRefresh();

    platform::Published<bool> actionRefreshing{false};
    platform::Published<ProgressStage> progressStage{ProgressStage{}};

    // The window mode: read from the settings store's "mainWndMode" when the model is made, every
    // later change written back.
    platform::Published<MainWndMode> wndDisplayMode{MainWndMode::large};
    // Commands to the grid; every value is delivered at once.
    platform::PassthroughSubject<LBCAction> lbAction;
    // Whether the grid is scrolled away from its top.
    platform::Published<bool> topDividerShown{false};
    platform::Published<std::optional<LBErrorBanner>> errorBanner{std::nullopt};
    platform::Published<std::optional<CopyProgress>> copyProgress{std::nullopt};

private:
    MainViewModel();
    platform::CancellableBag bag_;
    std::uint64_t refreshToken_ = 0;
};

// On the next main-queue turn, gives the keyboard focus to the recents grid inside the main panel.
// There is no grid yet, so there is nothing to focus.
void focusCollectionView(platform::Window* mainPanel);

}  // namespace lumbra
