#pragma once

// The unit in which the watcher hands a corpus to the list state: the filtered, cleaned and
// ordered all-recents list, the list of the kind filter active when it was built, the corpus it
// was built from and the sort keys. Built once off the main thread, then handed to the main thread,
// which takes its lists over.

#include "app/model/FileFilterMode.h"
#include "app/noise/RulesRevision.h"
#include "app/noise/SortKey.h"
#include "app/pipeline/RecentsStore.h"

#include "platform/core/Date.h"
#include "platform/core/URL.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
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
    // The corpus as given to the builder (distinct, less what the ignore lists name, capped, not
    // otherwise filtered): what the kind lists are cut from.
    std::vector<platform::URL> source;
    SortKey::KeyMap keys;
    // Built while the initial stream ran: dropped when the list already holds as many items.
    bool provisional = false;
    // Which assignment of the watcher's corpus the batch was built from.
    std::uint64_t revision = 0;
    // The rules it was filtered under (the snapshot's): applied only while they still hold.
    RulesRevision rules;

    // What the list state would otherwise derive on the main thread at the first read after the
    // batch, derived here with the lists: every kind list (with the grouping setting they were
    // derived under), the index of each list the live merge keeps by position where the list is
    // in the order of its keys and already its filter's result, the path keys and exact paths of
    // `all`, and the keys made for listed items that `keys` lacks.
    // Path keys, searched by a view of a path without building a string.
    using KeySet = std::unordered_set<std::string, SortKey::KeyHash, std::equal_to<>>;
    struct Prepared {
        bool groupingEnabled = false;
        std::unordered_map<FileFilterMode, std::vector<platform::URL>> kindLists;
        std::unordered_map<FileFilterMode, RecentsStore::ListIndex> indexes;
        KeySet allKeys;
        std::unordered_set<std::string> allPaths;
        SortKey::KeyMap extraKeys;
    };
    std::optional<Prepared> prepared;
};

// The watcher's corpus as a value whose copies share one list: copying it (a snapshot for the
// batch builder, a read by get()) costs nothing, whatever its size. A change through edit() is
// made where the list is stored when no other copy holds it, else on a copy of its own, so no
// holder ever sees a list change under it.
//
//   Corpus corpus = items;                  // from a list
//   corpus.edit().push_back(url);           // copy-on-write
//   corpus.readShared([&](const auto& v) { ... });  // a thread other than the editor's
//
// Threads: one thread edits (the watcher's main thread); other threads read a copy they were given
// through readShared(), which orders their reads before a later edit in place. Cost: edit() copies
// the list only while another copy is alive.
class Corpus {
public:
    Corpus() = default;
    Corpus(std::vector<platform::URL> items)  // NOLINT(google-explicit-constructor): a list is a corpus
        : items_(std::make_shared<std::vector<platform::URL>>(std::move(items))) {}

    const std::vector<platform::URL>& items() const { return items_ ? *items_ : none(); }
    operator const std::vector<platform::URL>&() const { return items(); }  // NOLINT(google-explicit-constructor)
    auto begin() const { return items().begin(); }
    auto end() const { return items().end(); }
    size_t size() const { return items().size(); }
    bool empty() const { return items().empty(); }
    const platform::URL& operator[](size_t i) const { return items()[i]; }
    const platform::URL& front() const { return items().front(); }

    // The list to change, held by this copy alone.
    std::vector<platform::URL>& edit() {
        if (!items_) {
            items_ = std::make_shared<std::vector<platform::URL>>();
        } else if (items_.use_count() > 1) {
            items_ = std::make_shared<std::vector<platform::URL>>(*items_);
        } else {
            // The last other copy is gone; a thread that read it did so under the lock.
            std::lock_guard hold(sharedReads());
        }
        return *items_;
    }
    // Reads the list on a thread other than the one that edits it.
    template <class F>
    decltype(auto) readShared(F&& read) const {
        std::lock_guard hold(sharedReads());
        return std::forward<F>(read)(items());
    }

    // Copies the list on a thread other than the editor's, then lets this holder's share go: an
    // edit meanwhile is made where the list is stored instead of on a copy of it made by the editor
    // (the holder may work on its copy for seconds).
    std::vector<platform::URL> takeCopy() {
        auto copy = readShared([](const std::vector<platform::URL>& items) { return items; });
        items_.reset();
        return copy;
    }

    // Takes out the items `gone` names (asked once of each, in order): in place when this copy
    // holds the list alone, else by copying only the items that stay, and without a copy when
    // none goes. The number taken out.
    template <class Gone>
    size_t eraseIf(Gone&& gone) {
        if (!items_ || items_.use_count() == 1) return std::erase_if(edit(), std::forward<Gone>(gone));
        auto kept = std::make_shared<std::vector<platform::URL>>();
        kept->reserve(items_->size());
        size_t taken = 0;
        for (const auto& url : *items_) {
            if (gone(url)) ++taken;
            else kept->push_back(url);
        }
        if (taken > 0) items_ = std::move(kept);
        return taken;
    }

    // Puts `front` before the items: while another copy shares the list, in one copy of it that
    // begins with them (not a copy of the list that is then shifted along).
    void prepend(const std::vector<platform::URL>& front) {
        if (!items_ || items_.use_count() == 1) {
            auto& items = edit();
            items.insert(items.begin(), front.begin(), front.end());
            return;
        }
        auto joined = std::make_shared<std::vector<platform::URL>>();
        joined->reserve(front.size() + items_->size());
        joined->insert(joined->end(), front.begin(), front.end());
        joined->insert(joined->end(), items_->begin(), items_->end());
        items_ = std::move(joined);
    }

    friend bool operator==(const Corpus& a, const Corpus& b) { return a.items_ == b.items_ || a.items() == b.items(); }
    friend bool operator==(const Corpus& a, const std::vector<platform::URL>& b) { return a.items() == b; }

private:
    static const std::vector<platform::URL>& none() {
        static const std::vector<platform::URL> nothing;
        return nothing;
    }
    static std::mutex& sharedReads() {
        static std::mutex lock;
        return lock;
    }
    std::shared_ptr<std::vector<platform::URL>> items_;
};

// The pipeline's snapshot of one debounced corpus, made on the main thread (sharing its list).
struct CorpusSnapshot {
    Corpus corpus;
    bool isLoadedFromCache = false;
    FileFilterMode activeMode = FileFilterMode::allRecents;
    bool initialStreamInProgress = false;
    std::uint64_t revision = 0;
    // The rules when the snapshot was taken, before the builder reads them, so that a change
    // during the build shows as a difference when the batch arrives.
    RulesRevision rules;
};

// The figures of the last batch, for the diagnostic report: distinct corpus items given to the
// builder, items in the batch's list, and when.
struct CanonicalQueryStats {
    std::int64_t rawSpotlight = -1;
    std::int64_t afterFilterGroup = -1;
    platform::Date queriedAt = platform::Date::distantPast();
};

}  // namespace lumbra
