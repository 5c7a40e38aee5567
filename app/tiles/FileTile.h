#pragma once

// One cell of the recents grid: a 128-point thumbnail box with its badges and info row, under it
// the item's name and date, the selection and drop-target looks, the inline rename field while the
// item is renamed, and one accessibility element for the whole tile. The tile changes no files:
// clicks, drags, drops and keys belong to the grid; the tile reads the selection and the stores it
// was given and hands the rename field's outcome and its two buttons to its services.
//
//   FileTile::Services services;                 // the cell builder fills the view models' hooks
//   services.commitRename = [](const URL& url, const std::string& name) { ... };
//   auto* tile = new FileTile(url, SelectionHolder::shared(), LBCollectionCache::shared().meta(url), services);
//
// The picture is the tile data cache's FilePreviewVM for the URL (loaded when the tile is shown);
// the tile repaints when the selection holder, the progress sets, the picture or the folder's count
// change. Texts come from the translation tables; names are painted as plain text.
//
// Services: the stores the tile reads (tile data cache, progress sets, folder counts, grouping
// memory and overrides) come in its Services, each none meaning the process's own; they are
// resolved once in the constructor and must outlive the tile.
//
// Threads: main thread only. Lifetime: a widget owned by its cell.

#include "app/cache/EjectProgress.h"
#include "app/cache/RenameProgress.h"
#include "app/gridstate/SelectionHolder.h"
#include "app/model/RecentFile.h"
#include "app/tiles/BadgeSpinner.h"
#include "app/tiles/FilePreviewVM.h"
#include "app/tiles/RenameTextField.h"
#include "platform/core/URL.h"
#include "platform/reactive/Cancellable.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTimer;

namespace lumbra {

class FolderCountCache;
class GroupOverrideStore;
class LBCollectionCache;
class PackMemoryStore;

// What the tile asks of the view models and the theme; each has an inert default.
struct FileTileServices {
    // The search text (a search tints the selected name purple).
    std::function<std::string()> filterStr;
    // The theme palette's light test and its selection blue.
    std::function<bool()> isLightAppearance;
    std::function<QColor()> mutedColor;
    // The rename field's commit (the main view model) and cancel's return of focus to the grid.
    std::function<void(const platform::URL&, const std::string&)> commitRename;
    std::function<void()> focusGrid;
    // The eject button and the grant-access button of an external volume.
    std::function<void(const platform::URL&)> eject;
    std::function<void(const platform::URL&)> askAccess;
    // Whether the path can be read (the grant-access button shows when it cannot).
    std::function<bool(const platform::URL&)> isReadable;
    bool reduceMotion = false;
    // The stores the tile reads; none: the process's own.
    LBCollectionCache* cache = nullptr;
    RenameProgress* renameProgress = nullptr;
    EjectProgress* ejectProgress = nullptr;
    FolderCountCache* folderCounts = nullptr;
    PackMemoryStore* packMemory = nullptr;
    GroupOverrideStore* groupOverrides = nullptr;
};

class FileTile : public QWidget {
public:
    static constexpr int boxSide = 128;
    static constexpr QSize cellSize{130, 173};

    using Services = FileTileServices;

    FileTile(platform::URL url, SelectionHolder& holder, RecentFile recent, Services services = {},
             QWidget* parent = nullptr);
    ~FileTile() override;

    // Shows `url` from now on, exactly as a tile made for it would: its record and picture, the
    // selection, drop-target and progress looks of now, no hover, and a rename field only while
    // that item is renamed (one opened for another item is closed with no outcome, what was typed
    // in it kept in the holder's renameDraft while that rename goes on, for the field the item's
    // next tile makes; one for the same item keeps what was typed). The grid rebinds its cells'
    // tiles instead of making a new tile per item it shows. The same item with the same record
    // (every field, not only the URL its equality compares) and the same picture model costs a
    // comparison: the tile keeps all it made for it.
    void rebind(platform::URL url, RecentFile recent);
    // Whether two records show alike on a tile: every field equal.
    static bool sameShownFacts(const RecentFile& a, const RecentFile& b);

    const platform::URL& url() const { return url_; }
    const RecentFile& recent() const { return recent_; }
    const std::shared_ptr<FilePreviewVM>& preview() const { return preview_; }

    // ---- Derived state, evaluated afresh on every call.
    bool isSelected() const;
    bool isRenaming() const;
    bool isDropTarget() const;
    bool isPlainFolder() const;
    bool isEjecting() const;
    bool isRenameInFlight() const;
    bool isCloudPlaceholder() const;
    bool showsEjectButton() const;
    bool showsAccessButton() const;
    std::optional<platform::Date> displayDate() const;
    QColor nameHighlight() const;
    // The count for the folder row; asks for a count when none is held.
    std::optional<std::int64_t> folderItemCount() const;
    // The tile's spoken text (its accessible name), made afresh on every call.
    std::string accessibilityText() const;

    enum class CaptionKind { hidden, twoLines, nameAndDate };
    CaptionKind captionKind() const;
    enum class InfoRowKind { none, volume, folder };
    InfoRowKind infoRowKind() const;
    // The grouping symbol and its tooltip key for the folder row.
    std::pair<QString, std::string> groupingSymbol() const;
    // The text of the new-items capsule, empty when there is none.
    QString newItemsBadgeText() const;

    // Geometry, for hit tests and tests.
    QRectF boxRect() const;
    QRectF ejectButtonRect() const;
    QRectF accessButtonRect() const;

    RenameTextField* renameField() const { return renameField_; }

    QSize sizeHint() const override { return cellSize; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void stateChanged();
    void announceSelectedState();
    void announceSpokenText();
    void syncRenameField();
    void updateSpinner();
    void paintBox(QPainter& p);
    void paintBadges(QPainter& p);
    void paintInfoRow(QPainter& p);
    void paintCaption(QPainter& p);
    bool nameNeedsTwoLines() const;
    bool lightAppearance() const;
    QColor textColor(bool selected) const;
    struct CaptionCache;
    struct PictureCache;
    // The caption's laid-out texts, made anew when the name, the width, the fonts or the direction
    // changed since they were made.
    CaptionCache& texts() const;

    platform::URL url_;
    SelectionHolder& holder_;
    RecentFile recent_;
    Services services_;
    LBCollectionCache& cache_;
    RenameProgress& renameProgress_;
    EjectProgress& ejectProgress_;
    FolderCountCache& folderCounts_;
    PackMemoryStore& packMemory_;
    GroupOverrideStore& groupOverrides_;
    std::shared_ptr<FilePreviewVM> preview_;
    std::vector<platform::AnyCancellable> subscriptions_;
    platform::AnyCancellable previewSubscription_;
    QPointer<RenameTextField> renameField_;
    BadgeSpinner spinner_{this};
    bool hoverEject_ = false;
    bool hoverNoAccess_ = false;
    bool repaintQueued_ = false;
    bool accessibleSelected_ = false;  // the selected state a screen reader was last told of
    std::optional<std::string> spokenText_;  // the name a screen reader was last told of, while one listens
    std::unique_ptr<CaptionCache> caption_;  // what the last paint laid out of the caption
    std::unique_ptr<PictureCache> picture_;  // the picture as the last paint scaled it
};

}  // namespace lumbra
