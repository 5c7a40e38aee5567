#include "app/tiles/IconCache.h"

#include "app/tiles/GenericIconCache.h"

#include "platform/core/Bundle.h"
#include "platform/files/UTType.h"

#include <QImageReader>
#include <QPainter>

#include <map>
#include <mutex>
#include <optional>

namespace lumbra {

namespace {

std::string mimeTypeOf(const std::optional<platform::UTType>& type) {
    if (!type) return "application/octet-stream";
    return type->preferredMIMEType().value_or(type->identifier());
}

}  // namespace

QImage IconCache::musicIcon() {
    static std::mutex lock;
    static auto* icons = new std::map<int, QImage>();  // by side in pixels
    const int side = GenericIconCache::pixelSize();
    std::lock_guard guard(lock);
    if (const auto it = icons->find(side); it != icons->end()) return it->second;
    QImage icon;
    if (auto path = platform::Bundle::main().path("MusicIcon", "svg")) {
        // Drawn at the tiles' size by Qt's SVG image plugin.
        QImageReader reader(QString::fromStdString(*path));
        reader.setScaledSize(QSize(side, side));
        icon = reader.read();
    }
    GenericIconCache::noteSharedIcon(icon);
    return icons->emplace(side, std::move(icon)).first->second;
}

IconCache::FallbackKind IconCache::fallbackKind(const std::string& path) {
    const auto type = platform::UTType::forFile(path, true);
    return {.dsStore = path.ends_with(".DS_Store"),
            .audio = type && type->conforms(platform::UTType::audio()),
            .mimeType = mimeTypeOf(type)};
}

QImage IconCache::fallbackIcon(const FallbackKind& kind) {
    if (kind.dsStore) {
        static std::mutex lock;
        static QImage* shared = new QImage();
        std::lock_guard guard(lock);
        if (shared->isNull()) *shared = GenericIconCache::cachedIconForMimeType(kind.mimeType);
        return *shared;
    }
    if (kind.audio) {
        QImage music = musicIcon();
        if (!music.isNull()) return music;
    }
    return GenericIconCache::cachedIconForMimeType(kind.mimeType);
}

}  // namespace lumbra
