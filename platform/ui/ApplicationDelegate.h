#pragma once

// What the application tells its delegate, on the main thread. Every callback has an empty default
// so a delegate implements only what it needs.

#include "platform_ui_export.h"

namespace platform {

class Application;

class PLATFORM_UI_EXPORT ApplicationDelegate {
public:
    virtual ~ApplicationDelegate();

    // Inside Application::run() (or finishLaunching()), before the event loop starts: first
    // will-finish, then did-finish.
    virtual void applicationWillFinishLaunching(Application&) {}
    virtual void applicationDidFinishLaunching(Application&) {}

    // The application gained or lost the keyboard focus of the desktop (one of its windows became
    // or stopped being the active window). Only reported after did-finish-launching.
    virtual void applicationDidBecomeActive(Application&) {}
    virtual void applicationDidResignActive(Application&) {}

    // After Application::hide() and Application::unhide().
    virtual void applicationDidHide(Application&) {}
    virtual void applicationDidUnhide(Application&) {}

    // The user asked for the running application again: here, a second launch of the program
    // (see SingleInstance). Return true to let the application do its default (un-hide and
    // activate), false when the delegate handled it.
    virtual bool applicationShouldHandleReopen(Application&, bool /*hasVisibleWindows*/) { return true; }

    // Exactly once, before the process ends through terminate(), a quit of the event loop, SIGTERM
    // or SIGINT.
    virtual void applicationWillTerminate(Application&) {}
};

}  // namespace platform
