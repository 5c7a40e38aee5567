#pragma once

// The collection view of the recents grid: the platform grid with the grid's own mouse rules on
// top, selecting the way a file manager does.
//
// - A plain click on an unselected item selects only it (and makes it the anchor); a plain click
//   on an item of a multi-selection keeps the group so it can be dragged, and collapses to the
//   item at release when no drag followed (more than 3.0 points of movement).
// - Command-click (Ctrl; Control counts too) on an unselected item adds it; on a selected item
//   it owns the gesture: moving more than 3.0 points starts the manual drag-out of the whole
//   selection, a release without that deselects the item.
// - Shift-click extends through the controller's should-select answer (the range from the anchor).
// - A click on empty space keeps the selection; dragging from there draws the rubber band.
// - A right click on an unselected item selects exactly it; on an item of the holder's selection
//   it keeps the group. The event goes on, so the context menu still opens.
// - A list replacement during a gesture (a reload) makes its release do nothing.
// - Select All selects nothing; focus changes set the holder's gridHasKeyboardFocus, except a
//   focus loss to a popup or to another window, after which the grid is still its window's focus.
// - A drag started from a press ends its gesture when it returns, and so does a loop that took the
//   release (a question a double-click asked); a late release does nothing. Lists held back while
//   the button was down then apply.
// The view changes its own selection and then asks the coordinator to copy it into the holder.
//
// Threads: main thread only. Lifetime: the controller (handler) and the coordinator are not owned;
// the controller clears itself from the view when it goes. The holder given to the constructor
// (the process's by default) outlives the view.

#include "app/gridstate/SelectionHolder.h"

#include "platform/core/URL.h"
#include "platform/ui/CollectionView.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lumbra {

class LBCollectionCoordinator;

class InternalCollectionView : public platform::CollectionView {
    Q_OBJECT
public:
    // What the view asks of its controller (AppKit's handler protocols in one interface).
    class Handler {
    public:
        virtual ~Handler() = default;
        virtual const std::vector<std::optional<platform::URL>>& items() const = 0;
        virtual void applySnapshot() = 0;
        virtual void syncSelectionAfterMouseUp() = 0;
        virtual void updateAnchor(int index) = 0;
        virtual void setClickedOnEmptySpace(bool value) = 0;
        virtual void setRestoringSelection(bool value) = 0;
        virtual const platform::IndexSet& selectionBeforeDrag() const = 0;
        virtual void captureSelectionBeforeDrag() = 0;
        virtual void beginManualDrag(QMouseEvent* event) = 0;
        virtual bool isHandlingShiftArrow() const = 0;
        virtual bool isQuickLookOpen() const = 0;
    };

    explicit InternalCollectionView(QWidget* parent = nullptr, SelectionHolder& holder = SelectionHolder::shared());
    ~InternalCollectionView() override;

    Handler* handler = nullptr;
    std::weak_ptr<LBCollectionCoordinator> coordinator;
    // Asked first on every key press; true when it handled the key.
    std::function<bool(QKeyEvent*)> keyDownHandler;

    // Reloads count as a change of data for a gesture in progress.
    std::uint64_t dataGeneration = 0;
    void reloadData() override;
    void selectAll() override {}

    // The holder this grid reflects (the coordinator's, else the one given to the constructor).
    SelectionHolder& holder() const;
    // Whether the left button went down in the grid and is still down (until a drag from it ends).
    bool isMousePressedInGrid() const { return isLeftButtonDown(); }
    void endGestureWithoutRelease() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void handleRightMouseDown(QMouseEvent* event);
    void resetTransientInputState();
    void clearGestureState();
    void syncFromGrid();
    void selectOnly(int index);

    SelectionHolder& holder_;
    std::optional<QPoint> mouseDownPoint_;  // document coordinates
    std::optional<double> mouseDownTime_;
    std::uint64_t mouseDownGeneration_ = 0;
    bool mouseDownWasOnEmptySpace_ = false;
    bool mouseDownWasRejected_ = false;
    bool pendingDeselectToSingle_ = false;
    std::optional<int> pendingDeselectItem_;
    bool pendingCmdToggleOff_ = false;
    std::optional<int> pendingCmdToggleItem_;
    bool cmdDragArmed_ = false;
};

}  // namespace lumbra
