#pragma once

// Start-up work that the first screen waits for but that needs no main thread, run on a thread of
// its own while the main thread brings Qt up. Each piece is the very call the main thread makes
// later; started here it is only made earlier, and the main thread's call then finds it done (or
// waits for the rest of it):
// - `settings`, before the application object: the settings store read and decoded
//   (UserDefaults::prepareStandard(); the settings file of a big home holds hundreds of kB of
//   folder memories, tens of milliseconds to decode). Nothing there may touch the application
//   object: it is made and, on an early exit, destroyed while this thread may still run;
// - `sessionBus`, once the application object exists: the connection to the session bus, which
//   the desktop's appearance settings, the tray and the hot keys ask for on the main thread.
//   Without a bus address in the environment the bus library tries to start one, which blocks
//   its caller for tens of milliseconds;
// - `trayImage`, once the application object exists: the tray icon's image made once, which loads
//   the toolkit's SVG icon engine and its library (DockIconController::statusItemImage()), so that
//   the main thread's own call shows the icon sooner.
//
// The destructor waits for the thread: declare the object after the application object the work
// needs, so that it goes first.

#include <thread>

namespace lumbra {

class StartupPrefetch {
public:
    enum class Work { settings, sessionBus, trayImage };

    explicit StartupPrefetch(Work work);
    ~StartupPrefetch();
    StartupPrefetch(const StartupPrefetch&) = delete;
    StartupPrefetch& operator=(const StartupPrefetch&) = delete;

private:
    static void run(Work work);

    std::thread thread_;
};

}  // namespace lumbra
