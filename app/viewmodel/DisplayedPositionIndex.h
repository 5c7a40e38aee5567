#pragma once

// The first displayed position of each item identity: the map behind RecentsModel::index(of:).
//
//   DisplayedPositionIndex positions;
//   positions.listReplaced(displayed);  // before the list changes
//   displayed = std::move(next);
//   positions.index(displayed, id);     // builds the map once
//
// Promises: index() answers exactly what a map of ItemID(url) → first position, made from the
// given list at the first lookup after listReplaced(), answers. A new list is mostly the previous
// one with a few entries added on top, dropped, moved or renamed, and it arrives several times a
// second: while the path cache's generation has not moved since the previous map was made, an
// entry found again at about its old place (in order, within a few entries of the last one found)
// takes the identity it had there, which is the one the cache would give; every other entry, and
// every entry once the generation moved, is looked up in the cache. A tab switch brings back one
// of the few lists shown just before it: the maps of the last `rememberedLists` lists are kept,
// and one made for exactly the same list while the generation has not moved is taken as it is.
//
// Threads: the owner's (main thread for the recents model). Lifetime: keeps the identities of the
// last list it made a map for and that list (shared, not copied), taken by listReplaced(), and the
// maps of the lists before it (the list, its identities and its table each). Cost of a map:
// nothing to compare for the very same list shown again, a URL comparison per entry for another
// remembered one; otherwise a URL comparison or two per kept entry, one cache lookup per other
// entry, one table insert each.

#include "app/model/ItemID.h"
#include "app/viewmodel/SharedURLList.h"

#include "platform/core/URL.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace lumbra {

// Identity → first position over identities kept elsewhere (by address; they must stay put while
// the table is used): one array with open addressing, so filling it again for the next list of
// about the same length allocates nothing. A list of thousands arrives several times a second,
// and a node-based map allocated and freed one node per entry each time.
class ItemIDPositionTable {
public:
    // Empties the table and makes room for `count` identities.
    void reset(std::size_t count);
    // The position held for the identity, stored as `position` when it had none; `second` tells
    // whether it was stored now.
    std::pair<long, bool> emplace(const ItemID* id, long position);
    std::optional<long> find(const ItemID& id) const;

private:
    struct Slot {
        const ItemID* id = nullptr;
        std::size_t hash = 0;
        long position = 0;
    };
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
};

class DisplayedPositionIndex {
public:
    // Identities come from `pathCache` (none: the process's).
    explicit DisplayedPositionIndex(ItemIDPathCache* pathCache = nullptr);
    DisplayedPositionIndex(const DisplayedPositionIndex&) = delete;
    DisplayedPositionIndex& operator=(const DisplayedPositionIndex&) = delete;

    // The displayed list is about to be replaced; `shown` is the list shown until now. The next
    // lookup makes a new map.
    void listReplaced(const SharedURLList& shown);
    // The first position of the identity in `list` (the list shown now), or none.
    std::optional<long> index(const SharedURLList& list, const ItemID& id);

    // How many maps of earlier lists are kept besides the one in use (the kinds a tab switch
    // visits).
    static constexpr std::size_t rememberedLists = 5;

private:
    void build(const SharedURLList& list);

    ItemIDPathCache& pathCache_;
    bool built_ = false;
    // The identity of each entry of the list the map in use was made for, and the cache's
    // generation before they were made.
    std::vector<ItemID> ids_;
    std::uint64_t generation_ = 0;
    // Into ids_, which is not resized while the map lives.
    ItemIDPositionTable positions_;
    // A map made earlier: the list, its identities (the table points into them: moving the vector
    // keeps them in place) and the cache's generation before they were made. Newest first.
    struct Remembered {
        SharedURLList list;
        std::vector<ItemID> ids;
        ItemIDPositionTable positions;
        std::uint64_t generation = 0;
    };
    std::deque<Remembered> remembered_;
    // The storage of the map dropped last, filled again by the next map: its identities' texts and
    // its table are reused rather than freed and allocated anew.
    std::vector<ItemID> spareIds_;
    ItemIDPositionTable spareTable_;
};

}  // namespace lumbra
