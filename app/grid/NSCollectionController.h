#pragma once

// The recents grid's controller: owns the cell list `items` (one optional URL per cell, none for
// a padding cell), makes the cells, follows the model, and answers the collection view's
// questions (should select, should deselect, can drag) and its handler calls.
//
//   auto controller = NSCollectionController::make("", items, factory, view, coordinator, model);
//   controller->updateItems(list, false);   // what the model's displayedReplaced does
//
// Promises:
// - The cell at position p shows items[p]; every index from a widget, a gesture, a prefetch or a
//   timer goes through url(at:), so a position outside the list reads as a padding cell.
// - An empty model list becomes 16 padding cells; a non-empty list is never padded.
// - updateItems: an unchanged list costs one comparison; while the left button is down in the
//   grid the newest list is held back and retried every 0.05 s; otherwise the cells are rebuilt,
//   the scroll offset kept (clamped to the new end), a pending scroll-to-top honoured (top, first
//   file selected), the holder's selection re-applied when the gate is open and no group toggle
//   restores its own, and the keyboard focus kept.
// - Renames are applied in place (same positions), reloading only the renamed cells.
// - Every item gets a snapshot identifier of its own: a later entry whose file identity repeats
//   (hard links share one) gets its path identity, so no file is hidden; the error line still
//   counts such entries. Cost: a new list takes over the identities of the previous snapshot's
//   entries found again near their old place (in order), so a list shifted by a few additions,
//   removals, moves and renames looks up only those in the process-wide path cache; a list equal
//   to one of the last five shown takes that one's identities whole while the cache has not moved
//   (a tab switch back), at the cost of a comparison per entry.
//
// Services: the process objects it works with (refresh gate, grouping, caches, stores, signals,
// copy progress, access model, preview panel) come in a GridServices (none: the process's),
// resolved once in the constructor; the holder is the coordinator's. The preview panel, the access
// model and the copy progress are looked up when first used unless given.
//
// Threads: main thread only. Lifetime: made and owned by LBCollectionView; every closure it hands
// out (timers, subscriptions, the key handler) holds it weakly. The view and the coordinator are
// held weakly; the holder and the services outlive it.

#include "app/tiles/DragOutActions.h"
#include "app/grid/DropServices.h"
#include "app/grid/GridModel.h"
#include "app/grid/GridServices.h"
#include "app/grid/InternalCollectionView.h"
#include "app/grid/LBCItemView.h"
#include "app/model/ItemID.h"
#include "app/viewmodel/DisplayedPositionIndex.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/reactive/Cancellable.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/PreviewPanel.h"

#include <QPointer>
#include <QRect>

class QDrag;
class QDropEvent;
class QMimeData;
class QPixmap;

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace lumbra {

class LBCollectionCoordinator;
class SelectionHolder;

class NSCollectionController : public platform::CollectionViewDataSource,
                               public platform::CollectionViewDelegate,
                               public platform::PreviewPanelDataSource,
                               public platform::PreviewPanelDelegate,
                               public InternalCollectionView::Handler,
                               public std::enable_shared_from_this<NSCollectionController> {
public:
    // The data source's identifier of one cell.
    struct LBItem {
        enum class Kind { file, empty };
        Kind kind = Kind::empty;
        ItemID id;         // file
        int position = 0;  // empty
        static LBItem file(ItemID id) { return {Kind::file, std::move(id), 0}; }
        static LBItem empty(int position) { return {Kind::empty, {}, position}; }
        friend bool operator==(const LBItem&, const LBItem&) = default;
    };

    static constexpr int paddingCellCount = 16;
    // The model's list as cells: entry for entry, or 16 padding cells for an empty list. Written
    // into `storage` (its entries' texts reused where they fit) when one is given.
    static std::vector<std::optional<platform::URL>> urlArrayFromSequence(const std::vector<platform::URL>& urls,
                                                                          std::vector<std::optional<platform::URL>> storage = {});

    static std::shared_ptr<NSCollectionController> make(std::string id, std::vector<std::optional<platform::URL>> items,
                                                        GridCellFactory factory, InternalCollectionView* view,
                                                        std::shared_ptr<LBCollectionCoordinator> coordinator,
                                                        GridModel model, GridServices services = {});
    ~NSCollectionController() override;

    // ---- State (the design's fields).
    const std::string id;
    std::uint64_t dataGeneration = 0;
    std::optional<std::vector<platform::URL>> pendingDeferredURLs;
    bool deferredApplyRetryScheduled = false;
    platform::IndexSet savedSelectionBeforeDeselect;
    bool isRestoringSelection = false;
    int lastQuickLookIndex = 0;
    std::optional<int> selectionAnchor;
    bool isHandlingShiftArrowFlag = false;
    bool lastClickWasOnEmptySpace = false;
    std::vector<platform::URL> currentDragURLs;
    bool lastDragLandedInLumbra = false;

    const std::vector<std::optional<platform::URL>>& items() const override { return items_; }
    void setItems(std::vector<std::optional<platform::URL>> items);
    const std::vector<LBItem>& snapshot() const { return snapshot_; }
    InternalCollectionView* collectionView() const { return view_; }

    std::optional<platform::URL> url(int index) const;
    // The selection of the holder seen as grid positions; writing sets the holder's identities,
    // then its URLs (positions beyond the list and padding cells are ignored), as the person's
    // choice (the keyboard's).
    platform::IndexSet selectedIndexes() const;
    void setSelectedIndexes(const platform::IndexSet& indexes);

    void applySnapshot() override;
    // Before the live cells are configured for a new list: a tile whose item the new list shows in
    // another live cell moves to that cell, so it is bound again only when its record changed (a
    // tile holding the focus stays in its cell, and the cell moves).
    void keepTilesWithTheirItems();
    void reloadItems(const platform::IndexSet& indexes);
    void updateItems(const std::vector<platform::URL>& urls, bool force);
    void scheduleDeferredApplyRetry();
    void applyLightweightRename(const GridRenames& payload);
    void refreshVisibleItems();
    // The cold-start check: the grid empty while the model is not.
    void viewDidAppear();

    // ---- Collection view data source and delegate.
    int numberOfItems(platform::CollectionView& view) override;
    QWidget* cellForItem(platform::CollectionView& view, int index, QWidget* reused) override;
    void cellSelectionChanged(platform::CollectionView& view, QWidget* cell, int index, bool selected) override;
    platform::IndexSet shouldSelect(platform::CollectionView& view, const platform::IndexSet& proposed) override;
    platform::IndexSet shouldDeselect(platform::CollectionView& view, const platform::IndexSet& proposed) override;
    bool canDrag(platform::CollectionView& view, const platform::IndexSet& indexes, QMouseEvent* event) override;
    void dragItems(platform::CollectionView& view, const platform::IndexSet& indexes, QMouseEvent* event) override;

    // ---- Drags out of the grid (one path for the platform's and the manual drag).
    // The file URLs of the positions, ascending, padding and stale positions skipped.
    std::vector<platform::URL> urls(const platform::IndexSet& indexes) const;
    // Starts the manual drag of the selection captured at the press, offering what the modifiers
    // held at its start allow (dragOutActions); false when nothing started.
    bool startManualDrag(Qt::KeyboardModifiers modifiers);
    // The session's bookkeeping: freeze the grid, mark the files moving, remember the source folder;
    // at the end acknowledge an export, restore the selection and release the freeze 0.5 s later.
    void draggingSessionWillBegin(const platform::IndexSet& indexes);
    void draggingSessionEnded(Qt::DropAction operation);
    // The pointer moved to a global position during a drag: leaving the exit strip hides the main
    // window once per session.
    void draggingSessionMoved(QPoint globalPosition);
    std::optional<QRect> cachedDragExitFrame;
    // Runs a drag offering the actions and returns the operation the target chose (QDrag::exec;
    // tests give their own).
    std::function<Qt::DropAction(QDrag& drag, DragOutActions actions)> execDrag;
    // Hides the main window for a drag that left it (the window controller; tests give their own).
    std::function<void()> hideMainWindowForDrag;

    // ---- Handler calls of the view.
    void syncSelectionAfterMouseUp() override;
    void updateAnchor(int index) override { selectionAnchor = index; }
    void setClickedOnEmptySpace(bool value) override { lastClickWasOnEmptySpace = value; }
    void setRestoringSelection(bool value) override { isRestoringSelection = value; }
    const platform::IndexSet& selectionBeforeDrag() const override { return selectionBeforeDrag_; }
    void captureSelectionBeforeDrag() override { selectionBeforeDrag_ = selectedIndexes(); }
    void beginManualDrag(QMouseEvent* event) override;
    bool isHandlingShiftArrow() const override { return isHandlingShiftArrowFlag; }
    bool isQuickLookOpen() const override;

    // ---- Preview (Space): the panel shows every file of the grid in grid order; the grid follows
    // the panel's moves, and the panel's wrap-around at the ends is blocked.
    std::vector<platform::URL> quickLookURLs() const;
    bool isQuickLookEnabled() const;
    void toggleQuickLook();
    void closeQuickLookForWindowClosing();
    int numberOfPreviewItems(platform::PreviewPanel& panel) override;
    std::optional<platform::URL> previewItem(platform::PreviewPanel& panel, int index) override;
    bool handleEvent(platform::PreviewPanel& panel, QKeyEvent* event) override;

    // ---- Cells about to show: thumbnails start early, the tile cache keeps the entries around the
    // visible cells, and the folders on screen when the window closes are marked seen 180 s later.
    static constexpr std::size_t maxPrefetch = 40;
    static constexpr int protectedWindow = 50;
    void prefetchItems(platform::CollectionView& view, const std::vector<int>& indexes) override;
    void cancelPrefetching(platform::CollectionView& view, const std::vector<int>& indexes) override;
    // The cache's protected paths: the visible files, 50 cells on each side, and the model's warm
    // paths (the first items of every kind list, read once per list).
    std::unordered_set<std::string> protectedPaths() const;
    void updateProtectedPaths();
    // Hands the thumbnail queue the tiles on screen in reading order: their loads start first.
    void showVisibleFirst();
    void scheduleSeenCommit();
    void cancelSeenCommit();
    platform::DispatchWorkItemPtr pendingSeenCommit;

    // ---- Drops onto folder tiles.
    Qt::DropAction validateDrop(platform::CollectionView& view, QDropEvent* event, int index) override;
    bool acceptDrop(platform::CollectionView& view, QDropEvent* event, int index) override;
    void dropExited(platform::CollectionView&) override { clearDropTarget(); }
    void setDropTarget(const std::optional<platform::URL>& target);
    void clearDropTarget();
    // The local file URLs a drag carries (cached for the drag); empty when any entry is not one.
    const std::vector<platform::URL>& draggedFileURLs(const QMimeData* data);
    DropServices dropServices;

    // Key presses the grid handles itself; false passes the key on.
    bool handleKeyDown(QKeyEvent* event);
    // How far Up and Down move, in the grid and in the preview: one row of the grid as shown, the
    // columns its width holds (fewer on a narrow panel, a small screen or a large scale factor).
    int rowStep() const;

    // The shift-click range from the anchor to the clicked item (the proposal's item when there
    // is no anchor).
    platform::IndexSet shiftSelectionRange(const platform::IndexSet& proposed, std::optional<int> anchor) const;

    // Asks the user for access to the volume of an unreadable dragged file or drop target (the
    // access model's askAccessForDriveOf; tests give their own).
    std::function<void(const platform::URL&)> askAccessForDriveOf;

    NSCollectionController(std::string id, std::vector<std::optional<platform::URL>> items, GridCellFactory factory,
                           InternalCollectionView* view, std::shared_ptr<LBCollectionCoordinator> coordinator,
                           GridModel model, GridServices services = {});

private:
    void start();
    bool runDrag(const platform::IndexSet& indexes, Qt::KeyboardModifiers modifiers);
    void installDragDefaults();
    QPixmap dragImage(const platform::IndexSet& indexes, QPoint& hotSpot) const;
    SelectionHolder& holder() const { return holder_; }
    // Whether the grid or a widget in it (a tile's rename field) is its window's focus widget;
    // and, after a change that may have taken the focus from a field that closed, the grid takes
    // it back when it had it and no widget of the grid has it now.
    bool gridHasFocus() const;
    void keepFocusInGrid(bool hadFocus);
    // The preview panel (the process's is made on first use), and the panel only if it exists.
    platform::PreviewPanel& previewPanel() const;
    platform::PreviewPanel* existingPreviewPanel() const;
    // The main window's copy progress (the process's main view model's unless given).
    platform::Published<std::optional<CopyProgress>>& copyProgress() const;

    std::vector<std::optional<platform::URL>> items_;
    std::vector<LBItem> snapshot_;
    // What the snapshot was made from, kept from a replacement of the list until the next snapshot,
    // and the positions renamed in place since it.
    std::optional<std::vector<std::optional<platform::URL>>> snapshotSource_;
    std::vector<std::size_t> renamedSinceSnapshot_;
    // The path cache's generation before the snapshot's identities were made, and how many of its
    // entries repeated an identity.
    std::uint64_t snapshotGeneration_ = 0;
    long snapshotRepeated_ = 0;
    // The snapshots of the lists shown before (not renamed in place since), newest first: a tab
    // switch back to one takes it whole.
    struct RememberedSnapshot {
        std::vector<std::optional<platform::URL>> source;
        std::vector<LBItem> snapshot;
        std::uint64_t generation = 0;
        long repeated = 0;
    };
    static constexpr std::size_t rememberedSnapshotCount = 5;
    std::deque<RememberedSnapshot> rememberedSnapshots_;
    // The identities of the snapshot being made, by address into it; read only while it is made.
    ItemIDPositionTable identitiesSeen_;
    // The cell list of the oldest snapshot dropped, written over by the next list that arrives.
    std::vector<std::optional<platform::URL>> spareItems_;
    GridCellFactory factory_;
    QPointer<InternalCollectionView> view_;
    std::weak_ptr<LBCollectionCoordinator> coordinator_;
    GridModel model_;
    GridServices services_;
    SelectionHolder& holder_;
    LBCItemView::Actions cellActions_;
    platform::IndexSet selectionBeforeDrag_;
    platform::AnyCancellable recentsDisplayedCancellable_;
    platform::AnyCancellable lightweightRefreshCancellable_;
    platform::AnyCancellable languageChangeCancellable_;
    platform::AnyCancellable windowClosingCancellable_;
    platform::AnyCancellable windowShownCancellable_;
    mutable std::optional<std::unordered_set<std::string>> warmPaths_;
    // The file each live cell was last configured with, by position: a cell that leaves the range
    // names the position it had in the list it showed, which a new list may have moved or dropped.
    std::unordered_map<int, platform::URL> cellShows_;
    // Guarded, not a bare address: the next drag's data may be allocated where this one was freed.
    QPointer<const QMimeData> draggedData_;
    std::vector<platform::URL> draggedURLs_;
    void performDrop(std::vector<platform::URL> sources, bool copy, platform::URL folder);
};

}  // namespace lumbra
