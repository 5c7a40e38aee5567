#include "app/tiles/GenericIconCache.h"

#include "app/tiles/IconReader.h"
#include "app/tiles/ThumbnailLoader.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/files/UTType.h"
#include "platform/ui/SymbolIcons.h"

#include <QMimeDatabase>

#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace lumbra {

namespace {

// A type's icon in the table: the theme's icon, read; or the glyph the main thread drew while the
// theme's was not read yet (`read` false) or after the theme had none; or nothing but the note
// that the theme has none (a worker looked before the main thread drew the glyph).
struct TypeIcon {
    QImage image;
    bool read = false;
};

std::mutex& iconLock() {
    static std::mutex lock;
    return lock;
}
// The extensions' types (lower-cased extension → MIME type; empty: the extension names none).
std::unordered_map<std::string, std::string>& typeByExtension() {
    static auto* map = new std::unordered_map<std::string, std::string>();
    return *map;
}
std::unordered_map<std::string, TypeIcon>& byType() {
    static auto* map = new std::unordered_map<std::string, TypeIcon>();
    return *map;
}
// Applications' theme icons, found ones only.
std::unordered_map<std::string, QImage>& byName() {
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

// Every icon read for the main thread is read here, one at a time and in order, so whenRead can
// follow them.
const platform::DispatchQueuePtr& iconQueue() {
    static auto* queue = new platform::DispatchQueuePtr(platform::DispatchQueue::make("lumbra.icons", platform::QoS::utility));
    return *queue;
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

// A theme icon read from its file, fitted to the square (a small one drawn larger too, as the
// tiles' other icons are).
QImage readThemeIcon(const std::string& name, int side, const IconTheme::Settings& theme) {
    const auto file = IconTheme::lookup(name, side, theme);
    if (!file) return QImage();
    QImage image = IconReader::readImage(*file, side);
    if (!image.isNull() && image.width() != side && image.height() != side)
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QImage themedTypeIcon(const std::string& mimeType, int side, const IconTheme::Settings& theme) {
    if (!platform::UTType::loadDatabase()) return QImage();  // the exit came before the database
    QMimeDatabase db;
    const QMimeType mime = db.mimeTypeForName(QString::fromStdString(mimeType));
    if (!mime.isValid()) return QImage();
    for (const QString& name : {mime.iconName(), mime.genericIconName()})
        if (QImage image = readThemeIcon(name.toStdString(), side, theme); !image.isNull()) return image;
    return QImage();
}

QImage keepLocked(TypeIcon& entry, QImage image, bool read) {
    madeIcons().insert(image.cacheKey());
    entry.image = std::move(image);
    entry.read = read;
    return entry.image;
}

}  // namespace

int GenericIconCache::pixelSize() { return ThumbnailLoader::pixelSize(); }

void GenericIconCache::readIconForMimeType(const std::string& mimeType, int side, const IconTheme::Settings& theme) {
    if (platform::isMainThread()) return;
    if (side <= 0) return;
    const std::string key = sized(mimeType, side);
    {
        std::lock_guard guard(iconLock());
        if (const auto it = byType().find(key); it != byType().end() && it->second.read) return;
    }
    // Read outside the lock: the theme's files may take their time.
    QImage themed = themedTypeIcon(mimeType, side, theme);
    std::lock_guard guard(iconLock());
    TypeIcon& entry = byType()[key];
    if (entry.read) return;
    // The theme's icon takes the glyph's place; without one the glyph drawn meanwhile stays, so
    // what the tiles already show stays the type's one icon.
    if (!themed.isNull()) keepLocked(entry, std::move(themed), true);
    else entry.read = true;
}

QImage GenericIconCache::cachedIconForMimeType(const std::string& mimeType) {
    const int side = pixelSize();
    const std::string key = sized(mimeType, side);
    bool queue = false;
    QImage shown;
    {
        std::lock_guard guard(iconLock());
        auto [it, added] = byType().try_emplace(key);
        TypeIcon& entry = it->second;
        if (!entry.image.isNull()) return entry.image;
        // The glyph now; the theme's icon is read on the icons' queue unless a worker looked.
        queue = !entry.read;
        shown = keepLocked(entry, familyGlyph(mimeType, side), entry.read);
    }
    if (queue)
        iconQueue()->async([mimeType, side, theme = IconTheme::current()] { readIconForMimeType(mimeType, side, theme); });
    return shown;
}

QImage GenericIconCache::folderIcon() { return cachedIconForMimeType("inode/directory"); }

std::optional<QImage> GenericIconCache::icon(const std::string& extension) {
    std::string lower;
    for (char c : extension) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string mime;
    {
        std::lock_guard guard(iconLock());
        auto& types = typeByExtension();
        if (const auto it = types.find(lower); it != types.end()) {
            mime = it->second;
        } else {
            const auto type = platform::UTType::fromFilenameExtension(lower);
            if (type) mime = type->preferredMIMEType().value_or(type->identifier());
            types.emplace(lower, mime);
        }
    }
    if (mime.empty()) return std::nullopt;
    return cachedIconForMimeType(mime);
}

QImage GenericIconCache::appIcon(const std::string& icon, int side) {
    if (icon.empty() || icon.front() == '/') return QImage();
    std::lock_guard guard(iconLock());
    const auto it = byName().find(sized(icon, side));
    return it == byName().end() ? QImage() : it->second;
}

QImage GenericIconCache::readAppIcon(const std::string& icon, int side, const IconTheme::Settings& theme) {
    if (platform::isMainThread() || icon.empty() || side <= 0) return QImage();
    // An image file is read each time: it is the application's own, and may change.
    if (icon.front() == '/') return IconReader::readImage(icon, side);
    if (QImage made = appIcon(icon, side); !made.isNull()) return made;
    QImage image = readThemeIcon(icon, side, theme);
    if (image.isNull()) return image;
    std::lock_guard guard(iconLock());
    const auto [it, added] = byName().try_emplace(sized(icon, side), std::move(image));
    madeIcons().insert(it->second.cacheKey());
    return it->second;
}

void GenericIconCache::readAppIconLater(const std::string& icon, int side, std::function<void(QImage)> done) {
    iconQueue()->async([icon, side, theme = IconTheme::current(), done = std::move(done)] {
        QImage image = readAppIcon(icon, side, theme);
        if (image.isNull()) return;
        platform::DispatchQueue::main()->async([image = std::move(image), done] { done(image); });
    });
}

void GenericIconCache::whenRead(std::function<void()> done) {
    iconQueue()->async([done = std::move(done)] { platform::DispatchQueue::main()->async(done); });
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
