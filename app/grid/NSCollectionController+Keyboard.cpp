// Keys the grid handles itself: Space for the preview, and the arrows, which move the selection
// (Shift grows it from the anchor) and scroll the moved-to tile into view.

#include "app/grid/NSCollectionController.h"

#include "app/base/LBSignal.h"
#include "app/gridstate/SelectionHolder.h"

#include "Divodizara/core/Logger.h"
#include "platform/basalt/SignalsService.h"

#include <QApplication>
#include <QKeyEvent>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace lumbra {

using divodizara::BasicLogger;

namespace {

// Turns arrow presses into a new selection. handleKeyDown chooses the tile to start from, finds
// the neighbour by the column count, refuses edges and empty slots with a beep, then updates the
// controller, the view and an open preview together and scrolls. Shift arrows need selectionAnchor
// and leave it in place, while plain arrows read it once and drop it. A true result means the key
// was used up, which includes a refused move.
std::string indexText(const platform::IndexSet& set) {
    std::string out = "[";
    for (int i : set) out += (out.size() > 1 ? ", " : "") + std::to_string(i);
    return out + "]";
}

void beep() { QApplication::beep(); }

}  // namespace

// One column when there is no view, so Up and Down would then step like Left and Right.
int NSCollectionController::rowStep() const { return view_ ? view_->collectionLayout().columns() : 1; }

bool NSCollectionController::handleKeyDown(QKeyEvent* event) {
    if (!view_) return false;
    const int key = event->key();
    if (key == Qt::Key_Space) {
        if (!isQuickLookEnabled()) return false;
        toggleQuickLook();
        return true;
    }
    if (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Up && key != Qt::Key_Down) return false;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const int n = int(items_.size());
    const int columns = rowStep();
    // Plain index arithmetic, so Left and Right run on across row ends. With 10 items in 4
    // columns, Down from 5 gives 9, Down from 6 and Up from 3 give nothing, and Right from 3 gives
    // 4.
    const auto target = [&](int c) -> std::optional<int> {
        switch (key) {
        case Qt::Key_Left:
            return c < 1 ? std::nullopt : std::optional<int>(c - 1);
        case Qt::Key_Right:
            return c >= n - 1 ? std::nullopt : std::optional<int>(c + 1);
        case Qt::Key_Down:
            return c + columns >= n ? std::nullopt : std::optional<int>(c + columns);
        default:
            return c < columns ? std::nullopt : std::optional<int>(c - columns);
        }
    };
    const char* tag = shift ? "⌨️ [SHIFT_ARROW]" : "⌨️ [ARROW]";
    const auto landing = [&](int c) -> std::optional<int> {
        const auto t = target(c);
        if (!t) {
            BasicLogger::log("LBC", std::string(tag) + " Already at boundary - playing beep", false);
            beep();
            return std::nullopt;
        }
        // The bound matters when the selection is older than the list: Left from 12 with 10 items
        // gives 11, which must not be used to index items_.
        if (*t >= n || !items_[std::size_t(*t)]) {
            BasicLogger::log("LBC", std::string(tag) + " Target position " + std::to_string(*t) + " is nil/padding - playing beep",
                             false);
            beep();
            return std::nullopt;
        }
        return t;
    };
    const bool towardEnd = key == Qt::Key_Down || key == Qt::Key_Right;
    const auto scrollIntoView = [&](int t) {
        const bool large = model_.isLargeMode && model_.isLargeMode();
        const QRect frame = view_->itemRect(t);
        const QRect visible = view_->visibleRect();
        // In large mode a tile that is already fully visible causes no scrolling.
        if (large && !frame.isEmpty() && frame.top() >= visible.top() && frame.bottom() <= visible.bottom()) return;
        if (large && towardEnd) {
            // Puts the tile's lower edge at the bottom of the view. QRect's bottom is the last row
            // inside, hence the 1: bottom 899 and height 600 scroll to 300, showing 300 to 899.
            view_->scrollToPoint({0, frame.bottom() + 1 - visible.height()});
            return;
        }
        view_->scrollToItem(t, platform::CollectionView::ScrollPosition::top);
    };
    const auto apply = [&](const platform::IndexSet& before, const platform::IndexSet& after, int t) {
        // Raised for plain arrows as well, and kept up through the selection, preview and scroll
        // steps. The restoring flag covers only the view's own update, as the controller's
        // selection is already set.
        isHandlingShiftArrowFlag = true;
        setSelectedIndexes(after);
        isRestoringSelection = true;
        view_->setSelectionIndexes(after);
        isRestoringSelection = false;
        if (isQuickLookOpen()) previewPanel().setCurrentPreviewItemIndex(t);
        scrollIntoView(t);
        isHandlingShiftArrowFlag = false;
        (void)before;
    };

    const platform::IndexSet selected = selectedIndexes();
    if (shift) {
        if (!selectionAnchor) {
            BasicLogger::log("LBC", "⌨️ [SHIFT_ARROW] No anchor - letting super handle", false);
            return false;
        }
        if (selected.empty()) {
            BasicLogger::log("LBC", "⌨️ [SHIFT_ARROW] No current selection", false);
            return false;
        }
        const int a = *selectionAnchor, f = *selected.begin(), l = *selected.rbegin();
        // The moving end is the one farther from the anchor. With anchor 5 and 3 to 5 selected, 3
        // moves, so Left selects 2 to 5. On a tie, as with a single tile, the last index moves.
        const int active = std::abs(f - a) > std::abs(l - a) ? f : l;
        const auto t = landing(active);
        if (!t) return true;
        platform::IndexSet range;
        // Rebuilt from the anchor each time, so a move can cross it: anchor 5, 5 to 6 selected and
        // Up in 4 columns goes from 6 to 2 and selects 2 to 5.
        for (int i = std::min(*t, a); i <= std::max(*t, a); ++i) range.insert(i);
        BasicLogger::log("LBC",
                         "⌨️ [SHIFT_ARROW] anchor=" + std::to_string(a) + " current=" + std::to_string(active) +
                             " new=" + std::to_string(*t) + " → range=" + indexText(range),
                         false);
        apply(selected, range, *t);
        return true;
    }

    // From the top row of a filtered grid, Up moves the focus to the search field instead of
    // beeping, unless the preview is open.
    if (key == Qt::Key_Up && !isQuickLookOpen() && model_.filterText && !model_.filterText().empty() && !selected.empty() &&
        *selected.begin() < columns) {
        LBSignal::Focus::SearchField signal;
        // The signal gets its own copy of the event, since Qt's is valid only while it is being
        // handled.
        signal.event = std::make_shared<QKeyEvent>(event->type(), event->key(), event->modifiers(), event->text());
        signal.charactersIgnoringModifiers = event->text().toStdString();
        services_.signals->send(signal);
        return true;
    }
    // Read before the reset because the choice below depends on it. The anchor is gone even if the
    // move then ends in a beep.
    const std::optional<int> a = selectionAnchor;
    selectionAnchor.reset();
    int c = 0;
    if (selected.size() < 2) {
        // With nothing selected the move starts from 0, so Right lands on 1.
        c = selected.empty() ? 0 : *selected.begin();
    } else if (!a) {
        c = *selected.rbegin();
    } else {
        const int f = *selected.begin(), l = *selected.rbegin();
        // A range leaves from the edge the arrow points to: for 3 to 7 anchored at either end,
        // Left and Up start from 3, Right and Down from 7. An anchor elsewhere starts from the
        // last index.
        if (f < *a && *a == l)
            c = (key == Qt::Key_Left || key == Qt::Key_Up) ? f : *a;
        else if (*a == f && *a < l)
            c = (key == Qt::Key_Right || key == Qt::Key_Down) ? l : *a;
        else
            c = l;
    }
    const auto t = landing(c);
    if (!t) return true;
    BasicLogger::log("LBC", "⌨️ [ARROW] Moving: " + std::to_string(c) + " → " + std::to_string(*t), false);
    // Whatever was selected before, a plain arrow leaves just the target tile selected.
    apply(selected, {*t}, *t);
    return true;
}


}  // namespace lumbra
