#pragma once

// The recents query and its result stream: every file and folder of the watch list whose content
// creation, content change, file-system creation or added date lies within the last N days,
// newest content change first, delivered as an asynchronous stream of batches of new hits.
//
//   auto [stream, continuation] = SpotlightResultStream::make();
//   makeSpotlightResultStream(AsyncSpotlightConfig::fromConfig(Config::shared()), continuation);
//   while (auto batch = stream.next()) for (const auto& hit : *batch) use(hit.item, hit.url);
//
// - The query is the platform's metadata query (own crawler) with the sort attributes, batching
//   and one serial "spotlight.async" queue (user-initiated) per query. The predicate is built from
//   values; recentsPredicate() gives its text for logs and tests.
// - Each progress call yields the hits the query merged since the previous call, in result order,
//   after the result filter; each path once per stream. The finish notification yields the last
//   ones and ends the stream; the stream's on-termination hook stops the query and removes its
//   observers (also when the consumer stops early).
// - A missing watch list, or one whose folders are all gone, finishes the stream at once.
//
// Threads: the progress step, the filter and yielding run on the query's queue; the consumer
// iterates on its own thread. Nothing here is logged.

#include "platform/basalt/SignalsService.h"
#include "platform/core/URL.h"
#include "platform/files/MetadataItem.h"
#include "platform/files/MetadataPredicate.h"
#include "platform/files/MetadataQuery.h"
#include "platform/futures/AsyncStream.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lumbra {

class Config;

struct AsyncSpotlightConfig {
    int64_t days = 150;
    std::vector<std::string> watchList;    // folder paths, in stored order
    std::vector<std::string> ignoredExts;  // without the dot, as stored
    std::vector<std::string> ignoredDirs;
    std::vector<std::string> ignoredFiles;

    // A snapshot of the settings (look-back days truncated toward zero; a value that is not a finite
    // number, or beyond 100 years either way, counts as the default 150).
    static AsyncSpotlightConfig fromConfig(const Config& config);
};

struct AsyncMDResult {
    platform::MetadataItemPtr item;
    platform::URL url;
};

using SpotlightResultStream = platform::AsyncStream<std::vector<AsyncMDResult>>;

// "((kMDItemContentCreationDate >= $time.now(-150d)) || ... || (kMDItemDateAdded >= $time.now(-150d)))"
std::string recentsPredicate(int64_t days);
// The same predicate as a value, which is what the query runs.
platform::MetadataPredicate recentsPredicateValue(int64_t days);
// The eight sort attributes, content change date first.
const std::vector<platform::MetadataAttribute>& recentsSortAttributes();
// Newest content change first; equal dates compare as the same place.
int compareRecents(const platform::MetadataItem& a, const platform::MetadataItem& b);

// A configured, not yet executed query over the watch-list folders that exist; none when none does.
platform::MetadataQueryPtr makeRecentsQuery(int64_t days, const std::vector<std::string>& watchList);

// A recents query like makeRecentsQuery's, to run live. It takes the results of the stream started
// last for the same days instead of walking the folders a second time, when that stream was
// running as the query was made or started after it (see MetadataQuery::setGatheringSource; the
// query walks after all where the folders differ or the load was stopped early).
platform::MetadataQueryPtr makeLiveRecentsQuery(int64_t days, const std::vector<std::string>& watchList);

// Starts the query behind a stream; call once with the stream's continuation. Signals of live
// updates (none for this non-live query) go to `signals` (none: Basalt's service). The query hands
// over its batches and its end on `queue` (none: a serial "spotlight.async" of its own); until a
// block running there returns, the load has not ended.
void makeSpotlightResultStream(const AsyncSpotlightConfig& config, SpotlightResultStream::Continuation continuation,
                               basalt::SignalsService* signals = nullptr, platform::DispatchQueuePtr queue = nullptr);

// The same query over folders that appeared inside the watched ones while the list is live
// (`config.watchList`: those folders), so that what they hold is found as the next start's query
// finds it: the same predicate, walk rules, filter and order. It is no load: a live query made
// meanwhile never takes its results as its own gathering, and nothing of it is sent as a signal.
void makeFolderRecentsStream(const AsyncSpotlightConfig& config, SpotlightResultStream::Continuation continuation);

// The hits that survive, in order: not inside a media-library package, not hidden (sync
// placeholders excepted), not inside or equal to an ignored folder, not an ignored file, not
// ending in an ignored extension. Exact, case-sensitive string tests.
std::vector<AsyncMDResult> filterSpotlightResults(std::vector<AsyncMDResult> results,
                                                  const std::vector<std::string>& exts,
                                                  const std::vector<std::string>& dirs,
                                                  const std::vector<std::string>& files);

}  // namespace lumbra
