#include "app/sources/SpotlightResultStream.h"

#include "app/base/Config.h"
#include "app/base/LBSignal.h"
#include "app/model/ICloudPlaceholders.h"

#include "platform/basalt/Basalt.h"
#include "platform/basalt/FSstr.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/files/UTType.h"

#include <cmath>
#include <mutex>
#include <unordered_set>

namespace lumbra {

namespace {

using platform::MetadataAttribute;

std::vector<std::string> resultPaths(const std::vector<platform::URL>& urls) {
    std::vector<std::string> out;
    out.reserve(urls.size());
    for (const auto& u : urls) out.push_back(u.path());
    return out;
}

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string_view lastComponent(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The recents load started last, for a live query of the same days that takes its results
// rather than walking the same folders again. A live query takes a load that was running when it
// was made or one that started after that (not an older one, whose results may be stale by now).
// While live queries wait to ask, the load is held here, so that one which ended meanwhile can
// still hand its results over.
struct LatestLoad {
    std::mutex lock;
    uint64_t serial = 0;  // loads started so far; the latest is this one
    int64_t days = 0;
    bool running = false;  // its stream has not ended
    std::weak_ptr<platform::MetadataQuery> query;
    platform::MetadataQueryPtr held;
    size_t waiting = 0;  // live queries made and not yet asked
};

LatestLoad& latestLoad() {
    static auto* load = new LatestLoad;  // never destroyed: queries may ask during the exit
    return *load;
}

// One live query's claim: the loads it may take, and its place among the waiting ones.
struct LoadClaim {
    uint64_t madeAt = 0;
    bool loadRunning = false;
    bool asked = false;

    // Takes the claim out of the waiting ones (once); returns what the load record no longer holds.
    platform::MetadataQueryPtr settleLocked(LatestLoad& l) {
        if (asked) return nullptr;
        asked = true;
        return --l.waiting == 0 ? std::move(l.held) : nullptr;
    }
    ~LoadClaim() {
        platform::MetadataQueryPtr dropped;  // let go outside the lock
        auto& l = latestLoad();
        std::lock_guard hold(l.lock);
        dropped = settleLocked(l);
    }
};

std::vector<std::string> itemPaths(const std::vector<platform::MetadataItemPtr>& items) {
    std::vector<std::string> out;
    for (const auto& it : items)
        if (it && !it->path().empty()) out.push_back(it->path());
    return out;
}

// Owns the query of one stream: its observers and their removal.
class SpotlightQueryCoordinator : public std::enable_shared_from_this<SpotlightQueryCoordinator> {
public:
    SpotlightQueryCoordinator(platform::MetadataQueryPtr query, AsyncSpotlightConfig config,
                              SpotlightResultStream::Continuation continuation, basalt::SignalsService* signals)
        : query_(std::move(query)), config_(std::move(config)), continuation_(std::move(continuation)),
          signals_(signals) {}
    ~SpotlightQueryCoordinator() { stop(); }

    void start() {
        std::weak_ptr<SpotlightQueryCoordinator> weak = weak_from_this();
        progressObserver_ = query_->observeProgress([weak] {
            if (auto self = weak.lock()) self->progress();
        });
        finishObserver_ = query_->observeFinish([weak] {
            if (auto self = weak.lock()) {
                self->progress();
                self->continuation_.finish();
            }
        });
        updateObserver_ = query_->observeUpdate([weak](const platform::MetadataQuery::Update& u) {
            if (auto self = weak.lock()) self->update(u);
        });
        query_->execute(0);
    }

    void stop() {
        std::lock_guard lock(stopMutex_);
        if (stopped_) return;
        stopped_ = true;
        query_->stop();
        for (auto token : {progressObserver_, finishObserver_, updateObserver_})
            if (token) query_->removeObserver(token);
    }

private:
    // The hits merged since the last call, in result order (linear: no rescan of earlier results).
    void progress() {
        query_->disableUpdates();
        auto items = query_->takeGatheredItems();
        query_->enableUpdates();
        if (items.empty()) return;
        std::vector<AsyncMDResult> batch;
        batch.reserve(items.size());
        for (auto& item : items) {
            if (!item || item->path().empty()) continue;
            // The item knows whether it is a folder: no second look at the disk per hit.
            auto url = platform::URL::fileURLWithPath(item->path(), item->isDirectory());
            batch.push_back(AsyncMDResult{std::move(item), std::move(url)});
        }
        batch = filterSpotlightResults(std::move(batch), config_.ignoredExts, config_.ignoredDirs, config_.ignoredFiles);
        if (!batch.empty()) continuation_.yield(std::move(batch));
    }

    void update(const platform::MetadataQuery::Update& u) {
        auto* signals = signals_;
        auto send = [signals](auto signal) {
            platform::DispatchQueue::main()->async([signals, signal = std::move(signal)] {
                (signals ? *signals : basalt::Basalt::signals()).send(signal);
            });
        };
        if (auto removed = itemPaths(u.removed); !removed.empty()) send(LBSignal::Recents::Deleted{std::move(removed)});
        if (auto changed = itemPaths(u.changed); !changed.empty())
            send(LBSignal::Recents::ModifiedAccumulated{std::move(changed)});
    }

    platform::MetadataQueryPtr query_;
    AsyncSpotlightConfig config_;
    SpotlightResultStream::Continuation continuation_;
    basalt::SignalsService* signals_;
    platform::MetadataQuery::ObserverToken progressObserver_ = 0, finishObserver_ = 0, updateObserver_ = 0;
    std::mutex stopMutex_;
    bool stopped_ = false;
};

}  // namespace

AsyncSpotlightConfig AsyncSpotlightConfig::fromConfig(const Config& config) {
    AsyncSpotlightConfig c;
    const double days = config.spotlightDaysAnal.value();
    c.days = std::isfinite(days) && std::fabs(days) <= 36500.0 ? int64_t(std::trunc(days)) : 150;
    c.watchList = resultPaths(config.watchList());
    c.ignoredExts = config.ignoredExtensions();
    c.ignoredDirs = resultPaths(config.ignoredDirs());
    c.ignoredFiles = resultPaths(config.ignoredFiles());
    return c;
}

std::string recentsPredicate(int64_t days) {
    const auto n = std::to_string(days);
    return "((kMDItemContentCreationDate >= $time.now(-" + n + "d)) || (kMDItemFSContentChangeDate >= $time.now(-" + n +
           "d)) || (kMDItemFSCreationDate >= $time.now(-" + n + "d)) || (kMDItemDateAdded >= $time.now(-" + n + "d)))";
}

platform::MetadataPredicate recentsPredicateValue(int64_t days) {
    using P = platform::MetadataPredicate;
    return P::dateWithinDays(MetadataAttribute::contentCreationDate, days) ||
           P::dateWithinDays(MetadataAttribute::fsContentChangeDate, days) ||
           P::dateWithinDays(MetadataAttribute::fsCreationDate, days) ||
           P::dateWithinDays(MetadataAttribute::dateAdded, days);
}

const std::vector<MetadataAttribute>& recentsSortAttributes() {
    static const std::vector<MetadataAttribute> attributes = {
        MetadataAttribute::fsContentChangeDate, MetadataAttribute::contentModificationDate,
        MetadataAttribute::dateAdded,           MetadataAttribute::attributeChangeDate,
        MetadataAttribute::fsCreationDate,      MetadataAttribute::lastUsedDate,
        MetadataAttribute::downloadedDate,      MetadataAttribute::contentCreationDate,
    };
    return attributes;
}

int compareRecents(const platform::MetadataItem& a, const platform::MetadataItem& b) {
    // Every item has a content change date (its mtime), so no pair is incomparable here.
    const auto da = a.fsContentChangeDate(), db = b.fsContentChangeDate();
    if (da == db) return 0;
    return da < db ? 1 : -1;
}

platform::MetadataQueryPtr makeRecentsQuery(int64_t days, const std::vector<std::string>& watchList) {
    std::vector<std::string> scope;
    for (const auto& p : watchList)
        if (basalt::FSstr(p).exist()) scope.push_back(p);
    if (scope.empty()) return nullptr;
    auto query = platform::MetadataQuery::create(recentsPredicateValue(days), recentsSortAttributes());
    if (!query) return nullptr;
    query->setSortComparator(compareRecents);
    query->setSearchScope(std::move(scope));
    query->setDispatchQueue(platform::DispatchQueue::make("spotlight.async", platform::QoS::userInitiated));
    query->setBatchingParameters({50, 100, 200, 300, 200, 100});
    return query;
}

platform::MetadataQueryPtr makeLiveRecentsQuery(int64_t days, const std::vector<std::string>& watchList) {
    auto query = makeRecentsQuery(days, watchList);
    if (!query) return nullptr;
    auto claim = std::make_shared<LoadClaim>();
    {
        auto& l = latestLoad();
        std::lock_guard hold(l.lock);
        claim->madeAt = l.serial;
        claim->loadRunning = l.running;
        if (++l.waiting == 1 && l.running) l.held = l.query.lock();
    }
    // Asked once the live query's watches are in place: the load that the same start began on
    // another queue may be walking still, or may have ended meanwhile.
    query->setGatheringSource([days, claim]() -> platform::MetadataQueryPtr {
        platform::MetadataQueryPtr load, dropped;
        {
            auto& l = latestLoad();
            std::lock_guard hold(l.lock);
            const bool fits = l.days == days && (l.serial > claim->madeAt || (l.serial == claim->madeAt && claim->loadRunning));
            if (fits) load = l.query.lock();
            dropped = claim->settleLocked(l);
        }
        return load;
    });
    return query;
}

namespace {

// The query behind a stream over the config's folders, or none (the stream is finished then).
platform::MetadataQueryPtr makeStreamQuery(const AsyncSpotlightConfig& config,
                                           SpotlightResultStream::Continuation& continuation) {
    auto query = config.watchList.empty() ? nullptr : makeRecentsQuery(config.days, config.watchList);
    if (!query) {
        continuation.finish();
        return nullptr;
    }
    query->setTracksGatheredItems(true);
    return query;
}

}  // namespace

void makeSpotlightResultStream(const AsyncSpotlightConfig& config, SpotlightResultStream::Continuation continuation,
                               basalt::SignalsService* signals, platform::DispatchQueuePtr queue) {
    auto query = makeStreamQuery(config, continuation);
    if (!query) return;
    if (queue) query->setDispatchQueue(std::move(queue));
    uint64_t serial = 0;
    platform::MetadataQueryPtr replaced;  // let go outside the lock
    {
        auto& l = latestLoad();
        std::lock_guard hold(l.lock);
        serial = ++l.serial;
        l.days = config.days;
        l.running = true;
        l.query = query;
        replaced = std::exchange(l.held, l.waiting > 0 ? query : nullptr);
    }
    const auto ended = [serial] {
        auto& l = latestLoad();
        std::lock_guard hold(l.lock);
        if (l.serial == serial) l.running = false;
    };
    // Before the coordinator's own observer, which ends the stream: whoever sees the end sees the
    // load ended.
    query->observeFinish(ended);
    auto coordinator = std::make_shared<SpotlightQueryCoordinator>(query, config, continuation, signals);
    coordinator->start();
    // The hook keeps the coordinator until the stream ends, then stops the query.
    continuation.setOnTermination([coordinator, ended] {
        coordinator->stop();
        ended();
    });
}

void makeFolderRecentsStream(const AsyncSpotlightConfig& config, SpotlightResultStream::Continuation continuation) {
    auto query = makeStreamQuery(config, continuation);
    if (!query) return;
    // No load: a live query never takes these few folders' results as its own gathering.
    auto coordinator = std::make_shared<SpotlightQueryCoordinator>(query, config, continuation, nullptr);
    coordinator->start();
    continuation.setOnTermination([coordinator] { coordinator->stop(); });
}

std::vector<AsyncMDResult> filterSpotlightResults(std::vector<AsyncMDResult> results,
                                                  const std::vector<std::string>& exts,
                                                  const std::vector<std::string>& dirs,
                                                  const std::vector<std::string>& files) {
    static const std::string_view packages[] = {".photoslibrary/", ".photolibrary/", ".musiclibrary/", ".tvlibrary/",
                                                ".aplibrary/"};
    std::vector<std::string> dirPrefixes;
    dirPrefixes.reserve(dirs.size());
    for (const auto& d : dirs) dirPrefixes.push_back(d + "/");
    const std::unordered_set<std::string> dirSet(dirs.begin(), dirs.end());
    const std::unordered_set<std::string> fileSet(files.begin(), files.end());
    std::vector<std::string> suffixes;
    suffixes.reserve(exts.size());
    for (const auto& e : exts) suffixes.push_back("." + e);

    std::erase_if(results, [&](const AsyncMDResult& r) {
        const std::string path = r.url.path();
        for (auto p : packages)
            if (path.find(p) != std::string::npos) return true;
        // Hidden means a name that starts with "." on Linux; no disk access needed.
        const auto name = lastComponent(path);
        if (!name.empty() && name.front() == '.' && !isICloudPlaceholderName(name)) return true;
        for (const auto& prefix : dirPrefixes)
            if (path.compare(0, prefix.size(), prefix) == 0) return true;
        if (dirSet.count(path) || fileSet.count(path)) return true;
        for (const auto& s : suffixes)
            if (endsWith(path, s)) return true;
        return false;
    });
    return results;
}

}  // namespace lumbra
