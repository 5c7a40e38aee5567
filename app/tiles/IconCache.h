#pragma once

// The icons a failed thumbnail falls back to: one icon shared by every ".DS_Store" file, the
// application's own "MusicIcon" for audio files, and otherwise the icon of the file's type (by
// content where the name says nothing).
//
//   QImage icon = IconCache::fallbackIcon(path);
//
// Threads: main thread only (theme icons). Cost: the shared icons are made once; other files
// look their type up (by name, by content for a nameless type) and take the cached type icon.

#include <QImage>

#include <string>

namespace lumbra {

class IconCache {
public:
    static QImage fallbackIcon(const std::string& path);
    // The "MusicIcon" asset of the application, null when it is missing.
    static QImage musicIcon();
};

}  // namespace lumbra
