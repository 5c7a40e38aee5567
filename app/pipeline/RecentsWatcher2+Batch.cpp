// From a corpus to the list state: the background stage (fixer items, repeats, early paint, cap,
// batch), the batch builder, the corpus cap and the application of a batch on the main thread.

#include "app/pipeline/RecentsWatcher2.h"

#include "app/base/Config.h"
#include "app/base/Log.h"
#include "app/model/CloudChurnWindows.h"
#include "app/model/FileActivityStore.h"
#include "app/model/PathKey.h"
#include "app/model/RecentFile.h"
#include "app/pipeline/RecentsStore.h"
#include "app/noise/SortKey.h"
#include "app/noise/AllRecentsCleaner.h"
#include "app/noise/GroupingDecider.h"
#include "app/noise/NoiseClassifier.h"
#include "app/noise/NoiseConfig.h"
#include "app/model/NoiseText.h"
#include "app/noise/RecentsFilter.h"
#include "app/sources/SpotlightPersistentCache.h"

#include "Divodizara/core/Collections.h"
#include "Divodizara/core/URLHelpers.h"

#include "platform/dispatch/ExitQuiesce.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace lumbra {

using platform::DispatchQueue;
using platform::QoS;
using platform::URL;

namespace {

bool headsEqual(const std::vector<URL>& a, const std::vector<URL>& b, size_t length) {
    const size_t n = std::min(length, std::min(a.size(), b.size()));
    if (std::min(length, a.size()) != std::min(length, b.size())) return false;
    return std::equal(a.begin(), a.begin() + n, b.begin());
}

// Whether a kind list the panel may be showing (one made for the list state now) gets another
// length or head from the batch. A batch can change a kind's list while all recents stays as it
// was: files arriving in a folder that all recents shows as one tile. A kind the batch brings no
// list of is made again from it, so it counts as changed.
bool kindListsChange(const RecentsStore::State& state, const RecentsStore::ReplaceAll& replace, size_t length) {
    for (const auto& [mode, list] : state.categories) {
        if (mode == FileFilterMode::allRecents) continue;
        const auto fresh = state.freshGeneration.find(mode);
        if (fresh == state.freshGeneration.end() || fresh->second != state.generation) continue;
        const std::vector<URL>* next = nullptr;
        if (replace.activeItems && replace.activeMode == mode) next = &*replace.activeItems;
        else if (auto it = replace.kindLists.find(mode); it != replace.kindLists.end()) next = &it->second;
        if (!next || list.size() != next->size() || !headsEqual(list, *next, length)) return true;
    }
    return false;
}

}  // namespace

CategoryBatch RecentsWatcher2::makeBatchInBackground(CorpusSnapshot snapshot) {
    const auto started = std::chrono::steady_clock::now();
    // The corpus is shared with the main thread, which changes it where it is once no other share
    // is left: this one goes once read, not at the end of a build that may take seconds.
    std::vector<URL> working = snapshot.corpus.takeCopy();
    // The fixer's remembered items come first.
    if (!snapshot.isLoadedFromCache && !snapshot.initialStreamInProgress) {
        const auto fixed = services_.fixedItems();
        working.insert(working.begin(), fixed.begin(), fixed.end());
    }
    std::vector<URL> distinct = std::move(working);
    divodizara::removeDuplicates(distinct);
    // An ignore takes its items out of the lists shown at once, but the corpus keeps them until it
    // is queried again; the kind lists are cut from the corpus as it is (only the list of all goes
    // through the noise rules). What the ignore lists name leaves here, before the cap and every
    // list: the corpus as a query under these rules would have given it (whitelisted applications
    // included, as a query adds them after its filter).
    const NoiseConfig noise = NoiseConfig::current(config());
    if (noise.hasIgnoreLists())
        std::erase_if(distinct, [&](const URL& url) {
            const std::string path = url.path();
            return isIgnoredByUser(path, noise) && !noise.whitelistedApps.contains(path);
        });

    // A build takes seconds on a busy machine and its batch is of no use once the process ends: at
    // the exit it stops between its steps, so the close of the worker pools does not wait for it.
    // What it returns then is incomplete, and its caller drops it.
    if (platform::isExiting()) return {};
    earlyPartialPaint(distinct, snapshot.activeMode, snapshot.isLoadedFromCache, snapshot.rules, noise);
    if (platform::isExiting()) return {};
    const std::uint64_t grouping = GroupingDecider::publishedGeneration();
    auto capped = capCorpusByRecency(distinct);
    CategoryBatch batch = makeCategoryBatch(capped, snapshot.activeMode, snapshot.isLoadedFromCache,
                                            snapshot.initialStreamInProgress, noise);
    if (platform::isExiting()) return batch;
    // The cap knows which items are grouped from the last pack pass. When this batch's own pass
    // was the first to see a group (a new folder of thousands of files, before any paint), the cap
    // judged without it, and every later batch would judge otherwise: cap again with what the
    // pass found, and build over that if it differs, so the list does not depend on which came first.
    // A pass that published nothing new leaves the cap's answer as it was.
    if (capped.size() != distinct.size() && GroupingDecider::publishedGeneration() != grouping) {
        if (auto recapped = capCorpusByRecency(distinct); recapped != capped) {
            capped = std::move(recapped);
            batch = makeCategoryBatch(capped, snapshot.activeMode, snapshot.isLoadedFromCache,
                                      snapshot.initialStreamInProgress, noise);
        }
    }
    batch.rules = std::move(snapshot.rules);

    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "%.1f", ms);
    Log::perf().notice("refresh filter+sort (background): %sms for %ld items", std::string(elapsed),
                       static_cast<long>(capped.size()));
    recordCanonicalQuery({static_cast<std::int64_t>(distinct.size()), static_cast<std::int64_t>(batch.all.size()),
                          platform::Date::now()});

    if (!snapshot.isLoadedFromCache && !snapshot.initialStreamInProgress && capped.size() > coldCorpusThreshold) {
        bool save = false;
        {
            std::lock_guard guard(earlyPaintLock_);
            if (!didColdMetaSave_) didColdMetaSave_ = save = true;
        }
        if (save) {
            // The look-back lives in the settings, which are read on the main thread. The save
            // starts one main-queue turn later, after this batch (queued there behind the first
            // hop) is applied: it writes every record, and would otherwise compete with the
            // batch's application for the cores and the allocator while the list is not yet shown.
            DispatchQueue::main()->async([weak = weakSelf()] {
                auto self = weak.lock();
                if (!self) return;
                const double days = self->config().spotlightDaysAnal.value();
                DispatchQueue::main()->async([saveMeta = self->services_.saveColdMeta, days] {
                    DispatchQueue::global(QoS::utility)->async([saveMeta, days] { saveMeta(days); });
                });
            });
        }
    }
    return batch;
}

void RecentsWatcher2::earlyPartialPaint(const std::vector<URL>& corpus, FileFilterMode activeMode, bool fromCache,
                                        const RulesRevision& rules, const NoiseConfig& noise) {
    if (tileCache().initialLoadComplete()) return;
    if (corpus.size() <= coldCorpusThreshold) return;
    {
        std::lock_guard guard(earlyPaintLock_);
        if (didColdEarlyPaint_) return;
        didColdEarlyPaint_ = true;
    }
    const std::vector<URL> prefix(corpus.begin(), corpus.begin() + std::min(earlyPaintItems, corpus.size()));
    CategoryBatch batch = makeCategoryBatch(prefix, activeMode, fromCache, false, noise);
    Log::perf().notice("early partial paint (cold first pass): %ld items from prefix %ld/%ld",
                       static_cast<long>(batch.all.size()), static_cast<long>(prefix.size()),
                       static_cast<long>(corpus.size()));
    batch.rules = rules;
    DispatchQueue::main()->async([weak = weakSelf(), batch = std::move(batch)]() mutable {
        auto self = weak.lock();
        // Under rules changed since, it would show what they drop; the whole batch follows anyway.
        if (!self || !(batch.rules == RulesRevision::current(self->config(), self->groupOverrides()))) return;
        self->applyBatch(std::move(batch), true);
    });
}

CategoryBatch RecentsWatcher2::makeCategoryBatch(const std::vector<URL>& corpus, FileFilterMode activeMode,
                                                 bool fromCache, bool provisional, const NoiseConfig& noise) const {
    RecentsFilter::Options options;
    if (!fromCache) {
        tileCache().fileTypeInfos(corpus);
        options.checkExistence = true;
        options.filterPackages = true;
        options.spareExtractedFolders = true;
    }
    CloudChurnWindows::update(corpus, tileCache());
    // At the exit each step below is skipped: the batch is dropped (see makeBatchInBackground).
    CategoryBatch batch;
    if (platform::isExiting()) return batch;
    const auto filtered = RecentsFilter::apply(corpus, options, noise, filterServices());
    if (platform::isExiting()) return batch;
    std::vector<URL> cleaned;
    if (!filtered.empty()) {
        auto packed = GroupingDecider::applyPackRules(filtered, packRuleProviders());
        if (platform::isExiting()) return batch;
        cleaned = AllRecentsCleaner::clean(packed, tileCache());
    }
    if (platform::isExiting()) return batch;

    // Folders the pack rules or the cleaner put in place of corpus items get keys too.
    // (The few folders are looked for in the corpus, not the corpus's paths copied into a set.)
    std::vector<URL> keyed = corpus;
    {
        std::unordered_map<std::string, bool> inCorpus;  // folder path -> found in the corpus
        for (const auto& url : cleaned)
            if (url.hasDirectoryPath()) inCorpus.emplace(url.path(), false);
        if (!inCorpus.empty())
            for (const auto& url : corpus)
                if (auto it = inCorpus.find(url.path()); it != inCorpus.end()) it->second = true;
        for (const auto& url : cleaned)
            if (url.hasDirectoryPath() && !inCorpus.at(url.path())) keyed.push_back(url);
    }
    batch.keys = SortKey::compute(keyed, platform::Date::now(), noise, true, sortKeyStores());
    if (platform::isExiting()) return batch;
    batch.all = SortKey::sort(cleaned, batch.keys);
    batch.activeMode = activeMode;
    if (activeMode != FileFilterMode::allRecents)
        batch.activeItems =
            RecentsStore::categoryList(activeMode, corpus, batch.keys, config().categoryGroupingEnabled.value(),
                                       tileCache(), folderGrouping());
    batch.source = corpus;
    batch.provisional = provisional;
    if (platform::isExiting()) return batch;
    batch.prepared = prepareLists(batch, noise);
    // A save is merged into an indexed list where it stands.
    for (auto& [mode, index] : batch.prepared->indexes) {
        leaveRoomForSaves(index.keys);
        if (mode == FileFilterMode::allRecents) leaveRoomForSaves(batch.all);
        else if (mode == activeMode && batch.activeItems) leaveRoomForSaves(*batch.activeItems);
        else leaveRoomForSaves(batch.prepared->kindLists.at(mode));
    }
    return batch;
}

CategoryBatch::Prepared RecentsWatcher2::prepareLists(const CategoryBatch& batch, const NoiseConfig& noise) const {
    CategoryBatch::Prepared prepared;
    prepared.groupingEnabled = config().categoryGroupingEnabled.value();
    auto& cache = tileCache();
    // Every kind list is cut from the same source: its types are read once for all of them.
    const auto sourceTypes = cache.fileTypeInfoList(batch.source);
    for (auto mode : allFileFilterModes) {
        if (mode == FileFilterMode::allRecents) continue;
        if (platform::isExiting()) return prepared;
        if (mode == batch.activeMode && batch.activeItems) prepared.kindLists.emplace(mode, *batch.activeItems);
        else
            prepared.kindLists.emplace(mode, RecentsStore::categoryList(mode, batch.source, sourceTypes, batch.keys,
                                                                        prepared.groupingEnabled, cache, folderGrouping()));
    }
    prepared.allKeys.reserve(batch.all.size());
    prepared.allPaths.reserve(batch.all.size());
    for (const auto& url : batch.all) {
        prepared.allKeys.insert(pathKey(url));
        prepared.allPaths.insert(url.path());
    }

    // As the live merge would index a list at its first save: only a list its filter leaves as it
    // is (the merge never filters the tail again), keyed by the batch's keys, else by keys made now.
    const platform::Date now = platform::Date::now();
    const auto index = [&](FileFilterMode mode, const std::vector<URL>& list) {
        std::vector<URL> unkeyed;
        for (const auto& url : list)
            if (const std::string key = pathKey(url); !batch.keys.contains(key) && !prepared.extraKeys.contains(key))
                unkeyed.push_back(url);
        if (!unkeyed.empty())
            for (auto& [key, value] : SortKey::compute(unkeyed, now, noise, false, sortKeyStores()))
                prepared.extraKeys.emplace(key, value);
        std::vector<std::pair<std::string, SortKey>> keys;
        keys.reserve(list.size());
        for (const auto& url : list) {
            std::string key = pathKey(url);
            auto it = batch.keys.find(key);
            if (it == batch.keys.end()) it = prepared.extraKeys.find(key);
            if (it == prepared.extraKeys.end()) return;
            SortKey value = it->second;
            keys.emplace_back(std::move(key), std::move(value));
        }
        if (auto made = RecentsStore::makeIndex(std::move(keys))) prepared.indexes.emplace(mode, std::move(*made));
    };
    if (RecentsFilter::apply(batch.all, {}, noise, filterServices()) == batch.all) index(FileFilterMode::allRecents, batch.all);
    for (const auto& [mode, filter] : positionalKinds) {
        const auto& list = prepared.kindLists.at(mode);
        if (filter(list, cache) == list) index(mode, list);
    }
    return prepared;
}

void RecentsWatcher2::warmAllIndex(RecentsStore::ListIndex batchIndex, SortKey::KeyMap addedKeys) {
    const std::uint64_t generation = store().state().generation;
    DispatchQueue::global(QoS::utility)->async([weak = weakSelf(), items = store().state().all, generation,
                                                batchIndex = std::move(batchIndex), addedKeys = std::move(addedKeys),
                                                noise = NoiseConfig::current(config()), filter = filterServices(),
                                                cache = services_.tileCache]() mutable {
        std::vector<std::pair<std::string, SortKey>> keys;
        keys.reserve(items.size());
        for (const auto& url : items) {
            std::string key = pathKey(url);
            const SortKey* value = nullptr;
            if (auto it = batchIndex.byPathKey.find(key); it != batchIndex.byPathKey.end()) value = &it->second;
            else if (auto added = addedKeys.find(key); added != addedKeys.end()) value = &added->second;
            if (!value) return;
            keys.emplace_back(std::move(key), *value);
        }
        auto index = RecentsStore::makeIndex(std::move(keys));
        // As the first save would index it: only a list its filter leaves as it is.
        if (!index || RecentsFilter::apply(items, {}, noise, filter) != items) return;
        DispatchQueue::main()->async([weak, items = std::move(items), generation, index = std::move(*index)]() mutable {
            auto self = weak.lock();
            if (!self) return;
            auto& listState = self->store();
            if (listState.index(FileFilterMode::allRecents) || listState.state().generation != generation ||
                listState.state().all != items)
                return;
            listState.setIndex(FileFilterMode::allRecents, std::move(index));
        });
    });
}

std::vector<URL> RecentsWatcher2::capCorpusByRecency(const std::vector<URL>& corpus) const {
    if (corpus.size() <= corpusCap) return corpus;
    // Items by their place in the corpus: only the few thousand kept are copied.
    std::vector<size_t> kept;
    std::vector<std::pair<size_t, platform::Date>> dated;
    auto& cache = tileCache();
    const auto grouped = GroupingDecider::publishedSets();
    for (size_t i = 0; i < corpus.size(); ++i) {
        const URL& url = corpus[i];
        const std::string key = pathKey(url);
        if (grouped.isPackFolder(key) || grouped.isLedgerHidden(key)) {
            kept.push_back(i);
            continue;
        }
        const std::string ext = noise::lowercased(url.pathExtension());
        if (ext == "xcodeproj" || ext == "xcworkspace") {
            kept.push_back(i);
            continue;
        }
        // The cache's lock is held for the look-up alone, not around the date's rules.
        const std::optional<platform::Date> date = cache.displayDate(url);
        if (!date) kept.push_back(i);
        else dated.emplace_back(i, *date);
    }
    const size_t m = kept.size();
    if (m > corpusCapAlwaysKeptMax || dated.size() <= corpusCap - m) return corpus;
    std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    const size_t room = corpusCap - m;
    std::vector<URL> result;
    result.reserve(corpusCap);
    for (const size_t i : kept) result.push_back(corpus[i]);
    for (size_t i = 0; i < room; ++i) result.push_back(corpus[dated[i].first]);
    const long cutoff = static_cast<long>(-dated[room - 1].second.timeIntervalSinceNow());
    Log::perf().notice(
        "corpus capped by recency: %ld -> %ld items (cap %ld; kept %ld grouped/undated + %ld recent; cutoff ~%lds ago)",
        static_cast<long>(corpus.size()), static_cast<long>(result.size()), static_cast<long>(corpusCap),
        static_cast<long>(m), static_cast<long>(room), cutoff);
    return result;
}

void RecentsWatcher2::reapplyLaterEdits(CategoryBatch& batch) const {
    std::vector<const LaterEdit*> edits;
    bool renames = false;
    for (const auto& edit : laterEdits_) {
        if (edit.revision < batch.revision) continue;
        edits.push_back(&edit);
        renames = renames || !edit.moves.empty() || !edit.missing.empty();
    }
    if (edits.empty()) return;
    // All the edits in one pass over each list: a batch built during a run of renames would
    // otherwise copy and re-root its lists once per rename.
    if (!renames) {
        // One search among the outermost removed paths per item: a folder removed with its
        // thousands of files is one pass over each list, not one per removed path.
        std::vector<std::string> removed;
        for (const LaterEdit* edit : edits) removed.insert(removed.end(), edit->deleted.begin(), edit->deleted.end());
        const RemovedPaths deleted(removed);
        const auto gone = [&](const URL& url) {
            std::string own;
            return deleted.covers(pathText(url, own));
        };
        auto* prepared = batch.prepared ? &*batch.prepared : nullptr;
        const auto indexOf = [&](FileFilterMode mode) -> RecentsStore::ListIndex* {
            if (!prepared) return nullptr;
            auto it = prepared->indexes.find(mode);
            return it == prepared->indexes.end() ? nullptr : &it->second;
        };
        if (prepared)
            for (const auto& url : batch.all)
                if (gone(url)) {
                    prepared->allKeys.erase(pathKey(url));
                    prepared->allPaths.erase(url.path());
                }
        RecentsStore::eraseFrom(batch.all, indexOf(FileFilterMode::allRecents), gone);
        RecentsStore::eraseFrom(batch.source, nullptr, gone);
        if (batch.activeItems) RecentsStore::eraseFrom(*batch.activeItems, nullptr, gone);
        if (prepared)
            for (auto& [mode, list] : prepared->kindLists) RecentsStore::eraseFrom(list, indexOf(mode), gone);
        return;
    }
    // Items at new paths: what was derived and indexed under the old ones is derived again.
    batch.all = replayedEdits(batch.all, edits);
    batch.source = replayedEdits(batch.source, edits);
    if (batch.activeItems) batch.activeItems = replayedEdits(*batch.activeItems, edits);
    batch.prepared.reset();
    // The keys of renamed items (and of what lies beneath a renamed folder) are kept under their
    // new keys too, each rename in turn seeing what the ones before it added. Only the keys a
    // rename names (or a folder above them) take part.
    std::vector<std::string> fromKeyList;
    for (const LaterEdit* edit : edits)
        for (const auto& [from, to] : edit->moves) fromKeyList.push_back(pathKey(from));
    if (fromKeyList.empty()) return;
    const std::unordered_set<std::string_view> fromKeys(fromKeyList.begin(), fromKeyList.end());
    // A few renames are tested by prefix; many by a look-up per folder above the key.
    const auto isNamed = [&](const std::string& key) {
        if (fromKeyList.size() > 8) return atOrBelowAny(key, fromKeys);
        return std::any_of(fromKeyList.begin(), fromKeyList.end(), [&](const std::string& from) {
            return key.starts_with(from) && (key.size() == from.size() || key[from.size()] == '/');
        });
    };
    std::vector<std::string> named;
    for (const auto& [key, value] : batch.keys)
        if (isNamed(key)) named.push_back(key);
    for (const LaterEdit* edit : edits)
        for (const auto& [from, to] : edit->moves) {
            const std::string fromKey = pathKey(from), below = fromKey + "/", toKey = pathKey(to);
            std::vector<std::pair<std::string, SortKey>> moved;
            for (const auto& key : named)
                if (key == fromKey || key.starts_with(below))
                    if (auto it = batch.keys.find(key); it != batch.keys.end())
                        moved.emplace_back(toKey + key.substr(fromKey.size()), it->second);
            for (auto& [key, value] : moved) {
                if (!batch.keys.contains(key)) named.push_back(key);
                batch.keys.insert_or_assign(std::move(key), std::move(value));
            }
        }
}

void RecentsWatcher2::applyBatch(CategoryBatch batch, bool provisional) {
    auto& listState = store();
    // The batch's path keys and paths, from the builder when it made them.
    CategoryBatch::KeySet madeKeys;
    std::unordered_set<std::string> madePaths;
    if (!batch.prepared) {
        for (const auto& url : batch.all) {
            madeKeys.insert(pathKey(url));
            madePaths.insert(url.path());
        }
    }
    const auto& batchKeys = batch.prepared ? batch.prepared->allKeys : madeKeys;
    const auto& batchPaths = batch.prepared ? batch.prepared->allPaths : madePaths;
    const platform::Date now = platform::Date::now();
    std::unordered_set<std::string> folderPrefixes;
    std::vector<URL> carried;
    std::vector<bool> carriedFolder;
    // Items the list shows, the batch lacks, and the user touched within the last 300 s stay: a
    // batch built before a save must not make the saved file blink out. Nothing here asks the disk:
    // a burst leaves thousands of items the batch lacks, and a folder removed while listed
    // thousands whose removal has not reached the list yet. An item's kind is the one the cache
    // holds for it, and whether a carried file is still there is asked on a worker afterwards (a
    // batch built before its delete must not bring it back).
    // What is asked of them is read in bulk: their kinds, their activity records, and for those
    // without a record whether their dates are within the window.
    auto& cache = tileCache();
    // The listed items the batch lacks, by their positions in the list (no copy of each), and
    // their path keys; their activity marks are then read by position.
    // A file URL's path is its key unless it has a dot segment: it is searched as it is, and only
    // the lacking items' keys are made.
    const auto& listed = listState.state().all;
    std::vector<size_t> lacking;
    std::vector<std::string> lackingKeys;
    std::string own;
    for (size_t i = 0; i < listed.size(); ++i) {
        const std::string_view key = pathKeyText(listed[i], own);
        if (batchKeys.contains(key)) continue;
        lacking.push_back(i);
        lackingKeys.emplace_back(key);
    }
    const platform::Date cutoff(now.timeIntervalSinceReferenceDate() - carryOverSeconds);
    std::vector<bool> touched(lacking.size(), false);
    {
        const auto marks = activity().activityMarksAt(lackingKeys);
        std::vector<size_t> unrecorded;  // positions in the list
        std::vector<size_t> unrecordedAt;
        for (size_t i = 0; i < lacking.size(); ++i) {
            if (marks[i]) {
                touched[i] = marks[i]->activityDate > cutoff;
            } else {
                unrecorded.push_back(lacking[i]);
                unrecordedAt.push_back(i);
            }
        }
        const auto after = cache.displayDatesAfter(listed, unrecorded, cutoff);
        for (size_t j = 0; j < unrecordedAt.size(); ++j) touched[unrecordedAt[j]] = after[j];
    }
    // Only the touched items are asked more: after a burst the batch (of a capped corpus) lacks
    // tens of thousands of listed items, nearly all of them older than the window.
    std::vector<URL> touchedItems;
    std::vector<size_t> touchedAt;
    for (size_t i = 0; i < lacking.size(); ++i)
        if (touched[i]) {
            touchedItems.push_back(listed[lacking[i]]);
            touchedAt.push_back(i);
        }
    const auto types = cache.fileTypeInfoList(touchedItems);
    for (size_t t = 0; t < touchedAt.size(); ++t) {
        const size_t i = touchedAt[t];
        const URL& url = touchedItems[t];
        const bool isDir = types[t].isDirectory;
        // A member of a grouped folder the batch lists stays inside it.
        if (!isDir && batchPaths.contains(url.deletingLastPathComponent().path()) &&
            GroupingDecider::isLedgerHidden(lackingKeys[i]))
            continue;
        carried.push_back(url);
        carriedFolder.push_back(isDir);
        if (isDir) folderPrefixes.insert(url.path() + "/");
    }
    std::vector<URL> keep, carriedFiles;
    for (size_t i = 0; i < carried.size(); ++i) {
        const URL& url = carried[i];
        if (!carriedFolder[i] && GroupingDecider::isLedgerHidden(pathKey(url))) {
            const std::string path = url.path();
            const bool underCarriedFolder = std::any_of(folderPrefixes.begin(), folderPrefixes.end(),
                                                        [&](const std::string& p) { return path.starts_with(p); });
            if (underCarriedFolder) continue;
        }
        keep.push_back(url);
        if (!carriedFolder[i]) carriedFiles.push_back(url);
    }
    std::unordered_set<std::string> keepKeys;
    for (const auto& url : keep) keepKeys.insert(pathKey(url));

    std::vector<URL> volumes;
    for (const auto& [url, mountDate] : services_.mountedVolumes()) {
        const std::string key = pathKey(url);
        if (!divodizara::exists(url) || batchKeys.contains(key) || keepKeys.contains(key)) continue;
        tileCache().store(RecentFile::volumeRoot(url, mountDate));
        volumes.push_back(url);
    }

    // A stream that ends within the debounce gave its slot back before its list arrives here: its
    // final corpus counts as the refresh's, or a quick load would never leave a cache for the next
    // start.
    const bool refreshBatch = isRefreshing() || isLoadedFromCache || batch.revision == streamEndRevision_;
    const bool saveListCache = !provisional && refreshBatch && !batch.all.empty() && !cacheSavedForCurrentSession;
    std::vector<URL> savedList;
    if (saveListCache) savedList = batch.all;
    // The list is the one of the rules the batch was built under: the cache is signed with those,
    // whenever its writer gets to it.
    Config::Lists savedUnder = batch.rules.lists;
    const size_t carriedCount = keep.size();
    std::vector<URL> extras = std::move(keep);
    extras.insert(extras.end(), volumes.begin(), volumes.end());
    SortKey::KeyMap extrasKeys;  // of the extras the batch has no key for
    SortKey::KeyMap extrasListedKeys;  // every extra's key it is merged (and listed) with
    std::vector<URL> merged;
    if (extras.empty()) {
        merged = std::move(batch.all);
    } else {
        const NoiseConfig noise = NoiseConfig::current(config());
        // The extras' keys join the batch's for the merge only: the kept keys are the batch's.
        for (auto& [key, value] : SortKey::compute(extras, now, noise, false, sortKeyStores()))
            if (batch.keys.emplace(key, value).second) extrasKeys.emplace(key, std::move(value));
        merged = SortKey::mergeSorted(SortKey::sort(extras, batch.keys), batch.all, batch.keys);
        for (const auto& url : extras)
            if (const SortKey* key = SortKey::find(batch.keys, url)) extrasListedKeys.emplace(pathKey(url), *key);
        if (batch.prepared && carriedCount > 0)
            carryIntoKindLists(batch, std::vector<URL>(extras.begin(), extras.begin() + static_cast<std::ptrdiff_t>(carriedCount)));
        for (const auto& [key, value] : extrasKeys) batch.keys.erase(key);
    }

    const auto& before = listState.state().all;
    bool changed = before.size() != merged.size() || !headsEqual(before, merged, headLength);
    RecentsStore::ReplaceAll replace{std::move(merged), std::move(batch.source), std::move(batch.keys), batch.activeMode,
                                     std::move(batch.activeItems)};
    // What the builder derived is taken as it is (the store derives the kind lists again if the
    // grouping setting changed since); the index of all only when the batch's list is the whole list.
    const bool takePrepared = batch.prepared.has_value();
    if (takePrepared) {
        replace.kindLists = std::move(batch.prepared->kindLists);
        replace.kindListsGrouping = batch.prepared->groupingEnabled;
        for (auto& [mode, index] : batch.prepared->indexes)
            if (mode != FileFilterMode::allRecents || extras.empty()) replace.indexes.emplace(mode, std::move(index));
        if (extras.empty() && replace.indexes.contains(FileFilterMode::allRecents)) {
            replace.listedPaths = std::move(batch.prepared->allPaths);
            replace.allDistinct = true;
        }
    }
    std::optional<RecentsStore::ListIndex> batchAllIndex;  // the batch's own items only
    if (takePrepared && !extras.empty())
        if (auto it = batch.prepared->indexes.find(FileFilterMode::allRecents); it != batch.prepared->indexes.end())
            batchAllIndex = std::move(it->second);
    if (batchAllIndex) {
        // The batch's items are distinct (its index holds each path key once), and the kept ones
        // are none of them and distinct among themselves: the list is kept as it is, with its
        // paths, instead of being de-duplicated and its paths gathered again at the next save.
        std::unordered_set<std::string> extraKeys;
        bool distinct = true;
        for (const auto& url : extras) distinct = extraKeys.insert(pathKey(url)).second && distinct;
        if (distinct) {
            for (const auto& url : extras) batch.prepared->allPaths.insert(url.path());
            replace.listedPaths = std::move(batch.prepared->allPaths);
            replace.allDistinct = true;
        }
    }
    if (!changed) changed = kindListsChange(listState.state(), replace, headLength);
    listState.apply(std::move(replace));
    // The keys made for listed items the batch's keys lack are the ones they are listed under from
    // now on, as the live merge would remember them.
    liveKeys_.clear();
    liveKeysGeneration_ = listState.state().generation;
    if (takePrepared)
        for (auto& [key, value] : batch.prepared->extraKeys) liveKeys_.insert_or_assign(key, std::move(value));
    for (auto& [key, value] : extrasKeys) liveKeys_.insert_or_assign(key, std::move(value));
    if (batchAllIndex) warmAllIndex(std::move(*batchAllIndex), std::move(extrasListedKeys));
    for (auto mode : {FileFilterMode::allRecents, FileFilterMode::audio, FileFilterMode::images, FileFilterMode::video,
                      FileFilterMode::documents, FileFilterMode::folders})
        listState.apply(RecentsStore::SetReady{mode, true});
    if (changed || isManualRebuild) {
        recentsRefresher.set(!recentsRefresher.get());
        isManualRebuild = false;
    }
    if (!provisional) {
        if (saveListCache) {
            cacheSavedForCurrentSession = true;
            DispatchQueue::global(QoS::utility)->async(
                [cache = services_.persistentCache, all = std::move(savedList), lists = std::move(savedUnder)] {
                    cache->save(all, lists);
                });
        }
        if (listState.state().readyModes.contains(FileFilterMode::allRecents)) sendProgress(false, 0, "");
    }
    releaseOffMain(std::move(batch));
    if (!carriedFiles.empty()) dropCarriedFilesGone(std::move(carriedFiles));
}

void RecentsWatcher2::carryIntoKindLists(CategoryBatch& batch, const std::vector<URL>& carried) const {
    // The kind lists are cut from the batch's corpus, which lacks the carried items as its list of
    // all does: each goes into its kind's list too, where its key puts it, or a file just saved
    // would be in All Recents and not under its kind until the next batch.
    auto& cache = tileCache();
    const auto carry = [&](FileFilterMode mode, std::vector<URL>& list) {
        auto ofKind = RecentsStore::categoryList(mode, carried, batch.keys, false, cache, folderGrouping());
        if (ofKind.empty()) return;
        // An item the corpus has but its list of all filtered out may be in a kind list already.
        std::set<std::string, std::less<>> carriedPaths;
        for (const auto& url : ofKind) carriedPaths.insert(url.path());
        std::string own;
        for (const auto& url : list)
            if (auto it = carriedPaths.find(pathText(url, own)); it != carriedPaths.end()) carriedPaths.erase(it);
        std::erase_if(ofKind, [&](const URL& url) { return !carriedPaths.contains(url.path()); });
        if (ofKind.empty()) return;
        list = SortKey::mergeSorted(ofKind, list, batch.keys);
        // The batch's index describes its own items only.
        batch.prepared->indexes.erase(mode);
    };
    for (auto& [mode, list] : batch.prepared->kindLists) carry(mode, list);
    // The list of the kind shown, which the store takes over its kind list.
    if (batch.activeItems && batch.activeMode != FileFilterMode::allRecents) carry(batch.activeMode, *batch.activeItems);
}

void RecentsWatcher2::releaseOffMain(CategoryBatch batch) {
    // What the list state did not take (the builder's key and path sets, a batch not applied) is
    // freed on a worker: thousands of items and keys are freed in tens of milliseconds, which the
    // main thread need not spend.
    DispatchQueue::global(QoS::utility)->async([held = std::make_shared<CategoryBatch>(std::move(batch))]() mutable {
        held.reset();
    });
}

void RecentsWatcher2::dropCarriedFilesGone(std::vector<URL> files) {
    DispatchQueue::global(QoS::userInitiated)->async([weak = weakSelf(), files = std::move(files), exists = services_.fileExists] {
        std::unordered_set<std::string> gone;
        for (const auto& url : files) {
            std::string path = url.path();
            if (!(exists ? exists(path) : divodizara::exists(url))) gone.insert(std::move(path));
        }
        if (gone.empty()) return;
        DispatchQueue::main()->async([weak, gone = std::move(gone)] {
            auto self = weak.lock();
            if (!self) return;
            self->dropFromLists([&](const URL& url) { return gone.contains(url.path()); });
        });
    });
}

bool RecentsWatcher2::dropFromLists(const std::function<bool(const URL&)>& gone) {
    auto& listState = store();
    // In place, each list keeping its index: a removal while a burst is listed would otherwise
    // copy every list and make its index again at the next live pass.
    const bool listed = listState.erase(FileFilterMode::allRecents, gone) > 0;
    for (auto mode : {FileFilterMode::documents, FileFilterMode::images, FileFilterMode::audio, FileFilterMode::video,
                      FileFilterMode::folders})
        listState.erase(mode, gone);
    return listed;
}

}  // namespace lumbra
