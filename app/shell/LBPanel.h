#pragma once

// The application's window classes. LBPanel is the floating panel of the main window: it has no
// taskbar entry and, although frameless, takes the keyboard focus. LBOnboardingWindow is the
// onboarding window: an ordinary window that takes the focus.

#include "platform/ui/Window.h"

namespace lumbra {

class LBPanel : public platform::Panel {
    Q_OBJECT
public:
    explicit LBPanel(const QSize& contentSize, platform::WindowStyleMask style, QWidget* parent = nullptr);
};

class LBOnboardingWindow : public platform::Window {
    Q_OBJECT
public:
    explicit LBOnboardingWindow(const QSize& contentSize, platform::WindowStyleMask style, QWidget* parent = nullptr);
};

// Owns one window of the application and brings it up, as the openers keep them.
class WindowController {
public:
    explicit WindowController(platform::Window* window);
    ~WindowController();
    WindowController(const WindowController&) = delete;
    WindowController& operator=(const WindowController&) = delete;

    platform::Window* window() const { return window_; }
    // Shows the window in front and gives it the focus when it can take it.
    void showWindow();
    // Hides the window (it stays owned here).
    void close();

private:
    platform::Window* window_;
};

}  // namespace lumbra
