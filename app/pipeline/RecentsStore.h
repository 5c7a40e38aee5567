#pragma once

// The list state behind the recents window: the de-duplicated corpus (what "all" shows), one
// memoised, ordered list per other kind filter, the unfiltered ordered source those lists are
// derived from with its sort keys, a generation counter that makes derived lists stale, and the
// set of kind filters ready to show.
//
//   auto& store = RecentsStore::shared();
//   store.apply(RecentsStore::ReplaceAll{all, source, keys, mode, activeItems});  // a batch
//   auto images = store.items(FileFilterMode::images);   // computed once per generation
//   store.mutableState().readyModes.insert(mode);        // the pipeline writes directly
//
// The watcher pipeline is its only writer. A kind list is computed at most once per generation:
// with the batch for the active filter, lazily on first read for the others. categoryList() and
// the collapse of grouped folders read no store state and may run on any thread.
//
// Threads: apply(), items() and the state run on the main thread only and stop the process when
// called elsewhere. Lifetime: shared() is made empty by the engine's start-up (reading the setting of
// the settings store) and never freed; nothing is persisted. Cost: a batch costs the main thread one
// de-duplication pass and a few map writes (none of the pass when the batch brings its lists
// distinct, indexed and with their listed paths);
// listedPaths() costs one pass over `all` after each change of it, a hash look-up otherwise.
// Large lists, indexes and path sets that a write replaces are freed on a worker, not here.
// A list may carry an index of the keys it is ordered by (setIndex); a Splice then finds each
// removed item by binary search, O(log n), and moves the list once for all its removals and once
// for all its insertions (merged from the back, by key), and keeps the
// index and listedPaths() current without a pass over the list; a Rename costs a look-up per item
// and list where the list has an index, one pass over the list where it has none.

#include "app/model/LBCollectionCache.h"
#include "app/model/FileFilterMode.h"
#include "app/model/PathKey.h"
#include "app/noise/SortKey.h"
#include "app/noise/FolderGroupingManager.h"
#include "platform/core/URL.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

namespace lumbra {

class RecentsStore {
public:
    struct State {
        std::vector<platform::URL> all;
        std::unordered_map<FileFilterMode, std::vector<platform::URL>> categories;
        std::vector<platform::URL> sourceResults;
        SortKey::KeyMap sourceKeys;
        std::uint64_t generation = 0;
        std::unordered_map<FileFilterMode, std::uint64_t> freshGeneration;
        std::set<FileFilterMode> readyModes;
    };

    // The keys a list is ordered by, kept beside it: keys[i] is the key of the list's item i,
    // strictly newest first (so no path key twice), and byPathKey the key of each listed path key.
    struct ListIndex {
        std::vector<SortKey> keys;
        std::unordered_map<std::string, SortKey> byPathKey;
        // The position of the listed item of the path key; none when it is not listed.
        std::optional<size_t> position(const std::string& pathKey) const;
        // Where an item of the key goes: before the first listed key older than it.
        size_t insertionPoint(const SortKey& key) const;
    };

    struct ReplaceAll {
        std::vector<platform::URL> all;
        std::vector<platform::URL> source;
        SortKey::KeyMap keys;
        FileFilterMode activeMode = FileFilterMode::allRecents;
        std::optional<std::vector<platform::URL>> activeItems;
        // What a batch builder derived beside the lists, off the main thread, so that no later
        // read derives it again here: kind lists of this generation, the index of any list
        // (taken when as long as its list), and the exact paths of `all` (when `allDistinct`: then
        // `all` holds no path key twice and is kept as given). Kind lists derived under another
        // grouping setting than the store's now, and their indexes, are not taken.
        std::unordered_map<FileFilterMode, std::vector<platform::URL>> kindLists;
        bool kindListsGrouping = false;  // the grouping setting the kind lists were derived under
        std::unordered_map<FileFilterMode, ListIndex> indexes;
        std::optional<std::unordered_set<std::string>> listedPaths;
        bool allDistinct = false;
    };
    struct SetAll {
        std::vector<platform::URL> urls;
    };
    struct SetCategory {
        FileFilterMode mode;
        std::vector<platform::URL> urls;
    };
    struct SetReady {
        FileFilterMode mode;
        bool ready;
    };
    struct SetReadyAll {
        bool ready;
    };
    // Takes the items of the `removed` path keys out of an indexed list, then puts each of
    // `inserted` at the place its key gives it (newest first). An inserted item's path key must not
    // be listed after the removals. The list must have an index (setIndex); it stays valid.
    struct Splice {
        FileFilterMode mode = FileFilterMode::allRecents;
        std::vector<std::string> removed;
        std::vector<std::pair<platform::URL, SortKey>> inserted;
    };
    // Renames listed items where they stand: the item at each `from` (exact URL) in `all` and in
    // every kind list held becomes `to`, in its place and under the key it is listed with, so the
    // indexes and listedPaths() stay valid. No `to` may be listed already (path key), and no two
    // pairs share a `from` or a `to`; a list not holding `from` is left as it is.
    struct Rename {
        std::vector<std::pair<platform::URL, platform::URL>> pairs;
    };
    using Mutation = std::variant<ReplaceAll, SetAll, SetCategory, SetReady, SetReadyAll, Splice, Rename>;

    // Whether the kind lists collapse grouped folders (the setting, read at each derivation).
    using GroupingSetting = std::function<bool()>;

    static RecentsStore& shared();
    explicit RecentsStore(GroupingSetting categoryGroupingEnabled);

    void apply(Mutation mutation);
    // The list of a kind filter; computes and memoises a stale one.
    const std::vector<platform::URL>& items(FileFilterMode mode);

    const State& state() const;
    // Writable state; the look-up below is rebuilt after any write through it.
    State& mutableState();
    // The exact paths of `all`, for "is it listed" per live event without a pass over the list:
    // built at the first call after `all` changed, then shared by every call until the next change.
    const std::unordered_set<std::string>& listedPaths();
    // The index of a list, or null: none is kept after a write that replaced the list (or a kind
    // list derived again), until setIndex gives one.
    const ListIndex* index(FileFilterMode mode) const;
    // Keeps `keys` (one per item of the list as it is now, with its path key) as the list's index.
    // False, and none kept, unless they are strictly newest first and as many as the items.
    bool setIndex(FileFilterMode mode, std::vector<std::pair<std::string, SortKey>> keys);
    // The same with the index made already (makeIndex, off the main thread) for the list as it is
    // now; false, and none kept, unless it has one key per item.
    bool setIndex(FileFilterMode mode, ListIndex index);
    // Takes the items `gone` names out of the list of `mode` (a stale kind list is derived first),
    // in place: its index, when it has one, and listedPaths() stay valid. The number taken out.
    size_t erase(FileFilterMode mode, const std::function<bool(const platform::URL&)>& gone);
    // Takes the items `gone` names out of any list in place, and out of its index when it has one
    // (the index's keys in the list's order), so that the index stays valid. The number taken out.
    // Pure; any thread (a batch's own lists on the main thread, the store's through erase()).
    template <class Gone>
    static size_t eraseFrom(std::vector<platform::URL>& list, ListIndex* index, const Gone& gone);

    // ---- Pure, any thread.
    // The index of a list from its items' (path key, key) pairs in list order; none unless the keys
    // are strictly newest first.
    static std::optional<ListIndex> makeIndex(std::vector<std::pair<std::string, SortKey>> keys);
    // The list without repeated path keys; the first of each key kept as given.
    static std::vector<platform::URL> dedupe(const std::vector<platform::URL>& urls);
    // The ordered kind list of a mode from the source and its keys; `tileCache` tells the kinds and
    // folders apart, `grouping` holds the grouped folders.
    static std::vector<platform::URL> categoryList(FileFilterMode mode, const std::vector<platform::URL>& source,
                                                   const SortKey::KeyMap& keys, bool categoryGroupingEnabled,
                                                   LBCollectionCache& tileCache = LBCollectionCache::shared(),
                                                   FolderGroupingManager& grouping = FolderGroupingManager::shared());
    // The same with the source's types already read (`sourceTypes[i]` the type of `source[i]`), so
    // that the lists of every mode cut from one source read its types once.
    using FileTypes = std::vector<LBCollectionCache::FileTypeInfo>;
    static std::vector<platform::URL> categoryList(FileFilterMode mode, const std::vector<platform::URL>& source,
                                                   const FileTypes& sourceTypes, const SortKey::KeyMap& keys,
                                                   bool categoryGroupingEnabled, LBCollectionCache& tileCache,
                                                   FolderGroupingManager& grouping);
    // Dense grouped folders (3 or more members making at least 0.7 of the folder's files in the
    // source, the folder itself keyed) collapsed to the folder, appended after the kept items.
    // `tileCache` tells folders apart (or `sourceTypes`, the source's types when already read),
    // `grouping` holds the grouped folders.
    static std::vector<platform::URL> collapseGroupedFolders(
        const std::vector<platform::URL>& filtered, const std::vector<platform::URL>& source, const SortKey::KeyMap& keys,
        LBCollectionCache& tileCache = LBCollectionCache::shared(), FolderGroupingManager& grouping = FolderGroupingManager::shared(),
        const FileTypes* sourceTypes = nullptr);
    static bool isGroupedFolder(const platform::URL& folder, FolderGroupingManager& grouping = FolderGroupingManager::shared());

private:
    GroupingSetting categoryGroupingEnabled_;
    State state_;
    std::unordered_set<std::string> listedPaths_;
    bool listedPathsStale_ = true;
    std::unordered_map<FileFilterMode, ListIndex> indexes_;
    std::vector<platform::URL>& listOf(FileFilterMode mode);
    // Drops the index of a list (freed on a worker when large).
    void dropIndex(FileFilterMode mode);
    void splice(Splice& m);
    void rename(const Rename& m);
};

template <class Gone>
size_t RecentsStore::eraseFrom(std::vector<platform::URL>& list, ListIndex* index, const Gone& gone) {
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        if (gone(list[i])) {
            if (index) index->byPathKey.erase(pathKey(list[i]));
            continue;
        }
        if (kept != i) {
            list[kept] = std::move(list[i]);
            if (index) index->keys[kept] = std::move(index->keys[i]);
        }
        ++kept;
    }
    const size_t removed = list.size() - kept;
    list.resize(kept);
    if (index) index->keys.resize(kept);
    return removed;
}

}  // namespace lumbra
