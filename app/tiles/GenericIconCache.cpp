#include "app/tiles/GenericIconCache.h"

#include "app/tiles/ThumbnailLoader.h"

#include "platform/files/UTType.h"
#include "platform/ui/SymbolIcons.h"

#include <QIcon>
#include <QMimeDatabase>
#include <QPainter>

#include <mutex>
#include <unordered_map>
#include <unordered_set>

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
// The cache keys of every icon made here, so a tile can tell a shared icon from its own picture.
std::unordered_set<qint64>& madeIcons() {
    static auto* keys = new std::unordered_set<qint64>();
    return *keys;
}
// The tables are per size: a screen of another scale asks for icons of its own.
std::string sized(const std::string& key, int side) { return key + '@' + std::to_string(side); }

const QImage& keep(std::unordered_map<std::string, QImage>& map, const std::string& key, QImage icon) {
    madeIcons().insert(icon.cacheKey());
    return map.insert_or_assign(key, std::move(icon)).first->second;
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
    const std::string key = sized(mimeType, pixelSize());
    std::lock_guard guard(iconLock());
    auto& types = byType();
    if (auto it = types.find(key); it != types.end()) return it->second;
    return keep(types, key, iconForMimeType(mimeType));
}

QImage GenericIconCache::themeIcon(const std::string& name) {
    // An icon name is one name: one holding a path's '/' could lead the theme's look-up out of
    // its folders.
    if (name.empty() || name.find('/') != std::string::npos) return QImage();
    const int side = pixelSize();
    // Kept beside the types' icons, under a key no MIME name has.
    const std::string key = sized("icon:" + name, side);
    {
        std::lock_guard guard(iconLock());
        auto& types = byType();
        if (auto it = types.find(key); it != types.end()) return it->second;
    }
    // Looked up outside the lock: the theme's loaders may take their time. A name not found is
    // asked again next time, so an application installed meanwhile gets its icon.
    const QIcon icon = QIcon::fromTheme(QString::fromStdString(name));
    if (icon.isNull()) return QImage();
    QImage image = icon.pixmap(QSize(side, side), 1.0).toImage();
    if (image.isNull()) return image;
    if (image.width() != side && image.height() != side)
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    std::lock_guard guard(iconLock());
    auto& types = byType();
    if (auto it = types.find(key); it != types.end()) return it->second;
    return keep(types, key, std::move(image));
}

QImage GenericIconCache::folderIcon() {
    const std::string key = sized("__folder__", pixelSize());
    std::lock_guard guard(iconLock());
    auto& map = byExtension();
    if (auto it = map.find(key); it != map.end()) return it->second;
    return keep(map, key, iconForMimeType("inode/directory"));
}

std::optional<QImage> GenericIconCache::icon(const std::string& extension) {
    std::string lower;
    for (char c : extension) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const int side = pixelSize();
    const std::string key = sized(lower, side);
    std::lock_guard guard(iconLock());
    auto& map = byExtension();
    if (auto it = map.find(key); it != map.end()) return it->second;
    const auto type = platform::UTType::fromFilenameExtension(lower);
    if (!type) return std::nullopt;
    const std::string mime = type->preferredMIMEType().value_or(type->identifier());
    const std::string id = sized(mime, side);
    auto& types = byType();
    const auto it = types.find(id);
    const QImage icon = it != types.end() ? it->second : keep(types, id, iconForMimeType(mime));
    map.emplace(key, icon);
    return icon;
}

bool GenericIconCache::isSharedIcon(const QImage& image) {
    if (image.isNull()) return false;
    std::lock_guard guard(iconLock());
    return madeIcons().contains(image.cacheKey());
}

void GenericIconCache::noteSharedIcon(const QImage& image) {
    if (image.isNull()) return;
    std::lock_guard guard(iconLock());
    madeIcons().insert(image.cacheKey());
}

}  // namespace lumbra
