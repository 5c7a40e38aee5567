#pragma once

// The unit in which the watcher hands a corpus to the list state: the filtered, cleaned and
// ordered all-recents list, the list of the kind filter active when it was built, the corpus it
// was built from and the sort keys. Built once off the main thread, then handed to the main thread,
// which takes its lists over.

#include "app/model/FileFilterMode.h"
#include "app/noise/SortKey.h"
#include "app/pipeline/RecentsStore.h"

#include "platform/core/Date.h"
#include "platform/core/URL.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace lumbra {

struct CategoryBatch {
    std::vector<platform::URL> all;
    FileFilterMode activeMode = FileFilterMode::allRecents;
    // The active mode's list; absent for allRecents.
    std::optional<std::vector<platform::URL>> activeItems;
    // The corpus as given to the builder (distinct, capped, unfiltered).
    std::vector<platform::URL> source;
    SortKey::KeyMap keys;
    // Built while the initial stream ran: dropped when the list already holds as many items.
    bool provisional = false;
    // Which assignment of the watcher's corpus the batch was built from.
    std::uint64_t revision = 0;

    // What the list state would otherwise derive on the main thread at the first read after the
    // batch, derived here with the lists: every kind list (with the grouping setting they were
    // derived under), the index of each list the live merge keeps by position where the list is
    // in the order of its keys and already its filter's result, the path keys and exact paths of
    // `all`, and the keys made for listed items that `keys` lacks.
    struct Prepared {
        bool groupingEnabled = false;
        std::unordered_map<FileFilterMode, std::vector<platform::URL>> kindLists;
        std::unordered_map<FileFilterMode, RecentsStore::ListIndex> indexes;
        std::unordered_set<std::string> allKeys;
        std::unordered_set<std::string> allPaths;
        SortKey::KeyMap extraKeys;
    };
    std::optional<Prepared> prepared;
};

// The pipeline's snapshot of one debounced corpus, made on the main thread.
struct CorpusSnapshot {
    std::vector<platform::URL> corpus;
    bool isLoadedFromCache = false;
    FileFilterMode activeMode = FileFilterMode::allRecents;
    bool initialStreamInProgress = false;
    std::uint64_t revision = 0;
};

// The figures of the last batch, for the diagnostic report: distinct corpus items given to the
// builder, items in the batch's list, and when.
struct CanonicalQueryStats {
    std::int64_t rawSpotlight = -1;
    std::int64_t afterFilterGroup = -1;
    platform::Date queriedAt = platform::Date::distantPast();
};

}  // namespace lumbra
