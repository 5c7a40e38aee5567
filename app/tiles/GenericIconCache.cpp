#include "app/tiles/GenericIconCache.h"

#include "app/tiles/ThumbnailLoader.h"

#include "platform/files/UTType.h"
#include "platform/ui/SymbolIcons.h"

#include <QIcon>
#include <QMimeDatabase>
#include <QPainter>

#include <mutex>
#include <unordered_map>

namespace lumbra {

namespace {

std::mutex& iconLock() {
    static std::mutex lock;
    return lock;
}
std::unordered_map<std::string, QImage>& byExtension() {
    static auto* map = new std::unordered_map<std::string, QImage>();
    return *map;
}
std::unordered_map<std::string, QImage>& byType() {
    static auto* map = new std::unordered_map<std::string, QImage>();
    return *map;
}

// A symbol glyph for the type's family, on a transparent square.
QImage familyGlyph(const std::string& mimeType, int side) {
    const auto type = platform::UTType::fromMIMEType(mimeType);
    const char* symbol = "doc";
    auto is = [&](const platform::UTType& family) { return type && type->conforms(family); };
    if (mimeType == "inode/directory" || is(platform::UTType::folder())) symbol = "folder.fill";
    else if (is(platform::UTType::image())) symbol = "photo";
    else if (is(platform::UTType::audio())) symbol = "music.note";
    else if (is(platform::UTType::movie()) || is(platform::UTType::video())) symbol = "play.rectangle";
    else if (is(platform::UTType::archive()) || is(platform::UTType::zip())) symbol = "archivebox";
    else if (is(platform::UTType::plainText()) || is(platform::UTType::pdf())) symbol = "doc.text";
    const QPixmap glyph = platform::SymbolIcons::image(QString::fromLatin1(symbol), side, QColor(0x8E, 0x8E, 0x93), 1.0);
    return glyph.toImage();
}

}  // namespace

int GenericIconCache::pixelSize() { return ThumbnailLoader::pixelSize(); }

QImage GenericIconCache::iconForMimeType(const std::string& mimeType) {
    const int side = pixelSize();
    QMimeDatabase db;
    const QMimeType mime = db.mimeTypeForName(QString::fromStdString(mimeType));
    QIcon icon;
    if (mime.isValid()) {
        icon = QIcon::fromTheme(mime.iconName());
        if (icon.isNull()) icon = QIcon::fromTheme(mime.genericIconName());
    }
    if (!icon.isNull()) {
        QImage image = icon.pixmap(QSize(side, side), 1.0).toImage();
        if (!image.isNull()) {
            if (image.width() != side)
                image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            return image;
        }
    }
    return familyGlyph(mimeType, side);
}

QImage GenericIconCache::cachedIconForMimeType(const std::string& mimeType) {
    std::lock_guard guard(iconLock());
    auto& types = byType();
    if (auto it = types.find(mimeType); it != types.end()) return it->second;
    QImage icon = iconForMimeType(mimeType);
    types.emplace(mimeType, icon);
    return icon;
}

QImage GenericIconCache::folderIcon() {
    std::lock_guard guard(iconLock());
    auto& map = byExtension();
    if (auto it = map.find("__folder__"); it != map.end()) return it->second;
    QImage icon = iconForMimeType("inode/directory");
    map.emplace("__folder__", icon);
    return icon;
}

std::optional<QImage> GenericIconCache::icon(const std::string& extension) {
    std::string key;
    for (char c : extension) key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::lock_guard guard(iconLock());
    auto& map = byExtension();
    if (auto it = map.find(key); it != map.end()) return it->second;
    const auto type = platform::UTType::fromFilenameExtension(key);
    if (!type) return std::nullopt;
    const std::string id = type->preferredMIMEType().value_or(type->identifier());
    auto& types = byType();
    if (auto it = types.find(id); it != types.end()) {
        map.emplace(key, it->second);
        return it->second;
    }
    QImage icon = iconForMimeType(id);
    types.emplace(id, icon);
    map.emplace(key, icon);
    return icon;
}

}  // namespace lumbra
