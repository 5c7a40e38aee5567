#pragma once

// What the recents grid reads of the recents model, handed in by whoever makes the grid (the main
// window wires the shared RecentsModel; tests give their own). Every member may be empty: the
// grid then reads an empty list and receives nothing.

#include "app/gridstate/SelectionHolder.h"
#include "app/model/ItemID.h"
#include "app/viewmodel/SharedURLList.h"

#include "platform/core/URL.h"
#include "platform/reactive/AnyPublisher.h"
#include "platform/reactive/Reactive.h"

#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

class QWidget;

namespace lumbra {

// Renamed displayed files: the identities of the renamed items and every (old, new) pair.
struct GridRenames {
    std::vector<ItemID> renamedIDs;
    std::vector<std::pair<platform::URL, platform::URL>> mapping;
};

struct GridModel {
    // The displayed list (RecentsModel::recentsDisplayed).
    std::function<const std::vector<platform::URL>&()> displayed;
    // The displayed position of an identity (RecentsModel::index(of:)).
    std::function<std::optional<long>(const ItemID&)> index;
    // Every replacement of the displayed list (shared: a hop copies no entry); received on the
    // main queue.
    std::optional<platform::AnyPublisher<SharedURLList>> displayedReplaced;
    // Renames of displayed files; received on the main queue.
    std::optional<platform::AnyPublisher<GridRenames>> renames;
    // The search text (RecentsModel::filterStr): Up from the first row goes to the search field
    // while it is not empty.
    std::function<std::string()> filterText;
    // Ends a user action's refresh indication when the first list arrives (MainViewModel's
    // actionRefreshing and progressStage back to idle).
    std::function<void()> endActionRefresh;
    // Whether the main window shows its large mode (MainViewModel::wndDisplayMode).
    std::function<bool()> isLargeMode;
    // A finished drop: the destination folder, every (source, placed) pair in order, and whether it
    // was a copy (RecentsModel::recordDroppedFiles). Not called for a cancelled or failed run.
    std::function<void(const platform::URL& destination,
                       const std::vector<std::pair<platform::URL, platform::URL>>& pairs, bool copied)>
        recordDroppedFiles;
    // The paths the model keeps ready for its kind lists (RecentsModel::protectedTilePaths); the
    // tile cache's cleanup spares them with the cells around the visible ones.
    std::function<std::unordered_set<std::string>()> warmPaths;
};

// Makes or rebinds the content of one cell: the item's URL (none for a padding cell), its
// position and the holder the grid reflects. `reusable` is the content the cell showed before
// (nullptr for a new cell): return it configured for the new item, or a new widget, which
// replaces it.
using GridCellFactory = std::function<QWidget*(const std::optional<platform::URL>& url, int index,
                                               SelectionHolder& holder, QWidget* reusable)>;

}  // namespace lumbra
