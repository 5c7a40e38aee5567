#pragma once

// The one release-notes window: opened by show(releases), brought forward by any later show()
// while it is open (the releases it shows stay as they were), torn down when it closes.
//
// Opening hides the main window first, then builds a titled, closable, resizable window of
// 500 × 560 titled "whatsnew_window_title" (re-titled on "lbLanguageDidChange"), tagged
// "wnd_WhatsNew", on top, without minimise and maximise buttons, centred, its content a
// WhatsNewView that follows the in-app language. Its width stays 500 and its height between 560
// and 1000. Esc closes it while it is the key window, and only then (a local key monitor); Esc in
// another window of the application goes to that window. Logs "Window shown with %ld releases".
// An empty list opens nothing ("No releases to display, skipping window").
//
// Closing (its close button, Esc, or the view's close button) removes the key monitor and the
// language observer and lets go of the window. The review link of the view has no store to open
// on Linux: it only logs. The language it follows and the application it brings forward are the
// ones show() is given (the process's by default). Main thread only.

#include "app/onboarding/WhatsNewData.h"
#include "app/uicommon/AppLanguage.h"

#include "platform/ui/Application.h"

#include <QSize>

#include <vector>

namespace platform {
class Window;
}

namespace lumbra {

class WhatsNewWindow {
public:
    WhatsNewWindow() = delete;

    static void show(const std::vector<Release>& releases, AppLanguage& language = AppLanguage::shared(),
                     platform::Application& app = platform::Application::shared());
    // Closes the window when one is open.
    static void close();

    // The open window, or none.
    static platform::Window* window();
    static bool hasKeyMonitor();
    static bool hasLanguageObserver();

    // The size a resize of the window ends at: width 500, height at least 560 and at most 1000.
    static QSize constrainedSize(const QSize& proposed);

    static constexpr int width = 500;
    static constexpr int minHeight = 560;
    static constexpr int maxHeight = 1000;
};

}  // namespace lumbra
