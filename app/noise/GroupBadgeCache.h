#pragma once

// Per-folder badges: how many new items inside a folder the user has not looked at yet, and the
// lifted sort key of a pack folder (raised to the newest date among its hidden members), plus the
// items already counted as new, each with the date from which it counts.
//
//   GroupBadgeCache::badgePass(keys, urls, now, true, appearanceDates, pathKeys);  // sort-key pass
//   int n = GroupBadgeCache::state().read([&](const auto& s) { return GroupBadgeCache::count(s, url); });
//
// "New" is the folder-seen rule: later than the folder's last-seen date and than one day ago.
// Every operation but the pass is a body run inside the caller's locked section of state(); the
// pass takes the lock itself for each of its short steps and never holds it across another
// store's call. Threads: any. Lifetime: the state is made on first use and never freed; nothing
// is persisted. Cost: the pass is linear in the batch.

#include "app/noise/SortKey.h"
#include "Divodizara/core/Locks.h"
#include "platform/core/Date.h"
#include "platform/core/URL.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lumbra {

class FolderSeenStore;
class GroupOverrideStore;
class LBCollectionCache;
class PackMemoryStore;

class GroupBadgeCache {
public:
    static constexpr double newnessWindow = 86400.0;

    struct Entry {
        int count = 0;
        std::optional<SortKey> lifted;
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    // Looks keys up by view, without building a string.
    using KeyHash = SortKey::KeyHash;
    struct State {
        std::unordered_map<std::string, Entry> entries;
        std::unordered_map<std::string, platform::Date, KeyHash, std::equal_to<>> freshCounted;
    };

    GroupBadgeCache() = delete;
    static divodizara::LockedVar<State>& state();

    // The stores the pass reads; a null member means the process's own.
    struct Services {
        LBCollectionCache* tileCache = nullptr;
        GroupOverrideStore* overrides = nullptr;
        FolderSeenStore* folderSeen = nullptr;
        PackMemoryStore* packMemory = nullptr;
        // Without badges too, hidden pack members raise their groups' lift dates (the live key
        // pass; see SortKey::Services).
        bool memberLifts = false;
    };

    // The group-badge pass at the end of a sort-key computation: counts and lifts (only with
    // withGroupBadges), then lifts pack folders' keys in `keys`. pathKeys[i] is the path key of
    // urls[i].
    static void badgePass(SortKey::KeyMap& keys, const std::vector<platform::URL>& urls, platform::Date now,
                          bool withGroupBadges, const std::unordered_map<std::string, platform::Date>& appearanceDates,
                          const std::vector<std::string>& pathKeys);
    static void badgePass(SortKey::KeyMap& keys, const std::vector<platform::URL>& urls, platform::Date now,
                          bool withGroupBadges, const std::unordered_map<std::string, platform::Date>& appearanceDates,
                          const std::vector<std::string>& pathKeys, const Services& services);
    // One item of the pass, distinct by key: its key (which outlives the pass), whether it is a
    // folder, its sort key in the caller's map (null: none) and its appearance date (the badges
    // only). SortKey::compute hands these in directly, so the pass looks nothing up by path.
    struct PassItem {
        const std::string* key = nullptr;
        bool isDirectory = false;
        SortKey* sortKey = nullptr;
        std::optional<platform::Date> appearance;
    };
    static void badgePass(const std::vector<PassItem>& items, platform::Date now, bool withGroupBadges,
                          const Services& services);

    // ---- Inside the caller's locked section.
    static int count(const State& state, const platform::URL& folder);
    static std::optional<SortKey> liftedKey(const State& state, const std::string& folderKey);
    static void resetCount(State& state, const std::string& folderKey);
    // Forgets a counted item and takes one off its parent's count (never below 0).
    static void remove(State& state, const std::string& itemKey, const std::string& parentKey);
    // Counts one item as new (once) and, when asked, lifts the folders above it up to (not
    // including) the home folder or a volume's mount folder.
    static void recordFreshItem(State& state, std::optional<platform::Date> date, platform::Date now,
                                const std::string& itemKey, bool liftAncestors, const std::string& parentKey,
                                const std::string& homeKey, const SortKey& itemSortKey);
};

}  // namespace lumbra
