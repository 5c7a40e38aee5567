#include "app/tiles/FileTile.h"

#include "app/cache/DisplayDate.h"
#include "app/cache/FolderCountCache.h"
#include "app/model/LBCollectionCache.h"
#include "app/noise/GroupBadgeCache.h"
#include "app/model/GroupOverrideStore.h"
#include "app/model/PathKey.h"
#include "app/noise/PackMemoryStore.h"
#include "app/tiles/GenericIconCache.h"
#include "app/tiles/RenameTextField.h"
#include "app/tiles/ShapedLine.h"
#include "app/uicommon/AppLanguage.h"

#include "Divodizara/core/Calendar.h"
#include "Pavane/foundation/Localization.h"
#include "platform/core/BoundedCache.h"
#include "platform/files/DisplayName.h"
#include "platform/ui/SymbolIcons.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QFileSystemWatcher>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextCursor>
#include <QTimer>
#include <QToolTip>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <unistd.h>

namespace lumbra {

namespace {

// The caption of a date. Formatting it (a calendar for the zone and locale of now, a formatter or
// two) costs more than the rest of a tile's paint, and a tab switch paints a screenful of new
// tiles. The text depends only on the date, the time zone, the locale and the day of now, so the
// texts are kept while the zone and the locale stay and the minute of now does (a day begins at a
// minute). Main thread only.
struct DateTextMemo {
    double minute = -1;
    std::string zone, locale, language;
    std::unordered_map<double, std::string> shown, spoken;
};

// The time zone's identifier as TimeZone::current() gives it, without reading the system's zone
// link on every call (a tab switch asks once per new tile): $TZ is compared on every call, the
// system's zone is read again when $TZ changed, when the minute of now turned, or when an entry
// of /etc changed (setting the zone replaces the /etc/localtime link). Main thread only.
class CurrentZone {
public:
    const std::string& identifier(double minute) {
        const char* tz = std::getenv("TZ");
        const bool tzChanged = (tz != nullptr) != tzSet_ || (tz && tz != tzValue_);
        if (tzChanged || minute != minute_ || systemChanged_) {
            tzSet_ = tz != nullptr;
            tzValue_ = tz ? tz : "";
            minute_ = minute;
            systemChanged_ = false;
            identifier_ = divodizara::TimeZone::current().identifier();
            watchSystemZone();
        }
        return identifier_;
    }

private:
    void watchSystemZone() {
        if (watcher_ || !QCoreApplication::instance()) return;
        watcher_ = new QFileSystemWatcher(QCoreApplication::instance());
        watcher_->addPath(QStringLiteral("/etc"));
        QObject::connect(watcher_, &QFileSystemWatcher::directoryChanged, [this] { systemChanged_ = true; });
    }

    bool tzSet_ = false;
    std::string tzValue_;
    double minute_ = -1;
    bool systemChanged_ = false;
    std::string identifier_;
    QFileSystemWatcher* watcher_ = nullptr;
};

// The memo valid for now: emptied when the minute, the zone, the locale or the interface language
// changed, or when it grew large.
DateTextMemo& dateTextMemo() {
    static auto* memo = new DateTextMemo();
    static auto* zone = new CurrentZone();
    const double minute = std::floor(platform::Date::now().timeIntervalSinceReferenceDate() / 60.0);
    const std::string& zoneIdentifier = zone->identifier(minute);
    const auto locale = divodizara::Locale::current();
    const std::string language = pavane::chosenLocaleIdentifier();
    if (minute != memo->minute || zoneIdentifier != memo->zone || locale.identifier() != memo->locale ||
        language != memo->language || memo->shown.size() + memo->spoken.size() >= 4096) {
        memo->minute = minute;
        memo->zone = zoneIdentifier;
        memo->locale = locale.identifier();
        memo->language = language;
        memo->shown.clear();
        memo->spoken.clear();
    }
    return *memo;
}

const std::string& captionText(platform::Date date) {
    auto& texts = dateTextMemo().shown;
    auto [entry, made] = texts.try_emplace(date.timeIntervalSinceReferenceDate());
    if (made) entry->second = displayText(date);
    return entry->second;
}

// The date as the tile's accessible text says it: the caption with the interface language's words
// for today and yesterday.
const std::string& spokenDateText(platform::Date date) {
    auto& texts = dateTextMemo().spoken;
    auto [entry, made] = texts.try_emplace(date.timeIntervalSinceReferenceDate());
    if (made) entry->second = displayText(date, pavane::localized("tile_a11y_today"), pavane::localized("tile_a11y_yesterday"));
    return entry->second;
}

QColor rgb(double r, double g, double b, double a = 1.0) { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }

QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// A name as the tile shows and speaks it: on one line. A file name may hold line breaks, tabs and
// other control characters; each becomes a space (the rename field keeps the real name).
QString oneLineName(const std::string& name) {
    QString text = qs(name);
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) c = u' ';
    return text;
}

QFont systemFont(int pixelSize, QFont::Weight weight = QFont::Normal) {
    QFont f = QApplication::font();
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

// The tile's fonts and their metrics, made once per application font: a frame paints a screenful
// of tiles, and a font with its metrics made per paint cost each tile a font lookup per text.
struct TileFonts {
    explicit TileFonts(const QFont& application)
        : base(application),
          name(systemFont(12)),
          date(systemFont(11)),
          row(systemFont(10, QFont::Medium)),
          badge(systemFont(9, QFont::Bold)),
          nameMetrics(name),
          dateMetrics(date),
          rowMetrics(row),
          badgeMetrics(badge) {}
    QFont base;
    QFont name, date, row, badge;
    QFontMetricsF nameMetrics, dateMetrics, rowMetrics, badgeMetrics;
    // Told apart from the fonts before a font change (the texts laid out with those are stale).
    std::uint64_t generation = 0;
};

// Main thread only (as the tiles). A change of the application font makes them anew.
const TileFonts& tileFonts() {
    // Never destroyed, so no font outlives the application at exit.
    static TileFonts* fonts = nullptr;
    static std::uint64_t generation = 0;
    const QFont application = QApplication::font();
    if (!fonts || !(fonts->base == application) || fonts->base.resolveMask() != application.resolveMask()) {
        delete fonts;
        fonts = new TileFonts(application);
        fonts->generation = ++generation;
    }
    return *fonts;
}

// A caption line laid out for any tile: its text as shown (elided to its width) and that text
// shaped. Kept per source text, width, fonts, direction and role, the latest few hundred: a list
// that moves its items by a few rows rebinds every cell on screen to an item another cell showed a
// moment ago, and each would shape its name again. Main thread only (as the tiles).
struct LaidOutLine {
    QString text;
    double advance = 0;
    ShapedLine layout;
};

enum class CaptionRole { name, date };

const LaidOutLine& laidOutLine(CaptionRole role, const QString& source, double width, const TileFonts& fonts,
                               Qt::LayoutDirection direction) {
    struct Key {
        CaptionRole role;
        QString source;
        double width;
        std::uint64_t fontGeneration;
        Qt::LayoutDirection direction;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept {
            return qHashMulti(0, k.source, k.width, k.fontGeneration, int(k.direction), int(k.role));
        }
    };
    static auto* lines = new platform::BoundedCache<Key, LaidOutLine, KeyHash>(512);
    Key key{role, source, width, fonts.generation, direction};
    if (const LaidOutLine* kept = lines->find(key)) return *kept;
    LaidOutLine line;
    if (role == CaptionRole::name) {
        line.text = fonts.nameMetrics.elidedText(source, Qt::ElideRight, width - 10);
        line.advance = fonts.nameMetrics.horizontalAdvance(line.text);
        line.layout = ShapedLine(line.text, fonts.name, direction);
    } else {
        line.text = fonts.dateMetrics.elidedText(source, Qt::ElideRight, width);
        line.advance = fonts.dateMetrics.horizontalAdvance(line.text);
        line.layout = ShapedLine(line.text, fonts.date, direction);
    }
    return lines->insert(std::move(key), std::move(line));
}

void paintSymbol(QPainter& p, const QString& name, const QRectF& rect, const QColor& color) {
    const QPixmap glyph = platform::SymbolIcons::image(name, rect.width(), color, p.device()->devicePixelRatioF());
    p.drawPixmap(rect.topLeft(), glyph);
}

// What assistive technologies get for a tile: a button that can be selected, named by the tile's
// text. Its one child widget, the rename editor, stays reachable as the widget's child. The name is
// made when it is asked for, from the tile's item of now: the grid binds its tiles to other items
// many times a second, and making the spoken text for each bind cost more than the rest of it.
class FileTileAccessible : public QAccessibleWidget {
public:
    explicit FileTileAccessible(FileTile* tile) : QAccessibleWidget(tile, QAccessible::Button) {}
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = static_cast<const FileTile*>(widget())->isSelected();
        return s;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return qs(static_cast<const FileTile*>(widget())->accessibilityText());
        return QAccessibleWidget::text(t);
    }
};

// A picture scaled smoothly into the device pixels `device` covers, on a transparent image of
// `aligned`'s size at `scale`.
QImage scaledPicture(const QImage& image, const QRectF& device, const QRect& aligned, qreal scale) {
    QImage picture(aligned.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter scaler(&picture);
    scaler.setRenderHint(QPainter::Antialiasing);
    scaler.setRenderHint(QPainter::SmoothPixmapTransform);
    scaler.drawImage(device.translated(-aligned.topLeft()), image);
    scaler.end();
    picture.setDevicePixelRatio(scale);
    return picture;
}

// A shared kind icon is scaled once per size and place within a device pixel, and every tile
// showing it at that size takes the same copy: a grid of files without pictures scales a handful
// of icons, not one per tile. Main thread only (paints).
QImage sharedScaledIcon(const QImage& icon, const QRectF& device, const QRect& aligned, qreal scale) {
    struct Key {
        qint64 icon;
        QSizeF size;
        QPointF offset;
        qreal scale;
        bool operator==(const Key&) const = default;
    };
    static auto* kept = new std::vector<std::pair<Key, QImage>>();
    const Key key{icon.cacheKey(), device.size(), device.topLeft() - QPointF(aligned.topLeft()), scale};
    for (const auto& [k, picture] : *kept)
        if (k == key) return picture;
    // A few kinds at a few places each: a bound well above what a grid shows, so an icon scaled
    // for one frame is not scaled again for the next.
    if (kept->size() >= 64) kept->erase(kept->begin());
    kept->emplace_back(key, scaledPicture(icon, device, aligned, scale));
    return kept->back().second;
}

// The tile declares no meta-object of its own, so it reaches the factory as a plain QWidget.
QAccessibleInterface* fileTileAccessibleFactory(const QString& className, QObject* object) {
    if (className != QLatin1String("QWidget") || !object || !object->isWidgetType()) return nullptr;
    if (auto* tile = dynamic_cast<FileTile*>(static_cast<QWidget*>(object))) return new FileTileAccessible(tile);
    return nullptr;
}

}  // namespace

// The caption's texts as the last paint laid them out, with what they were made from: a paint that
// finds the same name, width, fonts and direction (and the same date text) draws them as they are;
// a rebind, a rename, a new date text, a font or size change make them anew at the next paint.
struct FileTile::CaptionCache {
    std::string name;
    double frameWidth = -1;
    std::uint64_t fontGeneration = 0;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    QString shownName;  // the name on one line
    std::optional<bool> needsTwoLines;
    bool hasLine = false;
    QString line;  // the one-line name, elided
    double lineAdvance = 0;
    ShapedLine lineLayout;
    bool hasDate = false;
    std::string dateText;
    ShapedLine dateLayout;
};

// The picture scaled to its place by the last paint, kept while the picture, its place, its scale
// and its sub-pixel offset stay.
struct FileTile::PictureCache {
    qint64 pictureKey = 0;
    QRectF pictureFit;
    qreal pictureScale = 0;
    QPointF pictureShift;
    QImage picture;
};

FileTile::CaptionCache& FileTile::texts() const {
    const TileFonts& fonts = tileFonts();
    const double frameWidth = std::min(145.0, static_cast<double>(width()));
    const Qt::LayoutDirection direction = layoutDirection();
    CaptionCache& c = *caption_;
    if (c.name != recent_.name || c.frameWidth != frameWidth || c.fontGeneration != fonts.generation ||
        c.direction != direction || c.shownName.isNull()) {
        c = CaptionCache{};
        c.name = recent_.name;
        c.frameWidth = frameWidth;
        c.fontGeneration = fonts.generation;
        c.direction = direction;
        c.shownName = oneLineName(recent_.name);
    }
    return c;
}

FileTile::FileTile(platform::URL url, SelectionHolder& holder, RecentFile recent, Services services, QWidget* parent)
    : QWidget(parent),
      url_(std::move(url)),
      holder_(holder),
      recent_(std::move(recent)),
      services_(std::move(services)),
      cache_(services_.cache ? *services_.cache : LBCollectionCache::shared()),
      renameProgress_(services_.renameProgress ? *services_.renameProgress : RenameProgress::shared()),
      ejectProgress_(services_.ejectProgress ? *services_.ejectProgress : EjectProgress::shared()),
      folderCounts_(services_.folderCounts ? *services_.folderCounts : FolderCountCache::shared()),
      packMemory_(services_.packMemory ? *services_.packMemory : PackMemoryStore::shared()),
      groupOverrides_(services_.groupOverrides ? *services_.groupOverrides : GroupOverrideStore::shared()),
      caption_(std::make_unique<CaptionCache>()),
      picture_(std::make_unique<PictureCache>()) {
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    resize(cellSize);
    preview_ = FilePreviewVM::cached(url_, cache_);
    previewSubscription_ = preview_->objectWillChange.sink([this](auto&&...) { stateChanged(); });
    auto repaint = [this](auto&&...) { stateChanged(); };
    subscriptions_.push_back(holder_.objectWillChange.sink(repaint));
    subscriptions_.push_back(renameProgress_.objectWillChange.sink(repaint));
    subscriptions_.push_back(ejectProgress_.objectWillChange.sink(repaint));
    // The path is read at each report: a rebound tile follows its new item.
    subscriptions_.push_back(folderCounts_.stored.sink([this](const std::string& stored) {
        if (stored == url_.path()) stateChanged();
    }));
    static const bool accessibleInstalled = (QAccessible::installFactory(fileTileAccessibleFactory), true);
    (void)accessibleInstalled;
    // A folder's count is asked for as the tile shows it, spoken or painted.
    if (recent_.isDirectory) folderCounts_.requestIfMissing(url_);
    announceSpokenText();
    accessibleSelected_ = isSelected();
    syncRenameField();
    // The accessible text is in the interface language: said again in a new one.
    observesAppLanguage(this, [this] { stateChanged(); });
}

FileTile::~FileTile() = default;

void FileTile::rebind(platform::URL url, RecentFile recent) {
    const bool sameItem = url == url_;
    if (sameItem && sameShownFacts(recent, recent_) && FilePreviewVM::cached(url_, cache_) == preview_) {
        // The item and what the tile shows of it are as bound: the tile stays as it is. Its
        // selection, rename, progress and picture looks follow their stores on their own; a hover
        // is not the tile's any more (its cell may have moved under another spot), and a load
        // stopped while the tile was out of view starts again.
        if (hoverEject_ || hoverNoAccess_) {
            hoverEject_ = hoverNoAccess_ = false;
            update();
        }
        if (isVisible()) preview_->loadThumbnail(0);
        return;
    }
    if (!sameItem && renameField_ && !renameField_->finished() && isRenaming()) {
        // The rename goes on while its item leaves this tile (moved by a list to a cell not on
        // screen): what was typed is kept for the field the item's next tile makes.
        const QTextCursor cursor = renameField_->textCursor();
        holder_.renameDraft = SelectionHolder::RenameDraft{url_, renameField_->toPlainText().toStdString(), cursor.anchor(),
                                                           cursor.position()};
    }
    url_ = std::move(url);
    recent_ = std::move(recent);
    if (auto preview = FilePreviewVM::cached(url_, cache_); preview != preview_) {
        preview_ = std::move(preview);
        previewSubscription_ = preview_->objectWillChange.sink([this](auto&&...) { stateChanged(); });
    }
    if (!sameItem && renameField_) {
        // Gone at once, as with the tile it belonged to: no outcome, the focus let go, not shown
        // over the new item's caption until it is deleted.
        renameField_->abandon();
        renameField_->clearFocus();
        renameField_->hide();
        renameField_->deleteLater();
        renameField_ = nullptr;
    }
    hoverEject_ = hoverNoAccess_ = false;
    if (!sameItem) spinner_.setSpinning(false);
    syncRenameField();
    // A shown tile gets no new show event: its picture and spinner start here.
    if (isVisible()) {
        preview_->loadThumbnail(0);
        updateSpinner();
    }
    if (recent_.isDirectory) folderCounts_.requestIfMissing(url_);
    announceSpokenText();
    announceSelectedState();
    update();
}

// Published values announce before they store: repaint and re-read on the next turn.
void FileTile::stateChanged() {
    if (repaintQueued_) return;
    repaintQueued_ = true;
    QPointer<FileTile> weak(this);
    QTimer::singleShot(0, this, [weak] {
        if (!weak) return;
        weak->repaintQueued_ = false;
        weak->syncRenameField();
        weak->updateSpinner();
        weak->announceSpokenText();
        weak->announceSelectedState();
        weak->update();
    });
}

// A screen reader is told when the tile's name changed (it reads the name from the accessible
// interface, which makes it afresh); with none listening, nothing is made.
void FileTile::announceSpokenText() {
    if (!QAccessible::isActive()) {
        spokenText_.reset();
        return;
    }
    std::string text = accessibilityText();
    if (spokenText_ == text) return;
    spokenText_ = std::move(text);
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

// A screen reader learns of a flip of the selected state as it happens.
void FileTile::announceSelectedState() {
    const bool selected = isSelected();
    if (selected == accessibleSelected_) return;
    accessibleSelected_ = selected;
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

// ---- Derived state

bool FileTile::sameShownFacts(const RecentFile& a, const RecentFile& b) {
    return a.url == b.url && a.name == b.name && a.isDirectory == b.isDirectory &&
           a.isExternalVolume == b.isExternalVolume && a.displayDateDir == b.displayDateDir &&
           a.lastUseDate == b.lastUseDate && a.creationDate == b.creationDate &&
           a.addedToDirectoryDate == b.addedToDirectoryDate && a.downloadedDate == b.downloadedDate &&
           a.fsCreationDate == b.fsCreationDate && a.contentModificationDate == b.contentModificationDate &&
           a.fsContentChangeDate == b.fsContentChangeDate && a.attributeChangeDate == b.attributeChangeDate;
}

bool FileTile::isSelected() const {
    const auto ids = holder_.selectedIDs.get();
    if (!ids.empty()) return ids.contains(ItemID(url_));
    return holder_.selection.get().contains(url_);
}

bool FileTile::isRenaming() const {
    const auto renaming = holder_.renamingURL.get();
    return renaming && *renaming == url_;
}

bool FileTile::isDropTarget() const {
    const auto target = holder_.dropTargetURL.get();
    return target && *target == url_;
}

bool FileTile::isPlainFolder() const {
    if (!recent_.isDirectory) return false;
    std::string lower = recent_.url.path();
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.ends_with(".app")) return false;
    return !cache_.fileTypeInfo(url_).isPackage;
}

bool FileTile::isEjecting() const { return ejectProgress_.contains(url_.path()); }

bool FileTile::isRenameInFlight() const { return renameProgress_.inFlight.get().contains(url_.path()); }

bool FileTile::isCloudPlaceholder() const {
    const std::string name = url_.lastPathComponent();
    return name.starts_with('.') && name.ends_with(".icloud") && name.size() > std::string(".icloud").size() + 1;
}

bool FileTile::showsEjectButton() const { return recent_.isExternalVolume && (isSelected() || isEjecting()); }

bool FileTile::showsAccessButton() const {
    if (!recent_.isExternalVolume) return false;
    const bool readable = services_.isReadable ? services_.isReadable(url_) : ::access(url_.path().c_str(), R_OK) == 0;
    return !readable;
}

std::optional<platform::Date> FileTile::displayDate() const {
    const auto lastUse = recent_.lastUseDate;
    const std::string key = pathKey(url_);
    if (!packMemory_.isPack(key)) return lastUse;
    std::optional<platform::Date> latest;
    auto lifted = GroupBadgeCache::state().read([&](const auto& s) { return GroupBadgeCache::liftedKey(s, key); });
    if (lifted) latest = lifted->date;
    if (auto lift = packMemory_.liftDateFor(key); lift && (!latest || *lift > *latest)) latest = lift;
    if (latest && *latest > lastUse.value_or(platform::Date::distantPast())) return latest;
    return lastUse;
}

bool FileTile::lightAppearance() const {
    if (services_.isLightAppearance) return services_.isLightAppearance();
    return palette().color(QPalette::Window).lightness() >= 128;
}

QColor FileTile::nameHighlight() const {
    if (!holder_.gridHasKeyboardFocus.get()) {
        QColor c = palette().color(QPalette::PlaceholderText);
        c.setAlphaF(0.35f);
        return c;
    }
    if (services_.filterStr && !services_.filterStr().empty()) return rgb(0.5, 0.390625, 0.78515625);
    if (services_.mutedColor) return services_.mutedColor();
    return lightAppearance() ? rgb(0.0, 0.390625, 0.87890625) : rgb(0.25390625, 0.515625, 0.91015625);
}

std::optional<std::int64_t> FileTile::folderItemCount() const {
    if (!isPlainFolder()) return std::nullopt;
    auto count = folderCounts_.count(url_);
    if (!count) folderCounts_.requestIfMissing(url_);
    return count;
}

std::string FileTile::accessibilityText() const {
    std::vector<std::string> parts;
    if (!recent_.name.empty()) parts.push_back(oneLineName(recent_.name).toStdString());
    if (recent_.isDirectory) {
        parts.push_back(pavane::localized("tile_a11y_folder"));
        if (auto n = folderCounts_.count(url_))
            parts.push_back(*n == 1 ? pavane::localized("1 item")
                                    : pavane::localized("%lld items", std::nullopt, {static_cast<long long>(*n)}));
        else folderCounts_.requestIfMissing(url_);
    }
    if (isCloudPlaceholder()) parts.push_back(pavane::localized("tile_a11y_cloud_placeholder"));
    if (auto date = displayDate()) parts.push_back(spokenDateText(*date));
    std::string out;
    for (const auto& part : parts) {
        if (!out.empty()) out += ", ";
        out += part;
    }
    return out;
}

FileTile::CaptionKind FileTile::captionKind() const {
    if (isRenaming()) return CaptionKind::hidden;
    if (isSelected() && nameNeedsTwoLines()) return CaptionKind::twoLines;
    return CaptionKind::nameAndDate;
}

bool FileTile::nameNeedsTwoLines() const {
    CaptionCache& c = texts();
    if (!c.needsTwoLines) {
        const QRectF bounds = tileFonts().nameMetrics.boundingRect(QRectF(0, 0, 135, 1e6), Qt::TextWordWrap | Qt::TextWrapAnywhere,
                                                                  c.shownName);
        c.needsTwoLines = bounds.height() > 15;
    }
    return *c.needsTwoLines;
}

FileTile::InfoRowKind FileTile::infoRowKind() const {
    if (recent_.isExternalVolume) return InfoRowKind::volume;
    if (folderItemCount()) return InfoRowKind::folder;
    return InfoRowKind::none;
}

std::pair<QString, std::string> FileTile::groupingSymbol() const {
    const std::string path = url_.path();
    auto mode = groupOverrides_.state().read([&](const auto& map) { return GroupOverrideStore::mode(map, path); });
    if (!mode) return {QStringLiteral("sparkles"), "Auto grouping"};
    if (*mode == GroupOverride::Mode::alwaysExpand) return {QStringLiteral("rectangle.expand.vertical"), "Always expanded"};
    return {QStringLiteral("rectangle.compress.vertical"), "Always collapsed"};
}

QString FileTile::newItemsBadgeText() const {
    const int b = GroupBadgeCache::state().read([&](const auto& s) { return GroupBadgeCache::count(s, url_); });
    if (b < 1) return {};
    const std::string number = b <= 99 ? std::to_string(b) : "99+";
    return pavane::localizedQString("tile_badge_new", std::nullopt, {number});
}

// ---- Geometry

QRectF FileTile::boxRect() const { return QRectF((width() - boxSide) / 2.0, 0.5, boxSide, boxSide); }

QRectF FileTile::ejectButtonRect() const {
    const QRectF box = boxRect();
    return QRectF(box.right() - 20 + 4, box.top() - 4, 20, 20).intersected(QRectF(rect()).adjusted(0, 0, 0, 0));
}

QRectF FileTile::accessButtonRect() const {
    const QRectF box = boxRect();
    return QRectF(box.left() - 4, box.top() - 4, 20, 20);
}

// ---- Rename field and spinner

void FileTile::syncRenameField() {
    if (isRenaming() && !renameField_) {
        const platform::URL url = url_;
        // A name that is no valid UTF-8, or holds line breaks, does not come back from the field as
        // it went in: an untouched name commits the file's own name, byte for byte, which is no
        // change, so the file is left alone. An edited one commits the text; the field shows one
        // U+FFFD per byte that does not decode, so the rename can give the parts the edit left
        // alone their own bytes back.
        auto shown = std::make_shared<QString>();
        // The commit runs after the field has handed it on, and asks its questions while the tile
        // may be rebound or gone: it holds its own copies, never the tile.
        auto commit = [commitRename = services_.commitRename, url, shown](const QString& text) {
            const std::string name = text == *shown ? url.lastPathComponent() : text.toStdString();
            if (commitRename) commitRename(url, name);
        };
        auto cancel = [this] {
            holder_.renamingURL.set(std::nullopt);
            if (services_.focusGrid) services_.focusGrid();
        };
        renameField_ = new RenameTextField(qs(platform::editableName(recent_.name)), !recent_.isDirectory, commit, cancel, this);
        *shown = renameField_->toPlainText();
        if (holder_.renameDraft && holder_.renameDraft->url == url) {
            const auto draft = std::exchange(holder_.renameDraft, std::nullopt);
            renameField_->resume(QString::fromStdString(draft->text), draft->anchor, draft->position);
        }
        const QSize size = RenameTextField::defaultSize;
        renameField_->setGeometry((width() - std::min(size.width(), width())) / 2, height() - size.height(),
                                  std::min(size.width(), width()), size.height());
        renameField_->show();
    } else if (!isRenaming() && renameField_) {
        renameField_->deleteLater();
        renameField_ = nullptr;
    }
}

void FileTile::updateSpinner() {
    const bool spinning = !services_.reduceMotion && (isRenameInFlight() || (showsEjectButton() && isEjecting()));
    spinner_.setSpinning(spinning);
}

// ---- Events

void FileTile::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    preview_->loadThumbnail(0);
    updateSpinner();
}

void FileTile::mouseMoveEvent(QMouseEvent* event) {
    const bool overEject = showsEjectButton() && ejectButtonRect().contains(event->position());
    const bool overAccess = showsAccessButton() && accessButtonRect().contains(event->position());
    if (overEject != hoverEject_ || overAccess != hoverNoAccess_) {
        hoverEject_ = overEject;
        hoverNoAccess_ = overAccess;
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void FileTile::leaveEvent(QEvent* event) {
    hoverEject_ = hoverNoAccess_ = false;
    update();
    QWidget::leaveEvent(event);
}

void FileTile::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        if (showsAccessButton() && accessButtonRect().contains(event->position())) {
            // Copies: the question runs a loop in which a new list may rebind this tile.
            const platform::URL volume = url_;
            if (auto ask = services_.askAccess) ask(volume);
            event->accept();
            return;
        }
        if (showsEjectButton() && !isEjecting() && ejectButtonRect().contains(event->position())) {
            if (services_.eject) services_.eject(url_);
            event->accept();
            return;
        }
    }
    // Everything else is the grid's.
    event->ignore();
}

bool FileTile::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QPointF at = help->pos();
        QString tip;
        if (showsEjectButton() && ejectButtonRect().contains(at)) tip = pavane::localizedQString("main_window_context_eject");
        else if (showsAccessButton() && accessButtonRect().contains(at)) tip = pavane::localizedQString("accessView_grant_access");
        else if (infoRowKind() == InfoRowKind::folder && at.y() > boxRect().bottom() - 24 && at.y() < boxRect().bottom())
            tip = pavane::localizedQString(groupingSymbol().second);
        else if (at.y() > boxRect().bottom() && captionKind() == CaptionKind::nameAndDate)
            tip = qs(url_.lastPathComponent());
        if (tip.isEmpty()) QToolTip::hideText();
        else QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QWidget::event(event);
}

// ---- Painting

void FileTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    paintBox(p);
    paintBadges(p);
    paintInfoRow(p);
    paintCaption(p);
}

void FileTile::paintBox(QPainter& p) {
    const QRectF box = boxRect();
    if (isDropTarget()) {
        const QRectF r = box.adjusted(-2, -2, 2, 2);
        QColor fill = palette().color(QPalette::Highlight);
        fill.setAlphaF(0.15f);
        QPainterPath path;
        path.addRoundedRect(r, 12, 12);
        p.fillPath(path, fill);
        p.setPen(QPen(palette().color(QPalette::Highlight), 3, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        p.drawPath(path);
    } else if (isSelected()) {
        QColor fill = palette().color(QPalette::PlaceholderText);
        fill.setAlphaF(holder_.gridHasKeyboardFocus.get() ? 0.25f : 0.15f);
        QPainterPath path;
        path.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        p.fillPath(path, fill);
    }

    QImage image = preview_->thumbnail.get();
    double opacity = 1.0;
    if (image.isNull()) {
        image = preview_->fallbackIcon();
        opacity = 0.7;
    }
    if (!image.isNull()) {
        QRectF target = box;
        if (isPlainFolder()) {
            const QPointF c = box.center();
            target = QRectF(0, 0, box.width() * 0.82, box.height() * 0.82);
            target.moveCenter(c + QPointF(0, -10));
        }
        QSizeF size = image.size();
        size.scale(target.size(), Qt::KeepAspectRatio);
        QRectF fit(QPointF(), size);
        fit.moveCenter(target.center());
        // The picture is scaled to its place once, into the device pixels it covers, and copied
        // from then on (the same pixels): scaling it smoothly cost every paint of the tile up to a
        // quarter of a millisecond. A new picture, place, scale or sub-pixel offset scales it anew;
        // a painter that is rotated, sheared or at a fractional scale (whose copy would be resampled)
        // scales it as it paints.
        const QTransform& toDevice = p.deviceTransform();
        p.setOpacity(opacity);
        if (toDevice.type() > QTransform::TxScale || toDevice.m11() != toDevice.m22() || toDevice.m11() < 1 ||
            toDevice.m11() != std::round(toDevice.m11())) {
            p.drawImage(fit, image);
        } else {
            const qreal scale = toDevice.m11();
            const QPointF shift(toDevice.dx() - std::floor(toDevice.dx()), toDevice.dy() - std::floor(toDevice.dy()));
            const QRectF device(fit.topLeft() * scale + shift, fit.size() * scale);
            const QRect aligned = device.toAlignedRect();
            PictureCache& kept = *picture_;
            if (kept.pictureKey != image.cacheKey() || kept.pictureFit != fit || kept.pictureScale != scale ||
                kept.pictureShift != shift || kept.picture.isNull()) {
                kept.picture = GenericIconCache::isSharedIcon(image) ? sharedScaledIcon(image, device, aligned, scale)
                                                                     : scaledPicture(image, device, aligned, scale);
                kept.pictureKey = image.cacheKey();
                kept.pictureFit = fit;
                kept.pictureScale = scale;
                kept.pictureShift = shift;
            }
            // The copy lands on whole device pixels, one to one, so smoothing changes none of them;
            // with it on, the raster engine sends even this copy through its general span path,
            // split across its paint threads and waited for (a few of them per tile on a busy
            // machine), where without it the copy is one direct blend.
            p.setRenderHint(QPainter::SmoothPixmapTransform, false);
            p.drawImage((QPointF(aligned.topLeft()) - shift) / scale, kept.picture);
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        }
        p.setOpacity(1.0);
    }
}

void FileTile::paintBadges(QPainter& p) {
    const QRectF box = boxRect();
    auto roundFace = [&](const QRectF& r, bool spin, const QString& symbol, const QColor& fill, bool hover) {
        p.save();
        const QPointF c = r.center();
        p.translate(c);
        if (hover) p.scale(1.08, 1.08);
        p.translate(-c);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(r);
        if (spin) {
            spinner_.paint(p, c);
        } else if (!symbol.isEmpty()) {
            QRectF glyph(0, 0, 13, 13);
            glyph.moveCenter(c);
            paintSymbol(p, symbol, glyph, Qt::white);
        }
        p.restore();
        p.setPen(QPen(QColor(255, 255, 255, 77), 0.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(r);
    };
    const QColor muted = services_.mutedColor ? services_.mutedColor()
                                              : (lightAppearance() ? rgb(0.0, 0.390625, 0.87890625)
                                                                   : rgb(0.25390625, 0.515625, 0.91015625));
    if (isCloudPlaceholder()) {
        QRectF r(box.right() - 6 - 16, box.bottom() - 6 - 16, 16, 16);
        paintSymbol(p, QStringLiteral("icloud.and.arrow.down.fill"), r, palette().color(QPalette::Highlight));
    }
    if (showsEjectButton()) roundFace(ejectButtonRect(), isEjecting(), QStringLiteral("eject.fill"), muted, hoverEject_);
    if (isRenameInFlight()) roundFace(ejectButtonRect(), true, QString(), muted, false);
    if (showsAccessButton()) {
        const QColor red = lightAppearance() ? rgb(0.75, 0.15234375, 0.1015625) : rgb(0.9453125, 0.3046875, 0.1796875);
        roundFace(accessButtonRect(), false, QStringLiteral("lock.fill"), red, hoverNoAccess_);
    }
}

void FileTile::paintInfoRow(QPainter& p) {
    const InfoRowKind kind = infoRowKind();
    if (kind == InfoRowKind::none) return;
    const QRectF box = boxRect();
    const bool selected = isSelected();
    QColor rowColor = palette().color(QPalette::WindowText);
    if (!selected) rowColor.setAlphaF(0.85f);
    const double rowHeight = 16;
    const double y = box.bottom() - rowHeight - 4;
    struct Piece {
        QString symbol;
        QString text;
        QFont font;
        QColor color;
        bool capsule = false;
        double width = 0;
    };
    std::vector<Piece> pieces;
    if (kind == InfoRowKind::volume) {
        pieces.push_back({QStringLiteral("externaldrive.fill"), {}, {}, rowColor});
        QColor textColor = palette().color(QPalette::WindowText);
        if (!selected) textColor.setAlphaF(0.7f);
        pieces.push_back({{}, pavane::localizedQString("tile_external_volume"), tileFonts().row, textColor});
    } else {
        const auto n = *folderItemCount();
        pieces.push_back({groupingSymbol().first, {}, {}, rowColor});
        const QString count = n == 1 ? pavane::localizedQString("1 item")
                                     : pavane::localizedQString("%lld items", std::nullopt, {static_cast<long long>(n)});
        pieces.push_back({{}, count, tileFonts().row, rowColor});
        const QString badge = newItemsBadgeText();
        if (!badge.isEmpty()) {
            const bool dark = !lightAppearance();
            pieces.push_back({{}, badge, tileFonts().badge,
                              dark ? rgb(0.12109375, 0.12109375, 0.12109375) : rgb(0.96875, 0.96875, 0.9453125), true});
        }
    }
    // The capsule's text is in the badge font, the others in the row's.
    const auto metricsOf = [](const Piece& piece) -> const QFontMetricsF& {
        return piece.capsule ? tileFonts().badgeMetrics : tileFonts().rowMetrics;
    };
    double total = 0;
    for (auto& piece : pieces) {
        piece.width = piece.symbol.isEmpty() ? metricsOf(piece).horizontalAdvance(piece.text) + (piece.capsule ? 10 : 0) : 12;
        total += piece.width;
    }
    total += 3.0 * (pieces.size() - 1);
    // Text pieces shrink (elided) when the row is wider than its 126 points.
    const double maxWidth = 126;
    double x = box.center().x() - std::min(total, maxWidth) / 2;
    for (auto& piece : pieces) {
        if (!piece.symbol.isEmpty()) {
            paintSymbol(p, piece.symbol, QRectF(x, y + 2, 12, 12), piece.color);
        } else if (piece.capsule) {
            const QRectF r(x, y + 1, piece.width, rowHeight - 2);
            QPainterPath path;
            path.addRoundedRect(r, r.height() / 2, r.height() / 2);
            const bool dark = !lightAppearance();
            p.fillPath(path, dark ? rgb(0.99609375, 0.875, 0.46875) : rgb(0.0859375, 0.484375, 0.30078125));
            p.setFont(piece.font);
            p.setPen(piece.color);
            p.drawText(r, Qt::AlignCenter, piece.text);
        } else {
            p.setFont(piece.font);
            p.setPen(piece.color);
            const double room = std::max(10.0, maxWidth - (total - piece.width));
            const QString text = metricsOf(piece).elidedText(piece.text, Qt::ElideRight, std::min(room, piece.width + 1));
            p.drawText(QRectF(x, y, std::min(room, piece.width + 1), rowHeight), Qt::AlignVCenter | Qt::AlignLeft, text);
            piece.width = std::min(room, piece.width);
        }
        x += piece.width + 3;
    }
}

QColor FileTile::textColor(bool selected) const {
    if (!selected) return palette().color(QPalette::WindowText);
    if (!holder_.gridHasKeyboardFocus.get() && lightAppearance()) return palette().color(QPalette::WindowText);
    return Qt::white;
}

void FileTile::paintCaption(QPainter& p) {
    const CaptionKind kind = captionKind();
    if (kind == CaptionKind::hidden) return;
    const double top = boxRect().bottom() + 2 + 4 + 2;
    const double frameWidth = std::min(145.0, static_cast<double>(width()));
    const double left = (width() - frameWidth) / 2;
    const bool selected = isSelected();
    const TileFonts& fonts = tileFonts();
    const QFontMetricsF& metrics = fonts.nameMetrics;
    CaptionCache& c = texts();
    const QString& name = c.shownName;
    p.setFont(fonts.name);
    if (kind == CaptionKind::twoLines) {
        // Up to two lines, the name cut in the middle when even that is too short.
        const double lineWidth = frameWidth - 10;
        QString shown = name;
        const QRectF needed = metrics.boundingRect(QRectF(0, 0, lineWidth, 1e6), Qt::TextWrapAnywhere, shown);
        if (needed.height() > metrics.lineSpacing() * 2 + 1)
            shown = metrics.elidedText(name, Qt::ElideMiddle, lineWidth * 2 - metrics.averageCharWidth() * 2);
        QRectF text = metrics.boundingRect(QRectF(0, 0, lineWidth, metrics.lineSpacing() * 2), Qt::TextWrapAnywhere | Qt::AlignHCenter, shown);
        QRectF back(0, 0, text.width() + 10, std::min(text.height(), metrics.lineSpacing() * 2) + 4);
        back.moveTopLeft(QPointF(left + (frameWidth - back.width()) / 2, top));
        QPainterPath path;
        path.addRoundedRect(back, 4, 4);
        p.fillPath(path, nameHighlight());
        p.setPen(textColor(true));
        p.drawText(back.adjusted(5, 2, -5, -2), Qt::TextWrapAnywhere | Qt::AlignHCenter | Qt::AlignTop, shown);
        return;
    }
    if (!c.hasLine) {
        const LaidOutLine& line = laidOutLine(CaptionRole::name, name, frameWidth, fonts, c.direction);
        c.line = line.text;
        c.lineAdvance = line.advance;
        c.lineLayout = line.layout;
        c.hasLine = true;
    }
    QRectF back(0, 0, c.lineAdvance + 10, metrics.height() + 4);
    back.moveTopLeft(QPointF(left + (frameWidth - back.width()) / 2, top));
    if (selected) {
        QPainterPath path;
        path.addRoundedRect(back, 4, 4);
        p.fillPath(path, nameHighlight());
    }
    p.setPen(textColor(selected));
    c.lineLayout.draw(p, back.adjusted(5, 2, -5, -2), Qt::AlignCenter);

    const auto date = displayDate();
    const QRectF dateRect(left, back.bottom() + 2, frameWidth, 14);
    if (!date) {
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(dateRect, Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("-"));
        return;
    }
    p.setFont(fonts.date);
    QColor color = palette().color(QPalette::WindowText);
    color.setAlphaF(0.75f);
    p.setPen(color);
    const std::string& dateText = captionText(*date);
    if (!c.hasDate || c.dateText != dateText) {
        c.dateText = dateText;
        c.dateLayout = laidOutLine(CaptionRole::date, qs(dateText), frameWidth, fonts, c.direction).layout;
        c.hasDate = true;
    }
    c.dateLayout.draw(p, dateRect, Qt::AlignHCenter | Qt::AlignTop);
}

}  // namespace lumbra
