#include "app/viewmodel/DisplayedPositionIndex.h"

#include <algorithm>
#include <utility>

namespace lumbra {

DisplayedPositionIndex::DisplayedPositionIndex(ItemIDPathCache* pathCache)
    : pathCache_(pathCache ? *pathCache : ItemIDPathCache::shared()) {}

void DisplayedPositionIndex::listReplaced(const std::vector<platform::URL>& shown) {
    // Only the identities of a list a map was made for are worth keeping; a list replaced unseen
    // leaves those of the last one that was.
    if (!built_) return;
    built_ = false;
    positions_.clear();
    madeFor_ = shown;
}

std::optional<long> DisplayedPositionIndex::index(const std::vector<platform::URL>& list, const ItemID& id) {
    if (!built_) build(list);
    const auto found = positions_.find(&id);
    if (found == positions_.end()) return std::nullopt;
    return found->second;
}

void DisplayedPositionIndex::build(const std::vector<platform::URL>& list) {
    // Identities of the previous list are reused only while the cache has dropped or changed none
    // since they were made: then each is what a lookup would give now.
    const std::uint64_t generation = pathCache_.generation();
    std::vector<ItemID> previous;
    if (generation == generation_ && madeFor_.size() == ids_.size()) previous = std::move(ids_);
    const std::vector<platform::URL>& previousURLs = madeFor_;
    constexpr std::size_t lookAhead = 8;
    std::size_t cursor = 0;
    std::vector<ItemID> ids;
    ids.reserve(list.size());
    for (const auto& url : list) {
        const std::size_t end = std::min(previous.size(), cursor + lookAhead);
        std::size_t k = cursor;
        while (k < end && !(previousURLs[k] == url)) ++k;
        if (k < end) {
            cursor = k + 1;
            ids.push_back(std::move(previous[k]));
        } else {
            ids.emplace_back(url, &pathCache_);
        }
    }
    ids_ = std::move(ids);
    madeFor_.clear();
    generation_ = generation;
    positions_.clear();
    positions_.reserve(ids_.size());
    for (std::size_t i = 0; i < ids_.size(); ++i) positions_.try_emplace(&ids_[i], static_cast<long>(i));
    built_ = true;
}

}  // namespace lumbra
