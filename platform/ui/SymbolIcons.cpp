/*
 * Draws named symbols as ligatures of an icon font and hands them out as painted glyphs, pixmaps
 * or icons. A name is looked up in a sorted table, and paint() draws the resulting ligature text,
 * which the font's shaping turns into one glyph. icon() builds on image(), which calls paint()
 * only when the shared cache has no matching pixmap. The font is looked for once, on first use,
 * and the outcome holds for the life of the process. An unknown name or a lacking font still gives
 * a visible mark rather than nothing.
 */
#include "platform/ui/SymbolIcons.h"

#include "platform/ui/UiLogger.h"

#include "platform/core/BoundedCache.h"

#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>

namespace platform {

namespace {

// Every symbol name the application draws. Keep sorted by symbol name.
const std::vector<SymbolIcons::Entry> kTable = {
    {"alt", "keyboard_option_key"},
    {"ant", "pest_control"},
    {"apple.logo", "storefront"},
    {"aqi.medium", "blur_on"},
    {"archivebox", "inventory_2"},
    {"arrow.counterclockwise", "replay"},
    {"arrow.down.circle", "arrow_circle_down"},
    {"arrow.triangle.2.circlepath", "sync"},
    {"arrow.trianglehead.2.clockwise", "autorenew"},
    {"arrow.up", "arrow_upward"},
    {"arrow.up.forward.app", "open_in_new"},
    {"binoculars", "travel_explore"},
    {"camera.viewfinder", "camera"},
    {"checkmark", "check"},
    {"checkmark.circle.fill", "check_circle"},
    {"chevron.down", "expand_more"},
    {"chevron.forward", "chevron_right"},
    {"chevron.left", "chevron_left"},
    {"circle.circle.fill", "radio_button_checked"},
    {"circle.fill", "circle"},
    {"circle.lefthalf.filled", "contrast"},
    {"clock.arrow.circlepath", "history"},
    {"clock.fill", "watch_later"},
    {"cloud.fill", "cloud"},
    {"command", "keyboard_command_key"},
    {"control", "keyboard_control_key"},
    {"cursorarrow.click.2", "ads_click"},
    {"desktopcomputer", "desktop_windows"},
    {"doc", "description"},
    {"doc.badge.ellipsis", "file_present"},
    {"doc.fill", "description"},
    {"doc.on.clipboard", "content_copy"},
    {"doc.on.doc", "file_copy"},
    {"doc.text", "article"},
    {"eject", "eject"},
    {"eject.fill", "eject"},
    {"ellipsis.circle", "pending"},
    {"envelope", "mail"},
    {"exclamationmark.triangle.fill", "warning"},
    {"externaldrive.fill", "usb"},
    {"eye.slash", "visibility_off"},
    {"folder", "folder"},
    {"folder.badge.minus", "folder_off"},
    {"folder.badge.plus", "create_new_folder"},
    {"folder.badge.questionmark", "rule_folder"},
    {"folder.fill", "folder"},
    {"gauge.with.dots.needle.bottom.50percent", "speed"},
    {"gearshape", "settings"},
    {"globe", "public"},
    {"icloud.and.arrow.down.fill", "cloud_download"},
    {"icloud.fill", "cloud"},
    {"info.circle", "info"},
    {"internaldrive", "storage"},
    {"keyboard", "keyboard"},
    {"leaf.fill", "eco"},
    {"lifepreserver", "support"},
    {"link", "link"},
    {"list.bullet", "view_list"},
    {"list.clipboard", "assignment"},
    {"lock.fill", "lock"},
    {"lock.shield", "security"},
    {"magnifyingglass", "search"},
    {"minus.circle", "remove_circle_outline"},
    {"music.note", "music_note"},
    {"paperplane.fill", "send"},
    {"pawprint.fill", "pets"},
    {"pencil", "edit"},
    {"person.2.fill", "people"},
    {"photo", "image"},
    {"play.rectangle", "ondemand_video"},
    {"power", "power_settings_new"},
    {"questionmark.circle.fill", "help"},
    {"rectangle.3.group", "dashboard"},
    {"rectangle.compress.vertical", "unfold_less"},
    {"rectangle.expand.vertical", "unfold_more"},
    {"rectangle.fill", "rectangle"},
    {"rectangle.tophalf.filled", "web_asset"},
    {"shift", "north"},
    {"slider.horizontal.3", "tune"},
    {"space", "space_bar"},
    {"sparkles", "auto_awesome"},
    {"square.and.arrow.up", "ios_share"},
    {"square.grid.2x2", "view_module"},
    {"square.grid.3x3", "grid_on"},
    {"trash", "delete"},
    {"triangle.fill", "arrow_drop_up"},
    {"wifi.slash", "wifi_off"},
    {"x.circle.fill", "cancel"},
    {"xmark", "close"},
    {"xmark.circle.fill", "cancel"},
    {"xmark.octagon.fill", "report"},
};

constexpr const char* kFallbackLigature = "help_outline";
constexpr const char* kFontFileName = "MaterialIcons-Regular.ttf";
constexpr const char* kKnownFontPath =
    "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";

// The known path is tried first because the search behind it walks whole folder trees. The first
// file with the right name wins, in the order of the roots; an empty string means none was found.
QString findFontFile() {
    if (QFile::exists(QString::fromLatin1(kKnownFontPath))) return QString::fromLatin1(kKnownFontPath);
    QStringList roots = QStandardPaths::standardLocations(QStandardPaths::FontsLocation);
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        roots << data + QStringLiteral("/fonts");
    for (const QString& root : roots) {
        QDirIterator it(root, {QString::fromLatin1(kFontFileName)}, QDir::Files, QDirIterator::Subdirectories);
        if (it.hasNext()) return it.next();
    }
    return {};
}

// The family name is taken from the loaded file, so it need not match the literal used further
// down. An unreadable font file falls through to the fonts the system already offers.
QString loadFontFamily() {
    const QString path = findFontFile();
    if (!path.isEmpty()) {
        const int id = QFontDatabase::addApplicationFont(path);
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (id >= 0 && !families.isEmpty()) return families.first();
    }
    // Installed some other way and known to fontconfig.
    if (QFontDatabase::families().contains(QStringLiteral("Material Icons"))) return QStringLiteral("Material Icons");
    uiLogger().error("[SymbolIcons] the Material Icons font (%{public}s) is not installed; symbols draw as boxes",
                   {kFontFileName});
    return {};
}

// insert() reports true only for a name not yet in the set, so a symbol repainted many times is
// logged once per process. The mutex guards the set against callers on several threads.
void logMissingOnce(const QString& name) {
    static std::mutex mutex;
    static std::set<QString> logged;
    std::lock_guard lock(mutex);
    if (logged.insert(name).second)
        uiLogger().error("[SymbolIcons] no glyph for the symbol \"%{public}s\"; drawing the fallback", {name.toStdString()});
}

// The images drawn so far, by everything that changes their pixels; the latest 512 used are kept.
// A caller painting on a returned pixmap detaches it from the kept one.
struct ImageKey {
    // Size and ratio are both needed: 22 points at ratio 2 and 44 points at ratio 1 have the same
    // 44 pixels, but the pixmaps differ in their logical size.
    QString name;
    qreal pointSize;
    // Sixteen bits per channel keep apart colours that would become equal when rounded to eight,
    // such as two close alpha values.
    quint64 color;  // QRgba64
    qreal ratio;
    bool operator==(const ImageKey&) const = default;
};

struct ImageKeyHash {
    // Every field that equality compares is hashed too; a field added to the key belongs in both,
    // and one left out of equality would mix up images.
    std::size_t operator()(const ImageKey& k) const noexcept { return qHashMulti(0, k.name, k.pointSize, k.color, k.ratio); }
};

class ImageCache {
public:
    // The pixmap is copied while the lock is held, because the pointer into the cache may no
    // longer be good once another thread inserts. The copy shares its pixels, so it is cheap.
    std::optional<QPixmap> find(const ImageKey& key) {
        std::lock_guard lock(mutex_);
        if (const QPixmap* kept = images_.find(key)) return *kept;
        return std::nullopt;
    }
    void insert(const ImageKey& key, const QPixmap& pixmap) {
        std::lock_guard lock(mutex_);
        images_.insert(key, pixmap);
    }

private:
    std::mutex mutex_;
    BoundedCache<ImageKey, QPixmap, ImageKeyHash> images_{512};
};

ImageCache& imageCache() {
    static auto* cache = new ImageCache();  // never destroyed: no pixmap may be freed after the application
    return *cache;
}

}  // namespace

const std::vector<SymbolIcons::Entry>& SymbolIcons::table() { return kTable; }

std::optional<QString> SymbolIcons::ligature(const QString& symbolName) {
    const QByteArray utf8 = symbolName.toUtf8();
    const std::string_view key(utf8.constData(), static_cast<size_t>(utf8.size()));
    // The binary search relies on the table being in byte order, where a dot comes before letters:
    // "x.circle.fill" stands before "xmark". An entry out of order may not be found.
    auto it = std::lower_bound(kTable.begin(), kTable.end(), key,
                               [](const Entry& e, std::string_view k) { return e.symbol < k; });
    // lower_bound() gives the first entry not less than the key, which need not be a match:
    // "clock" lands on "clock.arrow.circlepath" and must be refused.
    if (it == kTable.end() || it->symbol != key) return std::nullopt;
    return QString::fromLatin1(it->ligature.data(), static_cast<qsizetype>(it->ligature.size()));
}

QString SymbolIcons::fontFamily() {
    // A failed search is kept as well: an empty family stays empty until the process ends, even if
    // the font is installed meanwhile.
    static const QString family = loadFontFamily();
    return family;
}

// Without the symbol font this is the default font at the requested size; paint() checks the
// family itself and draws no text in that case.
QFont SymbolIcons::font(qreal pixelSize) {
    QFont f;
    const QString family = fontFamily();
    if (!family.isEmpty()) {
        f = QFont(family);
        // Never borrow glyphs from other fonts: a ligature the font lacks must not turn into text.
        f.setStyleStrategy(QFont::NoFontMerging);
    }
    // Pixel sizes are whole and must be above zero: 21.6 becomes 22, and 0.3 rounds to 0 and is
    // raised to 1.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    return f;
}

void SymbolIcons::paint(QPainter& painter, const QRectF& rect, const QString& symbolName, const QColor& color) {
    // The glyph is sized by the shorter edge, so it keeps its shape and sits in the middle of an
    // oblong rectangle.
    const qreal side = std::min(rect.width(), rect.height());
    if (side <= 0) return;
    std::optional<QString> text = ligature(symbolName);
    if (!text) {
        logMissingOnce(symbolName);
        text = QString::fromLatin1(kFallbackLigature);
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setPen(color);
    if (fontFamily().isEmpty()) {
        // No symbol font at all: an outlined square still shows that something belongs here.
        const qreal inset = side * 0.15;
        QRectF box(rect.center().x() - side / 2 + inset, rect.center().y() - side / 2 + inset, side - 2 * inset,
                   side - 2 * inset);
        QPen pen(color, std::max<qreal>(1.0, side / 12));
        painter.setPen(pen);
        painter.drawRoundedRect(box, side * 0.12, side * 0.12);
    } else {
        painter.setFont(font(side));
        // The text is the ligature's name, so "trash" is drawn as the string "delete", which the
        // font replaces with a single glyph.
        painter.drawText(rect, Qt::AlignCenter, *text);
    }
    painter.restore();
}

QPixmap SymbolIcons::image(const QString& symbolName, qreal pointSize, const QColor& color, qreal devicePixelRatio) {
    if (pointSize <= 0) return {};
    // A ratio of zero or less means the application's own, or 1 when no application object exists.
    // The resolved value goes into the key, so both ways of asking share one image.
    const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : (qGuiApp ? qGuiApp->devicePixelRatio() : 1.0);
    // Windows rebuilt on every open ask for the same few images again and again; drawing a glyph
    // costs far more than finding it. The font is loaded once, so an image never goes stale.
    const ImageKey key{symbolName, pointSize, color.rgba64(), dpr};
    if (auto cached = imageCache().find(key)) return *cached;
    // Rounding up avoids cutting the glyph: 22 points at 1.25 give 27.5, hence 28 pixels. The
    // paint rectangle is then 28 / 1.25 = 22.4 points, which fills the pixmap exactly.
    const int side = std::max(1, static_cast<int>(std::ceil(pointSize * dpr)));
    QPixmap pixmap(side, side);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(painter, QRectF(0, 0, side / dpr, side / dpr), symbolName, color);
    // Painting has to be over before the pixmap is copied, so that the cache and the caller share
    // one finished image.
    painter.end();
    imageCache().insert(key, pixmap);
    return pixmap;
}

QIcon SymbolIcons::icon(const QString& symbolName, const QColor& color, qreal pointSize, const QColor& activeColor) {
    QIcon icon;
    QColor disabled = color;
    // The colour's own alpha is scaled rather than replaced: 0.5 becomes 0.2, so a translucent
    // symbol still looks fainter when disabled.
    disabled.setAlphaF(color.alphaF() * 0.4f);
    // Both scales are drawn ahead, 22 and 44 pixels for 22 points, so the icon is sharp on normal
    // and double-density screens without being enlarged.
    for (qreal dpr : {1.0, 2.0}) {
        icon.addPixmap(image(symbolName, pointSize, color, dpr), QIcon::Normal);
        icon.addPixmap(image(symbolName, pointSize, disabled, dpr), QIcon::Disabled);
        // Without a valid active colour no pixmap is added for these modes, and QIcon falls back
        // on those it has. Selected asks for the same image as Active, which normally comes from
        // the cache.
        if (activeColor.isValid()) {
            icon.addPixmap(image(symbolName, pointSize, activeColor, dpr), QIcon::Active);
            icon.addPixmap(image(symbolName, pointSize, activeColor, dpr), QIcon::Selected);
        }
    }
    return icon;
}

}  // namespace platform
