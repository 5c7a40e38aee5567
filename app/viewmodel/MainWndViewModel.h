#pragma once

// The main window's own model, made once with the main panel: the sheet shown over the window, and
// the no-access sheets raised whenever the set of unreadable watched folders changes (once the
// onboarding was passed, unless the user suppressed the prompt; the same list twice raises one).
//
//   MainWndViewModel model(panel);          // lives as long as the panel's scene
//   model.dialog.set(nullptr);              // closes the sheet (also on LBSignal::SheetClose)
//
// Threads: main thread only. Lifetime: the scene owns it; its subscriptions end with it.

#include "app/base/Config.h"
#include "app/base/LBBus.h"
#include "app/viewmodel/AccessViewModel.h"

#include "platform/core/URL.h"
#include "platform/reactive/ObservableObject.h"
#include "platform/reactive/Published.h"

#include <memory>
#include <optional>
#include <vector>

namespace platform {
class Window;
}

namespace lumbra {

class MainWndViewModel : public platform::ObservableObject, public LBBus::Owner {
public:
    // The access model whose unreadable folders raise the sheets, and the settings that allow them.
    explicit MainWndViewModel(platform::Window* window, AccessViewModel& access = AccessViewModel::shared(),
                              Config& config = Config::shared());

    // The view shown as a sheet over the window (owned by the user interface); none when empty.
    platform::Published<std::shared_ptr<void>> dialog{this, nullptr};
    platform::Window* nsWindow;

private:
    void noAccessFoldersChanged(const std::vector<platform::URL>& folders);

    AccessViewModel& access_;
    Config& config_;
};

}  // namespace lumbra
