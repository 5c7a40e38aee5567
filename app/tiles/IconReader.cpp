#include "app/tiles/IconReader.h"

#include "app/base/Log.h"

#include "platform/core/FileOps.h"
#include "platform/dispatch/Dispatch.h"

#include <QBuffer>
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
    // The platform's reader of outside files: a FIFO, a device or a folder is turned away at the
    // open whatever the name showed before, and a file past the limit before or while it is read.
    auto bytes = platform::FileOps::readFile(path, limit);
    if (!bytes) return std::nullopt;
    return QByteArray(bytes.value().data(), static_cast<qsizetype>(bytes.value().size()));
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
