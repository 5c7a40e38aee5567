#include "app/viewmodel/MainViewModel.h"

#include "app/base/Config.h"

#include "platform/dispatch/Dispatch.h"

#include <chrono>
#include <utility>

namespace lumbra {

MainViewModel& MainViewModel::shared() {
    static auto* model = new MainViewModel();
    return *model;
}

MainViewModel::MainViewModel() {
    wndDisplayMode.set(Config::shared().mainWndMode.value());
    bool first = true;
    bag_.insert(wndDisplayMode.publisher().sink([first](const MainWndMode& mode) mutable {
        if (std::exchange(first, false)) return;
        Config::shared().mainWndMode.setValue(mode);
    }));
}

void MainViewModel::beginActionRefresh() {
    actionRefreshing.set(true);
    progressStage.set(ProgressStage{true, 0.1, "_"});
    const std::uint64_t token = ++refreshToken_;
    platform::DispatchQueue::main()->asyncAfter(platform::DispatchTime::now() + std::chrono::seconds(6), [this, token] {
        if (token != refreshToken_) return;
        actionRefreshing.set(false);
        progressStage.set(ProgressStage{});
    });
}

void focusCollectionView(platform::Window*) {}

}  // namespace lumbra
