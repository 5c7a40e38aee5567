#include "app/tiles/IconCache.h"

#include "app/tiles/GenericIconCache.h"

#include "platform/core/Bundle.h"
#include "platform/files/UTType.h"

#include <QImageReader>
#include <QPainter>

#include <mutex>
#include <optional>

namespace lumbra {

namespace {

QImage iconOfFile(const std::string& path) {
    const auto type = platform::UTType::forFile(path, true);
    if (!type) return GenericIconCache::cachedIconForMimeType("application/octet-stream");
    return GenericIconCache::cachedIconForMimeType(type->preferredMIMEType().value_or(type->identifier()));
}

}  // namespace

QImage IconCache::musicIcon() {
    static std::once_flag once;
    static QImage* icon = new QImage();
    std::call_once(once, [] {
        auto path = platform::Bundle::main().path("MusicIcon", "svg");
        if (!path) return;
        // Drawn at the tiles' size by Qt's SVG image plugin.
        QImageReader reader(QString::fromStdString(*path));
        const int side = GenericIconCache::pixelSize();
        reader.setScaledSize(QSize(side, side));
        *icon = reader.read();
    });
    return *icon;
}

QImage IconCache::fallbackIcon(const std::string& path) {
    if (path.ends_with(".DS_Store")) {
        static std::mutex lock;
        static QImage* shared = new QImage();
        std::lock_guard guard(lock);
        if (shared->isNull()) *shared = iconOfFile(path);
        return *shared;
    }
    const auto type = platform::UTType::forFile(path, true);
    if (type && type->conforms(platform::UTType::audio())) {
        QImage music = musicIcon();
        if (!music.isNull()) return music;
    }
    return iconOfFile(path);
}

}  // namespace lumbra
