/*
 * Holds the recents lists on the main thread: the all-recents list, the corpus and sort keys it
 * came with, and one list per kind, cut from that corpus when first read. Writes arrive as a
 * Mutation through apply(); ReplaceAll starts a new generation, and items() derives a kind list
 * again when its recorded generation is not the current one. A list may have an index (its keys in
 * list order and a map from path key to sort key), which splice() needs and which is dropped or
 * updated whenever its list changes. listedPaths_ follows the all-recents list in the same way,
 * through a stale flag.
 */
#include "app/pipeline/RecentsStore.h"

#include "app/model/LBCollectionCache.h"
#include "app/model/PathKey.h"
#include "app/noise/FolderGroupingManager.h"
#include "app/noise/RecentsFilter.h"
#include "app/base/StartedInstance.h"
#include "platform/dispatch/Dispatch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <tuple>
#include <unordered_set>
#include <utility>

namespace lumbra {

using platform::URL;

namespace {

// What a write replaces is freed on a worker once it is large: a batch or a removal replaces lists
// and indexes of tens of thousands of items, whose freeing (tens of milliseconds, the allocator
// consolidating as it goes) the main thread need not wait for. Small ones go where they are.
constexpr size_t kFreedOnAWorkerFrom = 2048;

// Below the threshold this returns without moving anything, so the values stay with the caller:
// locals die at the end of their scope, and members must still be cleared by hand. From the
// threshold on they are moved out, and the caller's objects are left in a moved-from state.
template <class... T>
void releaseOffMain(size_t items, T&&... values) {
    if (items < kFreedOnAWorkerFrom) return;
    // The shared_ptr keeps the job copyable even when the values are move-only, and the reset
    // inside the job puts the freeing on the worker.
    auto held = std::make_shared<std::tuple<std::decay_t<T>...>>(std::move(values)...);
    platform::DispatchQueue::global(platform::QoS::utility)->async([held = std::move(held)]() mutable { held.reset(); });
}

}  // namespace

RecentsStore& RecentsStore::shared() { return StartedInstance<RecentsStore>::instance("RecentsStore"); }

// The setting is kept as a callable and asked when a list is derived or a batch's kind lists are
// taken, so each of those sees its value at that moment.
RecentsStore::RecentsStore(GroupingSetting categoryGroupingEnabled)
    : categoryGroupingEnabled_(std::move(categoryGroupingEnabled)) {}

const RecentsStore::State& RecentsStore::state() const {
    platform::dispatchPreconditionMain("RecentsStore is main-thread only");
    return state_;
}

// Whoever gets this reference may change any list, so every index and the set of listed paths are
// given up first. A splice afterwards needs setIndex() for its list again.
RecentsStore::State& RecentsStore::mutableState() {
    platform::dispatchPreconditionMain("RecentsStore is main-thread only");
    listedPathsStale_ = true;
    releaseOffMain(state_.all.size(), std::move(indexes_));
    // Needed in both cases: a small map was not moved from at all, and a large one is brought back
    // to a known empty state.
    indexes_.clear();
    return state_;
}

// Takes two steps: the map gives the sort key the item is listed under, then a binary search finds
// that key's place. Positions are not stored, so an insertion or removal does not have to renumber
// the rest.
std::optional<size_t> RecentsStore::ListIndex::position(const std::string& pathKey) const {
    auto it = byPathKey.find(pathKey);
    if (it == byPathKey.end()) return std::nullopt;
    // Newest first: the first key not newer than the item's is the item's own.
    auto at = std::lower_bound(keys.begin(), keys.end(), it->second, std::greater<>());
    if (at == keys.end() || *at != it->second) return std::nullopt;
    return static_cast<size_t>(at - keys.begin());
}

// Gives the first place whose key is not newer than the given one, so an item goes before those of
// an equal key. With keys 9, 5, 2, key 5 gives 1, key 4 gives 2 and key 1 gives 3, the end.
size_t RecentsStore::ListIndex::insertionPoint(const SortKey& key) const {
    return static_cast<size_t>(std::lower_bound(keys.begin(), keys.end(), key, std::greater<>()) - keys.begin());
}

// Null when the list has no index. The pointer leads into indexes_, so it must not be kept across
// a write, nor across an items() call that derives the list and drops its index.
const RecentsStore::ListIndex* RecentsStore::index(FileFilterMode mode) const {
    platform::dispatchPreconditionMain("RecentsStore is main-thread only");
    auto it = indexes_.find(mode);
    return it == indexes_.end() ? nullptr : &it->second;
}

// Gives the stored list as it is, stale or not, and creates an empty one for a kind that has none.
// Where the content matters, items() has to run first.
std::vector<URL>& RecentsStore::listOf(FileFilterMode mode) {
    if (mode == FileFilterMode::allRecents) return state_.all;
    return state_.categories[mode];
}

// On false the mode is left without an index, since the old one is dropped before the new one is
// checked. The keys must be in list order: only their number is compared with the list, while
// makeIndex() checks that they descend.
bool RecentsStore::setIndex(FileFilterMode mode, std::vector<std::pair<std::string, SortKey>> keys) {
    platform::dispatchPreconditionMain("RecentsStore is main-thread only");
    dropIndex(mode);
    if (mode != FileFilterMode::allRecents) items(mode);  // derives a stale kind list first
    if (keys.size() != listOf(mode).size()) return false;
    auto index = makeIndex(std::move(keys));
    if (!index) return false;
    indexes_.insert_or_assign(mode, std::move(*index));
    return true;
}

bool RecentsStore::setIndex(FileFilterMode mode, ListIndex index) {
    platform::dispatchPreconditionMain("RecentsStore is main-thread only");
    dropIndex(mode);
    if (mode != FileFilterMode::allRecents) items(mode);
    // Equal sizes of the two halves mean that no two rows share a path key. The order of the keys
    // is not checked here, so the caller must hand over an index whose keys match the list row by
    // row.
    if (index.keys.size() != listOf(mode).size() || index.byPathKey.size() != index.keys.size()) return false;
    indexes_.insert_or_assign(mode, std::move(index));
    return true;
}

void RecentsStore::dropIndex(FileFilterMode mode) {
    auto found = indexes_.find(mode);
    if (found == indexes_.end()) return;
    // Moved out before the erase, so that the erase on the main thread frees only an emptied entry
    // and the contents can go to the worker.
    ListIndex index = std::move(found->second);
    indexes_.erase(found);
    releaseOffMain(index.keys.size(), std::move(index));
}

size_t RecentsStore::erase(FileFilterMode mode, const std::function<bool(const URL&)>& gone) {
    platform::dispatchPreconditionMain("RecentsStore is main-thread only");
    if (mode != FileFilterMode::allRecents) items(mode);  // derives a stale kind list first
    // Looked up only after items(), which drops the index when it derives the list again; an
    // iterator taken earlier could be left dangling.
    auto found = indexes_.find(mode);
    // In place, the index and the listed paths kept with the list: a removal costs a pass over the
    // list and a look-up per removed item, not a copy of the list and an index made again.
    const bool trackPaths = mode == FileFilterMode::allRecents && !listedPathsStale_;
    // The predicate also takes the path out of listedPaths_ at the moment it condemns the item,
    // while the URL can still be read. When the set is stale it is left alone, because
    // listedPaths() will rebuild it anyway.
    return eraseFrom(listOf(mode), found == indexes_.end() ? nullptr : &found->second, [&](const URL& url) {
        if (!gone(url)) return false;
        if (trackPaths) listedPaths_.erase(url.path());
        return true;
    });
}

// Gives nothing unless each key is strictly older than the one before and every path key occurs
// once. Keys 9, 5, 2 make an index; 9, 5, 5 do not, because a search by key could not tell the
// last two rows apart.
std::optional<RecentsStore::ListIndex> RecentsStore::makeIndex(std::vector<std::pair<std::string, SortKey>> keys) {
    for (size_t i = 1; i < keys.size(); ++i)
        if (!(keys[i].second < keys[i - 1].second)) return std::nullopt;
    ListIndex index;
    index.keys.reserve(keys.size());
    index.byPathKey.reserve(keys.size());
    for (auto& [pathKey, key] : keys) {
        index.keys.push_back(key);
        if (!index.byPathKey.emplace(std::move(pathKey), std::move(key)).second) return std::nullopt;
    }
    return index;
}

// Works on the stored list without calling items(): a list that has an index is current, since
// setIndex() derives it first and ReplaceAll takes indexes only for fresh lists.
void RecentsStore::splice(Splice& m) {
    auto found = indexes_.find(m.mode);
    if (found == indexes_.end()) {
        std::fprintf(stderr, "RecentsStore: a splice needs the list's index\n");
        std::abort();
    }
    ListIndex& index = found->second;
    auto& list = listOf(m.mode);
    const bool all = m.mode == FileFilterMode::allRecents;
    // One pass takes the removed items out and one merge puts the inserted ones in: a splice of
    // many items costs a move of the list once, not once per item.
    std::vector<char> gone;
    // Rows are only marked in this loop, so the positions found stay valid for the whole of it. A
    // path key that is not listed, or is named a second time, finds no position and is skipped.
    for (const auto& pathKey : m.removed) {
        const auto at = index.position(pathKey);
        if (!at) continue;
        if (gone.empty()) gone.assign(list.size(), 0);
        gone[*at] = 1;
        if (all && !listedPathsStale_) listedPaths_.erase(list[*at].path());
        index.byPathKey.erase(pathKey);
    }
    if (!gone.empty()) {
        size_t kept = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            if (gone[i]) continue;
            // Avoids moving an element onto itself while nothing has been taken out yet. With rows
            // 1 and 3 of five marked, row 0 stays, row 2 moves to 1, row 4 moves to 2, and both
            // vectors shrink to three.
            if (kept != i) {
                list[kept] = std::move(list[i]);
                index.keys[kept] = std::move(index.keys[i]);
            }
            ++kept;
        }
        list.resize(kept);
        index.keys.resize(kept);
    }
    if (m.inserted.empty()) return;
    // An item that is already listed and gets a new place must also be named in `removed`: this
    // step replaces its key in the map but does not take its old row out. It also has to come
    // before the merge, which moves the URLs and keys away.
    for (auto& [url, key] : m.inserted) {
        if (all && !listedPathsStale_) listedPaths_.insert(url.path());
        index.byPathKey.insert_or_assign(pathKey(url), key);
    }
    // Newest first; each item goes before the listed items of an equal key, so of equal keys the
    // one inserted last comes first.
    std::vector<size_t> order(m.inserted.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorts indices rather than the items, so that the position in `inserted` is there to settle
    // equal keys: the higher index, inserted later, goes first.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const SortKey& ka = m.inserted[a].second;
        const SortKey& kb = m.inserted[b].second;
        if (kb < ka) return true;
        if (ka < kb) return false;
        return a > b;
    });
    // Merged from the back, in place: the items before the first insertion point do not move.
    size_t listed = list.size();
    size_t next = order.size();
    list.resize(listed + order.size());
    index.keys.resize(listed + order.size());
    // Listed keys 9, 5, 2 with 5 and then 7 inserted: from the back, 2 goes to row 4, the listed 5
    // to row 3, the new 5 to row 2 and 7 to row 1, and 9 is never touched. The write position
    // stays ahead of the unread listed rows by the number of items still to insert, so no unread
    // row is overwritten.
    for (size_t out = list.size(); next > 0;) {
        auto& [url, key] = m.inserted[order[next - 1]];
        --out;
        if (listed > 0 && index.keys[listed - 1] <= key) {
            // The listed item is older than the inserted one, or equal: it stays after it.
            list[out] = std::move(list[listed - 1]);
            index.keys[out] = std::move(index.keys[listed - 1]);
            --listed;
        } else {
            list[out] = std::move(url);
            index.keys[out] = std::move(key);
            --next;
        }
    }
}

// Changes the location in the all-recents list and in each stored kind list without moving a row.
// Pairs are applied in order, so a to b followed by b to c leaves the item at c.
void RecentsStore::rename(const Rename& m) {
    const auto renameIn = [&](FileFilterMode mode, std::vector<URL>& list) {
        auto found = indexes_.find(mode);
        ListIndex* index = found == indexes_.end() ? nullptr : &found->second;
        const bool all = mode == FileFilterMode::allRecents;
        for (const auto& [from, to] : m.pairs) {
            std::optional<size_t> at;
            const std::string fromKey = pathKey(from);
            if (index) {
                at = index->position(fromKey);
            } else if (auto it = std::find(list.begin(), list.end(), from); it != list.end()) {
                at = static_cast<size_t>(it - list.begin());
            }
            // A matching path key is not enough: the row must hold exactly the old URL, otherwise
            // the pair is skipped for this list.
            if (!at || list[*at] != from) continue;
            list[*at] = to;
            if (all && !listedPathsStale_) {
                listedPaths_.erase(from.path());
                listedPaths_.insert(to.path());
            }
            if (index) {
                // The item keeps the key it is listed under, now found by its new path key.
                auto node = index->byPathKey.extract(fromKey);
                node.key() = pathKey(to);
                index->byPathKey.insert(std::move(node));
            }
        }
    };
    renameIn(FileFilterMode::allRecents, state_.all);
    for (auto& [mode, list] : state_.categories) renameIn(mode, list);
}

// Rebuilds the set only when a write has marked it stale. Until then splice(), rename() and
// erase() keep it in step, so repeated reads cost no pass over the list.
const std::unordered_set<std::string>& RecentsStore::listedPaths() {
    platform::dispatchPreconditionMain("RecentsStore is main-thread only");
    if (listedPathsStale_) {
        listedPaths_.clear();
        listedPaths_.reserve(state_.all.size());
        for (const auto& url : state_.all) listedPaths_.insert(url.path());
        listedPathsStale_ = false;
    }
    return listedPaths_;
}

void RecentsStore::apply(Mutation mutation) {
    platform::dispatchPreconditionMain("RecentsStore.apply must run on the main thread");
    std::visit(
        [&](auto& m) {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, Splice>) {
                splice(m);
            } else if constexpr (std::is_same_v<M, Rename>) {
                rename(m);
            } else if constexpr (std::is_same_v<M, ReplaceAll>) {
                // The lists, keys and indexes replaced are freed on a worker: a batch replaces tens
                // of thousands of items, whose freeing the main thread need not wait for.
                // The kind lists of the old generation are stale from here on: they go with it.
                const size_t replacedItems = state_.all.size() + state_.sourceResults.size();
                // The count is raised to at least the threshold, so the replaced values always go
                // to the worker, however few they are. The clears below then give the moved-from
                // members a defined empty state before they are filled again.
                releaseOffMain(std::max(replacedItems, kFreedOnAWorkerFrom), std::move(indexes_), std::move(state_.all),
                               std::move(state_.sourceResults), std::move(state_.sourceKeys),
                               std::move(state_.categories), std::move(listedPaths_));
                listedPathsStale_ = true;
                indexes_.clear();
                state_.all.clear();
                state_.categories.clear();
                listedPaths_.clear();
                state_.all = m.allDistinct ? std::move(m.all) : dedupe(m.all);
                state_.sourceResults = std::move(m.source);
                state_.sourceKeys = std::move(m.keys);
                // From here on no kind list counts as current until it is recorded under the new
                // number, either by the steps below or by items().
                ++state_.generation;
                state_.freshGeneration.clear();
                // Kind lists derived under another grouping setting would show folders collapsed,
                // or left open, against the present one. They are dropped with their indexes, and
                // items() derives them on demand; the all-recents index does not depend on the
                // setting and stays.
                if (!m.kindLists.empty() && m.kindListsGrouping != categoryGroupingEnabled_()) {
                    m.kindLists.clear();
                    std::erase_if(m.indexes, [](const auto& entry) { return entry.first != FileFilterMode::allRecents; });
                }
                for (auto& [mode, list] : m.kindLists) {
                    if (mode == FileFilterMode::allRecents) continue;
                    state_.categories.insert_or_assign(mode, std::move(list));
                    state_.freshGeneration.insert_or_assign(mode, state_.generation);
                }
                // Comes after the kind lists, so for the same mode the active list replaces the
                // one taken from there.
                if (m.activeItems && m.activeMode != FileFilterMode::allRecents) {
                    state_.categories.insert_or_assign(m.activeMode, std::move(*m.activeItems));
                    state_.freshGeneration.insert_or_assign(m.activeMode, state_.generation);
                }
                // Has to follow the lists, whose sizes it compares. If dedupe() cut 100 items to
                // 98, an index of 100 keys is refused. The freshness test comes first, so listOf()
                // does not create an empty list for a kind that was not delivered.
                for (auto& [mode, index] : m.indexes) {
                    const bool current = mode == FileFilterMode::allRecents || state_.freshGeneration.contains(mode);
                    if (current && index.keys.size() == listOf(mode).size()) indexes_.insert_or_assign(mode, std::move(index));
                }
                if (m.listedPaths && m.allDistinct && m.listedPaths->size() == state_.all.size()) {
                    listedPaths_ = std::move(*m.listedPaths);
                    listedPathsStale_ = false;
                }
                // What the store did not take: a list de-duplicated here, indexes it refused, paths
                // it did not keep.
                size_t left = m.all.size() + (m.listedPaths ? m.listedPaths->size() : 0);
                for (const auto& [mode, index] : m.indexes) left += index.keys.size();
                releaseOffMain(left, std::move(m));
            } else if constexpr (std::is_same_v<M, SetAll>) {
                // The generation stays as it is: kind lists are cut from sourceResults, which this
                // write does not touch, so they remain valid.
                listedPathsStale_ = true;
                dropIndex(FileFilterMode::allRecents);
                // dedupe() copies the items it keeps, so both the old list and the incoming one
                // are left over and are released together.
                std::vector<URL> old = std::exchange(state_.all, dedupe(m.urls));
                releaseOffMain(old.size() + m.urls.size(), std::move(old), std::move(m.urls));
            } else if constexpr (std::is_same_v<M, SetCategory>) {
                if (m.mode != FileFilterMode::allRecents) {
                    dropIndex(m.mode);
                    auto& list = state_.categories[m.mode];
                    std::vector<URL> old = std::exchange(list, std::move(m.urls));
                    releaseOffMain(old.size(), std::move(old));
                }
            } else if constexpr (std::is_same_v<M, SetReady>) {
                if (m.ready) state_.readyModes.insert(m.mode);
                else state_.readyModes.erase(m.mode);
            } else {
                if (m.ready) state_.readyModes = std::set<FileFilterMode>(allFileFilterModes.begin(), allFileFilterModes.end());
                else state_.readyModes.clear();
            }
        },
        mutation);
}

// May do the whole derivation on the calling thread at the first read after a new generation;
// later reads return the stored list. Freshness goes by the generation alone, and the grouping
// setting is read only when a list is derived.
const std::vector<URL>& RecentsStore::items(FileFilterMode mode) {
    platform::dispatchPreconditionMain("RecentsStore.items must run on the main thread");
    if (mode == FileFilterMode::allRecents) return state_.all;
    auto fresh = state_.freshGeneration.find(mode);
    auto stored = state_.categories.find(mode);
    if (fresh != state_.freshGeneration.end() && fresh->second == state_.generation && stored != state_.categories.end())
        return stored->second;
    auto list = categoryList(mode, state_.sourceResults, state_.sourceKeys, categoryGroupingEnabled_());
    // The index describes the rows of the list about to be replaced, so it cannot outlive it.
    dropIndex(mode);
    state_.freshGeneration.insert_or_assign(mode, state_.generation);
    auto& held = state_.categories[mode];
    std::vector<URL> old = std::exchange(held, std::move(list));
    releaseOffMain(old.size(), std::move(old));
    return held;
}

// Items count as the same when their path keys are equal. The first one stays and the order is
// kept: a, b, a becomes a, b.
std::vector<URL> RecentsStore::dedupe(const std::vector<URL>& urls) {
    std::vector<URL> out;
    out.reserve(urls.size());
    std::unordered_set<std::string> seen;
    seen.reserve(urls.size());
    for (const auto& url : urls)
        if (seen.insert(pathKey(url)).second) out.push_back(url);
    return out;
}

namespace {

// categoryList with the source's types read before (`sourceTypes`), else read here once.
std::vector<URL> kindList(FileFilterMode mode, const std::vector<URL>& source, const RecentsStore::FileTypes* sourceTypes,
                          const SortKey::KeyMap& keys, bool categoryGroupingEnabled, LBCollectionCache& tileCache,
                          FolderGroupingManager& grouping) {
    if (mode == FileFilterMode::allRecents) return {};
    // Declared outside the block because sourceTypes may point to it until the function returns.
    // For archives no types are read, as that filter works from the cache itself, and the pointer
    // may stay null.
    RecentsStore::FileTypes read;
    if (!sourceTypes && mode != FileFilterMode::archives) {
        read = tileCache.fileTypeInfoList(source);
        sourceTypes = &read;
    }
    std::vector<URL> filtered;
    switch (mode) {
    case FileFilterMode::allRecents: return {};
    case FileFilterMode::images: filtered = RecentsFilter::filterImages(source, *sourceTypes); break;
    case FileFilterMode::documents: filtered = RecentsFilter::filterDocuments(source, *sourceTypes); break;
    case FileFilterMode::video: filtered = RecentsFilter::filterVideo(source, *sourceTypes); break;
    case FileFilterMode::audio: filtered = RecentsFilter::filterAudio(source, *sourceTypes); break;
    case FileFilterMode::folders: filtered = RecentsFilter::filterFolders(source, *sourceTypes); break;
    case FileFilterMode::archives: filtered = RecentsFilter::filterArchives(source, tileCache); break;
    }
    // The folders kind is never collapsed. For the others, collapsing puts the folders at the end
    // of the list, so the sort has to come after it.
    if (mode != FileFilterMode::folders && categoryGroupingEnabled)
        filtered = RecentsStore::collapseGroupedFolders(filtered, source, keys, tileCache, grouping, sourceTypes);
    return SortKey::sort(filtered, keys);
}

}  // namespace

std::vector<URL> RecentsStore::categoryList(FileFilterMode mode, const std::vector<URL>& source,
                                            const SortKey::KeyMap& keys, bool categoryGroupingEnabled,
                                            LBCollectionCache& tileCache, FolderGroupingManager& grouping) {
    return kindList(mode, source, nullptr, keys, categoryGroupingEnabled, tileCache, grouping);
}

// For a caller that has read the types already, for instance to cut several kinds from one source.
// Entry i of sourceTypes must describe source[i].
std::vector<URL> RecentsStore::categoryList(FileFilterMode mode, const std::vector<URL>& source,
                                            const FileTypes& sourceTypes, const SortKey::KeyMap& keys,
                                            bool categoryGroupingEnabled, LBCollectionCache& tileCache,
                                            FolderGroupingManager& grouping) {
    return kindList(mode, source, &sourceTypes, keys, categoryGroupingEnabled, tileCache, grouping);
}

// Replaces the items of a grouped folder with the folder itself when at least three match and they
// make up at least 70% of the files the source has directly in it. Three of four (0.75) collapse;
// five of eight (0.625) do not, nor do two of two. The result is not sorted: the folders follow
// the remaining items in no set order.
std::vector<URL> RecentsStore::collapseGroupedFolders(const std::vector<URL>& filtered, const std::vector<URL>& source,
                                                      const SortKey::KeyMap& keys, LBCollectionCache& cache,
                                                      FolderGroupingManager& grouping, const FileTypes* sourceTypes) {
    auto parentOf = [](const URL& url) { return parentKey(url.path()); };
    std::unordered_map<std::string, std::vector<const URL*>> groups;
    std::unordered_map<std::string, bool> grouped;  // memo of isGroupedFolder per parent
    for (const auto& url : filtered) {
        const std::string parent = parentOf(url);
        auto [it, inserted] = grouped.emplace(parent, false);
        // Stored even when the answer is no, so each parent is looked up once, however many items
        // it holds. An empty parent never counts as grouped.
        if (inserted) it->second = !parent.empty() && isGroupedFolder(URL::fileURLWithPath(parent, true), grouping);
        if (it->second) groups[parent].push_back(&url);
    }
    if (groups.empty()) return filtered;

    std::unordered_map<std::string, int> totals;
    // Counts only parents that have matching items and leaves out directories, so subfolders do
    // not lower the ratio. Types come from the parallel list where it has an entry for the
    // position, else from the cache.
    for (size_t i = 0; i < source.size(); ++i) {
        const URL& url = source[i];
        const std::string parent = parentOf(url);
        if (!groups.contains(parent)) continue;
        const bool isDirectory = sourceTypes && i < sourceTypes->size() ? (*sourceTypes)[i].isDirectory
                                                                        : cache.fileTypeInfo(url).isDirectory;
        if (isDirectory) continue;
        ++totals[parent];
    }

    std::vector<URL> collapsed;
    std::unordered_set<URL> hidden;
    for (const auto& [parent, members] : groups) {
        const int count = static_cast<int>(members.size());
        if (count < 3) continue;
        const int total = totals.contains(parent) ? totals.at(parent) : count;
        const double ratio = static_cast<double>(count) / static_cast<double>(total > 1 ? total : 1);
        const URL folder = URL::fileURLWithPath(parent, true);
        // A folder without a sort key could not be placed among the dated items, so its members
        // stay listed one by one.
        if (ratio >= 0.7 && keys.contains(pathKey(folder))) {
            collapsed.push_back(folder);
            for (const URL* member : members) hidden.insert(*member);
        }
    }
    if (collapsed.empty()) return filtered;
    std::vector<URL> out;
    out.reserve(filtered.size());
    for (const auto& url : filtered)
        if (!hidden.contains(url)) out.push_back(url);
    out.insert(out.end(), collapsed.begin(), collapsed.end());
    return out;
}

// Scans all grouped folders on each call, so callers with many items should ask once per folder,
// as collapseGroupedFolders() does.
bool RecentsStore::isGroupedFolder(const URL& folder, FolderGroupingManager& grouping) {
    for (const auto& group : grouping.groupedFolders())
        if (group.url == folder) return true;
    return false;
}

}  // namespace lumbra
