#pragma once

// The application: one running instance per user, the application object with its delegate, and
// the event loop until the application terminates (the status menu's Quit, SIGTERM or SIGINT).
// A launch that finds Lumbra running asks it to show its window and ends at once.

namespace lumbra {

class LumbraApp {
public:
    LumbraApp() = delete;

    // Needs a QApplication. Returns the process's exit code: 0 when the application ended normally
    // and for a launch that handed over to the running instance.
    static int run();
    // Has the texts of the libraries below the interface (the settings file's notices, Divodizara's
    // error line) looked up in the interface language. Part of run().
    static void installInterfaceTexts();
};

}  // namespace lumbra
