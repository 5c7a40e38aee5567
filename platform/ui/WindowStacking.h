#pragma once

// Where the windows the application opens stand on the desktop: in front of the window they are
// opened from, with the keyboard, and the keyboard back to that window when they close.
//
//   WindowStacking::install();        // once; the first platform::Window does it
//   panel->show();                    // a floating panel without a title bar
//   alert.runModal();                 // stands over the panel, transient for it, on top
//
// X window managers keep one layer of windows above the others and order the windows inside it
// by rules of their own: openbox and xfwm4 leave a dialog that is transient for no window in the
// normal layer, under a floating panel; Mutter keeps a tool window that is transient for the whole
// application (as Qt makes every parentless tool window and dialog) above every other window of
// it. AppKit puts alerts and panels a level above floating windows; here every top-level window
// the application shows while a window of it stays on top is
// - made transient for the window it is opened from (a dialog with a parent widget keeps the one
//   Qt gave it), so that the window manager stacks it above that window and lets it have the
//   keyboard;
// - kept on top itself (_NET_WM_STATE_ABOVE), so that it stands in the same layer whatever the
//   window manager does with transient windows.
// The window it is opened from: its parent widget's window; else the application's key window
// when that is shown; else the shown floating panel without a title bar (the application's main
// panel). Nothing changes unless that window stays on top (a floating level), so windows opened
// over ordinary windows are left to the window manager. Floating panels without a title bar are
// never opened over another window: they are the windows the others are opened over. Popups, tool
// tips, splash screens and windows the window manager does not manage are left alone. When a
// floating panel without a title bar comes up, the floating windows of the application already
// shown that stand over no shown window (the settings window, About) are made transient for it,
// as if they had been opened from it: the application brings them in front of the panel. When the
// window they were made transient for hides, they stand over none until then (Mutter keeps a
// withdrawn window as their parent and aborts when one of them gets a transient window of its own).
//
// When a window shown this way closes while it has the keyboard, the window it was opened from
// gets the keyboard back on the next turn of the main loop, when that window is still shown and
// meanwhile no other window was shown and no modal dialog holds the keyboard. Left to the window
// manager, the keyboard may go to another application while the panel stays shown. A window that
// was shown without one is given back to the shown floating panel (a settings window opened
// before the panel was shown).
//
// Threads: main thread only. Cost: an application event filter that looks at show and hide events
// of top-level widgets.

#include "platform_ui_export.h"

class QWidget;

namespace platform {

class PLATFORM_UI_EXPORT WindowStacking {
public:
    // Installs the rule for the running application; later calls do nothing. Needs a QApplication.
    static void install();

    // The window `window` was last shown over (nullptr when it was shown over none, or that window
    // is gone or has hidden since).
    static QWidget* openedOver(const QWidget* window);
};

}  // namespace platform
