#include "platform/files/MetadataQuery.h"

#include "platform/core/Clock.h"
#include "platform/files/DirectoryCrawler.h"
#include "platform/files/FSEventStream.h"
#include "platform/files/FileStat.h"
#include "platform/files/FirstSeenRecord.h"
#include "platform/files/RecentlyUsedIndex.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <iterator>
#include <utility>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace platform {

namespace {

enum class Phase { idle, gathering, finished, stopped };
enum class Kind { progress, finish, update };

struct Scope {
    std::string path;
    uint64_t dev;
};

struct Observer {
    MetadataQuery::ObserverToken token;
    Kind kind;
    std::function<void()> plain;
    std::function<void(const MetadataQuery::Update&)> update;
};

// What the crawl visitor needs, fixed for one walk.
struct VisitContext {
    std::shared_ptr<const CompiledPredicate> predicate;
    std::shared_ptr<const FirstSeenRecord::Map> firstSeen;
};

std::string joinPath(const std::string& dir, std::string_view name) {
    std::string p;
    p.reserve(dir.size() + 1 + name.size());
    p.append(dir);
    if (p.empty() || p.back() != '/') p.push_back('/');
    p.append(name);
    return p;
}

void visitEntry(const VisitContext& ctx, const detail::DirectoryCrawler::Entry& e, std::vector<MetadataItemPtr>& out) {
    const CompiledPredicate& pred = *ctx.predicate;
    const bool nameHit = pred.hasNameTerms() && pred.matchesName(e.name);
    if (!nameHit && !pred.hasDateTerms()) return;
    MetadataItem::Stat st;
    if (!detail::statItem(e.dirfd, e.name.data(), st)) return;  // the name is NUL-terminated
    e.device = st.dev;
    if (st.dev != e.rootDevice) return;  // a mount point below the scope
    std::optional<Date> firstSeen;
    if (!ctx.firstSeen->empty()) {
        // Looked up through one buffer per thread: most entries are not in the record.
        thread_local std::string probe;
        probe.assign(e.dirPath);
        if (probe.empty() || probe.back() != '/') probe.push_back('/');
        probe.append(e.name);
        if (auto it = ctx.firstSeen->find(probe); it != ctx.firstSeen->end()) firstSeen = it->second;
    }
    auto answer = CompiledPredicate::Answer::no;
    if (!nameHit) {
        answer = pred.matchesDates(st, firstSeen);
        if (answer == CompiledPredicate::Answer::no) return;
    }
    std::string path = joinPath(e.dirPath, e.name);
    // Items that passed a date test get their extended attributes now, on the walking thread,
    // read relative to the open folder.
    if (answer == CompiledPredicate::Answer::yes) {
        out.push_back(std::make_shared<MetadataItem>(std::move(path), st, firstSeen, e.dirfd));
        return;
    }
    auto item = std::make_shared<MetadataItem>(std::move(path), st, firstSeen);
    if (answer == CompiledPredicate::Answer::needItem && !pred.matchesDates(*item)) return;
    if (answer != CompiledPredicate::Answer::no) item->loadExtendedAttributes();
    out.push_back(std::move(item));
}

std::string parentOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool isBelow(const std::string& path, const std::string& dir) {
    if (dir == "/") return path.size() > 1 && path.front() == '/';
    return path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '/';
}

}  // namespace

struct MetadataQuery::Impl {
    std::weak_ptr<MetadataQuery> self;
    const MetadataPredicate predicate;
    const std::vector<MetadataAttribute> sortAttributes;

    // ---- state on `m` ---------------------------------------------------------------------------
    mutable std::mutex m;
    std::vector<std::string> scopePaths;
    Comparator comparator;
    DispatchQueuePtr queue;
    BatchingParameters batching;
    unsigned crawlThreads = detail::DirectoryCrawler::defaultThreadCount();
    Phase phase = Phase::idle;
    bool live = false;
    int disabled = 0;
    std::vector<MetadataItemPtr> results;
    std::unordered_map<std::string_view, const MetadataItem*> byPath;  // keys view the paths of items in `results`
    std::vector<std::vector<MetadataItemPtr>> heldBatches;
    // Items merged since the last takeGatheredItems(), in result order (when tracked).
    bool tracksGathered = false;
    std::vector<MetadataItemPtr> gathered;
    bool finishHeld = false;
    bool updatesDeferred = false;
    std::vector<Observer> observers;
    ObserverToken nextToken = 1;
    std::vector<Scope> scopes;
    std::unique_ptr<detail::DirectoryCrawler> crawler;
    std::unique_ptr<FSEventStream> stream;
    DispatchQueuePtr eventQueue;
    VisitContext visit;
    // Names the query whose results stand in for this one's walk (asked once).
    std::function<std::shared_ptr<MetadataQuery>()> gatheringSource;
    // Set when the gathering ran to its end (not when it was stopped halfway).
    bool gatheringComplete = false;
    // Queries waiting for this one's gathering to end, to take its results.
    std::vector<std::weak_ptr<MetadataQuery>> followers;

    // ---- gathering intake (crawl threads) on `in` -------------------------------------------------
    std::mutex in;
    std::vector<MetadataItemPtr> incoming;
    bool firstCut = false;
    bool windowOpen = false;
    uint64_t windowGen = 0;

    // ---- live changes on `cm` (m may be held when taking cm, never the other way round) ---------
    std::mutex cm;
    std::vector<std::pair<std::string, MetadataItemPtr>> pending;  // null item: gone or no match
    std::unordered_map<std::string, size_t> pendingIndex;
    bool updateWindowOpen = false;
    uint64_t updateGen = 0;

    Impl(MetadataPredicate p, std::vector<MetadataAttribute> s) : predicate(std::move(p)), sortAttributes(std::move(s)) {}

    // ---- ordering -------------------------------------------------------------------------------

    int compare(const MetadataItem& a, const MetadataItem& b) const {
        if (comparator) return comparator(a, b);
        if (sortAttributes.empty()) return 0;
        const auto va = a.attribute(sortAttributes.front());
        const auto vb = b.attribute(sortAttributes.front());
        const bool ma = std::holds_alternative<std::monostate>(va), mb = std::holds_alternative<std::monostate>(vb);
        if (ma || mb) return ma == mb ? 0 : (ma ? 1 : -1);
        if (const auto* da = std::get_if<Date>(&va)) {
            const auto* db = std::get_if<Date>(&vb);
            if (!db || *da == *db) return 0;
            return *da < *db ? -1 : 1;
        }
        if (const auto* sa = std::get_if<std::string>(&va)) {
            const auto* sb = std::get_if<std::string>(&vb);
            if (!sb) return 0;
            return sa->compare(*sb) < 0 ? -1 : (*sa == *sb ? 0 : 1);
        }
        return 0;
    }
    bool ordered() const { return comparator || !sortAttributes.empty(); }

    // Bottom-up merge sort: stable, and only ever compares inside the ranges, so a comparator that
    // calls incomparable items "same" cannot make it misbehave.
    void sortItems(std::vector<MetadataItemPtr>& v) const {
        if (!ordered() || v.size() < 2) return;
        std::vector<MetadataItemPtr> tmp(v.size());
        for (size_t width = 1; width < v.size(); width *= 2) {
            for (size_t lo = 0; lo < v.size(); lo += 2 * width) {
                const size_t mid = std::min(lo + width, v.size()), hi = std::min(lo + 2 * width, v.size());
                size_t i = lo, j = mid, k = lo;
                while (i < mid && j < hi) tmp[k++] = compare(*v[j], *v[i]) < 0 ? std::move(v[j++]) : std::move(v[i++]);
                while (i < mid) tmp[k++] = std::move(v[i++]);
                while (j < hi) tmp[k++] = std::move(v[j++]);
            }
            v.swap(tmp);
        }
    }

    // Merges new items into the results (m held). Paths already present are skipped.
    void mergeResults(std::vector<MetadataItemPtr> batch) {
        // One look-up per item: a path already listed, or met earlier in the batch (overlapping
        // scopes), is not inserted again and leaves the batch.
        std::erase_if(batch, [&](const MetadataItemPtr& it) { return !byPath.emplace(it->path(), it.get()).second; });
        if (batch.empty()) return;
        if (tracksGathered) {
            // Kept in result order: the batches are merged here one by one, each sorted.
            if (!ordered() || gathered.empty()) {
                if (ordered()) sortItems(batch);
                gathered.insert(gathered.end(), batch.begin(), batch.end());
            } else {
                sortItems(batch);
                std::vector<MetadataItemPtr> both;
                both.reserve(gathered.size() + batch.size());
                std::merge(gathered.begin(), gathered.end(), batch.begin(), batch.end(), std::back_inserter(both),
                           [&](const MetadataItemPtr& a, const MetadataItemPtr& b) { return compare(*a, *b) < 0; });
                gathered.swap(both);
            }
        }
        if (!ordered()) {
            results.insert(results.end(), batch.begin(), batch.end());
            return;
        }
        sortItems(batch);
        // Each batch item goes after the equal and earlier results: found by binary search from
        // where the previous one went (a few comparisons per item rather than one per result).
        // Then the list grows in place and every run of results moves up once, from the back, so
        // no second list is allocated per batch.
        std::vector<size_t> pos(batch.size());
        size_t from = 0;
        for (size_t j = 0; j < batch.size(); ++j) {
            size_t lo = from, hi = results.size();
            while (lo < hi) {
                const size_t mid = lo + (hi - lo) / 2;
                if (compare(*batch[j], *results[mid]) < 0) hi = mid;
                else lo = mid + 1;
            }
            pos[j] = from = lo;
        }
        size_t end = results.size();
        results.resize(results.size() + batch.size());
        for (size_t j = batch.size(); j-- > 0;) {
            std::move_backward(results.begin() + long(pos[j]), results.begin() + long(end),
                               results.begin() + long(end + j + 1));
            results[pos[j] + j] = std::move(batch[j]);
            end = pos[j];
        }
    }

    // Takes the item out of the results and returns it.
    MetadataItemPtr removeResult(const MetadataItem* item) {
        byPath.erase(item->path());
        auto it = std::find_if(results.begin(), results.end(), [&](const MetadataItemPtr& p) { return p.get() == item; });
        if (it == results.end()) return nullptr;
        MetadataItemPtr out = std::move(*it);
        results.erase(it);
        return out;
    }

    void insertResult(MetadataItemPtr item) {
        byPath[item->path()] = item.get();
        size_t pos = results.size();
        if (ordered()) {
            for (size_t i = 0; i < results.size(); ++i)
                if (compare(*item, *results[i]) < 0) {
                    pos = i;
                    break;
                }
        }
        results.insert(results.begin() + long(pos), std::move(item));
    }

    // ---- notifications ---------------------------------------------------------------------------

    std::vector<Observer> observersOf(Kind kind) {
        std::vector<Observer> out;
        for (const auto& o : observers)
            if (o.kind == kind) out.push_back(o);
        return out;
    }
    bool stillObserving(ObserverToken t) {
        std::lock_guard lock(m);
        return phase != Phase::stopped &&
               std::any_of(observers.begin(), observers.end(), [&](const Observer& o) { return o.token == t; });
    }
    void notify(Kind kind, const Update* update = nullptr) {
        std::vector<Observer> obs;
        {
            std::lock_guard lock(m);
            obs = observersOf(kind);
        }
        for (const auto& o : obs) {
            if (!stillObserving(o.token)) continue;
            if (kind == Kind::update) o.update(*update);
            else o.plain();
        }
    }

    // Runs `fn(impl)` on the query's queue if the query still exists then. The queue is fixed
    // before execute(), so reading it needs no lock.
    template <class F>
    void onQueue(F&& fn) {
        queue->async([weak = self, fn = std::forward<F>(fn)]() mutable {
            if (auto s = weak.lock()) fn(*s->impl_);
        });
    }
    template <class F>
    void onQueueAfter(int ms, F&& fn) {
        queue->asyncAfter(DispatchTime::now() + milliseconds(std::max(0, ms)), [weak = self, fn = std::forward<F>(fn)]() mutable {
            if (auto s = weak.lock()) fn(*s->impl_);
        });
    }

    // ---- gathering -------------------------------------------------------------------------------

    size_t limitLocked() const { return std::max<size_t>(1, firstCut ? batching.progressMaxNum : batching.firstMaxNum); }
    int windowMsLocked() const { return firstCut ? batching.progressMaxMs : batching.firstMaxMs; }

    void openWindowLocked() {
        windowOpen = true;
        const uint64_t gen = ++windowGen;
        onQueueAfter(windowMsLocked(), [gen](Impl& impl) {
            std::lock_guard lock(impl.in);
            if (gen != impl.windowGen || !impl.windowOpen) return;
            impl.windowOpen = false;
            if (!impl.incoming.empty()) impl.cutLocked(impl.incoming.size());
        });
    }

    // Hands the first n incoming items over as one batch (in held).
    void cutLocked(size_t n) {
        std::vector<MetadataItemPtr> batch(std::make_move_iterator(incoming.begin()),
                                           std::make_move_iterator(incoming.begin() + long(n)));
        incoming.erase(incoming.begin(), incoming.begin() + long(n));
        firstCut = true;
        windowOpen = false;
        ++windowGen;
        onQueue([batch = std::move(batch)](Impl& impl) mutable { impl.applyBatch(std::move(batch)); });
    }

    void intake(std::vector<MetadataItemPtr>&& items) {
        std::lock_guard lock(in);
        for (auto& it : items) incoming.push_back(std::move(it));
        while (incoming.size() >= limitLocked()) cutLocked(limitLocked());
        if (!incoming.empty() && !windowOpen) openWindowLocked();
    }

    void crawlFinished() {
        std::lock_guard lock(in);
        if (!incoming.empty()) cutLocked(incoming.size());
        windowOpen = false;
        ++windowGen;
        onQueue([](Impl& impl) {
            impl.joinFinishedCrawl();
            impl.finishGathering();
        });
    }

    // The walk is over and its threads are returning: they are joined here, off their own threads,
    // so a query kept for its live updates or its results holds no finished thread unjoined.
    void joinFinishedCrawl() {
        std::unique_ptr<detail::DirectoryCrawler> done;
        {
            std::lock_guard lock(m);
            done = std::move(crawler);
        }
        done.reset();  // outside the lock, as stop() does
    }

    void applyBatch(std::vector<MetadataItemPtr> batch) {
        {
            std::lock_guard lock(m);
            if (phase == Phase::stopped) return;
            if (disabled > 0) {
                heldBatches.push_back(std::move(batch));
                return;
            }
            mergeResults(std::move(batch));
        }
        notify(Kind::progress);
    }

    void finishGathering() {
        bool flushUpdates = false;
        std::vector<std::weak_ptr<MetadataQuery>> waiting;
        std::vector<MetadataItemPtr> seed;
        {
            std::lock_guard lock(m);
            if (phase != Phase::gathering) return;
            // Batches held while updates were disabled come first: the drain that enabling
            // queued (behind this block) applies them, then finishes.
            if (disabled > 0 || !heldBatches.empty()) {
                finishHeld = true;
                return;
            }
            phase = Phase::finished;
            gatheringComplete = true;
            flushUpdates = updatesDeferred;
            updatesDeferred = false;
            waiting.swap(followers);
            if (!waiting.empty()) seed = results;
        }
        for (const auto& f : waiting)
            if (auto q = f.lock()) q->impl_->takeSeed(seed);
        notify(Kind::finish);
        if (flushUpdates) applyUpdates();
    }

    // Applies what waited while updates were disabled (on the queue).
    void drainHeld() {
        std::vector<std::vector<MetadataItemPtr>> held;
        bool finish, updates;
        {
            std::lock_guard lock(m);
            if (phase == Phase::stopped || disabled > 0) return;
            held.swap(heldBatches);
            for (auto& b : held) mergeResults(std::move(b));
            finish = finishHeld;
            finishHeld = false;
            updates = updatesDeferred && !finish;  // finishGathering applies them after the finish
            if (updates) updatesDeferred = false;
        }
        if (!held.empty()) notify(Kind::progress);
        if (finish) finishGathering();
        else if (updates) applyUpdates();
    }

    // ---- live updates ----------------------------------------------------------------------------

    void addChanges(std::vector<std::pair<std::string, MetadataItemPtr>>&& changes) {
        if (changes.empty()) return;
        std::lock_guard lock(cm);
        for (auto& [path, item] : changes) {
            auto it = pendingIndex.find(path);
            if (it != pendingIndex.end()) {
                pending[it->second].second = std::move(item);
            } else {
                pendingIndex.emplace(path, pending.size());
                pending.emplace_back(std::move(path), std::move(item));
            }
        }
        if (pending.size() >= std::max<size_t>(1, batching.updateMaxNum)) {
            updateWindowOpen = false;
            ++updateGen;
            onQueue([](Impl& impl) { impl.applyUpdates(); });
        } else if (!updateWindowOpen) {
            updateWindowOpen = true;
            const uint64_t gen = ++updateGen;
            onQueueAfter(batching.updateMaxMs, [gen](Impl& impl) {
                {
                    std::lock_guard lock(impl.cm);
                    if (gen != impl.updateGen) return;
                    impl.updateWindowOpen = false;
                }
                impl.applyUpdates();
            });
        }
    }

    void applyUpdates() {
        Update u;
        {
            std::lock_guard lock(m);
            if (phase == Phase::stopped) return;
            if (phase == Phase::gathering || disabled > 0) {
                updatesDeferred = true;
                return;
            }
            std::vector<std::pair<std::string, MetadataItemPtr>> changes;
            {
                std::lock_guard lock2(cm);
                changes.swap(pending);
                pendingIndex.clear();
            }
            std::vector<MetadataItemPtr> added;
            for (auto& [path, item] : changes) {
                auto it = byPath.find(path);
                if (item) {
                    if (it == byPath.end()) {
                        added.push_back(item);
                    } else if (!it->second->sameSnapshot(*item)) {
                        removeResult(it->second);
                        insertResult(item);
                        u.changed.push_back(item);
                    }
                } else if (it != byPath.end()) {
                    if (auto old = removeResult(it->second)) u.removed.push_back(std::move(old));
                }
            }
            u.added = added;
            mergeResults(std::move(added));
        }
        if (!u.added.empty() || !u.changed.empty() || !u.removed.empty()) notify(Kind::update, &u);
    }

    const Scope* scopeFor(const std::string& path) const {
        const Scope* best = nullptr;
        for (const auto& s : scopes)
            if ((path == s.path || isBelow(path, s.path)) && (!best || s.path.size() > best->path.size())) best = &s;
        return best;
    }

    static bool hiddenBelow(const Scope& s, const std::string& path) {
        const size_t start = s.path == "/" ? 1 : s.path.size() + 1;
        for (size_t i = start; i < path.size();) {
            if (path[i] == '.') return true;
            const auto slash = path.find('/', i);
            if (slash == std::string::npos) break;
            i = slash + 1;
        }
        return false;
    }

    VisitContext freshContext() {
        std::lock_guard lock(m);
        return {visit.predicate, FirstSeenRecord::shared().snapshot()};
    }

    // Walks `root` (a folder below a scope) on this thread and reports every match as a change.
    void walkInto(const std::string& root, std::vector<std::pair<std::string, MetadataItemPtr>>& changes,
                  std::unordered_set<std::string>* found = nullptr) {
        const VisitContext ctx = freshContext();
        std::vector<MetadataItemPtr> items;
        detail::DirectoryCrawler crawler(
            {root}, 1, [&ctx](const detail::DirectoryCrawler::Entry& e, std::vector<MetadataItemPtr>& out) { visitEntry(ctx, e, out); },
            [&items](std::vector<MetadataItemPtr>&& b) {
                for (auto& i : b) items.push_back(std::move(i));
            },
            nullptr);
        crawler.run();
        for (auto& i : items) {
            if (found) found->insert(i->path());
            changes.emplace_back(i->path(), std::move(i));
        }
    }

    // Folders found gone, each with its mark: one more than the count of the changes made before its
    // event (the latest when a folder is named twice).
    using GoneFolders = std::unordered_map<std::string_view, size_t>;

    // The latest mark of a folder gone above `path`, of the marks above `before` (none: 0).
    static size_t goneAbove(std::string_view path, const GoneFolders& gone, size_t before = 0) {
        size_t mark = 0;
        for (auto slash = path.rfind('/'); slash != std::string_view::npos && slash > 0; slash = path.rfind('/', slash - 1)) {
            if (auto it = gone.find(path.substr(0, slash)); it != gone.end() && it->second > before) mark = std::max(mark, it->second);
        }
        if (path.size() > 1 && path.front() == '/')
            if (auto it = gone.find("/"); it != gone.end() && it->second > before) mark = std::max(mark, it->second);
        return mark;
    }

    // Everything known below the gone folders goes: the results, and the changes not yet applied —
    // a file looked at just before its folder was renamed or moved away would otherwise be added
    // later under a path that no longer exists. Each removal stands in `changes` where its
    // folder's event was (a later change of the same path, made again meanwhile, still wins), and
    // takes of the batch's own changes only those before that event. One pass over the results
    // and the changes, however many folders went: a folder tree removed at once names each of its
    // folders, and a pass per folder over a big corpus held the queue for seconds.
    void removeBelow(const GoneFolders& gone, std::vector<std::pair<std::string, MetadataItemPtr>>& changes,
                     const std::unordered_set<std::string>* keep = nullptr) {
        if (gone.empty()) return;
        std::vector<std::pair<size_t, std::string>> goneBelow;  // (where in `changes`, path)
        const auto take = [&](const std::string& path, size_t before) {
            if (keep && keep->count(path)) return;
            if (const size_t mark = goneAbove(path, gone, before)) goneBelow.emplace_back(mark - 1, path);
        };
        {
            std::lock_guard lock(m);
            for (const auto& r : results) take(r->path(), 0);
            std::lock_guard lock2(cm);
            for (const auto& [path, item] : pending)
                if (item) take(path, 0);
        }
        for (size_t i = 0; i < changes.size(); ++i)
            if (changes[i].second) take(changes[i].first, i + 1);
        if (goneBelow.empty()) return;
        std::stable_sort(goneBelow.begin(), goneBelow.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::pair<std::string, MetadataItemPtr>> merged;
        merged.reserve(changes.size() + goneBelow.size());
        auto next = goneBelow.begin();
        for (size_t i = 0; i <= changes.size(); ++i) {
            for (; next != goneBelow.end() && next->first == i; ++next) merged.emplace_back(std::move(next->second), nullptr);
            if (i < changes.size()) merged.push_back(std::move(changes[i]));
        }
        changes.swap(merged);
    }

    void rescan(const Scope& scope, std::vector<std::pair<std::string, MetadataItemPtr>>& changes) {
        std::unordered_set<std::string> found;
        walkInto(scope.path, changes, &found);
        removeBelow(GoneFolders{{scope.path, changes.size() + 1}}, changes, &found);
    }

    void onEvents(const FSEventBatch& batch) {
        {
            std::lock_guard lock(m);
            if (phase == Phase::stopped) return;
        }
        RecentlyUsedIndex::shared().refreshIfChanged();
        const Date now = Clock::current().now();
        std::vector<std::pair<std::string, MetadataItemPtr>> changes;

        struct Probe {
            const FSEvent* event;
            const Scope* scope;
            bool exists;
            MetadataItem::Stat st;
            // A hidden item is never reported: only the half of a rename is kept, for the pairing
            // of the first-seen record below.
            bool hidden = false;
        };
        std::vector<Probe> probes;
        std::vector<const Scope*> rescans;
        for (const auto& e : batch) {
            const Scope* scope = scopeFor(e.path);
            if (!scope) continue;
            if (e.flags & (FSEventFlag::mustScanSubDirs | FSEventFlag::rootChanged)) {
                if (std::find(rescans.begin(), rescans.end(), scope) == rescans.end()) rescans.push_back(scope);
                continue;
            }
            if (e.path == scope->path) continue;
            const bool hidden = hiddenBelow(*scope, e.path);
            if (hidden && !(e.flags & FSEventFlag::itemRenamed)) continue;
            Probe p{&e, scope, false, {}, hidden};
            p.exists = detail::statItem(AT_FDCWD, e.path.c_str(), p.st) && p.st.dev == scope->dev;
            probes.push_back(p);
        }

        // The first-seen record: what moved in (or was made where no birth time is kept) appeared now.
        std::vector<std::pair<std::string, Date>> seen;
        std::vector<std::string> gone;
        for (size_t i = 0; i < probes.size(); ++i) {
            const Probe& p = probes[i];
            const auto flags = p.event->flags;
            if (flags & FSEventFlag::itemRenamed) {
                const bool pairNext = i + 1 < probes.size() && p.event->renameCookie != 0 &&
                                      probes[i + 1].event->renameCookie == p.event->renameCookie;
                if (pairNext) {
                    // A file renamed in its folder from a hidden name (an editor's temporary file
                    // saved onto the document) did not move in: its birth time says when it was made.
                    const Probe& q = probes[i + 1];
                    if (!q.exists || q.hidden) {
                        // Gone again already, or hidden.
                    } else if (parentOf(p.event->path) == parentOf(q.event->path)) {
                        FirstSeenRecord::shared().move(p.event->path, q.event->path);  // renamed in place
                    } else {
                        seen.emplace_back(q.event->path, now);  // moved to another folder
                    }
                    gone.push_back(p.event->path);
                    ++i;
                    continue;
                }
                if (p.hidden) continue;
                if (p.exists) seen.emplace_back(p.event->path, now);
                else gone.push_back(p.event->path);
            } else if ((flags & FSEventFlag::itemCreated) && p.exists && !p.st.btime) {
                seen.emplace_back(p.event->path, now);
            } else if ((flags & FSEventFlag::itemRemoved) && !p.exists) {
                gone.push_back(p.event->path);
            }
        }
        FirstSeenRecord::shared().forget(gone);
        FirstSeenRecord::shared().record(seen);

        const VisitContext ctx = freshContext();
        GoneFolders goneFolders;
        for (const auto& p : probes) {
            if (p.hidden) continue;
            const auto& path = p.event->path;
            const bool isDir = p.exists ? S_ISDIR(p.st.mode) : (p.event->flags & FSEventFlag::itemIsDir) != 0;
            if (isDir) {
                if (!p.exists) goneFolders[path] = changes.size() + 1;
                else if (p.event->flags & FSEventFlag::itemRenamed) walkInto(path, changes);
            }
            MetadataItemPtr item;
            if (p.exists) {
                std::optional<Date> firstSeen;
                if (auto it = ctx.firstSeen->find(path); it != ctx.firstSeen->end()) firstSeen = it->second;
                item = std::make_shared<MetadataItem>(path, p.st, firstSeen);
                const bool dateHit = ctx.predicate->matchesDates(*item);
                if (dateHit) item->loadExtendedAttributes();
                if (!dateHit && !ctx.predicate->matchesName(item->fileName())) item.reset();
            }
            changes.emplace_back(path, std::move(item));
        }
        removeBelow(goneFolders, changes);
        for (const Scope* s : rescans) rescan(*s, changes);
        addChanges(std::move(changes));
    }

    void startLive() {
        std::vector<std::string> paths;
        for (const auto& s : scopes) paths.push_back(s.path);
        std::weak_ptr<MetadataQuery> weak = self;
        auto s = FSEventStream::create(paths, 0.0, [weak](const FSEventBatch& b) {
            if (auto q = weak.lock()) q->impl_->onEvents(b);
        });
        if (s) {
            s->setDispatchQueue(eventQueue);
            s->start();
        }
        std::lock_guard lock(m);
        if (phase == Phase::stopped) return;  // `s` goes with this scope
        stream = std::move(s);
    }

    // The gathering: the source's results when it has or will have them for the same scopes, else
    // the walk.
    void startGathering() {
        std::function<std::shared_ptr<MetadataQuery>()> ask;
        std::vector<std::string> paths;
        {
            std::lock_guard lock(m);
            if (phase != Phase::gathering) return;
            ask = std::exchange(gatheringSource, {});
            for (const auto& s : scopes) paths.push_back(s.path);
        }
        const auto source = ask ? ask() : nullptr;
        if (!source || source.get() == self.lock().get() || !source->impl_->follow(self, paths)) startCrawl();
    }

    // Called on the source: true when `follower` gets this query's results, now or when its
    // gathering ends; false when it must walk for itself.
    bool follow(const std::weak_ptr<MetadataQuery>& follower, const std::vector<std::string>& theirScopes) {
        std::vector<MetadataItemPtr> seed;
        {
            std::lock_guard lock(m);
            if (scopes.size() != theirScopes.size() ||
                !std::equal(scopes.begin(), scopes.end(), theirScopes.begin(),
                            [](const Scope& s, const std::string& p) { return s.path == p; }))
                return false;
            if (phase == Phase::gathering) {
                followers.push_back(follower);
                return true;
            }
            if (!gatheringComplete) return false;  // never executed, or stopped halfway
            seed = results;
        }
        if (auto q = follower.lock()) q->impl_->takeSeed(std::move(seed));
        return true;
    }

    // The source's results arrive as this query's whole gathering: one batch, then the finish.
    void takeSeed(std::vector<MetadataItemPtr> items) {
        {
            std::lock_guard lock(in);
            incoming.insert(incoming.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
        }
        crawlFinished();
    }

    // The source stopped before its gathering ended: walk after all (on the event queue, or
    // the query's own when not live).
    void sourceAbandoned() {
        (eventQueue ? eventQueue : queue)->async([weak = self] {
            if (auto q = weak.lock()) q->impl_->startCrawl();
        });
    }

    void startCrawl() {
        std::vector<std::string> roots;
        VisitContext ctx;
        unsigned threads;
        {
            std::lock_guard lock(m);
            if (phase != Phase::gathering) return;
            for (const auto& s : scopes) roots.push_back(s.path);
            ctx = visit;
            threads = crawlThreads;
        }
        auto crawler = std::make_unique<detail::DirectoryCrawler>(
            roots, threads,
            [ctx](const detail::DirectoryCrawler::Entry& e, std::vector<MetadataItemPtr>& out) { visitEntry(ctx, e, out); },
            [this](std::vector<MetadataItemPtr>&& items) { intake(std::move(items)); }, [this] { crawlFinished(); });
        // Started under the lock, so stop() cannot take the crawler away half-started (the walking
        // threads never take this lock).
        std::lock_guard lock(m);
        if (phase != Phase::gathering) return;
        this->crawler = std::move(crawler);
        this->crawler->start();
    }
};

MetadataQuery::MetadataQuery(MetadataPredicate predicate, std::vector<MetadataAttribute> sortAttributes)
    : impl_(std::make_unique<Impl>(std::move(predicate), std::move(sortAttributes))) {}

std::shared_ptr<MetadataQuery> MetadataQuery::create(MetadataPredicate predicate, std::vector<MetadataAttribute> sortAttributes) {
    std::shared_ptr<MetadataQuery> q(new MetadataQuery(std::move(predicate), std::move(sortAttributes)));
    q->impl_->self = q;
    return q;
}

MetadataQuery::~MetadataQuery() { stop(); }

void MetadataQuery::setSearchScope(std::vector<std::string> paths) {
    std::lock_guard lock(impl_->m);
    if (impl_->phase == Phase::idle) impl_->scopePaths = std::move(paths);
}

void MetadataQuery::setSortComparator(Comparator comparator) {
    std::lock_guard lock(impl_->m);
    if (impl_->phase == Phase::idle) impl_->comparator = std::move(comparator);
}

void MetadataQuery::setDispatchQueue(DispatchQueuePtr queue) {
    std::lock_guard lock(impl_->m);
    if (impl_->phase == Phase::idle) impl_->queue = std::move(queue);
}

void MetadataQuery::setBatchingParameters(BatchingParameters parameters) {
    std::scoped_lock lock(impl_->m, impl_->in, impl_->cm);
    if (impl_->phase == Phase::idle) impl_->batching = parameters;
}

void MetadataQuery::setCrawlThreads(unsigned threads) {
    std::lock_guard lock(impl_->m);
    if (impl_->phase == Phase::idle) impl_->crawlThreads = std::max(1u, threads);
}

MetadataQuery::ObserverToken MetadataQuery::observeProgress(std::function<void()> observer) {
    std::lock_guard lock(impl_->m);
    const auto t = impl_->nextToken++;
    impl_->observers.push_back({t, Kind::progress, std::move(observer), nullptr});
    return t;
}

MetadataQuery::ObserverToken MetadataQuery::observeFinish(std::function<void()> observer) {
    std::lock_guard lock(impl_->m);
    const auto t = impl_->nextToken++;
    impl_->observers.push_back({t, Kind::finish, std::move(observer), nullptr});
    return t;
}

MetadataQuery::ObserverToken MetadataQuery::observeUpdate(std::function<void(const Update&)> observer) {
    std::lock_guard lock(impl_->m);
    const auto t = impl_->nextToken++;
    impl_->observers.push_back({t, Kind::update, nullptr, std::move(observer)});
    return t;
}

void MetadataQuery::removeObserver(ObserverToken token) {
    std::vector<Observer> dropped;  // destroyed outside the lock
    std::lock_guard lock(impl_->m);
    auto& obs = impl_->observers;
    for (auto it = obs.begin(); it != obs.end();) {
        if (it->token == token) {
            dropped.push_back(std::move(*it));
            it = obs.erase(it);
        } else {
            ++it;
        }
    }
}

bool MetadataQuery::execute(unsigned options) {
    auto& impl = *impl_;
    bool live;
    {
        std::lock_guard lock(impl.m);
        if (impl.phase != Phase::idle || impl.scopePaths.empty()) return false;
        for (auto p : impl.scopePaths) {
            while (p.size() > 1 && p.back() == '/') p.pop_back();
            struct stat st {};
            if (p.empty() || ::stat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
            impl.scopes.push_back({p, (uint64_t(major(st.st_dev)) << 32) | minor(st.st_dev)});
        }
        if (!impl.queue) impl.queue = DispatchQueue::make("MetadataQuery", QoS::userInitiated);
        impl.live = live = (options & wantsUpdates) != 0;
        impl.phase = Phase::gathering;
        RecentlyUsedIndex::shared().refreshIfChanged();
        impl.visit = {std::make_shared<CompiledPredicate>(impl.predicate, Clock::current().now()),
                      FirstSeenRecord::shared().snapshot()};
        if (live) impl.eventQueue = DispatchQueue::make("MetadataQuery.events", QoS::utility);
    }
    {
        std::lock_guard lock(impl.in);
        impl.openWindowLocked();
    }
    if (live) {
        // Watches first, then the walk, so nothing that changes during the walk is missed.
        std::weak_ptr<MetadataQuery> weak = impl.self;
        impl.eventQueue->async([weak] {
            if (auto q = weak.lock()) {
                q->impl_->startLive();
                q->impl_->startGathering();
            }
        });
    } else {
        impl.startGathering();
    }
    return true;
}

void MetadataQuery::stop() {
    std::unique_ptr<detail::DirectoryCrawler> crawler;
    std::unique_ptr<FSEventStream> stream;
    std::vector<std::weak_ptr<MetadataQuery>> waiting;
    {
        std::lock_guard lock(impl_->m);
        if (impl_->phase == Phase::stopped) return;
        impl_->phase = Phase::stopped;
        crawler = std::move(impl_->crawler);
        stream = std::move(impl_->stream);
        waiting.swap(impl_->followers);
    }
    for (const auto& f : waiting)
        if (auto q = f.lock()) q->impl_->sourceAbandoned();
    // Outside the lock: the walkers and the event handler take it on their way out.
    crawler.reset();
    stream.reset();
}

void MetadataQuery::disableUpdates() {
    std::lock_guard lock(impl_->m);
    ++impl_->disabled;
}

void MetadataQuery::enableUpdates() {
    bool drain = false;
    {
        std::lock_guard lock(impl_->m);
        if (impl_->disabled == 0) return;
        if (--impl_->disabled == 0 && impl_->phase != Phase::stopped)
            drain = !impl_->heldBatches.empty() || impl_->finishHeld || impl_->updatesDeferred;
    }
    if (drain) impl_->onQueue([](Impl& impl) { impl.drainHeld(); });
}

void MetadataQuery::setGatheringSource(std::function<std::shared_ptr<MetadataQuery>()> source) {
    std::lock_guard lock(impl_->m);
    if (impl_->phase == Phase::idle) impl_->gatheringSource = std::move(source);
}

void MetadataQuery::setTracksGatheredItems(bool on) {
    std::lock_guard lock(impl_->m);
    if (impl_->phase == Phase::idle) impl_->tracksGathered = on;
}

std::vector<MetadataItemPtr> MetadataQuery::takeGatheredItems() {
    std::lock_guard lock(impl_->m);
    return std::exchange(impl_->gathered, {});
}

size_t MetadataQuery::resultCount() const {
    std::lock_guard lock(impl_->m);
    return impl_->results.size();
}

MetadataItemPtr MetadataQuery::resultAtIndex(size_t index) const {
    std::lock_guard lock(impl_->m);
    return index < impl_->results.size() ? impl_->results[index] : nullptr;
}

std::vector<MetadataItemPtr> MetadataQuery::results() const {
    std::lock_guard lock(impl_->m);
    return impl_->results;
}

size_t MetadataQuery::pendingChangeCount() const {
    std::lock_guard lock(impl_->cm);
    return impl_->pending.size();
}

bool MetadataQuery::isGathering() const {
    std::lock_guard lock(impl_->m);
    return impl_->phase == Phase::gathering;
}

bool MetadataQuery::isStopped() const {
    std::lock_guard lock(impl_->m);
    return impl_->phase == Phase::stopped;
}

const MetadataPredicate& MetadataQuery::predicate() const { return impl_->predicate; }
const std::vector<MetadataAttribute>& MetadataQuery::sortAttributes() const { return impl_->sortAttributes; }

}  // namespace platform
