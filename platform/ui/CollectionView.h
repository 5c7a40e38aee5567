#pragma once

// A virtualised grid of equally sized cells in one section, on a QAbstractScrollArea.
//
//   CollectionView view;
//   view.setDataSource(&source);      // numberOfItems(), cellForItem(index, reused)
//   view.setDelegate(&delegate);      // should-select, should-deselect, can-drag, drops, prefetch
//   view.reloadData();                // count read again, visible cells configured again
//   view.setSelectionIndexes({3});    // programmatic: the delegate is not asked
//   view.scrollToItem(40, CollectionView::ScrollPosition::centeredVertically);
//
// Layout is arithmetic (CollectionLayout): the item size, the insets and the spacings give every
// rectangle, so a list of any length costs nothing until it is shown. Cell widgets exist only for
// the visible rows plus `prefetchMarginRows` above and below; a cell whose row leaves that range
// is handed back to the data source as `reused` for the next index that enters it, so scrolling
// creates no widgets once the viewport has been filled (`cellsCreated()` counts them). The data
// source configures a cell in cellForItem (reading isSelected(index) for its look); selection
// changes reach live cells through cellSelectionChanged, only for cells whose state changed.
//
// Input follows the order an AppKit collection view asks its delegate in:
//   - a left press on an item: should-deselect for the items the click takes away (a plain
//     click on an unselected item: all others; Command on a selected item: that item), then
//     should-select for what the modifiers propose (plain: the item; Command: the item added;
//     Shift alone: the range from the anchor, both questions asked even when they propose
//     nothing; clickedIndex() names the clicked item). A plain press on an item of the
//     selection keeps the selection and collapses it to the item at release unless a drag
//     started;
//   - the pointer moving more than 3 points with the button held on a selected item: can-drag
//     with the selection (or the item) and the move event, then dragItems when allowed; the
//     gesture ends when the drag returns;
//   - a gesture whose release this view will never get ends without it: after a press whose
//     handling ran a loop that took the release (a question a double-click asked: the window
//     system then reports the button up), and at a deactivation while a modal window of the
//     application stands over this one (the release goes to that window) or the button is up;
//   - a press on empty space deselects (asking should-deselect); moving more than 3 points from
//     there draws a rubber band, and every move asks should-select for the items entering the
//     band and should-deselect for those leaving it (Command or Shift keep the earlier selection).
// Command is Ctrl (platform::keyModifiers); Control (Meta) counts as Command for toggling.
// Subclasses override the mouse handlers and call this class's handler where AppKit's subclass
// would call super; the press position is recorded for every press, called or not, so a rubber
// band starts from a press the subclass kept to itself. Nothing animates.
//
// Coordinates: "document" coordinates are the grid's own (top-left origin, y down, the whole
// content); viewport coordinates are shifted by the scroll offset.
//
// Threads: main thread only. Lifetime: data source and delegate are not owned and must be
// cleared (set to nullptr) before they are destroyed; the view never calls them after that.
// Cost: scrolling moves the live cells and configures only those that enter the range.

#include "platform_ui_export.h"
#include "platform/ui/CollectionLayout.h"

#include <QAbstractScrollArea>
#include <QPoint>
#include <QPointer>

#include <set>
#include <vector>

class QRubberBand;
class QDropEvent;
class QDragMoveEvent;

namespace platform {

using IndexSet = std::set<int>;

class CollectionView;

class PLATFORM_UI_EXPORT CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource();
    virtual int numberOfItems(CollectionView& view) = 0;
    // Configures a cell for the index and returns it. `reused` is a cell that showed some index
    // before (to be configured again), or nullptr: then a new widget is made, its parent being
    // view.viewport(). Returning another widget than `reused` retires `reused` (deleted later).
    virtual QWidget* cellForItem(CollectionView& view, int index, QWidget* reused) = 0;
    virtual void cellSelectionChanged(CollectionView& view, QWidget* cell, int index, bool selected);
};

class PLATFORM_UI_EXPORT CollectionViewDelegate {
public:
    virtual ~CollectionViewDelegate();
    // The subset of proposed indexes to select (or deselect); the default allows them all.
    virtual IndexSet shouldSelect(CollectionView& view, const IndexSet& proposed);
    virtual IndexSet shouldDeselect(CollectionView& view, const IndexSet& proposed);
    // Asked once per press when the pointer moved more than 3 points. The default refuses.
    virtual bool canDrag(CollectionView& view, const IndexSet& indexes, QMouseEvent* event);
    // Runs the drag (usually QDrag::exec, which returns when the drag ended).
    virtual void dragItems(CollectionView& view, const IndexSet& indexes, QMouseEvent* event);
    // Cells entering or leaving the live range (visible rows plus the margin).
    virtual void prefetchItems(CollectionView& view, const std::vector<int>& indexes);
    virtual void cancelPrefetching(CollectionView& view, const std::vector<int>& indexes);
    // Drops (only after setAcceptsDrops(true)); index is the item under the pointer, -1 for none.
    // validateDrop returns the operation offered, Qt::IgnoreAction to refuse.
    virtual Qt::DropAction validateDrop(CollectionView& view, QDropEvent* event, int index);
    virtual bool acceptDrop(CollectionView& view, QDropEvent* event, int index);
    // The drag left the view or ended without a drop here.
    virtual void dropExited(CollectionView& view);
};

class PLATFORM_UI_EXPORT CollectionView : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class ScrollPosition { none, nearestEdge, centeredVertically, top };

    static constexpr double dragThreshold = 3.0;

    explicit CollectionView(QWidget* parent = nullptr);
    ~CollectionView() override;

    void setDataSource(CollectionViewDataSource* source) { dataSource_ = source; }
    void setDelegate(CollectionViewDelegate* delegate) { delegate_ = delegate; }
    CollectionViewDataSource* dataSource() const { return dataSource_; }
    CollectionViewDelegate* delegate() const { return delegate_; }

    const CollectionLayout& collectionLayout() const { return layout_; }
    void setCollectionLayout(const CollectionLayout& layout);
    int prefetchMarginRows = 1;

    // Reads the count again and configures every live cell again. Selected indexes beyond the
    // new count are dropped.
    virtual void reloadData();
    // Configures the live cells among the indexes again (others are configured when shown).
    void reloadItems(const IndexSet& indexes);
    int numberOfItems() const { return layout_.count(); }

    // Geometry, in document coordinates.
    QRect itemRect(int index) const { return layout_.itemRect(index); }
    int indexAt(QPoint documentPoint) const { return layout_.indexAt(documentPoint); }
    QPoint documentPoint(QPoint viewportPoint) const { return viewportPoint + scrollOffset(); }
    QRect visibleRect() const;
    std::vector<int> visibleIndexes() const;
    int contentHeight() const { return layout_.contentHeight(); }
    // The top-left of the visible rectangle in the document.
    QPoint scrollOffset() const;
    // Scrolls so the document point is the top-left of the visible rectangle, clamped.
    void scrollToPoint(QPoint documentPoint);
    void scrollToItem(int index, ScrollPosition position);
    // The largest vertical offset (content height minus viewport height, at least 0).
    int maximumScrollY() const;

    // Selection. Programmatic changes do not ask the delegate.
    const IndexSet& selectionIndexes() const { return selection_; }
    bool isSelected(int index) const { return selection_.count(index) != 0; }
    void setSelectionIndexes(const IndexSet& indexes);
    void selectItems(const IndexSet& indexes, ScrollPosition position = ScrollPosition::none);
    void deselectItems(const IndexSet& indexes);
    void deselectAll();
    // Command-A: selects every item the delegate allows. Subclasses may refuse.
    virtual void selectAll();

    void setAcceptsDrops(bool accepts);

    // Cell bookkeeping, for tests and benchmarks.
    int liveCellCount() const { return int(live_.size()); }
    int cellsCreated() const { return cellsCreated_; }
    // The live cell showing the index, or nullptr.
    QWidget* cellForIndex(int index) const;
    // The index a live cell shows, or -1.
    int indexOfCell(const QWidget* cell) const;
    // Trades the places of the live cells of two indexes: each widget moves to the other's place
    // and stands for its index from then on, neither reconfigured nor hidden (a widget inside it
    // keeps the keyboard focus). Does nothing unless both cells are live.
    void swapCells(int a, int b);
    // Whether a press happened inside this view and its button is still down (a drag that ran
    // from the press, or a loop that took its release, ends it).
    bool isLeftButtonDown() const { return press_.down; }
    // The item under the left press in progress, or -1: what a delegate reads as "the clicked
    // item" while it answers a question, whatever order the proposal has.
    int clickedIndex() const { return press_.down ? press_.index : -1; }
    // Ends the press's gesture when its release went elsewhere: a drag it started has returned
    // (the drag's loop took the release), or a loop or window that came up while the button was
    // down did. A release given back to the view afterwards does nothing.
    virtual void endGestureWithoutRelease();
    // The modifiers of the input event being handled (or the latest one): what a delegate reads
    // as "the current modifier flags" while it answers a question.
    Qt::KeyboardModifiers currentEventModifiers() const { return eventModifiers_; }

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    // The last left press inside the viewport (document coordinates), whoever handled it.
    struct Press {
        bool down = false;
        QPoint documentPoint;
        int index = -1;
        Qt::KeyboardModifiers modifiers;
        // Delivered by the window system, whose button state then tells whether it is still held.
        bool fromSystem = false;
    };
    const Press& lastPress() const { return press_; }
    // Ends the gesture this class tracks (a subclass's reload guard calls it).
    void resetGesture();

private:
    void updateScrollBars();
    void layoutCells(bool reconfigureAll);
    void configureCell(int index, QWidget*& cell);
    void applySelection(IndexSet next);
    void updateRubberBand(QPoint documentPoint);
    IndexSet askSelect(const IndexSet& proposed, bool evenEmpty = false);
    IndexSet askDeselect(const IndexSet& proposed, bool evenEmpty = false);
    // Whether the press in progress can no longer get its release (see the input rules above).
    bool pressLostItsRelease() const;

    CollectionLayout layout_;
    CollectionViewDataSource* dataSource_ = nullptr;
    CollectionViewDelegate* delegate_ = nullptr;
    IndexSet selection_;
    int anchor_ = -1;

    struct LiveCell {
        int index;
        QWidget* widget;
    };
    std::vector<LiveCell> live_;  // ascending by index
    std::vector<QWidget*> spare_;
    int liveFirst_ = 0, liveLast_ = 0;
    int cellsCreated_ = 0;

    Press press_;
    class SystemPresses;
    SystemPresses* systemPresses_;
    Qt::KeyboardModifiers eventModifiers_;
    // What this class's own press handler decided for the gesture.
    bool pressHandled_ = false;
    bool dragCandidate_ = false;
    bool collapsePending_ = false;
    bool dragged_ = false;
    bool banding_ = false;
    IndexSet bandBase_;
    bool bandToggles_ = false;
    QRubberBand* rubberBand_ = nullptr;
};

}  // namespace platform
