// Drags out of the recents grid: the platform's drag of the selection and the manual drag of a
// Command-pressed group share one QDrag path, so the session's bookkeeping runs for both.

#include "app/grid/NSCollectionController.h"

#include "app/tiles/DragExitFrame.h"
#include "app/tiles/DragOutActions.h"
#include "app/grid/LBCollectionCoordinator.h"
#include "app/gridstate/RefreshGate.h"
#include "app/gridstate/SelectionHolder.h"
#include "app/model/ExportAckRegistry.h"
#include "app/noise/FolderGroupingManager.h"
#include "app/uicommon/PanelControl.h"

#include "Divodizara/system/FolderAccess.h"
#include "platform/core/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/Pasteboard.h"

#include <QCursor>
#include <QDrag>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace lumbra {

// Carries an outgoing drag from the press to the clean-up. canDrag either lets the view start its
// own drag or refuses and runs the manual one with the larger earlier selection; dragItems and
// startManualDrag then meet in runDrag. That method blocks in the drag's loop between
// draggingSessionWillBegin, which locks the refresh gate, and draggingSessionEnded, which
// schedules the unlock, so the two must stay paired. currentDragURLs, lastDragLandedInLumbra and
// cachedDragExitFrame hold the session's state. The two hooks set here are checked before each
// call, so an empty one is allowed.
void NSCollectionController::installDragDefaults() {
    execDrag = [](QDrag& drag, DragOutActions actions) { return drag.exec(actions.offered, actions.preferred); };
    hideMainWindowForDrag = [] {
        PanelControl* panel = PanelControl::current();
        if (!panel) return;
        if (QWidget* window = panel->panelWindow()) window->setVisible(false);
        panel->hidePanel("draggingSession(_:movedTo:)");
    };
}

std::vector<platform::URL> NSCollectionController::urls(const platform::IndexSet& indexes) const {
    std::vector<platform::URL> out;
    // Indexes without a URL are skipped, so the result can be shorter than the set, or empty.
    for (int i : indexes)
        if (const auto u = url(i)) out.push_back(*u);
    return out;
}

bool NSCollectionController::canDrag(platform::CollectionView&, const platform::IndexSet& proposed, QMouseEvent* event) {
    const platform::IndexSet& before = selectionBeforeDrag_;
    // True when the press shrank the selection to a subset of what it was before. With {2, 3, 5}
    // before and {3} proposed, all three are dragged. An equal or larger set, or one holding a new
    // index, goes as proposed.
    const bool partial =
        proposed.size() < before.size() && std::all_of(proposed.begin(), proposed.end(), [&](int i) { return before.count(i); });
    const platform::IndexSet& chosen = partial ? before : proposed;
    for (int i : chosen) {
        const auto u = url(i);
        if (!u) continue;
        if (!divodizara::isSandboxAccessible(*u)) {
            auto ask = askAccessForDriveOf;
            // The question waits for the main queue, so it is asked after this handler has
            // returned. The first file without access refuses the whole drag.
            platform::DispatchQueue::main()->async([ask, target = *u] {
                if (ask) ask(target);
            });
            return false;
        }
    }
    if (partial) {
        beginManualDrag(event);
        // False although a drag may just have run: the manual path has already dealt with this
        // press, and true would allow a second drag of the smaller set.
        return false;
    }
    return true;
}


void NSCollectionController::dragItems(platform::CollectionView&, const platform::IndexSet& indexes, QMouseEvent* event) {
    runDrag(indexes, event ? event->modifiers() : QGuiApplication::keyboardModifiers());
}

void NSCollectionController::beginManualDrag(QMouseEvent* event) {
    startManualDrag(event ? event->modifiers() : QGuiApplication::keyboardModifiers());
}

bool NSCollectionController::startManualDrag(Qt::KeyboardModifiers modifiers) {
    if (!view_ || selectionBeforeDrag_.empty()) return false;
    // Checks access again, so a call that did not come through canDrag is covered too. One file
    // without access stops the drag before any session state changes.
    for (const auto& u : urls(selectionBeforeDrag_)) {
        if (!divodizara::isSandboxAccessible(u)) {
            auto ask = askAccessForDriveOf;
            platform::DispatchQueue::main()->async([ask, u] {
                if (ask) ask(u);
            });
            return false;
        }
    }
    return runDrag(selectionBeforeDrag_, modifiers);
}

QPixmap NSCollectionController::dragImage(const platform::IndexSet& indexes, QPoint& hotSpot) const {
    // The dragged tiles that are on screen, where they are; tiles scrolled away have no picture.
    QRect bounds;
    std::vector<std::pair<QRect, QPixmap>> parts;
    for (int i : indexes) {
        QWidget* cell = view_ ? view_->cellForIndex(i) : nullptr;
        if (!cell || !cell->isVisible() || !view_->visibleRect().intersects(view_->itemRect(i))) continue;
        // From content to viewport coordinates: a tile at y 900 with the view scrolled by 600 is
        // drawn at 300.
        const QRect rect = view_->itemRect(i).translated(-view_->scrollOffset());
        parts.emplace_back(rect, cell->grab());
        // Uniting with a null rectangle gives the other one, so the first tile sets the bounds.
        bounds = bounds.united(rect);
    }
    if (parts.empty()) return {};
    QPixmap image(bounds.size());
    // A new pixmap has undefined content; without the fill the gaps between tiles would show it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setOpacity(0.8);
    for (const auto& [rect, picture] : parts) painter.drawPixmap(rect.topLeft() - bounds.topLeft(), picture);
    painter.end();
    const QPoint pointer = view_->viewport()->mapFromGlobal(QCursor::pos());
    // The picture stays under the pointer where it was gripped: bounds starting at (100, 40) and a
    // pointer at (130, 60) give (30, 20). A pointer outside the bounds holds the picture by its
    // centre.
    hotSpot = bounds.contains(pointer) ? pointer - bounds.topLeft() : QPoint(bounds.width() / 2, bounds.height() / 2);
    return image;
}

bool NSCollectionController::runDrag(const platform::IndexSet& indexes, Qt::KeyboardModifiers modifiers) {
    if (!view_) return false;
    const auto dragged = urls(indexes);
    if (dragged.empty()) return false;
    // While this list is filled, validateDrop and acceptDrop use it in place of the event's mime
    // data.
    currentDragURLs = dragged;

    // On the heap and never deleted here: Qt frees it once the drag is over for the target too
    // (on X11 the target asks for the data after the drop, when exec has returned already), and the
    // view (its parent) frees it if the view goes first, even while the drag's loop runs.
    QPointer<QDrag> drag = new QDrag(view_.data());
    drag->setMimeData(platform::Pasteboard::fileURLsData(dragged));
    QPoint hotSpot;
    const QPixmap image = dragImage(indexes, hotSpot);
    if (!image.isNull()) {
        drag->setPixmap(image);
        drag->setHotSpot(hotSpot);
    }

    auto self = shared_from_this();  // the session keeps the controller alive until it ends
    draggingSessionWillBegin(indexes);
    QTimer follow;
    // Must follow draggingSessionWillBegin, which fills the cached frame. The call to execDrag
    // blocks, so a timer samples the pointer every 30 ms meanwhile.
    if (dragOutHidesWindow() && cachedDragExitFrame) {
        QObject::connect(&follow, &QTimer::timeout, [this] { draggingSessionMoved(QCursor::pos()); });
        follow.start(30);
    }
    // With no hook the drag counts as ignored, and draggingSessionEnded still runs to release what
    // the start took.
    const Qt::DropAction operation = execDrag ? execDrag(*drag, dragOutActions(modifiers)) : Qt::IgnoreAction;
    follow.stop();
    // The press that started the drag is over, whichever path started it: the drag's loop took
    // its release, and lists held back for the press must not wait for another click.
    if (view_) view_->endGestureWithoutRelease();
    draggingSessionEnded(operation);
    return true;
}

void NSCollectionController::draggingSessionWillBegin(const platform::IndexSet& indexes) {
    auto& gate = *services_.refreshGate;
    gate.lock(RefreshGate::LockReason::drag);
    // acceptDrop sets this when the files land on a folder tile here, so a value left from before
    // must not reach this session.
    lastDragLandedInLumbra = false;
    const auto dragged = urls(indexes);
    holder().markInFlightMove(dragged, 5.0);
    if (!dragged.empty()) currentDragURLs = dragged;

    bool matched = false;
    // Looks for the first dragged file that lies inside a grouped folder and records that pair;
    // later files are not looked at.
    const auto grouped = services_.grouping->groupedFolders();
    for (const auto& u : dragged) {
        const std::string path = u.path();
        for (const auto& folder : grouped) {
            // The added slash keeps siblings apart: "/a/photos/" matches "/a/photos/x.png" but not
            // "/a/photos2/x.png".
            const std::string prefix = folder.url.path() + "/";
            if (path.rfind(prefix, 0) == 0) {
                gate.sourceFolderForExternalDrag = folder.url;
                gate.sourceFolderIDForExternalDrag = ItemID(u);
                matched = true;
                break;
            }
        }
        if (matched) break;
    }
    // Without a match the source of an earlier drag would otherwise stay recorded for this one.
    if (!matched) gate.clearExternalDragSource();
    cachedDragExitFrame = dragExitFrame();
}

void NSCollectionController::draggingSessionMoved(QPoint globalPosition) {
    if (!view_ || !view_->window() || !view_->window()->isVisible() || !cachedDragExitFrame) return;
    if (dragExitFrameContains(*cachedDragExitFrame, globalPosition)) return;
    // Emptied before hiding, so the hook runs at most once a session; later timer ticks stop at
    // the first check.
    cachedDragExitFrame.reset();
    if (hideMainWindowForDrag) hideMainWindowForDrag();
}

void NSCollectionController::draggingSessionEnded(Qt::DropAction operation) {
    // Counts as an export only if the target took the files and the drop was not accepted by this
    // grid. Must come before the two resets below, which wipe what it tests.
    if (operation != Qt::IgnoreAction && !lastDragLandedInLumbra && !currentDragURLs.empty())
        services_.exportAcks->acknowledge(currentDragURLs, platform::Clock::current().now());
    lastDragLandedInLumbra = false;
    currentDragURLs.clear();

    auto& gate = *services_.refreshGate;
    if (auto coordinator = coordinator_.lock()) {
        // The lock and the flag both span the call that puts the held selection back, and are
        // dropped in reverse order.
        gate.lock(RefreshGate::LockReason::restoreSelection);
        isRestoringSelection = true;
        coordinator->applyHolderSelection();
        isRestoringSelection = false;
        gate.unlock(RefreshGate::LockReason::restoreSelection);
        const auto& selection = coordinator->selectionHolder.selection.get();
        if (!selection.empty()) {
            // Moves the anchor to the selection's first item, found by identity as its position
            // may have changed. If the item is no longer listed, the anchor stays as it was.
            for (std::size_t i = 0; i < items_.size(); ++i) {
                if (items_[i] == *selection.begin()) {
                    selectionAnchor = int(i);
                    break;
                }
            }
        }
    }
    // The drag lock outlasts the session by half a second. An early return added above this point
    // would leave the gate locked.
    platform::DispatchQueue::main()->asyncAfter(platform::DispatchTime::now() + std::chrono::milliseconds(500), [gate = &gate] {
        gate->unlock(RefreshGate::LockReason::drag);
    });
}

}  // namespace lumbra
