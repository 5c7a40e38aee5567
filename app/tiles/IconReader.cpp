#include "app/tiles/IconReader.h"

#include "app/base/Log.h"

#include "platform/core/FileQt.h"
#include "platform/dispatch/Dispatch.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <atomic>

namespace lumbra {

std::optional<QByteArray> IconReader::readFile(const std::string& path, std::size_t limit) {
    // Only absolute paths: a relative one would depend on the process's working folder.
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return std::nullopt;
    if (platform::isMainThread()) {
        // A caller that should have gone to a worker: said once, so the fault shows without
        // flooding the log from a repaint.
        static std::atomic<bool> told{false};
        if (!told.exchange(true))
            Log::ui().fault("Icon file not read on the main thread: %{private}s", path);
        return std::nullopt;
    }
    // Opened without blocking and checked once open: a FIFO, a device or a folder is turned away
    // here whatever the name showed before.
    QFile file;
    if (!platform::openForReading(file, path)) return std::nullopt;
    if (file.size() < 0 || static_cast<std::uint64_t>(file.size()) > limit) return std::nullopt;
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(file.size()));
    char chunk[64 * 1024];
    for (;;) {
        const qint64 n = file.read(chunk, sizeof chunk);
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        // A file that grows past the limit while it is read is refused all the same.
        if (static_cast<std::size_t>(bytes.size()) + static_cast<std::size_t>(n) > limit) return std::nullopt;
        bytes.append(chunk, static_cast<qsizetype>(n));
    }
    return bytes;
}

QImage IconReader::readImage(const std::string& path, int side) {
    if (side <= 0) return QImage();
    auto bytes = readFile(path);
    if (!bytes || bytes->isEmpty()) return QImage();
    QBuffer buffer(&*bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Drawn at the asked size where the format can (an SVG renders sharp there), else scaled.
    if (size.isValid() && !size.isEmpty()) reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull()) return image;
    if (image.width() > side || image.height() > side)
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

bool IconReader::isIconName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace lumbra
