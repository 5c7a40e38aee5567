#pragma once

// Placeholder icons of the tiles: one per file-name extension (lower-cased) and one folder icon,
// each made once per pixel size and shared. An icon is the desktop theme's icon for the extension's MIME type
// (its own name, then its generic name), else a symbol glyph of the type's family.
//
//   QImage icon = GenericIconCache::folderIcon();
//   std::optional<QImage> doc = GenericIconCache::icon("PDF");   // none: the extension names no type
//
// Threads: main thread only (theme icons are drawn through QIcon). Cost: the first request of an
// extension looks the theme up and renders one image; later ones are a map lookup.

#include <QImage>

#include <optional>
#include <string>

namespace lumbra {

class GenericIconCache {
public:
    // The generic folder icon.
    static QImage folderIcon();
    // The generic icon of the type the extension names; none when it names no type (the empty
    // extension of a file without one goes the same way).
    static std::optional<QImage> icon(const std::string& extension);
    // The icon of a MIME type (theme, then the family glyph), not cached.
    static QImage iconForMimeType(const std::string& mimeType);
    // The same, made once per type and shared (the table the extensions' icons use).
    static QImage cachedIconForMimeType(const std::string& mimeType);
    // The desktop theme's icon of this name (an application's icon), made once per size and
    // shared; null when the theme has none or the name is no icon name (empty, or holding a '/').
    static QImage themeIcon(const std::string& name);
    // Side of the icons in pixels (125 points at the screen's scale).
    static int pixelSize();
    // Whether the image is one of the shared icons (made here, or noted as shared): tiles showing
    // it can share one copy scaled to their place.
    static bool isSharedIcon(const QImage& image);
    static void noteSharedIcon(const QImage& image);
};

}  // namespace lumbra
