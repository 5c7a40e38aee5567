#pragma once

// The icons a failed thumbnail falls back to: one icon shared by every ".DS_Store" file, the
// application's own "MusicIcon" for audio files, a desktop entry's own icon (its Icon=), and
// otherwise the icon of the file's type (by content where the name says nothing).
//
// A desktop entry (an application's ".desktop" file, by its name or its first bytes) is pictured
// by its icon alone, never by a thumbnail: a theme name is looked up only in the desktop's icon
// theme, an absolute path is only read as an image, both through IconReader (a regular file of at
// most IconReader::maxFileBytes, opened without blocking; a name holding a '/' is no theme name)
// and drawn at the tiles' size; nothing in the entry is ever run. An entry without Icon=, or whose
// icon is not found or not read, gets the icon of its type.
//
//   // the file's type, its type's theme icon and an entry's icon read where that may block:
//   auto kind = IconCache::fallbackKind(path, side, IconTheme::current());  // a worker
//   QImage icon = IconCache::fallbackIcon(kind);                             // main thread
//
// Threads: isDesktopEntry and fallbackKind on any thread (on the main thread, or without a side,
// fallbackKind reads no icon: an entry then gets its type's icon); fallbackIcon on the main thread
// only (it reads no icon file). Cost: the shared icons are made once per pixel size (an entry's theme icon once per
// name); other files look their type up (by name, by content for a nameless type: fallbackKind)
// and take the cached type icon; an entry's icon file is decoded each time.

#include "app/tiles/IconTheme.h"

#include <QImage>

#include <string>

namespace lumbra {

class IconCache {
public:
    // What a file's fallback icon is, without the icon itself.
    struct FallbackKind {
        bool dsStore = false;   // the one icon of every ".DS_Store" file
        bool audio = false;     // the application's music icon, where it has one
        std::string mimeType;   // the type's icon otherwise
        // A desktop entry's own icon, before its type's: its theme icon, or the picture read from
        // its absolute path (ready to draw).
        QImage entryPicture;
    };
    // `side`: the pixel size the icons are read at (0: none read); `theme`: the icon theme the
    // main thread last saw.
    static FallbackKind fallbackKind(const std::string& path, int side = 0,
                                     const IconTheme::Settings& theme = IconTheme::current());
    static QImage fallbackIcon(const FallbackKind& kind);
    // Both steps on the calling thread (on the main thread: no icon read, see fallbackKind).
    static QImage fallbackIcon(const std::string& path) { return fallbackIcon(fallbackKind(path)); }
    // Whether the item at the path is named as a desktop entry (by its name alone, no read): its
    // picture is its icon, so no thumbnail is asked for it.
    static bool isDesktopEntry(const std::string& path);
    // The "MusicIcon" asset of the application, null when it is missing.
    static QImage musicIcon();
};

}  // namespace lumbra
