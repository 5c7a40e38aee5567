#include "app/model/BurstDetector.h"

#include "app/model/NoiseText.h"

#include <algorithm>

namespace lumbra {

BurstDetector& BurstDetector::shared() {
    static auto* detector = new BurstDetector;
    return *detector;
}

namespace {

// Where `date` goes in a list kept oldest first: after every date at or before it, so events of
// the same date keep the order they came in, and one that is newest (the usual case) is appended.
template <class List, class DateOf>
auto insertionPoint(List& list, platform::Date date, DateOf dateOf) {
    if (list.empty() || !(date < dateOf(list.back()))) return list.end();
    return std::upper_bound(list.begin(), list.end(), date,
                            [&](platform::Date d, const auto& element) { return d < dateOf(element); });
}

// The first element dated at or after `cutoff` in a list kept oldest first.
template <class List, class DateOf>
auto firstFrom(const List& list, platform::Date cutoff, DateOf dateOf) {
    return std::lower_bound(list.begin(), list.end(), cutoff,
                            [&](const auto& element, platform::Date c) { return dateOf(element) < c; });
}

}  // namespace

void BurstDetector::record(const std::string& path, BurstKind kind, platform::Date time) {
    auto folder = noise::parentPath(path);
    std::lock_guard guard(lock_);
    const auto eventDate = [](const std::pair<platform::Date, std::string>& e) { return e.first; };
    auto& events = state_.stormEvents;
    events.emplace(insertionPoint(events, time, eventDate), time, folder);
    auto& counted = state_.stormFolders[folder];
    if (counted.count++ == 0 || counted.newest < time) counted.newest = time;
    if (events.size() > pruneAbove) {
        // Every event older than a minute before this one goes: the oldest ones, from the front.
        // A folder's newest event goes last of its own, so the newest date of a folder that keeps
        // any stays its newest.
        const auto cutoff = time - stormWindow;
        while (!events.empty() && events.front().first < cutoff) {
            auto it = state_.stormFolders.find(events.front().second);
            if (it != state_.stormFolders.end() && --it->second.count == 0) state_.stormFolders.erase(it);
            events.pop_front();
        }
    }
    if (kind == BurstKind::appearance) {
        auto& dates = state_.appearances[folder];
        const auto cutoff = time - appearanceWindow;
        while (!dates.empty() && dates.front() < cutoff) dates.pop_front();
        const auto self = [](platform::Date d) { return d; };
        dates.insert(insertionPoint(dates, time, self), time);
    }
}

bool BurstDetector::isEditStorm(platform::Date now) {
    const auto cutoff = now - stormWindow;
    std::lock_guard guard(lock_);
    const auto& events = state_.stormEvents;
    const auto eventDate = [](const std::pair<platform::Date, std::string>& e) { return e.first; };
    const auto recent = static_cast<std::size_t>(events.end() - firstFrom(events, cutoff, eventDate));
    if (recent < stormEvents) return false;
    // A folder has an event in the window exactly when its newest event is in it.
    std::size_t folders = 0;
    for (const auto& [folder, counted] : state_.stormFolders)
        if (!(counted.newest < cutoff) && ++folders >= stormFolders) return true;
    return false;
}

std::optional<BurstVerdict> BurstDetector::userInterestOverride(const std::string& path, platform::Date now) {
    auto folder = noise::parentPath(path);
    int count = 0;
    {
        const auto cutoff = now - appearanceWindow;
        std::lock_guard guard(lock_);
        if (auto it = state_.appearances.find(folder); it != state_.appearances.end()) {
            const auto& dates = it->second;
            count = int(dates.end() - firstFrom(dates, cutoff, [](platform::Date d) { return d; }));
        }
    }
    if (count >= burstSize) return BurstVerdict{BurstKind::appearance, std::move(folder), count, appearanceWindow};
    if (batches_.isInBatch(path)) return BurstVerdict{BurstKind::edit, std::move(folder), 0, editWindow};
    return std::nullopt;
}

}  // namespace lumbra
