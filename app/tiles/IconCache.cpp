/*
 * Picks the picture for a file without a thumbnail in two steps, so the main thread never waits
 * for an icon file. The first step, on a worker, settles the file's type and loads an entry's
 * picture or fills the type table in GenericIconCache. The second takes the resulting FallbackKind
 * and chooses by fixed precedence: ".DS_Store", audio, entry picture, type icon.
 */
#include "app/tiles/IconCache.h"

#include "app/tiles/GenericIconCache.h"

#include "platform/core/Bundle.h"
#include "platform/core/URL.h"
#include "platform/files/UTType.h"
#include "platform/files/Workspace.h"
#include "platform/dispatch/Dispatch.h"

#include <QImageReader>
#include <QPainter>

#include <map>
#include <mutex>
#include <optional>

namespace lumbra {

namespace {

// A type without a MIME type yields its identifier instead, so the result is a usable table key
// but not necessarily a MIME type.
std::string mimeTypeOf(const std::optional<platform::UTType>& type) {
    if (!type) return "application/octet-stream";
    return type->preferredMIMEType().value_or(type->identifier());
}

bool isEntryType(const platform::UTType& type) {
    static const auto entry = platform::UTType::fromMIMEType("application/x-desktop");
    return entry && type.conforms(*entry);
}

}  // namespace

bool IconCache::isDesktopEntry(const std::string& path) {
    const auto type = platform::UTType::forFile(path);
    return type && isEntryType(*type);
}

// The lock is held through the decode, so concurrent callers cannot decode the same size twice. A
// null result is stored too, so a missing asset is not looked for again at that size.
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
    // Noted before the move below, which would leave `icon` without its image; a null one is
    // ignored there.
    GenericIconCache::noteSharedIcon(icon);
    return icons->emplace(side, std::move(icon)).first->second;
}

IconCache::FallbackKind IconCache::fallbackKind(const std::string& path, int side, const IconTheme::Settings& theme) {
    auto type = platform::UTType::forFile(path, true);
    // An entry by its name whose lines its first bytes do not show as one is an entry still.
    if (type && !isEntryType(*type))
        if (const auto named = platform::UTType::forFile(path); named && isEntryType(*named)) type = named;
    FallbackKind kind{.dsStore = path.ends_with(".DS_Store"),
                      .audio = type && type->conforms(platform::UTType::audio()),
                      .mimeType = mimeTypeOf(type)};
    // Icons are read here, off the main thread, so the main thread's step only takes them.
    if (platform::isMainThread() || side <= 0) return kind;
    if (type && isEntryType(*type)) {
        const std::string icon = platform::Workspace::shared().iconName(platform::URL::fileURLWithPath(path, false));
        kind.entryPicture = GenericIconCache::readAppIcon(icon, side, theme);
    }
    // Also runs for audio files, since fallbackIcon falls through to the type's icon when the
    // music icon is null.
    if (kind.entryPicture.isNull()) GenericIconCache::readIconForMimeType(kind.mimeType, side, theme);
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
    return GenericIconCache::cachedIconForMimeType(kind.mimeType);
}

}  // namespace lumbra
