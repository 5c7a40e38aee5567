#pragma once

// The one source of truth for the recents grid's selection, and the per-item state the grid, the
// tiles and the view models share: the item being renamed inline, the folder tile under a drop,
// whether the grid has the keyboard focus, and the files the application itself is moving.
//
//   auto& holder = SelectionHolder::shared();
//   holder.setSelection({url});                     // every writer: the identities follow
//   holder.selection.publisher().dropFirst().sink(...);  // the grid's coordinator
//   holder.markInFlightMove({from}, 30.0);          // a disappearance of `from` is a move
//   if (holder.isInFlightMove(url)) ...
//
// Promises:
// - setSelection() publishes the set (objectWillChange, then the selection publisher, also for an
//   equal set), then re-derives selectedIDs (ItemID of each URL) and publishes them only when
//   they differ. An assignment made by an observer of selectedIDs publishes its URLs but leaves
//   the identities as the outer assignment set them.
// - Published values announce before they store: an observer of `selection` reading get() sees
//   the previous set, so observers that need the new one read the announced value.
// - In-flight marks only grow (the deadline moves to the later of now + duration and the old
//   deadline); they count while the clock is before inFlightMoveUntil.
//
// It holds no widgets, so the engine (view models, watcher pipeline) and the grid share it.
// Threads: main thread only. Lifetime: shared() is made on first use and never freed.
// Cost: one ItemID per selected URL per assignment (cached by path).

#include "app/model/ItemID.h"

#include "platform/core/Date.h"
#include "platform/core/URL.h"
#include "platform/reactive/Cancellable.h"
#include "platform/reactive/ObservableObject.h"
#include "platform/reactive/Published.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace lumbra {

class SelectionHolder : public platform::ObservableObject {
public:
    using URLSet = std::set<platform::URL>;
    using IDSet = std::unordered_set<ItemID>;

    // Made on first use with an empty selection, never freed.
    static SelectionHolder& shared();
    explicit SelectionHolder(URLSet selection = {});

    // The folder tile under an accepted drop; tiles draw the drop highlight for it.
    platform::Published<std::optional<platform::URL>> dropTargetURL{this, std::nullopt};
    // Items moved by the application (standardised), and until when they count as in flight.
    URLSet inFlightMoveURLs;
    platform::Date inFlightMoveUntil = platform::Date::distantPast();
    // The item being renamed inline; none when no rename runs.
    platform::Published<std::optional<platform::URL>> renamingURL{this, std::nullopt};
    // What was typed into the rename field while its tile had to show another item (a list moved
    // the item off the cells on screen), for the field next made for that item to go on from. It
    // lasts as long as that item's rename: any other value of renamingURL drops it.
    struct RenameDraft {
        platform::URL url;
        std::string text;  // UTF-8
        int anchor = 0, position = 0;  // the field's cursor, in UTF-16 units
    };
    std::optional<RenameDraft> renameDraft;
    // The selected items, ordered by path (the order commands walk them in). Write through
    // setSelection() so the identities follow.
    platform::Published<URLSet> selection{this, URLSet{}};
    // The identities of the selected items.
    platform::Published<IDSet> selectedIDs{this, IDSet{}};
    // Whether the grid has the keyboard focus.
    platform::Published<bool> gridHasKeyboardFocus{this, true};
    // How many selections the person made in the grid (a click, an arrow key). What would put
    // back an earlier selection by itself (a finished rename's reveal) yields to a newer choice.
    std::uint64_t userChoices = 0;

    // The selection setter every writer goes through.
    void setSelection(URLSet urls);
    // Assigns, reads back, and assigns again when an observer replaced the value meanwhile: the
    // form of an assignment that must stick.
    void setSelectionSticky(const URLSet& urls);
    void syncSelectedIDs();

    // Adds the URLs, standardised, and moves inFlightMoveUntil to the later of its value and now
    // plus the duration.
    void markInFlightMove(const std::vector<platform::URL>& urls, double seconds);
    // Whether the URL's standardised form is marked and the marks have not expired.
    bool isInFlightMove(const platform::URL& url) const;

private:
    bool isSyncingSelection_ = false;
    platform::AnyCancellable renameDraftEnds_;
};

}  // namespace lumbra
