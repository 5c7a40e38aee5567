#pragma once

// Metadata queries in the manner of Spotlight's MDQuery, on an own crawler (no index).
//
//   auto q = MetadataQuery::create(MetadataPredicate::dateWithinDays(MetadataAttribute::fsContentChangeDate, 150),
//                                  {MetadataAttribute::fsContentChangeDate});
//   q->setSearchScope({"/home/ann/Documents"});
//   q->setSortComparator([](const MetadataItem& a, const MetadataItem& b) { ... });
//   q->setDispatchQueue(DispatchQueue::make("spotlight.async", QoS::userInitiated));
//   q->setBatchingParameters({50, 100, 200, 300, 200, 100});
//   auto t = q->observeProgress([q] { q->disableUpdates(); read q->resultCount(), q->resultAtIndex(i); q->enableUpdates(); });
//   q->observeFinish(...); q->observeUpdate([](const MetadataQuery::Update& u) { ... });
//   q->execute(MetadataQuery::wantsUpdates);
//
// Gathering: execute() walks the scopes on several threads (DirectoryCrawler: getdents64 + statx
// with only the fields items carry, each entry named relative to its open folder; hidden entries
// skipped, links not followed, one file system per scope unless the scope itself is a mount
// point; the scope folders themselves are not results).
// Items that match the predicate (MetadataPredicate, evaluated against Clock::current().now() at
// execute) are gathered in batches: the first batch is handed over after firstMaxNum items or
// firstMaxMs after execute, later ones after progressMaxNum items or progressMaxMs after their first
// item (times on Clock::current(), so a manual clock holds time-cut batches until advanced).
// Each batch is merged into the result list on the query's queue, then the progress observers run
// there. When the walk is complete the last items come as one more batch (with its progress call),
// then the finish observers run.
//
// Results: one item per path, ordered by the sort comparator (a stable merge that tolerates
// comparators which answer "same" for incomparable items), else by the first sort attribute
// ascending (items without it last), else in gathering order. While updates are disabled
// (disableUpdates, nestable) the list and its indexes do not change: batches and updates wait and
// are applied, with their notifications, when updates are enabled again. Observers run on the
// query's queue, where the list only changes between observer calls.
//
// Live mode (execute(wantsUpdates)): a file-event stream (FSEventStream) over the scopes, started
// before the walk so nothing is missed, re-reads the paths it reports. Changes are gathered in
// batches of updateMaxNum items or updateMaxMs and applied after the gathering finished: a path
// that now matches and was not a result is added, a result whose dates or type changed is changed,
// a result that is gone or no longer matches is removed; the update observers get the three lists
// (removed items as they were). A folder moved or removed takes its results along; a folder moved
// in is walked. An overflow of the event stream walks the scope again and reports the difference.
// A live query also keeps the first-seen record (FirstSeenRecord) of paths moved in, or created on
// file systems without birth times, so their kMDItemDateAdded is the moment they appeared.
// Its file events are read on a queue of its own ("MetadataQuery.events", utility), one pass per
// batch of events: there the first-seen record is changed with that record's lock let go (see
// FirstSeenRecord.h), so an item made meanwhile on another thread (MetadataItem::forPath, the main
// thread's records) never waits for the pass. The query's own lock is held there across the pass
// over the results and the waiting changes that a folder's going makes, and a member called
// meanwhile (resultCount(), stop()) waits for it; stop() also waits for a batch's pass that is
// running (its event stream's stop() waits for the stream's handler).
//
// stop() ends gathering and live updates; results stay readable. Destroying the query stops it.
// All members may be called from any thread.
//
// Observers and stop(): stop() does not wait for the query's queue. An observer call already
// running there when stop() returns finishes (and one that the queue began just before stop() may
// still start its body); no observer call begins after the running block ends. Observers therefore
// capture shared or weak state (a weak_ptr to their owner, or the query's shared pointer), never a
// raw `this` of an owner that may be destroyed right after stop().

#include "platform_files_export.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/files/MetadataItem.h"
#include "platform/files/MetadataPredicate.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class PLATFORM_FILES_EXPORT MetadataQuery : public std::enable_shared_from_this<MetadataQuery> {
public:
    // Spotlight's batching record; times in milliseconds.
    struct BatchingParameters {
        size_t firstMaxNum = 50;
        int firstMaxMs = 100;
        size_t progressMaxNum = 200;
        int progressMaxMs = 300;
        size_t updateMaxNum = 200;
        int updateMaxMs = 100;
    };

    // Options of execute(): kMDQueryWantsUpdates keeps the query live after gathering.
    static constexpr unsigned wantsUpdates = 4;

    // Negative: a sorts before b; zero: same place; positive: a sorts after b.
    using Comparator = std::function<int(const MetadataItem& a, const MetadataItem& b)>;

    struct Update {
        std::vector<MetadataItemPtr> added;
        std::vector<MetadataItemPtr> changed;
        std::vector<MetadataItemPtr> removed;
    };

    using ObserverToken = uint64_t;

    static std::shared_ptr<MetadataQuery> create(MetadataPredicate predicate,
                                                 std::vector<MetadataAttribute> sortAttributes = {});
    ~MetadataQuery();

    // Configure before execute().
    void setSearchScope(std::vector<std::string> paths);
    void setSortComparator(Comparator comparator);
    void setDispatchQueue(DispatchQueuePtr queue);
    void setBatchingParameters(BatchingParameters parameters);
    // Walking threads (default: the processor count, 2 to 8).
    void setCrawlThreads(unsigned threads);

    // Observers run on the query's queue (a private serial queue unless one was set). A removed
    // observer is not called afterwards, nor is any observer after stop() (a call that
    // is running on the queue finishes).
    ObserverToken observeProgress(std::function<void()> observer);
    ObserverToken observeFinish(std::function<void()> observer);
    ObserverToken observeUpdate(std::function<void(const Update&)> observer);
    void removeObserver(ObserverToken token);

    // Starts gathering, asynchronously. False when already executed or stopped, or when no scope is
    // set.
    bool execute(unsigned options = 0);
    void stop();
    void disableUpdates();
    void enableUpdates();

    // A query that takes its initial results from another query instead of walking the scopes
    // itself (set before execute()). `source` is asked once, when the gathering begins (for a live
    // query, once its watches are in place); the query it names, if any, must run the same
    // predicate. This query waits for that one's gathering to end and takes its results as its own
    // gathering, in one batch (the items are shared, not copied). What changed between the source's
    // walk of a folder and this query's watches on it is not seen until it changes again. It walks
    // the scopes itself when the source names none, has other scopes, never executed, or was
    // stopped before its gathering ended.
    void setGatheringSource(std::function<std::shared_ptr<MetadataQuery>()> source);

    // With tracking on (set before execute()), the query also keeps the items each gathering batch
    // merged into the results, and takeGatheredItems() hands over those merged since the last call,
    // in result order: what a progress observer would find by rescanning every result for paths
    // it has not seen yet, without the rescan. Live updates are not tracked.
    void setTracksGatheredItems(bool on);
    std::vector<MetadataItemPtr> takeGatheredItems();

    size_t resultCount() const;
    // None when the index is out of range.
    MetadataItemPtr resultAtIndex(size_t index) const;
    std::vector<MetadataItemPtr> results() const;

    // Live changes read from the file system and not applied yet (they wait for their batch, for
    // the gathering to finish, or for updates to be enabled).
    size_t pendingChangeCount() const;

    bool isGathering() const;
    bool isStopped() const;
    const MetadataPredicate& predicate() const;
    const std::vector<MetadataAttribute>& sortAttributes() const;

    struct Impl;

private:
    MetadataQuery(MetadataPredicate predicate, std::vector<MetadataAttribute> sortAttributes);
    std::unique_ptr<Impl> impl_;
};

using MetadataQueryPtr = std::shared_ptr<MetadataQuery>;

}  // namespace platform
