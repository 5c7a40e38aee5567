#pragma once

// The one reader of icon files: every icon the tiles, their menus and the path bar draw from a
// file (an application's Icon= image, a theme's icon file, a theme's index) is read here. Icon
// files are outside input (a desktop entry names any path, the user's icon folders hold anything),
// so a file is read only when it is, once opened, a regular file (links followed: the opened file
// is checked, not the name), of at most maxFileBytes, opened without blocking (a FIFO would hold
// its reader until a writer comes), and decoded from the bytes read. Anything else reads as none.
//
//   QImage icon = IconReader::readImage("/opt/app/icon.svg", 125);  // a worker thread
//   if (IconReader::isIconName(name)) ... IconTheme::lookup(name, side) ...
//
// Threads: any thread but the main one. A read asked on the main thread is refused (none, logged
// once): the main thread draws icons that were read elsewhere and never waits for a disk.
// Cost: one open, one fstat and one read of at most maxFileBytes; the decoding of one picture.

#include <QByteArray>
#include <QImage>

#include <cstddef>
#include <optional>
#include <string>

namespace lumbra {

class IconReader {
public:
    // The largest icon file read. The largest icons shipped (1024 by 1024 pictures, which take
    // 4 MiB even stored uncompressed, and SVGs with embedded bitmaps of a few MiB) fit; anything
    // larger is no icon, and a file that claims more (a 200 MB file, one growing while read) is
    // refused before or while it is read, so a read stays a few milliseconds and a bounded buffer.
    static constexpr std::size_t maxFileBytes = 8u << 20;

    // The bytes of the regular file at the absolute path, when it holds at most `limit`; none for
    // anything else (missing, a dangling link, a folder, a FIFO, a device, larger, unreadable, a
    // relative path) or on the main thread.
    static std::optional<QByteArray> readFile(const std::string& path, std::size_t limit = maxFileBytes);
    // The picture in the file (any format Qt reads, SVG through its SVG image plugin), drawn to fit
    // a square of `side` pixels (an SVG is rendered at that size, a larger picture scaled down),
    // premultiplied ARGB; null when the file is not read (above) or holds no picture.
    static QImage readImage(const std::string& path, int side);
    // Whether `name` may be looked up as a theme icon (or a theme's name): one file name, not
    // empty, holding no '/' (nor a NUL), and not "." or "..", so no look-up leaves the theme's
    // folders.
    static bool isIconName(const std::string& name);
};

}  // namespace lumbra
