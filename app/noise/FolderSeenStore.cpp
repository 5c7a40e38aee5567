/*
 * Keeps a last-seen date per folder path key in a locked map and mirrors it to the user defaults.
 * The constructor loads the stored dictionary whole or not at all. Marking folders updates the
 * map, then zeroes their badge counts, then prunes the map and rewrites the dictionary. The
 * newness test only reads the map.
 */
#include "app/noise/FolderSeenStore.h"

#include "app/noise/GroupBadgeCache.h"
#include "app/model/PathKey.h"
#include "app/base/Log.h"
#include "platform/core/Data.h"
#include "platform/foundation/UserDefaults.h"

namespace lumbra {

using platform::Date;

FolderSeenStore& FolderSeenStore::shared() {
    static auto* store = new FolderSeenStore(platform::UserDefaults::standard());
    return *store;
}

FolderSeenStore::FolderSeenStore(platform::UserDefaults& defaults) : defaults_(defaults) {
    // Checked apart from its type, so an absent value returns quietly while one of the wrong type
    // reaches the error log below.
    auto stored = defaults_.objectForKey(storageKey);
    if (!stored) return;
    auto dictionary = defaults_.dictionaryForKey(storageKey);
    Map map;
    bool ok = dictionary.has_value();
    if (ok) {
        for (const auto& [key, value] : *dictionary) {
            double seconds = 0;
            if (const auto* d = value.getIf<double>()) seconds = *d;
            else if (const auto* i = value.getIf<int64_t>()) seconds = static_cast<double>(*i);
            else {
                // One value that is not a number rejects the whole dictionary, including entries
                // already read.
                ok = false;
                break;
            }
            map.insert_or_assign(key, Date::fromTimeIntervalSince1970(seconds));
        }
    }
    if (!ok) {
        Log::recents().error("FolderSeenStore: the stored %{public}s is not a dictionary of numbers; starting empty",
                             std::string(storageKey));
        return;
    }
    state_ *= std::move(map);
}

std::optional<Date> FolderSeenStore::lastSeen(const Map& map, const std::string& key) {
    auto it = map.find(key);
    if (it == map.end()) return std::nullopt;
    return it->second;
}

void FolderSeenStore::markSeen(const std::vector<platform::URL>& urls, Date date) {
    if (urls.empty()) return;
    std::vector<std::string> keys;
    keys.reserve(urls.size());
    for (const auto& url : urls) keys.push_back(pathKey(url));
    // The keys are built beforehand, so the lock covers only the inserts. A later call wins even
    // when its date is earlier.
    state_.access([&](Map& map) {
        for (const auto& key : keys) map.insert_or_assign(key, date);
    });
    for (const auto& key : keys) GroupBadgeCache::state().access([&](auto& s) { GroupBadgeCache::resetCount(s, key); });
    write();
}

bool FolderSeenStore::isNewer(Date date, const std::string& key, Date now) {
    const Date floor = now - newnessFloor;
    const Date seen = state_.read([&](const Map& map) { return lastSeen(map, key); }).value_or(Date::distantPast());
    // With now at 200000 the floor is 113600: a folder seen at 150000 makes 160000 new but not
    // 150000 itself, and a folder never seen falls back to the floor.
    const Date reference = floor >= seen ? floor : seen;
    return date > reference;
}

void FolderSeenStore::write() {
    const Date cutoff = Date::now() - seenRetention;
    Map copy = state_.access([&](Map& map) {
        // Entries 30 days old or older leave memory too, not just the stored copy.
        std::erase_if(map, [&](const auto& entry) { return !(entry.second > cutoff); });
        return map;
    });
    platform::DefaultsValue::Dictionary dictionary;
    std::size_t leftOut = 0;
    for (const auto& [key, date] : copy) {
        if (!platform::isValidUTF8(key)) {
            ++leftOut;
            continue;
        }
        dictionary.insert_or_assign(key, platform::DefaultsValue(date.timeIntervalSince1970()));
    }
    if (leftOut > 0)
        Log::recents().error("FolderSeenStore: %ld folders with paths that are not UTF-8 are kept in memory only",
                             static_cast<long>(leftOut));
    defaults_.set(platform::DefaultsValue(std::move(dictionary)), storageKey);
}

}  // namespace lumbra
