#include "app/model/BurstDetector.h"

#include "app/model/NoiseText.h"

#include <algorithm>
#include <unordered_set>

namespace lumbra {

BurstDetector& BurstDetector::shared() {
    static auto* detector = new BurstDetector;
    return *detector;
}

void BurstDetector::record(const std::string& path, BurstKind kind, platform::Date time) {
    auto folder = noise::parentPath(path);
    std::lock_guard guard(lock_);
    state_.stormEvents.emplace_back(time, folder);
    if (state_.stormEvents.size() > pruneAbove) {
        const auto cutoff = time - stormWindow;
        std::erase_if(state_.stormEvents, [&](const auto& e) { return e.first < cutoff; });
    }
    if (kind == BurstKind::appearance) {
        auto& dates = state_.appearances[folder];
        const auto cutoff = time - appearanceWindow;
        std::erase_if(dates, [&](platform::Date d) { return d < cutoff; });
        dates.push_back(time);
    }
}

bool BurstDetector::isEditStorm(platform::Date now) {
    const auto cutoff = now - stormWindow;
    std::lock_guard guard(lock_);
    std::size_t events = 0;
    std::unordered_set<std::string_view> folders;
    for (const auto& [date, folder] : state_.stormEvents) {
        if (date < cutoff) continue;
        ++events;
        folders.insert(folder);
    }
    return events >= stormEvents && folders.size() >= stormFolders;
}

std::optional<BurstVerdict> BurstDetector::userInterestOverride(const std::string& path, platform::Date now) {
    auto folder = noise::parentPath(path);
    int count = 0;
    {
        const auto cutoff = now - appearanceWindow;
        std::lock_guard guard(lock_);
        if (auto it = state_.appearances.find(folder); it != state_.appearances.end())
            count = int(std::count_if(it->second.begin(), it->second.end(), [&](platform::Date d) { return d >= cutoff; }));
    }
    if (count >= burstSize) return BurstVerdict{BurstKind::appearance, std::move(folder), count, appearanceWindow};
    if (batches_.isInBatch(path)) return BurstVerdict{BurstKind::edit, std::move(folder), 0, editWindow};
    return std::nullopt;
}

}  // namespace lumbra
