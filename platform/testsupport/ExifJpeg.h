#pragma once

// JPEG files as cameras write them: an Exif segment right after the start marker whose second
// directory holds a small JPEG preview (and the first one an orientation), for tests and benchmarks.
//
//   QByteArray bytes = platform::test::jpegWithExifThumbnail(photo, preview, 6);
//
// Header only (Qt Gui); no state.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <cstdint>

namespace platform::test {

inline QByteArray encodeJpeg(const QImage& image, int quality = 85) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

// `photo` as a JPEG carrying `preview` (a JPEG of its own) as its Exif thumbnail and `orientation`
// (1-8, 0: no orientation entry) in its first directory. Little-endian TIFF layout.
inline QByteArray jpegWithExifThumbnail(const QImage& photo, const QImage& preview, int orientation = 1) {
    const QByteArray main = encodeJpeg(photo);
    const QByteArray thumb = encodeJpeg(preview, 80);
    QByteArray tiff;
    auto u16 = [&](std::uint16_t v) { tiff.append(char(v & 0xFF)).append(char(v >> 8)); };
    auto u32 = [&](std::uint32_t v) { u16(std::uint16_t(v & 0xFFFF)); u16(std::uint16_t(v >> 16)); };
    auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
        u16(tag);
        u16(type);
        u32(1);
        if (type == 3) {  // SHORT: the value sits left-aligned in the four bytes
            u16(std::uint16_t(value));
            u16(0);
        } else {
            u32(value);
        }
    };
    tiff.append("II*\0", 4);
    u32(8);
    // First directory: the orientation, then the offset of the second.
    const std::uint16_t firstEntries = orientation > 0 ? 1 : 0;
    u16(firstEntries);
    if (orientation > 0) entry(0x0112, 3, std::uint32_t(orientation));
    const std::uint32_t second = 8 + 2 + 12u * firstEntries + 4;
    u32(second);
    // Second directory: a JPEG-compressed preview, where it starts and how long it is.
    const std::uint32_t thumbAt = second + 2 + 12 * 3 + 4;
    u16(3);
    entry(0x0103, 3, 6);
    entry(0x0201, 4, thumbAt);
    entry(0x0202, 4, std::uint32_t(thumb.size()));
    u32(0);
    tiff.append(thumb);

    QByteArray app1("\xFF\xE1", 2);
    const int length = 2 + 6 + int(tiff.size());
    app1.append(char((length >> 8) & 0xFF)).append(char(length & 0xFF));
    app1.append("Exif\0\0", 6);
    app1.append(tiff);
    // After the start marker, before the JFIF segment Qt writes.
    return main.left(2) + app1 + main.mid(2);
}

}  // namespace platform::test
