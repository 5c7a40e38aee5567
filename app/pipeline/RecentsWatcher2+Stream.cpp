// The recents query's consumers: the initial stream with its paints, and the end of both the
// initial stream and the background re-query (metadata stored, filtered, ordered).

#include "app/pipeline/RecentsWatcher2.h"

#include "app/base/Config.h"
#include "app/pipeline/RecentsStore.h"
#include "app/noise/SortKey.h"
#include "app/model/BundlePathChecker.h"
#include "app/model/PathKey.h"
#include "app/noise/NoiseConfig.h"
#include "app/noise/RecentsFilter.h"
#include "app/pipeline/StreamPaintOrder.h"

#include "Divodizara/core/Collections.h"
#include "Divodizara/core/URLHelpers.h"
#include "platform/dispatch/ExitQuiesce.h"
#include "platform/core/Clock.h"

#include <algorithm>
#include <unordered_set>

namespace lumbra {

using platform::DispatchQueue;
using platform::QoS;
using platform::URL;

namespace {

double absoluteNow() { return platform::Date::now().timeIntervalSinceReferenceDate(); }

}  // namespace

std::vector<RecentsWatcher2::MetaEntry> RecentsWatcher2::makeSpotlightMetaEntries(
    const std::vector<AsyncMDResult>& results, size_t from, size_t to) {
    to = std::min(to, results.size());
    std::vector<RecentsWatcher2::MetaEntry> entries;
    if (from >= to) return entries;
    entries.reserve(to - from);
    for (size_t i = from; i < to; ++i) {
        const auto& result = results[i];
        RecentFile file = result.item ? RecentFile(*result.item, result.url) : RecentFile(result.url);
        LBCollectionCache::FileTypeInfo type;
        type.isDirectory = file.isDirectory;
        const std::string path = result.url.path();
        // The noise rules' package test, as the tile cache's own, so that both agree.
        type.isPackage = type.isDirectory && path.find('.') != std::string::npos &&
                         (path.ends_with(".localized") || BundlePathChecker::isWorkspacePackage(path));
        // A folder keeps the folder type the tile cache gives it (the kind filters ask for it);
        // a file the type of its last extension.
        if (type.isDirectory) {
            type.mimeType = platform::UTType::forFileName(result.url.lastPathComponent(), true).identifier();
        } else if (auto ct = LBCollectionCache::contentType(path)) {
            type.mimeType = ct->identifier();
        }
        entries.emplace_back(std::move(file), std::move(type));
    }
    return entries;
}

std::vector<AsyncMDResult> RecentsWatcher2::consumeQuery(
    const AsyncSpotlightConfig& queryConfig, const QueryStarter& start,
    const std::function<void(const std::vector<AsyncMDResult>&)>& onBatch) {
    auto [stream, continuation] = SpotlightResultStream::make();
    // Kept where the end of the process finds it: the query's batches come through its own queue,
    // which stops running then, and nothing else would end the wait below.
    std::uint64_t id = 0;
    {
        std::lock_guard hold(queriesLock_);
        if (queriesStopped_) return {};
        id = ++nextQueryID_;
        runningQueries_.emplace(id, stream);
    }
    start(queryConfig, std::move(continuation));
    std::vector<AsyncMDResult> results;
    // Each path once. The set holds positions in `results`, hashed and compared by their paths,
    // so no path is copied for it (a load has tens of thousands).
    const auto hashPath = [&results](size_t i) {
        std::string own;
        return std::hash<std::string_view>()(pathText(results[i].url, own));
    };
    const auto samePath = [&results](size_t a, size_t b) {
        std::string ownA, ownB;
        return pathText(results[a].url, ownA) == pathText(results[b].url, ownB);
    };
    std::unordered_set<size_t, decltype(hashPath), decltype(samePath)> seen(0, hashPath, samePath);
    auto& cache = tileCache();
    while (auto batch = stream.next()) {
        const size_t recorded = results.size();
        for (auto& result : *batch) {
            results.push_back(std::move(result));
            if (!seen.insert(results.size() - 1).second) results.pop_back();
        }
        // The query's records are fresher than the held ones: they replace them; types are kept
        // where known. Stored here, batch by batch while the crawl goes on, rather than in one
        // pass over every hit after it.
        cache.upsertQueryRecords(makeSpotlightMetaEntries(results, recorded));
        if (onBatch) onBatch(results);
    }
    std::lock_guard hold(queriesLock_);
    runningQueries_.erase(id);
    return results;
}

void RecentsWatcher2::stopQueriesForExit() {
    std::map<std::uint64_t, SpotlightResultStream> running;
    {
        std::lock_guard hold(queriesLock_);
        queriesStopped_ = true;
        running.swap(runningQueries_);
    }
    // Outside the lock: cancelling runs each stream's end, which stops its query and joins its crawl.
    for (auto& [id, stream] : running) stream.cancel();
}

bool RecentsWatcher2::queriesStopped() const {
    std::lock_guard hold(queriesLock_);
    return queriesStopped_;
}

std::vector<URL> RecentsWatcher2::finishQueryResults(std::vector<AsyncMDResult> results,
                                                     const std::vector<URL>& prefix, bool ingest) {
    auto& cache = tileCache();
    std::vector<URL> list;
    list.reserve(prefix.size() + results.size());
    list.insert(list.end(), prefix.begin(), prefix.end());
    for (auto& result : results) list.push_back(std::move(result.url));
    results = {};
    const NoiseConfig noise = NoiseConfig::current(config());
    list = filterQueryHits(std::move(list), noise);

    // Applications installed lately stay listed although the query does not find them. (Most
    // loads have none: the list's paths are gathered only when there are some to look for.)
    const auto whitelisted = RecentsFilter::newAppWhitelist().snapshot();
    std::unordered_set<std::string> listed;
    if (!whitelisted.empty())
        for (const auto& url : list) listed.insert(url.path());
    for (const auto& path : whitelisted) {
        if (listed.contains(path)) continue;
        const URL app = URL::fileURLWithPath(path);
        if (!divodizara::exists(app)) continue;
        list.insert(list.begin(), app);
        listed.insert(path);
    }
    // A corpus made at the exit is not used: its filter and its keys stopped at the exit, and
    // nothing of it is kept.
    if (platform::isExiting()) return {};
    if (ingest) cache.ingest(list);
    // The list becomes the corpus, which every new save joins at its front.
    if (list.size() >= 2) {
        auto keys = SortKey::compute(list, platform::Date::now(), noise, false, sortKeyStores());
        if (platform::isExiting()) return {};
        list = SortKey::sort(list, keys);
    }
    leaveRoomForSaves(list);
    return list;
}

std::vector<URL> RecentsWatcher2::filterQueryHits(std::vector<URL> list, const NoiseConfig& noise) const {
    RecentsFilter::Options options;
    options.checkExistence = true;
    options.filterPackages = true;
    options.spareExtractedFolders = true;
    list = RecentsFilter::apply(std::move(list), options, noise, filterServices());
    divodizara::removeDuplicates(list);
    return list;
}

void RecentsWatcher2::startInitialStream(std::int64_t generation) {
    sendProgress(true, 0.1, "_");
    const bool manual = isManualRebuild;
    initialStreamInProgress = true;
    latestStreamGeneration_ = generation;
    const AsyncSpotlightConfig queryConfig = AsyncSpotlightConfig::fromConfig(config());
    DispatchQueue::global(QoS::userInitiated)->async([weak = weakSelf(), manual, generation, queryConfig] {
        auto self = weak.lock();
        if (!self) return;
        // The task holds the watcher while its query runs; its hops to the main queue hold it
        // weakly, so a watcher its owner let go (with the services it was given) is not called
        // back, and the task's own reference is let go on the main thread, where the watcher
        // lives. (A paint hop queued before that release may still find it: the owner's services
        // must outlive a drain of the main queue after letting it go, as the tests' fixture does.)
        const auto releaseOnMain = [&self] { DispatchQueue::main()->async([keep = std::move(self)] {}); };
        bool painted = false;
        size_t lastPaintCount = 0;
        double lastPaintTime = absoluteNow();
        StreamPaintOrder order(self->sortKeyStores());
        const auto onBatch = [&](const std::vector<AsyncMDResult>& results) {
            const size_t count = results.size();
            const double now = absoluteNow();
            size_t target = 0;
            if (!manual) {
                if (!painted && count >= firstPaintCount) target = std::min(count, firstPaintMax);
                else if (painted && count - lastPaintCount >= repaintCount && now - lastPaintTime >= repaintSeconds)
                    target = count;
            }
            if (target > 0) {
                // Each paint keys only what arrived since the last one (its records and types
                // stored as it arrived); the earlier results keep their place in the order kept
                // across paints.
                std::vector<URL> fresh;
                fresh.reserve(target - order.size());
                for (size_t i = order.size(); i < target; ++i) fresh.push_back(results[i].url);
                auto ordered = order.extend(fresh, platform::Date::now(), NoiseConfig::current(self->config()));
                DispatchQueue::main()->async([weak, ordered = std::move(ordered), generation]() mutable {
                    if (auto self = weak.lock()) self->paintFromStream(std::move(ordered), generation);
                });
                painted = true;
                lastPaintTime = now;
                lastPaintCount = count;
            }
            const double progress = std::min(static_cast<double>(count) / 5000.0, 0.9);
            DispatchQueue::main()->async([weak, progress] {
                if (auto self = weak.lock()) self->sendProgress(true, progress, "_");
            });
        };
        auto results = self->consumeQuery(queryConfig, self->services_.startQuery, onBatch);
        if (self->queriesStopped()) return releaseOnMain();  // the process ends: nothing to show
        auto corpus = self->finishQueryResults(std::move(results), {}, false);
        // A corpus made at the exit stopped part way: it is not shown.
        if (platform::isExiting()) return releaseOnMain();
        releaseOnMain();  // before the hop, so the hop finds the watcher only if its owner keeps it
        DispatchQueue::main()->async([weak, corpus = std::move(corpus), generation]() mutable {
            if (auto self = weak.lock()) self->finishInitialStream(std::move(corpus), generation);
        });
    });
}

void RecentsWatcher2::paintFromStream(std::vector<URL> corpus, std::int64_t generation) {
    // A stream overtaken by a newer load (watch list changed, forced rebuild) paints nothing.
    if (!generationIsCurrent(generation)) return;
    setCorpus(std::move(corpus));
}

void RecentsWatcher2::finishInitialStream(std::vector<URL> corpus, std::int64_t generation) {
    // The flag follows the latest stream, also one whose slot the watchdog gave to a newer load.
    if (generation == latestStreamGeneration_) initialStreamInProgress = false;
    if (!generationIsCurrent(generation)) return;  // the newer load owns the corpus and the slot
    if (corpus.empty()) {
        applyEmptyResult();
    } else {
        setCorpus(std::move(corpus));
        streamEndRevision_ = corpusRevision_;
    }
    store().apply(RecentsStore::SetReady{FileFilterMode::allRecents, true});
    releaseRefreshSlot(generation);
    sendProgress(false, 0, "");
    if (!isManualRebuild) {
        DispatchQueue::main()->asyncAfter(platform::DispatchTime::now() + streamFollowUpSeconds, [weak = weakSelf()] {
            if (auto self = weak.lock()) self->requeryInBackground();
        });
    }
}

}  // namespace lumbra
