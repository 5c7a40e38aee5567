/*
 * Keeps the selection and its derived identities in step, ends a rename draft together with its
 * rename, and remembers moved files under one shared deadline. Setters publish as they store, so
 * observers can call back into them in the middle of an assignment.
 */
#include "app/gridstate/SelectionHolder.h"

#include "platform/core/Clock.h"

#include <algorithm>

namespace lumbra {

SelectionHolder& SelectionHolder::shared() {
    static auto* holder = new SelectionHolder();
    return *holder;
}

SelectionHolder::SelectionHolder(URLSet initial) {
    selection.set(std::move(initial));
    renameDraftEnds_ = renamingURL.publisher().sink([this](const std::optional<platform::URL>& next) {
        // An empty optional differs from every URL, so ending the rename drops the draft too.
        if (renameDraft && next != renameDraft->url) renameDraft.reset();
    });
}

void SelectionHolder::setSelection(URLSet urls) {
    selection.set(std::move(urls));
    syncSelectedIDs();
}

void SelectionHolder::setSelectionSticky(const URLSet& urls) {
    setSelection(urls);
    // One retry and no loop: an observer that replaces the value every time keeps its own.
    if (selection.get() != urls) setSelection(urls);
}

void SelectionHolder::syncSelectedIDs() {
    // Stops the nested call when an observer of selectedIDs assigns a selection.
    if (isSyncingSelection_) return;
    IDSet ids;
    for (const auto& url : selection.get()) ids.insert(ItemID(url));
    if (ids == selectedIDs.get()) return;
    isSyncingSelection_ = true;
    selectedIDs.set(std::move(ids));
    isSyncingSelection_ = false;
}

void SelectionHolder::markInFlightMove(const std::vector<platform::URL>& urls, double seconds) {
    for (const auto& url : urls) inFlightMoveURLs.insert(url.standardizedFileURL());
    inFlightMoveUntil = std::max(inFlightMoveUntil, platform::Clock::current().now() + seconds);
}

bool SelectionHolder::isInFlightMove(const platform::URL& url) const {
    return platform::Clock::current().now() < inFlightMoveUntil && inFlightMoveURLs.contains(url.standardizedFileURL());
}

}  // namespace lumbra
