#pragma once

// The icons a failed thumbnail falls back to: one icon shared by every ".DS_Store" file, the
// application's own "MusicIcon" for audio files, and otherwise the icon of the file's type (by
// content where the name says nothing).
//
//   QImage icon = IconCache::fallbackIcon(path);
//   // or in two steps, the file's type looked up where its first bytes may be read:
//   auto kind = IconCache::fallbackKind(path);   // any thread
//   QImage icon = IconCache::fallbackIcon(kind);  // main thread
//
// Threads: fallbackKind on any thread; fallbackIcon on the main thread only (theme icons). Cost:
// the shared icons are made once per pixel size; other files look their type up (by name, by content for a
// nameless type: fallbackKind) and take the cached type icon.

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
    };
    static FallbackKind fallbackKind(const std::string& path);
    static QImage fallbackIcon(const FallbackKind& kind);
    static QImage fallbackIcon(const std::string& path) { return fallbackIcon(fallbackKind(path)); }
    // The "MusicIcon" asset of the application, null when it is missing.
    static QImage musicIcon();
};

}  // namespace lumbra
