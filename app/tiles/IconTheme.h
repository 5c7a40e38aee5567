#pragma once

// The desktop's icon theme, looked up here rather than by Qt: Qt's theme engine opens the files it
// finds on the thread that paints, by name, blocking (a FIFO in the user's icon folder holds the
// main thread for good). This look-up follows the freedesktop icon theme rules over the theme Qt
// was told of (its name, fallback theme, search paths and fallback paths), and reads every theme
// index through IconReader; the icon file it names is for IconReader too. Qt's widgets draw from
// the application's own theme (platform::StandardIcons): the desktop's is the one kept there.
//
//   const auto theme = IconTheme::current();                   // main thread: Qt's settings now
//   auto file = IconTheme::lookup("org.gnome.Maps", 125, theme); // a worker
//   QImage icon = file ? IconReader::readImage(*file, 125) : QImage();
//
// A name is looked up in the theme, then the themes it inherits (depth first, each once), then
// the fallback theme and "hicolor"; in each, a folder whose size holds the asked one wins, else
// the folder of the closest size; last, the name as a file in the search paths themselves and in
// the fallback paths (the desktop's pixmaps). A name that is no icon name (IconReader::isIconName)
// finds nothing, and a theme's index that names a folder outside the theme is not followed.
// Candidates are PNG, SVG and XPM files; anything at a candidate's name that is no regular file is
// passed over.
//
// Threads: current() on any thread; on the main thread it reads the desktop's settings and keeps them,
// elsewhere it gives the ones kept last (the desktop's defaults before the main thread read any).
// lookup() on any thread but the main one (it reads theme indexes and asks the file system).
// Cost: a theme's index is read and parsed once per theme and search path list; a look-up asks the
// file system for each size folder of each theme on the way (a few thousand stat calls for a name
// no theme has). An exit asked for (platform/dispatch/ExitQuiesce.h) ends a look-up at its next
// folder with nothing found.

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

namespace lumbra {

class IconTheme {
public:
    struct Settings {
        QString theme;            // the desktop's theme (empty: none chosen)
        QString fallbackTheme;    // asked after it (empty: "hicolor" alone)
        QStringList searchPaths;  // the folders that hold themes (Qt's resource paths are skipped)
        QStringList fallbackPaths;  // folders of loose icons (the desktop's pixmaps)
        bool operator==(const Settings&) const = default;
    };

    static Settings current();
    // The icon file of `name` best for a square of `side` pixels; none when no theme has it.
    static std::optional<std::string> lookup(const std::string& name, int side, const Settings& settings);
};

}  // namespace lumbra
