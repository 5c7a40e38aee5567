#include "app/tiles/IconCache.h"

#include "app/tiles/GenericIconCache.h"

#include "platform/core/Bundle.h"
#include "platform/core/FileOps.h"
#include "platform/core/URL.h"
#include "platform/files/UTType.h"
#include "platform/files/Workspace.h"

#include <QBuffer>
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

bool isEntryType(const platform::UTType& type) {
    static const auto entry = platform::UTType::fromMIMEType("application/x-desktop");
    return entry && type.conforms(*entry);
}

// An entry's icon file, read only as an image and drawn to fit a square of `side`; null for
// anything else (no regular file, larger than an icon has reason to be, no image).
QImage entryIconFile(const std::string& path, int side) {
    constexpr std::size_t iconLimit = 8 << 20;
    const auto attributes = platform::FileOps::attributes(path);
    if (!attributes || !attributes.value().isRegularFile() || attributes.value().size > iconLimit) return QImage();
    const auto bytes = platform::FileOps::readFile(path, iconLimit);
    if (!bytes) return QImage();
    QByteArray data = QByteArray::fromStdString(bytes.value());
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Drawn at the tile's size where the format can (an SVG renders sharp there), else scaled.
    if (size.isValid() && !size.isEmpty()) reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull()) return image;
    if (image.width() > side || image.height() > side)
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

bool IconCache::isDesktopEntry(const std::string& path) {
    const auto type = platform::UTType::forFile(path);
    return type && isEntryType(*type);
}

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

IconCache::FallbackKind IconCache::fallbackKind(const std::string& path, int side) {
    auto type = platform::UTType::forFile(path, true);
    // An entry by its name whose lines its first bytes do not show as one is an entry still.
    if (type && !isEntryType(*type))
        if (const auto named = platform::UTType::forFile(path); named && isEntryType(*named)) type = named;
    FallbackKind kind{.dsStore = path.ends_with(".DS_Store"),
                      .audio = type && type->conforms(platform::UTType::audio()),
                      .mimeType = mimeTypeOf(type)};
    if (type && isEntryType(*type)) {
        const std::string icon = platform::Workspace::shared().iconName(platform::URL::fileURLWithPath(path, false));
        if (!icon.empty() && icon.front() == '/')
            kind.entryPicture = entryIconFile(icon, side > 0 ? side : GenericIconCache::pixelSize());
        else kind.themeIcon = icon;
    }
    return kind;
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
    if (!kind.entryPicture.isNull()) return kind.entryPicture;
    if (!kind.themeIcon.empty())
        if (QImage themed = GenericIconCache::themeIcon(kind.themeIcon); !themed.isNull()) return themed;
    return GenericIconCache::cachedIconForMimeType(kind.mimeType);
}

}  // namespace lumbra
