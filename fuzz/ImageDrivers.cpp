// Driver for the picture files the thumbnails are made from: a JPEG's segments and its Exif block
// are read by hand before any decoder sees them (size, orientation, the camera's preview, whether
// the file ends), so every offset and length in them is someone else's.

#include "fuzz/FuzzDriver.h"

#include "platform/files/ThumbnailCache.h"
#include "platform/testsupport/ExifJpeg.h"

#include <QImage>
#include <QLoggingCategory>
#include <QPainter>

#include <algorithm>

namespace lumbra_fuzz {
namespace {

std::string bytesOf(const QByteArray& bytes) { return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())); }

std::vector<std::string> jpegSeeds() {
    QImage photo(48, 32, QImage::Format_RGB32);
    photo.fill(Qt::red);
    QPainter(&photo).fillRect(0, 0, 24, 16, Qt::blue);
    // Previews large enough for a 16-pixel thumbnail, turned (6) and mirrored (2), and one whose
    // proportions do not match the photo's.
    return {bytesOf(platform::test::jpegWithExifThumbnail(photo, photo.scaled(24, 16), 6)),
            bytesOf(platform::test::jpegWithExifThumbnail(photo, photo.scaled(24, 24), 2)),
            bytesOf(platform::test::encodeJpeg(photo, 40))};
}

// Whatever the bytes, a picture comes back no larger than asked for, or a failure does.
const Registrar jpegThumbnail({"jpeg-thumbnail", jpegSeeds(), [](std::string_view input) -> std::string {
    // The decoder's complaints about each damaged input would bury the run's own report.
    static const bool quiet = (QLoggingCategory::setFilterRules("qt.gui.imageio*=false"), true);
    (void)quiet;
    const std::string path = scratch() + "/picture.jpg";
    writeWhole(path, input);
    for (const int side : {16, 128}) {
        auto made = platform::ThumbnailCache::generate({path, "image/jpeg", 0, side, nullptr});
        if (made && (made.value().isNull() || std::max(made.value().width(), made.value().height()) > side))
            return "a picture larger than its thumbnail, or an empty one, came back as made";
    }
    return {};
}});

}  // namespace
}  // namespace lumbra_fuzz
