#include "app/viewmodel/DisplayedPositionIndex.h"

#include <algorithm>
#include <utility>

namespace lumbra {

void ItemIDPositionTable::reset(std::size_t count) {
    // At most half full, so a probe ends within a few slots.
    std::size_t capacity = 16;
    while (capacity < count * 2) capacity *= 2;
    if (slots_.size() == capacity) std::fill(slots_.begin(), slots_.end(), Slot{});
    else slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
}

std::pair<long, bool> ItemIDPositionTable::emplace(const ItemID* id, long position) {
    const std::size_t hash = std::hash<ItemID>()(*id);
    for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
        Slot& slot = slots_[at];
        if (!slot.id) {
            slot = Slot{id, hash, position};
            return {position, true};
        }
        if (slot.hash == hash && *slot.id == *id) return {slot.position, false};
    }
}

std::optional<long> ItemIDPositionTable::find(const ItemID& id) const {
    if (slots_.empty()) return std::nullopt;
    const std::size_t hash = std::hash<ItemID>()(id);
    for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
        const Slot& slot = slots_[at];
        if (!slot.id) return std::nullopt;
        if (slot.hash == hash && *slot.id == id) return slot.position;
    }
}

DisplayedPositionIndex::DisplayedPositionIndex(ItemIDPathCache* pathCache)
    : pathCache_(pathCache ? *pathCache : ItemIDPathCache::shared()) {}

void DisplayedPositionIndex::listReplaced(const SharedURLList& shown) {
    // Only the identities of a list a map was made for are worth keeping; a list replaced unseen
    // leaves those of the last one that was.
    if (!built_) return;
    built_ = false;
    // Moved whole: the table's pointers into the identities stay valid.
    remembered_.push_front(Remembered{shown, std::move(ids_), std::move(positions_), generation_});
    if (remembered_.size() > rememberedLists) {
        spareIds_ = std::move(remembered_.back().ids);
        spareTable_ = std::move(remembered_.back().positions);
        remembered_.pop_back();
    }
    ids_ = {};
    positions_ = {};
}

std::optional<long> DisplayedPositionIndex::index(const SharedURLList& list, const ItemID& id) {
    if (!built_) build(list);
    return positions_.find(id);
}

void DisplayedPositionIndex::build(const SharedURLList& list) {
    // Identities made earlier are reused only while the cache has dropped or changed none since
    // they were made: then each is what a lookup would give now.
    const std::uint64_t generation = pathCache_.generation();
    for (auto it = remembered_.begin(); it != remembered_.end(); ++it) {
        if (it->generation != generation || it->list != list) continue;
        ids_ = std::move(it->ids);
        positions_ = std::move(it->positions);
        generation_ = it->generation;
        remembered_.erase(it);
        built_ = true;
        return;
    }
    static const std::vector<platform::URL> none;
    const bool reuse = !remembered_.empty() && remembered_.front().generation == generation &&
                       remembered_.front().list.size() == remembered_.front().ids.size();
    const std::vector<platform::URL>& previousURLs = reuse ? remembered_.front().list.urls() : none;
    const std::vector<ItemID>* previous = reuse ? &remembered_.front().ids : nullptr;
    constexpr std::size_t lookAhead = 8;
    std::size_t cursor = 0;
    // Copied into the texts of the map dropped last: an identity as long as the one it replaces
    // needs no allocation.
    std::vector<ItemID> ids = std::move(spareIds_);
    spareIds_ = {};
    ids.resize(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const platform::URL& url = list[i];
        const std::size_t end = std::min(previousURLs.size(), cursor + lookAhead);
        std::size_t k = cursor;
        while (k < end && !(previousURLs[k] == url)) ++k;
        if (k < end) {
            cursor = k + 1;
            ids[i] = (*previous)[k];
        } else {
            ids[i] = ItemID(url, &pathCache_);
        }
    }
    ids_ = std::move(ids);
    generation_ = generation;
    positions_ = std::move(spareTable_);
    spareTable_ = {};
    positions_.reset(ids_.size());
    for (std::size_t i = 0; i < ids_.size(); ++i) positions_.emplace(&ids_[i], static_cast<long>(i));
    built_ = true;
}

}  // namespace lumbra
