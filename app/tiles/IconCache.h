#pragma once

// The icons a failed thumbnail falls back to: one icon shared by every ".DS_Store" file, the
// application's own "MusicIcon" for audio files, a desktop entry's own icon (its Icon=), and
// otherwise the icon of the file's type (by content where the name says nothing).
//
// A desktop entry (an application's ".desktop" file, by its name or its first bytes) is pictured
// by its icon alone, never by a thumbnail: a theme name is looked up only in the desktop's icon
// theme (a name holding a '/' is none), an absolute path is only read as an image (a regular
// file of at most 8 MiB, drawn at the tiles' size); nothing in the entry is ever run. An entry
// without Icon=, or whose icon is not found, gets the icon of its type.
//
//   QImage icon = IconCache::fallbackIcon(path);
//   // or in two steps, the file's type (and an entry's icon file) read where that may block:
//   auto kind = IconCache::fallbackKind(path, side);  // any thread
//   QImage icon = IconCache::fallbackIcon(kind);       // main thread
//
// Threads: isDesktopEntry and fallbackKind on any thread; fallbackIcon on the main thread only
// (theme icons). Cost: the shared icons are made once per pixel size (an entry's theme icon once
// per name); other files look their type up (by name, by content for a nameless type:
// fallbackKind) and take the cached type icon; an entry's icon file is decoded each time.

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
        // A desktop entry's own icon, before its type's: the theme icon of this name, or the
        // picture read from its absolute path (ready to draw).
        std::string themeIcon;
        QImage entryPicture;
    };
    // `side`: the pixel size an entry's icon file is drawn at (0: the tiles' size, which only the
    // main thread may ask for).
    static FallbackKind fallbackKind(const std::string& path, int side = 0);
    static QImage fallbackIcon(const FallbackKind& kind);
    static QImage fallbackIcon(const std::string& path) { return fallbackIcon(fallbackKind(path)); }
    // Whether the item at the path is named as a desktop entry (by its name alone, no read): its
    // picture is its icon, so no thumbnail is asked for it.
    static bool isDesktopEntry(const std::string& path);
    // The "MusicIcon" asset of the application, null when it is missing.
    static QImage musicIcon();
};

}  // namespace lumbra
