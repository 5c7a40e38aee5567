#pragma once

// The icon theme Qt's own widgets draw from: one of the application's, never the desktop's files.
//
// Qt's widgets ask its icon theme for standard icons by name (a text field's context menu for
// "edit-undo", "edit-copy"...; the style for "dialog-warning", "folder", "go-up"...; any
// QIcon::fromTheme), and Qt opens the file it finds on the thread that paints, by name, blocking: a
// FIFO standing as edit-undo.png in the user's icon folder held the main thread for good as a
// field's menu was built. install() points Qt's theme at a theme of the application's own, kept in
// its resources: the standard names drawn as the symbol font's glyphs (SymbolIcons), in a light
// and a dark look that follow the application's palette (the one Qt's widgets are drawn in). A name
// it lacks gives a null icon, so nothing of the desktop's theme is read through Qt, whatever asks.
//
// The desktop's own theme (its name, fallback theme, search paths and fallback paths as Qt had them
// before) is kept for the application's own look-up of applications' and file types' icons, which
// reads those files safely off the main thread (app/tiles IconTheme): desktopTheme().
//
//   QApplication qtApp(argc, argv);
//   platform::StandardIcons::install();       // before the first window
//   auto theme = platform::StandardIcons::desktopTheme();
//
// Threads: main thread, with the QGuiApplication made.

#include "platform_ui_export.h"

#include <QString>
#include <QStringList>

namespace platform {

class PLATFORM_UI_EXPORT StandardIcons {
public:
    struct DesktopTheme {
        QString theme;              // the desktop's theme (empty: none chosen)
        QString fallbackTheme;      // asked after it
        QStringList searchPaths;    // the folders that hold themes
        QStringList fallbackPaths;  // folders of loose icons (the desktop's pixmaps)
        bool operator==(const DesktopTheme&) const = default;
    };

    // Keeps the desktop's theme and gives Qt the application's own, in the palette's look and
    // following it. Again: nothing more.
    static void install();
    // Gives Qt the desktop's theme back and stops following the palette.
    static void uninstall();
    static bool isInstalled();
    // The look in use while installed: dark or light.
    static void setDark(bool dark);

    // The desktop's theme: as Qt had it at install(), else Qt's settings now.
    static DesktopTheme desktopTheme();
    // The names of the application's own theme (for tests): every one is drawn.
    static QStringList names();
};

}  // namespace platform
