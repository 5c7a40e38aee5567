// The preview panel on the grid: Space opens it on the selection and closes it; arrows in the
// panel move the grid's selection, vertical ones by a row of the grid as shown, and the panel's
// own wrap-around from one end of the list to the other is undone.

#include "app/grid/NSCollectionController.h"

#include "app/grid/LBCollectionCoordinator.h"
#include "app/gridstate/SelectionHolder.h"

#include "Divodizara/core/Logger.h"

#include <QApplication>
#include <QKeyEvent>

namespace lumbra {

using divodizara::BasicLogger;

// Feeds the preview panel from the grid's list and keeps panel position and grid selection in
// step. toggleQuickLook makes this controller the panel's data source and delegate before showing
// it; from then on the panel asks for a count and for URLs, both built afresh from items_ with
// empty cells left out. Arrow keys come back through handleEvent, which moves the panel, the
// view's selection, the holder and the Shift-click anchor together. lastQuickLookIndex carries the
// position from one horizontal key release to the next, so that a wrap can be recognised.
std::vector<platform::URL> NSCollectionController::quickLookURLs() const {
    std::vector<platform::URL> out;
    for (const auto& entry : items_)
        if (entry) out.push_back(*entry);
    return out;
}

bool NSCollectionController::isQuickLookEnabled() const {
    return std::any_of(items_.begin(), items_.end(), [](const auto& e) { return bool(e); });
}

// Being visible is not enough: a panel showing another data source's items counts as closed for
// this controller. existingPreviewPanel can return null, so asking does not bring a shared panel
// into being.
bool NSCollectionController::isQuickLookOpen() const {
    const auto* panel = existingPreviewPanel();
    return panel && panel->isVisible() && panel->dataSource() == this;
}

int NSCollectionController::numberOfPreviewItems(platform::PreviewPanel&) {
    return isQuickLookEnabled() ? int(quickLookURLs().size()) : 0;
}

std::optional<platform::URL> NSCollectionController::previewItem(platform::PreviewPanel&, int index) {
    const std::string at = "🔍 previewItemAt(" + std::to_string(index) + "): ";
    if (!isQuickLookEnabled()) {
        BasicLogger::log("LBC", at + "QuickLook not enabled", false);
        return std::nullopt;
    }
    const auto urls = quickLookURLs();
    // With three files, indexes 0 to 2 pass. The check also has to come before the casts to size_t
    // below, where a negative index would turn into a huge one.
    if (index < 0 || index >= int(urls.size())) {
        BasicLogger::log("LBC", at + "Index out of range (total: " + std::to_string(urls.size()) + ")", false);
        return std::nullopt;
    }
    BasicLogger::log("LBC", at + "Returning URL: " + urls[std::size_t(index)].path(), false);
    return urls[std::size_t(index)];
}

void NSCollectionController::toggleQuickLook() {
    BasicLogger::log("LBC", "Space pressed & QuickLook is enabled.", false);
    auto& panel = previewPanel();
    if (isQuickLookOpen()) {
        BasicLogger::log("LBC",
                         "Closing QuickLook - selection already at index: " + std::to_string(panel.currentPreviewItemIndex()),
                         false);
        panel.orderOut();
        return;
    }
    const auto selected = selectedIndexes();
    // A multiple selection opens on its first index; with nothing selected the panel starts at 0.
    const int start = selected.empty() ? 0 : *selected.begin();
    BasicLogger::log("LBC", "🔵 Opening QuickLook at index: " + std::to_string(start), false);
    // Seeds the wrap-around check in handleEvent, which compares this value with the panel's index
    // at the next Left or Right release.
    lastQuickLookIndex = start;
    if (view_) panel.setTransientParent(view_->window());
    panel.setDataSource(this);
    panel.setDelegate(this);
    panel.setCurrentPreviewItemIndex(start);
    panel.makeKeyAndOrderFront();
}

void NSCollectionController::closeQuickLookForWindowClosing() {
    auto* panel = existingPreviewPanel();
    // A panel that has since been given another data source is left alone.
    if (!panel || panel->dataSource() != this) return;
    BasicLogger::log("LBC", "🔴 Closing QuickLook (window closing)", false);
    // Unlike the closing branch of toggleQuickLook, this also detaches the controller, so the
    // panel keeps no pointer to it after the window closes.
    panel->setDataSource(nullptr);
    panel->setDelegate(nullptr);
    panel->orderOut();
}

// Returns true once the key has been dealt with here and false to leave it alone. Up and Down act
// on the press, working out the target themselves; Left and Right act on the release, reading the
// index the panel has reached by then.
bool NSCollectionController::handleEvent(platform::PreviewPanel& panel, QKeyEvent* event) {
    const int key = event->key();
    const bool horizontal = key == Qt::Key_Left || key == Qt::Key_Right;
    const bool vertical = key == Qt::Key_Up || key == Qt::Key_Down;
    if (!horizontal && !vertical) return false;
    if (event->modifiers() & Qt::ShiftModifier) return false;
    if (event->modifiers() & Qt::ControlModifier) return false;
    auto coordinator = coordinator_.lock();
    if (!panel.isVisible() || !view_ || !coordinator) return false;

    const auto selectOne = [&](int target) {
        coordinator->isSyncing = true;
        // While this is set, shouldSelect and shouldDeselect hand back the proposal unchanged, so
        // modifiers and the anchor play no part in a selection made from here.
        isRestoringSelection = true;
        view_->setSelectionIndexes({target});
        isRestoringSelection = false;
        // An index without a file leaves the holder's selection as it was.
        if (const auto u = url(target)) {
            coordinator->selectionHolder.selectedIDs.set({ItemID(*u)});
            coordinator->selectionHolder.setSelection({*u});
        }
        coordinator->isSyncing = false;
        coordinator->keepUserChoice();
        // A later Shift-click takes its range from the tile the arrows reached.
        selectionAnchor = target;
        view_->scrollToItem(target, platform::CollectionView::ScrollPosition::centeredVertically);
    };

    const int realFiles = int(quickLookURLs().size());
    if (vertical && event->type() == QEvent::KeyPress) {
        const int current = panel.currentPreviewItemIndex();
        const int previewRowStep = rowStep();
        // The step is clamped to the list: with 10 files and a row of 5, Down from 7 gives min(12,
        // 9) = 9 and Up from 3 gives max(-2, 0) = 0. With no files Down gives -1, which the next
        // check answers with a beep.
        const int target =
            key == Qt::Key_Down ? std::min(current + previewRowStep, realFiles - 1) : std::max(current - previewRowStep, 0);
        if (target < 0 || !url(target)) {
            QApplication::beep();
            return true;
        }
        BasicLogger::log("LBC", "  🔄 Manual vertical nav: " + std::to_string(current) + " → " + std::to_string(target), false);
        // At either end the clamp can return the current index; the key is still consumed, but
        // nothing is selected again.
        if (target == current) return true;
        panel.setCurrentPreviewItemIndex(target);
        selectOne(target);
        return true;
    }
    if (horizontal && event->type() == QEvent::KeyRelease) {
        const int current = panel.currentPreviewItemIndex();
        const int last = realFiles - 1;
        // With ten files, a remembered 0 and a panel now at 9 is read as a wrap to the left, and
        // the panel is put back to 0. The grid's selection has not moved yet, so it needs no
        // repair.
        if (lastQuickLookIndex == 0 && current == last) {
            BasicLogger::log("LBC", "  ⛔ Blocked wrap-around: left from 0 to " + std::to_string(current), false);
            panel.setCurrentPreviewItemIndex(0);
            return true;
        }
        if (lastQuickLookIndex == last && current == 0) {
            BasicLogger::log("LBC", "  ⛔ Blocked wrap-around: right from " + std::to_string(lastQuickLookIndex) + " to 0", false);
            panel.setCurrentPreviewItemIndex(last);
            return true;
        }
        // Stored only after both wrap checks, since they need the index from before this key.
        lastQuickLookIndex = current;
        BasicLogger::log("LBC", "  🔄 Real-time sync to index: " + std::to_string(current), false);
        selectOne(current);
        return true;
    }
    return false;
}

}  // namespace lumbra
