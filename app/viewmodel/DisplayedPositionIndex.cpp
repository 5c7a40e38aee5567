#include "app/viewmodel/DisplayedPositionIndex.h"

#include <algorithm>
#include <utility>

namespace lumbra {

DisplayedPositionIndex::DisplayedPositionIndex(ItemIDPathCache* pathCache)
    : pathCache_(pathCache ? *pathCache : ItemIDPathCache::shared()) {}

void DisplayedPositionIndex::listReplaced(const SharedURLList& shown) {
    // Only the identities of a list a map was made for are worth keeping; a list replaced unseen
    // leaves those of the last one that was.
    if (!built_) return;
    built_ = false;
    // Moved whole: the table's pointers into the identities stay valid.
    remembered_.push_front(Remembered{shown, std::move(ids_), std::move(positions_), generation_});
    if (remembered_.size() > rememberedLists) remembered_.pop_back();
    ids_.clear();
    positions_.clear();
}

std::optional<long> DisplayedPositionIndex::index(const SharedURLList& list, const ItemID& id) {
    if (!built_) build(list);
    const auto found = positions_.find(&id);
    if (found == positions_.end()) return std::nullopt;
    return found->second;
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
    std::vector<ItemID> ids;
    ids.reserve(list.size());
    for (const auto& url : list) {
        const std::size_t end = std::min(previousURLs.size(), cursor + lookAhead);
        std::size_t k = cursor;
        while (k < end && !(previousURLs[k] == url)) ++k;
        if (k < end) {
            cursor = k + 1;
            ids.push_back((*previous)[k]);
        } else {
            ids.emplace_back(url, &pathCache_);
        }
    }
    ids_ = std::move(ids);
    generation_ = generation;
    positions_.clear();
    positions_.reserve(ids_.size());
    for (std::size_t i = 0; i < ids_.size(); ++i) positions_.try_emplace(&ids_[i], static_cast<long>(i));
    built_ = true;
}

}  // namespace lumbra
