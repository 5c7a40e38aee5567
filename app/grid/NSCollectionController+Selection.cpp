// What the grid's controller answers when a click would select or deselect tiles: plain and
// Command clicks keep or toggle the holder's selection, Shift-clicks take the range from the
// controller's anchor to the pressed tile and trim what lies outside it.

#include "app/grid/NSCollectionController.h"

#include "Divodizara/core/Logger.h"
#include "platform/ui/KeyEquivalent.h"

#include <algorithm>
#include <string>

namespace lumbra {

using divodizara::BasicLogger;

namespace {

// Answers the view's questions about which tiles a click may select or deselect. Both answers
// depend on the modifiers of the view's current event and on selectionAnchor, which a plain click
// sets and Shift-clicks reuse. A Shift-click does part of its work directly, removing tiles
// outside the range from the view before it answers. While isRestoringSelection is set, both
// methods return the proposal as it came, which lets the program's own selection changes through.
std::string indexListText(const platform::IndexSet& set) {
    std::string out = "[";
    for (int i : set) out += (out.size() > 1 ? ", " : "") + std::to_string(i);
    return out + "]";
}

}  // namespace

// The range ends at the last proposed index and includes both ends. It starts at the anchor or,
// without one, at the first index selected in the view, then in the holder; if neither has a
// selection the result is empty.
platform::IndexSet NSCollectionController::shiftSelectionRange(const platform::IndexSet& proposed,
                                                               std::optional<int> anchor) const {
    if (proposed.empty()) return {};
    const int n = *proposed.rbegin();
    auto range = [](int a, int b) {
        platform::IndexSet out;
        // Taking min and max lets the range run either way: anchor 7 and a new index of 3 give 3,
        // 4, 5, 6, 7.
        for (int i = std::min(a, b); i <= std::max(a, b); ++i) out.insert(i);
        return out;
    };
    if (anchor) {
        auto out = range(*anchor, n);
        BasicLogger::log("SHIFT_RANGE",
                         "⚙️ From anchor=" + std::to_string(*anchor) + " to new=" + std::to_string(n) + " → " + indexListText(out),
                         false);
        return out;
    }
    platform::IndexSet current = view_ ? view_->selectionIndexes() : platform::IndexSet{};
    if (current.empty()) current = selectedIndexes();
    if (current.empty()) return {};
    auto out = range(*current.begin(), n);
    BasicLogger::log("SHIFT_RANGE",
                     "⚙️ Fallback: from first=" + std::to_string(*current.begin()) + " to new=" + std::to_string(n) + " → " +
                         indexListText(out),
                     false);
    return out;
}

platform::IndexSet NSCollectionController::shouldSelect(platform::CollectionView& view, const platform::IndexSet& proposed) {
    if (isRestoringSelection) return proposed;
    const auto mods = platform::keyModifiers(view.currentEventModifiers());
    using platform::KeyModifier;
    const bool shift = mods.testFlag(KeyModifier::shift);
    const bool cmdOrCtrl = mods.testFlag(KeyModifier::command) || mods.testFlag(KeyModifier::control);
    const bool option = mods.testFlag(KeyModifier::option);
    // Shift together with Command or Control goes on to the toggle below, and Shift with only
    // Option is treated as a plain click.
    if (shift && !cmdOrCtrl && !option) {
        // Filled in only when missing, so repeated Shift-clicks keep pivoting on the same tile
        // instead of on the last one pressed.
        if (!selectionAnchor) {
            if (!view.selectionIndexes().empty())
                selectionAnchor = *view.selectionIndexes().begin();
            else if (const auto held = selectedIndexes(); !held.empty())
                selectionAnchor = *held.begin();
        }
        // The clicked item is the press's; the proposal runs from the view's own idea of the anchor.
        const int pressed = view.clickedIndex();
        const auto range = shiftSelectionRange(pressed >= 0 ? platform::IndexSet{pressed} : proposed, selectionAnchor);
        // Reached with an empty range when there is neither an anchor nor a selection to take one
        // from, or nothing was pressed or proposed.
        if (range.empty()) return {};
        platform::IndexSet outside;
        // Returning the range does not by itself say what to drop, so the rest is deselected here:
        // with tiles 1 to 3 selected and a range of 2 to 5, tile 1 goes.
        for (int i : view.selectionIndexes())
            if (!range.count(i)) outside.insert(i);
        if (!outside.empty()) view.deselectItems(outside);
        return range;
    }
    const platform::IndexSet held = selectedIndexes();
    platform::IndexSet clicked;
    // Cells without a file are filtered out, so padding can't enter the selection.
    for (int i : proposed)
        if (url(i)) clicked.insert(i);
    if (cmdOrCtrl) {
        // The first clicked tile decides the direction of the toggle: with {2, 4} held, clicking 4
        // gives {2} and clicking 5 gives {2, 4, 5}. The anchor stays where it was.
        if (!clicked.empty() && held.count(*clicked.begin())) {
            platform::IndexSet out = held;
            out.erase(*clicked.begin());
            return out;
        }
        platform::IndexSet out = held;
        out.insert(clicked.begin(), clicked.end());
        return out;
    }
    if (!clicked.empty()) {
        const int c = *clicked.begin();
        // Pressing a tile that both the holder and the view count as selected keeps the whole
        // selection and the old anchor. If only one of them has it, the click selects that tile
        // alone.
        if (held.count(c) && view.isSelected(c)) return held;
        selectionAnchor = c;
    }
    return clicked;
}

platform::IndexSet NSCollectionController::shouldDeselect(platform::CollectionView& view, const platform::IndexSet& proposed) {
    // Recorded before the early return, so it is also overwritten by calls made while a selection
    // is being restored.
    savedSelectionBeforeDeselect = view.selectionIndexes();
    if (isRestoringSelection) return proposed;
    const auto mods = platform::keyModifiers(view.currentEventModifiers());
    using platform::KeyModifier;
    if (mods.testFlag(KeyModifier::shift)) {
        // Shift trims the selection to the anchored range itself; the platform's proposal is refused.
        const int pressed = view.clickedIndex();
        // Besides ending a call with nothing to act on, this protects the read of the proposal's
        // first index below.
        if (pressed < 0 && proposed.empty()) return {};
        const int clicked = pressed >= 0 ? pressed : *proposed.begin();
        // The fallback start is used for this call only and isn't stored; shouldSelect is where a
        // missing anchor gets set.
        const int anchor = selectionAnchor             ? *selectionAnchor
                           : view.selectionIndexes().empty() ? 0
                                                             : *view.selectionIndexes().begin();
        platform::IndexSet outside;
        // With anchor 2, tile 4 pressed and 1 to 6 selected, tiles 1, 5 and 6 are removed.
        for (int i : view.selectionIndexes())
            if (i < std::min(anchor, clicked) || i > std::max(anchor, clicked)) outside.insert(i);
        if (!outside.empty()) {
            // If deselectItems asks shouldDeselect again, the flag makes that inner call accept
            // the set instead of trimming once more.
            isRestoringSelection = true;
            view.deselectItems(outside);
            isRestoringSelection = false;
        }
        return {};
    }
    // Command toggles at mouse-up in the view's own handling.
    if (mods.testFlag(KeyModifier::command) || mods.testFlag(KeyModifier::control)) return {};
    // A plain click on empty space refuses the deselection here; otherwise the proposal stands.
    return lastClickWasOnEmptySpace ? platform::IndexSet{} : proposed;
}


}  // namespace lumbra
