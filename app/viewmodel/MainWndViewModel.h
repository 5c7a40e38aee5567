#pragma once

// The main window's own model, made once with the main panel. It will close the window's sheet
// dialogs; none exists yet.

namespace platform {
class Window;
}

namespace lumbra {

class MainWndViewModel {
public:
    explicit MainWndViewModel(platform::Window* window) : nsWindow(window) {}

    platform::Window* nsWindow;
};

}  // namespace lumbra
