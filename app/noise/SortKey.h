#pragma once

// The one value every recent list is ordered by: the date that best says when the user last had
// to do with an item, the kind of evidence behind it, and the item's path key as the last
// tie-break. Newest first: the later date, then the stronger tier, then the path in ascending
// order (NFC code-point order; paths that are not UTF-8 by their bytes).
//
//   auto keys = SortKey::compute(urls, now, NoiseConfig::current(config));   // off the main thread
//   auto ordered = SortKey::sort(urls, keys);                                // stable
//   auto merged = SortKey::mergeSorted(head, fresh, keys);                   // linear
//
// The evidence, strongest first: a user action the activity store recorded (created, moved,
// dropped, renamed; 30 days at most), a modification it recorded or a trusted edit in the file's
// dates, the moment the item appeared, and else its attribute change or creation date. Dates more
// than 300 s in the future are never used; suspicious items and edit storms lose activity and
// edits; cloud-sync churn is cleaned out by ItemFacts.
//
// Pure functions of their arguments and of the stores they read (each locks itself; the process's
// ones unless compute() is given others); any thread.
// compute() asks the activity store once per batch and computes one key per distinct path key.

#include "app/model/FileActivityStore.h"
#include "app/model/ItemFacts.h"
#include "app/noise/NoiseVerdict.h"
#include "platform/core/Date.h"
#include "platform/core/URL.h"

#include <optional>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lumbra {

class BurstDetector;
class EditBatchTracker;
class FolderSeenStore;
class GroupOverrideStore;
class LBCollectionCache;
class NoiseVerdictCache;
class PackMemoryStore;
class SortKeyMap;
struct NoiseConfig;

struct SortKey {
    enum class Tier : int { fallback = 1, appeared = 2, trustedEdit = 3, userAction = 4 };
    // Hashes a path key given as a string or a view alike, so a map is searched by a URL's
    // path in place without building a string. Deliberately not noexcept: the standard library
    // then keeps each node's hash, as it does for std::hash<std::string>, instead of hashing the
    // neighbouring keys' strings again on every search and rehash.
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    // Path key to sort key, flat (app/noise/SortKeyMap.h).
    using KeyMap = SortKeyMap;

    static constexpr double futureTolerance = 300.0;
    static constexpr double userActionAgeLimit = 2592000.0;

    platform::Date date;
    Tier tier = Tier::fallback;
    std::string path;

    static std::optional<Tier> tierFromRawValue(int raw);
    // The key of a URL without a computed one: the distant past, fallback, the path as is.
    static SortKey fallbackKey(const platform::URL& url);
    // The computed key of a URL in `keys` (under its path key); null when it has none.
    static const SortKey* find(const KeyMap& keys, const platform::URL& url);

    // One key per distinct path key of the list (the first URL of a key wins). With
    // `withGroupBadges` (the corpus pass only) the group badges are recomputed as well. Once the
    // exit is asked for (platform::isExiting()) a pass stops at its next item, its keys partial
    // and its badges left as they were: its result is not to be used.
    static KeyMap compute(const std::vector<platform::URL>& urls, platform::Date now, const NoiseConfig& config,
                          bool withGroupBadges = false);
    // The stores compute() reads; a null member means the process's own. Each is resolved once
    // per call, never per item.
    struct Services {
        BurstDetector* bursts = nullptr;
        EditBatchTracker* batches = nullptr;
        FileActivityStore* activities = nullptr;
        LBCollectionCache* tileCache = nullptr;
        NoiseVerdictCache* verdicts = nullptr;
        // The group-badge pass's stores.
        GroupOverrideStore* overrides = nullptr;
        FolderSeenStore* folderSeen = nullptr;
        PackMemoryStore* packMemory = nullptr;
        // A pass without badges that keys changed items together with their folders (the live
        // key pass): the hidden members of grouped folders among them raise their groups' lift
        // dates as the corpus pass does, so the folders of the pass are lifted by them at once.
        bool memberLifts = false;
    };
    static KeyMap compute(const std::vector<platform::URL>& urls, platform::Date now, const NoiseConfig& config,
                          bool withGroupBadges, const Services& services);
    // The list ordered newest first under the keys; stable. Fewer than two URLs: unchanged.
    static std::vector<platform::URL> sort(const std::vector<platform::URL>& urls, const KeyMap& keys);
    // The same with keys computed for the list (none computed for fewer than two URLs).
    static std::vector<platform::URL> sort(const std::vector<platform::URL>& urls, platform::Date now,
                                           const NoiseConfig& config);
    // Two lists already ordered newest first, merged; on equal keys the second list's item first.
    static std::vector<platform::URL> mergeSorted(const std::vector<platform::URL>& a,
                                                  const std::vector<platform::URL>& b, const KeyMap& keys);

    friend bool operator==(const SortKey&, const SortKey&) = default;
    friend bool operator<(const SortKey& a, const SortKey& b);
    friend bool operator>(const SortKey& a, const SortKey& b) { return b < a; }
    friend bool operator<=(const SortKey& a, const SortKey& b) { return !(b < a); }
    friend bool operator>=(const SortKey& a, const SortKey& b) { return !(a < b); }
};

// The path order of equal date and tier: negative when a sorts before b.
int comparePathText(const std::string& a, const std::string& b);

// The key of one item from its facts, its recorded activity (if any), whether its folder is in
// an appearance burst, whether it is in an edit batch, its noise class and the time.
SortKey deriveSortKey(const ItemFacts& facts, const FileActivityStore::FileActivity* activity, bool appearanceBurst,
                      bool inEditBatch, NoiseClass noiseClass, platform::Date now);

}  // namespace lumbra

// The map type's definition, for every user of SortKey::KeyMap (it needs SortKey complete).
#include "app/noise/SortKeyMap.h"

template <>
struct std::hash<lumbra::SortKey> {
    std::size_t operator()(const lumbra::SortKey& key) const noexcept {
        std::size_t h = std::hash<double>()(key.date.timeIntervalSinceReferenceDate());
        h = h * 31 + static_cast<std::size_t>(key.tier);
        return h * 31 + std::hash<std::string>()(key.path);
    }
};
