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
#include "app/noise/NoiseConfig.h"
#include "app/model/NoiseText.h"
#include "app/noise/RecentsFilter.h"
#include "app/sources/SpotlightPersistentCache.h"

#include "Divodizara/core/URLHelpers.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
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

}  // namespace

CategoryBatch RecentsWatcher2::makeBatchInBackground(const CorpusSnapshot& snapshot) {
    const auto started = std::chrono::steady_clock::now();
    std::vector<URL> working;
    if (!snapshot.isLoadedFromCache && !snapshot.initialStreamInProgress) working = services_.fixedItems();
    working.insert(working.end(), snapshot.corpus.begin(), snapshot.corpus.end());
    std::vector<URL> distinct;
    distinct.reserve(working.size());
    {
        std::unordered_set<URL> seen;
        for (auto& url : working)
            if (seen.insert(url).second) distinct.push_back(std::move(url));
    }

    earlyPartialPaint(distinct, snapshot.activeMode, snapshot.isLoadedFromCache);
    const auto capped = capCorpusByRecency(distinct);
    CategoryBatch batch =
        makeCategoryBatch(capped, snapshot.activeMode, snapshot.isLoadedFromCache, snapshot.initialStreamInProgress);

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
            // The look-back lives in the settings, which are read on the main thread.
            DispatchQueue::main()->async([weak = weakSelf()] {
                auto self = weak.lock();
                if (!self) return;
                const double days = self->config().spotlightDaysAnal.value();
                DispatchQueue::global(QoS::utility)->async([saveMeta = self->services_.saveColdMeta, days] { saveMeta(days); });
            });
        }
    }
    return batch;
}

void RecentsWatcher2::earlyPartialPaint(const std::vector<URL>& corpus, FileFilterMode activeMode, bool fromCache) {
    if (tileCache().initialLoadComplete()) return;
    if (corpus.size() <= coldCorpusThreshold) return;
    {
        std::lock_guard guard(earlyPaintLock_);
        if (didColdEarlyPaint_) return;
        didColdEarlyPaint_ = true;
    }
    const std::vector<URL> prefix(corpus.begin(), corpus.begin() + std::min(earlyPaintItems, corpus.size()));
    CategoryBatch batch = makeCategoryBatch(prefix, activeMode, fromCache, false);
    Log::perf().notice("early partial paint (cold first pass): %ld items from prefix %ld/%ld",
                       static_cast<long>(batch.all.size()), static_cast<long>(prefix.size()),
                       static_cast<long>(corpus.size()));
    DispatchQueue::main()->async([weak = weakSelf(), batch = std::move(batch)] {
        if (auto self = weak.lock()) self->applyBatch(batch, true);
    });
}

CategoryBatch RecentsWatcher2::makeCategoryBatch(const std::vector<URL>& corpus, FileFilterMode activeMode,
                                                 bool fromCache, bool provisional) const {
    RecentsFilter::Options options;
    if (!fromCache) {
        tileCache().fileTypeInfos(corpus);
        options.checkExistence = true;
        options.filterPackages = true;
        options.spareExtractedFolders = true;
    }
    CloudChurnWindows::update(corpus, tileCache());
    const NoiseConfig noise = NoiseConfig::current(config());
    const auto filtered = RecentsFilter::apply(corpus, options, noise, filterServices());
    std::vector<URL> cleaned;
    if (!filtered.empty())
        cleaned = AllRecentsCleaner::clean(GroupingDecider::applyPackRules(filtered, packRuleProviders()), tileCache());

    // Folders the pack rules or the cleaner put in place of corpus items get keys too.
    std::vector<URL> keyed = corpus;
    {
        std::unordered_set<std::string> corpusPaths;
        for (const auto& url : corpus) corpusPaths.insert(url.path());
        for (const auto& url : cleaned)
            if (url.hasDirectoryPath() && !corpusPaths.contains(url.path())) keyed.push_back(url);
    }
    CategoryBatch batch;
    batch.keys = SortKey::compute(keyed, platform::Date::now(), noise, true, sortKeyStores());
    batch.all = SortKey::sort(cleaned, batch.keys);
    batch.activeMode = activeMode;
    if (activeMode != FileFilterMode::allRecents)
        batch.activeItems =
            RecentsStore::categoryList(activeMode, corpus, batch.keys, config().categoryGroupingEnabled.value(),
                                       tileCache(), folderGrouping());
    batch.source = corpus;
    batch.provisional = provisional;
    return batch;
}

std::vector<URL> RecentsWatcher2::capCorpusByRecency(const std::vector<URL>& corpus) const {
    if (corpus.size() <= corpusCap) return corpus;
    std::vector<URL> kept;
    std::vector<std::pair<URL, platform::Date>> dated;
    auto& cache = tileCache();
    for (const auto& url : corpus) {
        const std::string key = pathKey(url);
        if (GroupingDecider::isPackFolder(key) || GroupingDecider::isLedgerHidden(key)) {
            kept.push_back(url);
            continue;
        }
        const std::string ext = noise::lowercased(url.pathExtension());
        if (ext == "xcodeproj" || ext == "xcworkspace") {
            kept.push_back(url);
            continue;
        }
        std::optional<platform::Date> date;
        {
            std::lock_guard guard(cache.lock());
            date = cache.displayDate(url);
        }
        if (!date) kept.push_back(url);
        else dated.emplace_back(url, *date);
    }
    const size_t m = kept.size();
    if (m > corpusCapAlwaysKeptMax || dated.size() <= corpusCap - m) return corpus;
    std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    const size_t room = corpusCap - m;
    std::vector<URL> result = std::move(kept);
    result.reserve(corpusCap);
    for (size_t i = 0; i < room; ++i) result.push_back(dated[i].first);
    const long cutoff = static_cast<long>(-dated[room - 1].second.timeIntervalSinceNow());
    Log::perf().notice(
        "corpus capped by recency: %ld -> %ld items (cap %ld; kept %ld grouped/undated + %ld recent; cutoff ~%lds ago)",
        static_cast<long>(corpus.size()), static_cast<long>(result.size()), static_cast<long>(corpusCap),
        static_cast<long>(m), static_cast<long>(room), cutoff);
    return result;
}

void RecentsWatcher2::applyBatch(const CategoryBatch& batch, bool provisional) {
    auto& listState = store();
    std::unordered_set<std::string> batchKeys, batchPaths;
    for (const auto& url : batch.all) {
        batchKeys.insert(pathKey(url));
        batchPaths.insert(url.path());
    }
    const platform::Date now = platform::Date::now();
    std::unordered_set<std::string> folderPrefixes;
    std::vector<URL> carried;
    // Items the list shows, the batch lacks, and the user touched within the last 300 s stay: a
    // batch built before a save must not make the saved file blink out.
    const auto& activity = this->activity();
    auto& cache = tileCache();
    for (const auto& url : listState.state().all) {
        const std::string key = pathKey(url);
        if (batchKeys.contains(key)) continue;
        if (now.timeIntervalSince(activity.activityDate(url, cache)) >= carryOverSeconds) continue;
        const bool isDir = divodizara::isDirectory(url);
        // A carried file must still exist: a batch built before its delete would bring it back.
        if (!isDir && !divodizara::exists(url)) continue;
        if (!isDir && batchPaths.contains(url.deletingLastPathComponent().path()) && GroupingDecider::isLedgerHidden(key))
            continue;
        carried.push_back(url);
        if (isDir) folderPrefixes.insert(url.path() + "/");
    }
    std::vector<URL> keep;
    for (const auto& url : carried) {
        if (!divodizara::isDirectory(url) && GroupingDecider::isLedgerHidden(pathKey(url))) {
            const std::string path = url.path();
            const bool underCarriedFolder = std::any_of(folderPrefixes.begin(), folderPrefixes.end(),
                                                        [&](const std::string& p) { return path.starts_with(p); });
            if (underCarriedFolder) continue;
        }
        keep.push_back(url);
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

    std::vector<URL> merged = batch.all;
    std::vector<URL> extras = std::move(keep);
    extras.insert(extras.end(), volumes.begin(), volumes.end());
    if (!extras.empty()) {
        SortKey::KeyMap keys = batch.keys;
        const NoiseConfig noise = NoiseConfig::current(config());
        for (auto& [key, value] : SortKey::compute(extras, now, noise, false, sortKeyStores())) keys.emplace(key, value);
        merged = SortKey::mergeSorted(SortKey::sort(extras, keys), batch.all, keys);
    }

    const auto& before = listState.state().all;
    const bool changed = before.size() != merged.size() || !headsEqual(before, merged, headLength);
    listState.apply(RecentsStore::ReplaceAll{merged, batch.source, batch.keys, batch.activeMode, batch.activeItems});
    for (auto mode : {FileFilterMode::allRecents, FileFilterMode::audio, FileFilterMode::images, FileFilterMode::video,
                      FileFilterMode::documents, FileFilterMode::folders})
        listState.mutableState().readyModes.insert(mode);
    if (changed || isManualRebuild) {
        recentsRefresher.set(!recentsRefresher.get());
        isManualRebuild = false;
    }
    if (!provisional) {
        if ((isRefreshing() || isLoadedFromCache) && !batch.all.empty() && !cacheSavedForCurrentSession) {
            cacheSavedForCurrentSession = true;
            DispatchQueue::global(QoS::utility)->async([cache = services_.persistentCache, all = batch.all] { cache->save(all); });
        }
        if (listState.state().readyModes.contains(FileFilterMode::allRecents)) sendProgress(false, 0, "");
    }
}

}  // namespace lumbra
