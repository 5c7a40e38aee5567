#pragma once

// Renames the grid can apply to its tiles without reloading, as the recents watcher reports them
// (the recents model passes them on to the grid, see RecentsModel::lightweightRenames).

#include "app/model/ItemID.h"
#include "platform/core/URL.h"

#include <vector>

namespace lumbra {

// One rename, old and new location.
struct RecentsRenameMapping {
    platform::URL old;
    platform::URL new_;
    friend bool operator==(const RecentsRenameMapping&, const RecentsRenameMapping&) = default;
};

// The identities of the renamed items (resource identifiers of the new locations; none for an item
// whose identifier cannot be read) and every rename of the batch, in order.
struct LightweightRenamePayload {
    std::vector<ItemID> renamedIDs;
    std::vector<RecentsRenameMapping> mapping;
    friend bool operator==(const LightweightRenamePayload&, const LightweightRenamePayload&) = default;
};

}  // namespace lumbra
