#include "app/noise/GroupBadgeCache.h"

#include "app/model/LBCollectionCache.h"
#include "app/noise/FolderSeenStore.h"
#include "app/model/GroupOverrideStore.h"
#include "app/model/PathKey.h"
#include "app/model/PlacePaths.h"
#include "app/noise/GroupingDecider.h"
#include "app/noise/PackMemoryStore.h"

#include <unordered_set>

namespace lumbra {

using platform::Date;
using platform::URL;

namespace {

// Lookups by string_view into maps keyed by string, without building a string.
template <class V>
using KeyMapOf = std::unordered_map<std::string, V, GroupBadgeCache::KeyHash, std::equal_to<>>;

std::string_view parentView(std::string_view key) {
    if (key.empty() || key == "/") return {};
    auto slash = key.rfind('/');
    if (slash == std::string_view::npos) return {};
    return slash == 0 ? std::string_view("/") : key.substr(0, slash);
}

// The later of the folder's seen date and one day ago.
Date newnessReference(const FolderSeenStore::Map& seen, const std::string& folder, Date now) {
    const Date floor = now - GroupBadgeCache::newnessWindow;
    const Date lastSeen = FolderSeenStore::lastSeen(seen, folder).value_or(Date::distantPast());
    return floor >= lastSeen ? floor : lastSeen;
}

bool isNewIn(const FolderSeenStore::Map& seen, Date date, std::string_view folder, Date now) {
    // Nothing a day old or older is new, whatever the folder was seen at: no lookup for it.
    if (seen.empty() || date <= now - GroupBadgeCache::newnessWindow) return date > now - GroupBadgeCache::newnessWindow;
    return date > newnessReference(seen, std::string(folder), now);
}

}  // namespace

divodizara::LockedVar<GroupBadgeCache::State>& GroupBadgeCache::state() {
    static auto* s = new divodizara::LockedVar<State>();
    return *s;
}

int GroupBadgeCache::count(const State& state, const URL& folder) {
    auto it = state.entries.find(pathKey(folder));
    return it == state.entries.end() ? 0 : it->second.count;
}

std::optional<SortKey> GroupBadgeCache::liftedKey(const State& state, const std::string& folderKey) {
    auto it = state.entries.find(folderKey);
    if (it == state.entries.end()) return std::nullopt;
    return it->second.lifted;
}

void GroupBadgeCache::resetCount(State& state, const std::string& folderKey) {
    auto it = state.entries.find(folderKey);
    if (it != state.entries.end()) it->second.count = 0;
}

void GroupBadgeCache::remove(State& state, const std::string& itemKey, const std::string& parentKey) {
    if (state.freshCounted.erase(itemKey) == 0) return;
    auto it = state.entries.find(parentKey);
    if (it != state.entries.end() && it->second.count > 0) --it->second.count;
}

void GroupBadgeCache::recordFreshItem(State& state, std::optional<Date> date, Date now, const std::string& itemKey,
                                      bool liftAncestors, const std::string& parent, const std::string& homeKey,
                                      const SortKey& itemSortKey) {
    const Date d = date.value_or(now);
    const bool newlyCounted = state.freshCounted.insert_or_assign(itemKey, d).second;
    if (!liftAncestors) {
        if (newlyCounted) ++state.entries[parent].count;
        return;
    }
    // The walk stops below the home folder and below each folder volumes are mounted in.
    const auto places = PlacePaths::current();
    auto isStop = [&](const std::string& folder) {
        if (folder.empty() || folder == "/" || folder == homeKey) return true;
        for (const auto& prefix : places->volumeRoots)
            if (folder.size() + 1 == prefix.size() && prefix.compare(0, folder.size(), folder) == 0) return true;
        return false;
    };
    for (std::string folder = parentKey(itemKey); !isStop(folder); folder = parentKey(folder)) {
        Entry& entry = state.entries[folder];
        if (newlyCounted && folder == parent) ++entry.count;
        if (!entry.lifted || *entry.lifted < itemSortKey) entry.lifted = itemSortKey;
    }
}

void GroupBadgeCache::badgePass(SortKey::KeyMap& keys, const std::vector<URL>& urls, Date now, bool withGroupBadges,
                                const std::unordered_map<std::string, Date>& appearanceDates,
                                const std::vector<std::string>& pathKeys) {
    badgePass(keys, urls, now, withGroupBadges, appearanceDates, pathKeys, Services{});
}

void GroupBadgeCache::badgePass(SortKey::KeyMap& keys, const std::vector<URL>& urls, Date now, bool withGroupBadges,
                                const std::unordered_map<std::string, Date>& appearanceDates,
                                const std::vector<std::string>& pathKeys, const Services& services) {
    LBCollectionCache& cache = services.tileCache ? *services.tileCache : LBCollectionCache::shared();
    std::vector<std::string> ownKeys;
    const std::vector<std::string>* keysByIndex = &pathKeys;
    if (pathKeys.size() != urls.size()) {
        ownKeys.reserve(urls.size());
        for (const auto& url : urls) ownKeys.push_back(pathKey(url));
        keysByIndex = &ownKeys;
    }
    // Each key once, its first URL's.
    std::vector<PassItem> items;
    items.reserve(urls.size());
    std::unordered_set<std::string_view> distinct;
    distinct.reserve(urls.size());
    for (std::size_t i = 0; i < urls.size(); ++i) {
        const std::string& key = (*keysByIndex)[i];
        if (!distinct.insert(key).second) continue;
        PassItem item{&key, cache.isDirectory(urls[i], urls[i].path())};
        if (auto it = keys.find(key); it != keys.end()) item.sortKey = &it->second;
        if (auto it = appearanceDates.find(key); it != appearanceDates.end()) item.appearance = it->second;
        items.push_back(std::move(item));
    }
    badgePass(items, now, withGroupBadges, services);
}

void GroupBadgeCache::badgePass(const std::vector<PassItem>& items, Date now, bool withGroupBadges,
                                const Services& services) {
    // The grouping stores are reached only when the pass needs them (the process's ones load
    // their defaults on first use).
    auto packMemory = [&]() -> PackMemoryStore& {
        return services.packMemory ? *services.packMemory : PackMemoryStore::shared();
    };

    std::unordered_map<std::string, SortKey> lifted;
    if (withGroupBadges) {
        GroupOverrideStore& overrides = services.overrides ? *services.overrides : GroupOverrideStore::shared();
        FolderSeenStore& folderSeen = services.folderSeen ? *services.folderSeen : FolderSeenStore::shared();
        // 1. Collapse roots, by key; the first of two entries with one key is kept.
        KeyMapOf<Date> collapseDates;
        for (const auto& [path, createdAt] :
             overrides.state().read([](const auto& m) { return GroupOverrideStore::collapsedEntries(m); }))
            collapseDates.emplace(pathKey(path), createdAt);
        // An item's collapse root is the nearest collapsed folder above it, which depends on its
        // folder alone: walked once per folder of the pass, not once per item.
        std::unordered_map<std::string_view, std::optional<std::string_view>> rootOfFolder;
        auto collapseRoot = [&](std::string_view k) -> std::optional<std::string_view> {
            if (collapseDates.empty()) return std::nullopt;
            const std::string_view start = parentView(k);
            auto [memo, inserted] = rootOfFolder.try_emplace(start);
            if (!inserted) return memo->second;
            for (std::string_view folder = start; !folder.empty(); folder = parentView(folder))
                if (auto it = collapseDates.find(folder); it != collapseDates.end()) {
                    memo->second = std::string_view(it->first);  // the longest
                    break;
                }
            return memo->second;
        };
        std::vector<std::optional<std::string_view>> roots;
        roots.reserve(items.size());
        for (const auto& item : items) roots.push_back(collapseRoot(*item.key));
        const FolderSeenStore::Map seen = folderSeen.state().read();
        const auto hiddenMembers = GroupingDecider::hiddenChildKeys();

        // 2. The latest appearance under each root.
        KeyMapOf<Date> latest;
        if (!collapseDates.empty())
            for (std::size_t i = 0; i < items.size(); ++i) {
                const auto& item = items[i];
                if (item.isDirectory || !roots[i] || !item.appearance) continue;
                const Date d = *item.appearance;
                auto it = latest.find(*roots[i]);
                if (it == latest.end()) latest.emplace(std::string(*roots[i]), d);
                else if (d > it->second) it->second = d;
            }

        // 3. Items.
        KeyMapOf<int> counts;
        auto bump = [&](std::string_view folder) {
            auto it = counts.find(folder);
            if (it == counts.end()) it = counts.emplace(std::string(folder), 0).first;
            ++it->second;
        };
        // What an item under a collapse root needs of the root depends on the root alone: worked
        // out once per root, not once per item.
        struct RootNewness {
            bool rootIsNew = false;  // created or newly filled since the root was last seen, within the window
            Date reference;          // an item is new in the root when later than this
        };
        std::unordered_map<std::string_view, RootNewness> rootNewnessMemo;
        auto rootNewness = [&](std::string_view root) -> const RootNewness& {
            auto [memo, inserted] = rootNewnessMemo.try_emplace(root);
            if (!inserted) return memo->second;
            const std::string rootKey(root);
            const Date created = collapseDates.find(root)->second;
            const auto rootSeen = FolderSeenStore::lastSeen(seen, rootKey);
            auto latestIt = latest.find(root);
            const Date latestRoot = latestIt != latest.end() ? latestIt->second : Date::distantPast();
            const Date recent = created >= latestRoot ? created : latestRoot;
            memo->second.rootIsNew = (!rootSeen || created > *rootSeen) && recent > now - newnessWindow;
            memo->second.reference = newnessReference(seen, rootKey, now);
            return memo->second;
        };
        // Views of the items' keys, which outlive the pass. The items are distinct by key, so
        // each is visited once below.
        std::unordered_set<std::string_view> counted;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const auto& item = items[i];
            if (item.isDirectory || !item.sortKey) continue;
            const std::string& k = *item.key;
            const std::string_view parent = parentView(k);
            const auto& root = roots[i];
            const std::string_view group = root ? *root : parent;
            const auto& d = item.appearance;
            if (!hiddenMembers.empty() && hiddenMembers.contains(k)) {
                const Date liftDate = d.value_or(item.sortKey->date);
                SortKey candidate{liftDate, SortKey::Tier::appeared, k};
                auto [it, inserted] = lifted.emplace(std::string(group), candidate);
                if (!inserted && it->second < candidate) it->second = candidate;
                packMemory().raiseLiftDate(std::string(group), liftDate);
            }
            if (root) {
                bool hidden = false;
                if (d)
                    for (std::string_view folder = parent; folder.size() > root->size() && folder != "/" && !folder.empty();
                         folder = parentView(folder))
                        if (auto s = FolderSeenStore::lastSeen(seen, std::string(folder)); s && *s >= *d) {
                            hidden = true;
                            break;
                        }
                if (hidden) continue;
                const RootNewness& newness = rootNewness(*root);
                if (newness.rootIsNew) {
                    bump(*root);
                    counted.insert(k);
                } else if (d && *d > newness.reference) {  // isNewIn(seen, *d, root, now)
                    bump(*root);
                }
            } else if (d && isNewIn(seen, *d, parent, now)) {
                bump(parent);
                counted.insert(k);
            }
        }

        // 4. Folders count toward their root or parent.
        for (std::size_t i = 0; i < items.size(); ++i) {
            const auto& item = items[i];
            if (!item.isDirectory || !item.appearance) continue;
            const std::string target(roots[i] ? *roots[i] : parentView(*item.key));
            if (isNewIn(seen, *item.appearance, target, now)) bump(target);
        }

        // What an item of a folder must be newer than, made once per folder: the passes below run
        // under the lock the main thread takes to note each new item, over every item counted
        // (a burst's thousands), so each item costs them a look-up, not a string and a search of
        // the seen folders.
        KeyMapOf<Date> references;
        const auto newInFolder = [&](Date date, std::string_view folder) {
            if (seen.empty() || date <= now - newnessWindow) return date > now - newnessWindow;
            auto it = references.find(folder);
            if (it == references.end())
                it = references.emplace(std::string(folder), newnessReference(seen, std::string(folder), now)).first;
            return date > it->second;
        };
        // 5. Counts remembered from earlier passes, for the folders of the pass (the only ones
        // rewritten below), read in place: meanwhile the lock covers no other store's call.
        KeyMapOf<int> remembered;
        for (const auto& item : items)
            if (item.isDirectory) remembered.emplace(*item.key, 0);
        if (!remembered.empty())
            state().read([&](const State& s) {
                for (const auto& [itemKey, date] : s.freshCounted)
                    if (auto it = remembered.find(parentView(itemKey));
                        it != remembered.end() && newInFolder(date, it->first))
                        ++it->second;
            });

        // 6. Every folder of the batch is rewritten.
        for (const auto& item : items) {
            if (!item.isDirectory) continue;
            const std::string& key = *item.key;
            auto countIt = counts.find(key);
            const int c = countIt != counts.end() ? countIt->second : 0;
            const int r = remembered.contains(key) ? remembered.at(key) : 0;
            std::optional<SortKey> l;
            if (auto it = lifted.find(key); it != lifted.end()) l = it->second;
            state().access([&](State& s) { s.entries.insert_or_assign(key, Entry{c > r ? c : r, l}); });
        }

        // 7. The counted items keep their date (or start now); others stay while still new.
        // Updated in place: most of them were counted by the pass before.
        state().access([&](State& s) {
            for (const auto& k : counted)
                if (!s.freshCounted.contains(k)) s.freshCounted.emplace(std::string(k), now);
            for (auto it = s.freshCounted.begin(); it != s.freshCounted.end();) {
                if (counted.contains(it->first) || newInFolder(it->second, parentView(it->first))) ++it;
                else it = s.freshCounted.erase(it);
            }
        });
    }

    // The live key pass keys the members it changed with their folders: a hidden member raises its
    // group's lift date as the corpus pass does (step 3), before the folders are lifted below. A
    // member saved again (its file made anew) then moves its folder at once, as a restart's corpus
    // pass would find it, however the events of the save were grouped.
    if (!withGroupBadges && services.memberLifts) {
        const auto hiddenMembers = GroupingDecider::hiddenChildKeys();
        std::optional<KeyMapOf<Date>> collapseDates;
        for (const auto& item : items) {
            if (item.isDirectory || !item.sortKey || !hiddenMembers.contains(*item.key)) continue;
            if (!collapseDates) {
                GroupOverrideStore& overrides = services.overrides ? *services.overrides : GroupOverrideStore::shared();
                collapseDates.emplace();
                for (const auto& [path, createdAt] :
                     overrides.state().read([](const auto& m) { return GroupOverrideStore::collapsedEntries(m); }))
                    collapseDates->emplace(pathKey(path), createdAt);
            }
            // The group: the nearest always-collapsed folder above the member, else its folder.
            std::string_view group = parentView(*item.key);
            for (std::string_view folder = group; !folder.empty(); folder = parentView(folder))
                if (auto it = collapseDates->find(folder); it != collapseDates->end()) {
                    group = it->first;
                    break;
                }
            packMemory().raiseLiftDate(std::string(group), item.appearance.value_or(item.sortKey->date));
        }
    }

    // 8. Pack folders are lifted to their newest hidden member, always.
    std::optional<std::unordered_set<std::string>> packs;
    for (const auto& item : items) {
        if (!item.isDirectory || !item.sortKey) continue;
        if (!packs) packs = GroupingDecider::packFolderKeys();
        if (!packs->contains(*item.key)) continue;
        std::optional<Date> candidate;
        if (auto l = state().read([&](const State& s) { return liftedKey(s, *item.key); })) candidate = l->date;
        if (auto memory = packMemory().liftDateFor(*item.key); memory && (!candidate || *memory > *candidate))
            candidate = memory;
        if (candidate && *candidate > item.sortKey->date)
            *item.sortKey = SortKey{*candidate, SortKey::Tier::appeared, *item.key};
    }
}

}  // namespace lumbra
