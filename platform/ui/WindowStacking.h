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
// normal layer, under a floating panel; Mutter and xfwm4 keep a tool window that is transient for
// the whole application (as Qt makes every parentless tool window and dialog, the panel among
// them) above every other window of it; and none of them is bound to restack a mapped window for
// a WM_TRANSIENT_FOR written later or for the application's raise. AppKit puts alerts and panels
// a level above floating windows; here every top-level window the application shows while a
// window of it stays on top is, before it maps,
// - made transient for the window it is opened from (a dialog with a parent widget keeps the one
//   Qt gave it), so that the window manager stacks it above that window and lets it have the
//   keyboard;
// - kept on top itself (_NET_WM_STATE_ABOVE), so that it stands in the same layer whatever the
//   window manager does with transient windows;
// - shown as a dialog (_NET_WM_WINDOW_TYPE_DIALOG) when it is an ordinary window (settings,
//   About): Qt writes WM_TRANSIENT_FOR at the map only for dialog-like windows and removes it
//   from the others. It is an ordinary window again once it hides.
// The window it is opened from: its parent widget's window; else the application's key window
// when that is shown; else the shown floating panel without a title bar (the application's main
// panel). Nothing changes unless that window stays on top (a floating level), so windows opened
// over ordinary windows are left to the window manager. Floating panels without a title bar are
// never opened over another window: they are the windows the others are opened over. Popups, tool
// tips, splash screens and windows the window manager does not manage are left alone. When a
// floating panel without a title bar comes up, the floating windows of the application already
// shown that stand over no shown window (the settings window, About) are made transient for it,
// as if they had been opened from it: the application brings them in front of the panel (the
// window managers that restack a mapped window for that do so). When the window they were made
// transient for hides, they stand over none until then (Mutter keeps a withdrawn window as their
// parent and aborts when one of them gets a transient window of its own; KWin forgets the relation
// but keeps its value, so a question left open over the hidden panel and still naming it was no
// window of the panel's when the panel came back, and KWin kept the panel hidden under it). A panel
// that comes up under such windows is taken by KWin for a transient window of each of them, and
// kept above them once they are made transient for it again: when, a moment after the manager has
// taken the panel, it still stacks the panel above one of them, the panel's own WM_TRANSIENT_FOR
// (Qt's: the whole application) is removed and, a moment later, written back, and KWin reads the
// relations anew. Every write goes to the window's native window as the X server knows it now (Qt
// may replace a question's after showing it).
//
// When a window shown this way closes while it has the keyboard (a question answered, a close the
// window manager asked for), the window it was opened from (else the shown floating panel) gets
// the keyboard at once, from the X server, while the closing window is still mapped: the window
// manager then never picks the next window itself (xfwm4 picks another application's, since the
// panel is no window of the task bar), and the application never goes inactive for its own
// window's close. On the next turn of the main loop that window is also made the key window, when
// it is still shown and meanwhile no other window was shown and no modal dialog holds the
// keyboard; a close that was refused gives the keyboard back to the window that stays. A window
// that was shown without one is given back to the shown floating panel (a settings window opened
// before the panel was shown).
//
// Threads: main thread only. Cost: an application event filter that looks at show, hide and close
// events of top-level widgets, and a native one that looks for the panel's WM_STATE while it comes
// up under other windows.

#include "platform_ui_export.h"

class QWidget;

namespace platform {

class PLATFORM_UI_EXPORT WindowStacking {
public:
    // Installs the rule for the running application; later calls do nothing. Needs a QApplication.
    static void install();

    // The window is about to hide: when it has the keyboard, the window it stands over (else the
    // shown floating panel) gets it now, while this one is still mapped. Closes and hides of
    // platform::Window come here by themselves, and so do the closes of every other window.
    static void willHide(QWidget* window);

    // The window `window` was last shown over (nullptr when it was shown over none, or that window
    // is gone or has hidden since).
    static QWidget* openedOver(const QWidget* window);
};

}  // namespace platform
