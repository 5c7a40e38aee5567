#pragma once

// Placeholder icons of the tiles: one per file-name extension (lower-cased) and one folder icon,
// each made once per pixel size and shared; and applications' icons (an entry's Icon=) for the
// tiles and the Open With menu. A type's icon is the desktop theme's icon for the MIME type (its
// own name, then its generic name), else a symbol glyph of the type's family.
//
//   QImage icon = GenericIconCache::folderIcon();                    // main thread
//   std::optional<QImage> doc = GenericIconCache::icon("PDF");        // none: the extension names no type
//   GenericIconCache::readIconForMimeType("application/pdf", side, theme);  // a worker
//
// Theme icons are looked up through IconTheme and read through IconReader, never on the main
// thread: the main thread gets what was read, and where nothing was read yet for a type, the
// type's glyph at once, while the icons' queue reads the theme's icon; once read it takes the
// glyph's place in the table (a type the theme has no icon for keeps its glyph). whenRead() tells
// a view that showed a glyph when to ask again. An application's icon is a theme icon (read once
// per name and size, and shared; a name not found is looked for again next time, so an application
// installed meanwhile gets its icon) or an image file at an absolute path (read each time).
//
// Threads: folderIcon, icon, cachedIconForMimeType and appIcon on the main thread (glyphs are drawn
// there); they read no file. readIconForMimeType and readAppIcon on any other thread (they read;
// on the main thread they read nothing). readAppIconLater and whenRead from the main thread.
// Cost: a type's first request on the main thread draws one glyph; later ones are a map lookup.

#include "app/tiles/IconTheme.h"

#include <QImage>

#include <functional>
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
    // The icon of a MIME type (theme, then the family glyph), made once per type and shared.
    static QImage cachedIconForMimeType(const std::string& mimeType);
    // Reads the theme's icon of the type into the table (at `side` pixels; 0: the tiles' size,
    // which only the main thread may ask for), unless it was looked for already.
    static void readIconForMimeType(const std::string& mimeType, int side, const IconTheme::Settings& theme);

    // An application's icon (an Icon= value: a theme name, or an image file at an absolute path)
    // drawn to fit `side` pixels, as read so far: a theme icon already read, else null.
    static QImage appIcon(const std::string& icon, int side);
    // The same, read now: null when the theme has no icon of the name, the name is no icon name
    // (IconReader::isIconName), or the file is not read (IconReader::readImage).
    static QImage readAppIcon(const std::string& icon, int side, const IconTheme::Settings& theme);
    // Reads the application's icon on the icons' queue and hands it to `done` on the main queue
    // (not called when there is none).
    static void readAppIconLater(const std::string& icon, int side, std::function<void(QImage)> done);

    // Runs `done` on the main queue once every icon asked for so far has been read.
    static void whenRead(std::function<void()> done);

    // Side of the icons in pixels (125 points at the screen's scale).
    static int pixelSize();
    // Whether the image is one of the shared icons (made here, or noted as shared): tiles showing
    // it can share one copy scaled to their place.
    static bool isSharedIcon(const QImage& image);
    static void noteSharedIcon(const QImage& image);
};

}  // namespace lumbra
