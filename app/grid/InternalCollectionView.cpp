/*
 * Turns mouse, key and focus events on the grid into selection changes. A press records where it
 * began and the current dataGeneration, then either selects at once or leaves a pending action. A
 * move past dragThreshold drops a pending Cmd toggle and starts the drag; the release carries out
 * what is still pending. Selections made here go to the coordinator through syncFromGrid, while
 * the anchor and the selection captured at the press are kept through the handler. A reload during
 * a gesture raises dataGeneration, so the release that follows changes no selection.
 */
#include "app/grid/InternalCollectionView.h"

#include "app/grid/LBCollectionCoordinator.h"
#include "app/gridstate/SelectionHolder.h"

#include "Divodizara/core/Logger.h"
#include "platform/core/Clock.h"
#include "platform/ui/KeyEquivalent.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace lumbra {

using divodizara::BasicLogger;

namespace {

std::string indexesText(const platform::IndexSet& set) {
    std::string out = "[";
    // A size above 1 means something already follows the bracket: {2, 5} gives "[2, 5]" and an
    // empty set "[]".
    for (int i : set) out += (out.size() > 1 ? ", " : "") + std::to_string(i);
    return out + "]";
}

const char* yesNo(bool b) { return b ? "true" : "false"; }

// Feeds only the duration in the release log; whether a gesture is a click or a drag depends on
// distance alone.
double seconds() { return std::chrono::duration<double>(platform::Clock::current().uptime()).count(); }

double distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

}  // namespace

InternalCollectionView::InternalCollectionView(QWidget* parent, SelectionHolder& holder)
    : platform::CollectionView(parent), holder_(holder) {}

// This body runs before the base destructor, so the handler is already null while the base view is
// torn down.
InternalCollectionView::~InternalCollectionView() { handler = nullptr; }

// The coordinator is held weakly. While it lives its holder wins; before it is set or after it is
// gone, the one given to the constructor serves.
SelectionHolder& InternalCollectionView::holder() const {
    if (auto c = coordinator.lock()) return c->selectionHolder;
    return holder_;
}

void InternalCollectionView::reloadData() {
    // Raised before the base reloads, so a press made on the old data no longer matches when its
    // release arrives.
    ++dataGeneration;
    resetTransientInputState();
    platform::CollectionView::reloadData();
}

void InternalCollectionView::resetTransientInputState() {
    // Read before clearing, which empties mouseDownPoint_; the log line is written only when a
    // press was really interrupted.
    const bool inGesture = mouseDownPoint_.has_value();
    clearGestureState();
    if (inGesture) BasicLogger::log("RELOAD", "🔄 [RELOAD] Reset transient input state", false);
}

void InternalCollectionView::endGestureWithoutRelease() {
    clearGestureState();
    platform::CollectionView::endGestureWithoutRelease();
}

// Leaves mouseDownGeneration_ alone on purpose: after a reload the release still has to see that
// its press belongs to older data.
void InternalCollectionView::clearGestureState() {
    mouseDownPoint_.reset();
    mouseDownTime_.reset();
    mouseDownWasOnEmptySpace_ = mouseDownWasRejected_ = false;
    pendingDeselectToSingle_ = pendingCmdToggleOff_ = cmdDragArmed_ = false;
    pendingDeselectItem_.reset();
    pendingCmdToggleItem_.reset();
}

void InternalCollectionView::syncFromGrid() {
    if (auto c = coordinator.lock()) c->syncFromGrid();
}

void InternalCollectionView::selectOnly(int index) {
    // selectItems adds to what is selected, as the Cmd+Click branch relies on, so the old
    // selection has to go first.
    deselectAll();
    selectItems({index});
    syncFromGrid();
    if (handler) handler->updateAnchor(index);
}

void InternalCollectionView::focusInEvent(QFocusEvent* event) {
    platform::CollectionView::focusInEvent(event);
    holder().gridHasKeyboardFocus.set(true);
}

void InternalCollectionView::focusOutEvent(QFocusEvent* event) {
    platform::CollectionView::focusOutEvent(event);
    // A popup (a tile's menu) or the window losing activation leaves the grid its window's focus
    // widget: the selected tiles keep their focused look under the menu.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason) return;
    holder().gridHasKeyboardFocus.set(false);
}

void InternalCollectionView::keyPressEvent(QKeyEvent* event) {
    // The installed handler sees each key first; returning true consumes it and the base view
    // never gets it.
    if (keyDownHandler && keyDownHandler(event)) return;
    platform::CollectionView::keyPressEvent(event);
}

void InternalCollectionView::handleRightMouseDown(QMouseEvent* event) {
    const int index = indexAt(documentPoint(event->position().toPoint()));
    if (index < 0) return;
    // Whether the tile is selected is judged by URL in the holder, not by the view's indexes.
    // Without a coordinator the set is empty, so the clicked tile counts as unselected.
    const auto holderSelection = coordinator.lock() ? holder().selection.get() : SelectionHolder::URLSet{};
    std::optional<platform::URL> clicked;
    // An index beyond the handler's items leaves clicked empty, which also counts as unselected.
    if (handler && index < int(handler->items().size())) clicked = handler->items()[std::size_t(index)];
    const bool selected = clicked && holderSelection.count(*clicked);
    BasicLogger::log("RIGHT_CLICK",
                     "🖱️ Right-click at index " + std::to_string(index) +
                         ", clickedURL=" + (clicked ? clicked->lastPathComponent() : std::string("nil")) +
                         ", isSelected=" + yesNo(selected) + ", holderCount=" + std::to_string(holderSelection.size()),
                     false);
    // With three tiles selected, a right-click on one of them keeps all three for the menu; on a
    // fourth tile, the code below selects that one alone.
    if (selected) {
        if (auto c = coordinator.lock()) c->applyHolderSelection();
        BasicLogger::log("RIGHT_CLICK", "  → Keeping group selection (" + std::to_string(holderSelection.size()) + " items)",
                         false);
        return;
    }
    BasicLogger::log("RIGHT_CLICK", "  → Selecting single item " + std::to_string(index), false);
    setSelectionIndexes({index});
    syncFromGrid();
    if (handler) handler->updateAnchor(index);
}

void InternalCollectionView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        handleRightMouseDown(event);
        event->ignore();  // the context menu still opens
        return;
    }
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    mouseDownWasRejected_ = false;
    // Kept in global coordinates, like the positions it is compared with, so the measured distance
    // does not depend on where the view lies.
    mouseDownPoint_ = event->globalPosition().toPoint();
    mouseDownTime_ = seconds();
    mouseDownGeneration_ = dataGeneration;
    // Must come before anything below changes the selection: this snapshot decides whether the
    // press hit a group, and the release rebuilds the selection from it after a Cmd toggle.
    if (handler) handler->captureSelectionBeforeDrag();
    pendingDeselectToSingle_ = pendingCmdToggleOff_ = cmdDragArmed_ = false;
    pendingDeselectItem_.reset();
    pendingCmdToggleItem_.reset();

    const int index = indexAt(documentPoint(event->position().toPoint()));
    if (index < 0) {
        mouseDownWasOnEmptySpace_ = true;
        if (handler) handler->setClickedOnEmptySpace(true);
        BasicLogger::log("MOUSE_CLICK", "🖱️ [MOUSE_DOWN] Click on empty space - keeping selection", false);
        return;
    }
    mouseDownWasOnEmptySpace_ = false;
    if (handler) handler->setClickedOnEmptySpace(false);
    const auto mods = platform::keyModifiers(event->modifiers());
    const bool shift = mods.testFlag(platform::KeyModifier::shift);
    const bool cmd = mods.testFlag(platform::KeyModifier::command);
    const bool ctrl = mods.testFlag(platform::KeyModifier::control);
    const platform::IndexSet captured = handler ? handler->selectionBeforeDrag() : platform::IndexSet{};
    BasicLogger::log("MOUSE_CLICK", "🖱️ [MOUSE_DOWN] Click on item: " + std::to_string(index), false);
    BasicLogger::log("MOUSE_CLICK", "  Current CV selection: " + indexesText(selectionIndexes()), false);
    BasicLogger::log("MOUSE_CLICK", "  Captured selection (source of truth): " + indexesText(captured), false);
    BasicLogger::log("MOUSE_CLICK",
                     std::string("  Modifiers: Shift=") + yesNo(shift) + ", Cmd=" + yesNo(cmd) + ", Ctrl=" + yesNo(ctrl),
                     false);

    // The press may be the start of a drag of the whole selection, so deselecting waits. With 2, 5
    // and 7 selected, Cmd on 5 ends as 2 and 7 if released in place, but a drag starts with all
    // three still selected. Control acts like Cmd.
    if ((cmd || ctrl) && isSelected(index)) {
        BasicLogger::log("MOUSE_CLICK",
                         "  Cmd+Click on selected item " + std::to_string(index) +
                             " - deferring toggle, owning gesture (manual drag)",
                         false);
        pendingCmdToggleOff_ = true;
        pendingCmdToggleItem_ = index;
        cmdDragArmed_ = true;
        return;
    }
    if (cmd || ctrl) {
        BasicLogger::log("MOUSE_CLICK", "  Cmd+Click: Adding item " + std::to_string(index) + " to selection", false);
        selectItems({index});
        syncFromGrid();
        // Only a selection that began with this click moves the anchor; adding to an existing one
        // leaves it where it was.
        if (selectionIndexes().size() == 1) {
            if (handler) handler->updateAnchor(index);
            BasicLogger::log("MOUSE_CLICK", "  Updated anchor to " + std::to_string(index) + " (first Cmd+Click)", false);
        }
        platform::CollectionView::mousePressEvent(event);
        return;
    }
    // The base view works out the range; the result is passed on at the release by
    // syncSelectionAfterMouseUp.
    if (shift) {
        platform::CollectionView::mousePressEvent(event);
        return;
    }
    // Selecting only this item now would break up the group before it could be dragged, so that
    // waits for a release without a drag. A lone selected item has no group to keep and takes the
    // other branch.
    if (captured.count(index) && captured.size() > 1) {
        BasicLogger::log("MOUSE_CLICK",
                         "  Click on selected item in group (" + std::to_string(selectionIndexes().size()) +
                             " items) - pending deselect on mouseUp if no drag",
                         false);
        pendingDeselectToSingle_ = true;
        pendingDeselectItem_ = index;
    } else {
        BasicLogger::log("MOUSE_CLICK", "  Normal click: Selecting only item " + std::to_string(index), false);
        selectOnly(index);
        BasicLogger::log("MOUSE_CLICK", "  Updated anchor to " + std::to_string(index), false);
    }
    platform::CollectionView::mousePressEvent(event);
}

void InternalCollectionView::mouseMoveEvent(QMouseEvent* event) {
    // While a Cmd press is armed the base view gets no moves, so this class alone decides when the
    // drag begins.
    if (!cmdDragArmed_) {
        platform::CollectionView::mouseMoveEvent(event);
        return;
    }
    if (!mouseDownPoint_) return;
    if (distance(event->globalPosition(), QPointF(*mouseDownPoint_)) > dragThreshold) {
        // Both flags fall before the drag starts: later moves cannot start a second one, and the
        // release does not deselect the dragged item.
        cmdDragArmed_ = false;
        pendingCmdToggleOff_ = false;
        if (handler) handler->beginManualDrag(event);
    }
}

void InternalCollectionView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // The release of a gesture a drag already ended (the drag's loop gave it back late).
    if (!isLeftButtonDown()) return;
    // Pending indexes refer to the list as it was at the press. If item 5 was pressed and the list
    // was replaced, 5 may now be another file, so the release is dropped and the gesture reset.
    if (mouseDownGeneration_ != dataGeneration) {
        BasicLogger::log("MOUSE_CLICK",
                         "⚠️ [MOUSE_UP] Ignoring - data changed during gesture (gen " + std::to_string(mouseDownGeneration_) +
                             " → " + std::to_string(dataGeneration) + ")",
                         false);
        mouseDownGeneration_ = dataGeneration;
        resetTransientInputState();
        resetGesture();
        return;
    }
    const double duration = mouseDownTime_ ? seconds() - *mouseDownTime_ : 0;
    const bool wasDrag = mouseDownPoint_ && distance(event->globalPosition(), QPointF(*mouseDownPoint_)) > dragThreshold;
    const int index = indexAt(documentPoint(event->position().toPoint()));
    if (index >= 0) {
        char text[96];
        std::snprintf(text, sizeof text, " (duration: %.3fs, drag: %s)", duration, yesNo(wasDrag));
        BasicLogger::log("MOUSE_CLICK", "🖱️ [MOUSE_UP] Release on item: " + std::to_string(index) + text, false);
        // The pressed item is selected, not the one under the pointer, so a release that slipped
        // slightly onto a neighbour still picks what was clicked. A release on empty space leaves
        // the group as it is.
        if (pendingDeselectToSingle_ && !wasDrag && pendingDeselectItem_) {
            const int j = *pendingDeselectItem_;
            BasicLogger::log("MOUSE_CLICK",
                             "  Finder behavior: Click on selected item without drag - selecting only item " +
                                 std::to_string(j),
                             false);
            selectOnly(j);
            BasicLogger::log("MOUSE_CLICK", "  Updated anchor to " + std::to_string(j) + " (Finder behavior)", false);
        }
    } else {
        BasicLogger::log("MOUSE_CLICK", "🖱️ [MOUSE_UP] Release on empty space", false);
        if (wasDrag)
            BasicLogger::log("RUBBER_BAND", "🔲 [END] Rubber band ended - final selection: " + indexesText(selectionIndexes()),
                             false);
    }
    // Copied out before the pending fields are cleared, because the toggle is applied only after
    // the base view has handled the release.
    std::optional<int> toggle;
    if (pendingCmdToggleOff_ && !wasDrag) toggle = pendingCmdToggleItem_;
    mouseDownPoint_.reset();
    mouseDownTime_.reset();
    pendingDeselectToSingle_ = pendingCmdToggleOff_ = cmdDragArmed_ = false;
    pendingDeselectItem_.reset();
    pendingCmdToggleItem_.reset();

    if (mouseDownWasRejected_) {
        mouseDownWasRejected_ = false;
        return;
    }
    if (mouseDownWasOnEmptySpace_) {
        mouseDownWasOnEmptySpace_ = false;
        // The rubber band the view drew ends here; its selection goes to the holder.
        platform::CollectionView::mouseReleaseEvent(event);
        // A plain click on empty space keeps the selection, so there is nothing to pass on.
        if (wasDrag && handler) handler->syncSelectionAfterMouseUp();
        return;
    }
    platform::CollectionView::mouseReleaseEvent(event);
    if (toggle) {
        // Starts from the selection captured at the press, so whatever the base view did to its
        // indexes meanwhile does not count. From {2, 5, 7} with toggle 5, {2, 7} remains; if 5 was
        // the only one, the rest is empty and deselectAll alone is enough.
        platform::IndexSet rest = handler ? handler->selectionBeforeDrag() : platform::IndexSet{};
        rest.erase(*toggle);
        BasicLogger::log("MOUSE_CLICK",
                         "  Deferred Cmd+Click toggle: deselecting item " + std::to_string(*toggle) + ", keeping " +
                             indexesText(rest),
                         false);
        deselectAll();
        if (!rest.empty()) selectItems(rest);
        syncFromGrid();
    }
    BasicLogger::log("MOUSE_CLICK", "🖱️ [MOUSE_UP] Syncing final selection state", false);
    // Comes last so that the handler sees the selection after the base release and a deferred
    // toggle; for Shift+Click it is the first sync made here.
    if (handler) handler->syncSelectionAfterMouseUp();
}

}  // namespace lumbra
