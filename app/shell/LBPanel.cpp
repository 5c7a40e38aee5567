/*
 * Sets up the panel and the onboarding window to take the keyboard, and provides the controller
 * that shows, hides and owns a window.
 */
#include "app/shell/LBPanel.h"

namespace lumbra {

LBPanel::LBPanel(const QSize& contentSize, platform::WindowStyleMask style, QWidget* parent)
    : platform::Panel(contentSize, style, parent) {
    setCanBecomeKeyWindow(true);
    setFocusPolicy(Qt::StrongFocus);
}

LBOnboardingWindow::LBOnboardingWindow(const QSize& contentSize, platform::WindowStyleMask style, QWidget* parent)
    : platform::Window(contentSize, style, parent) {
    setCanBecomeKeyWindow(true);
    setFocusPolicy(Qt::StrongFocus);
}

WindowController::WindowController(platform::Window* window) : window_(window) {}

// The controller owns the window it was given, so nothing else may delete it.
WindowController::~WindowController() { delete window_; }

void WindowController::showWindow() {
    if (window_->canBecomeKeyWindow())
        window_->makeKeyAndOrderFront();
    else
        window_->orderFront();
}

// Only takes the window off the screen; it lives on, and showWindow() can bring it back.
void WindowController::close() { window_->orderOut(); }

}  // namespace lumbra
