#pragma once

// The main window's state and commands. So far: the indexing progress shown for a few seconds
// after the main panel is built.

#include "app/base/ProgressStage.h"

#include "platform/reactive/Published.h"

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

private:
    MainViewModel() = default;
    std::uint64_t refreshToken_ = 0;
};

// On the next main-queue turn, gives the keyboard focus to the recents grid inside the main panel.
// There is no grid yet, so there is nothing to focus.
void focusCollectionView(platform::Window* mainPanel);

}  // namespace lumbra
