// The recents model's events over 50,000 recent items, each timed as the main-thread work it causes
// (the main queue drained, the manual clock moved past the 0.3 s search debounce), against a naive
// rebuild of the same event from the 50,000 items measured in the same run: the same predicates and
// caches, a full std::stable_sort by date and the first 2000.
//
//   keystroke:    a typed key during a search whose name query returns 50,000 hits: the typed-key
//                 handler, the debounce, the kind filter (documents), the cap, the one door and the
//                 publication.
//   kind switch:  all recents -> images -> documents -> video -> audio -> all recents, round.
//   scope switch: all -> 24 hours -> 7 days -> 30 days, round, over all recents.
//   clear search: the search text emptied after a search: the kind's list again.
//   same list:    the list state changed nothing the kind shows: the list rebuilt and found unchanged.
//   first index:  the first position lookup after a new displayed list (the last item's).
//
// Each event reports its median and 99th percentile ("median_ms", "p99_ms") and the naive
// rebuild's median and the ratio ("naive_median_ms", "ratio"). Goals: p99 within one 60 fps frame
// (16.7 ms) and a median at most 0.5x the naive rebuild.
//
// The fixture is a tree of bench/gen-tree (made in a temporary folder, or the tree named by
// LUMBRA_BENCH_TREE): its first 50,000 items in name order, dated over the last 90 days in a
// shuffled order, with the tile data cache warm for every item (file kinds and folders), so the
// timed events touch no disk except the item identities of index(of:) (cached after their first
// read, as in the application).

#include "bench/BenchHome.h"

#include "app/base/LBBus.h"
#include "app/base/SharedList.h"
#include "app/base/LBSignal.h"
#include "app/model/ItemID.h"
#include "app/pipeline/RecentsStore.h"
#include "app/viewmodel/RecentsModel.h"
#include "app/viewmodel/SearchResultKinds.h"
#include "app/startup/EngineServices.h"

#include "bench/RecentItemsTree.h"
#include "platform/basalt/SignalsService.h"
#include "platform/core/Clock.h"
#include "platform/dispatch/DispatchTesting.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

namespace fs = std::filesystem;
using lumbra::FileFilterMode;
using lumbra::RecentsModel;
using lumbra::RecentsTimeScope;
using platform::Date;
using platform::URL;

constexpr std::size_t kItems = 50000;
constexpr int kSamples = 200;
constexpr int kNaiveSamples = 40;

std::string g_tree;

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct Fixture {
    platform::ScopedManualClock clock;
    std::vector<URL> all;  // newest first
    std::unordered_map<std::string, Date> dates;
    // Two name-query answers of 50,000 items each, made once as the search service makes its
    // answer: publishing one then hands on the list, not a copy of it.
    lumbra::SharedList<URL> hitsA, hitsB;
    lumbra::RecentsStore store{[] { return false; }};
    platform::Published<bool> refresher{false};
    platform::Published<lumbra::SharedList<URL>> results;
    platform::Published<bool> searching{false};
    basalt::SignalsService signals;
    std::unique_ptr<RecentsModel> model;

    Fixture() {
        std::vector<URL> items = bench::recentItems(g_tree, kItems);
        std::mt19937 rng(7);
        std::shuffle(items.begin(), items.end(), rng);
        const Date now = clock->now();
        for (std::size_t i = 0; i < items.size(); ++i)
            dates[items[i].path()] = now - 90.0 * 86400.0 * double(i) / double(items.size());
        all = items;
        std::vector<URL> a = items, b = items;
        std::shuffle(a.begin(), a.end(), rng);
        std::shuffle(b.begin(), b.end(), rng);
        hitsA = std::move(a);
        hitsB = std::move(b);

        RecentsModel::Search search{[](const std::string&) {}, [] {}, &results, &searching};
        model = std::make_unique<RecentsModel>(RecentsModel::Services{
            &store, refresher.publisher(), search, [] { return std::vector<std::string>(); },
            [this](const URL& url) -> std::optional<Date> {
                auto found = dates.find(url.path());
                if (found == dates.end()) return std::nullopt;
                return found->second;
            },
            &signals});
        bench::fillListState(store, all);
        flip();
    }
    ~Fixture() {
        model.reset();
        settle();
    }
    static void settle() { platform::test::drainMainQueue(); }
    void flip() {
        refresher.set(!refresher.get());
        settle();
    }
    void reset() {
        model->filterStr.set("");
        model->recentsTimeScope.set(RecentsTimeScope::all);
        model->fileFilterMode.set(FileFilterMode::allRecents);
        settle();
    }
    // A search for `text` whose answer is `hits`.
    void search(const std::string& text, const lumbra::SharedList<URL>& hits) {
        model->filterStr.set(text);
        clock->advanceSeconds(0.31);
        settle();
        results.set(hits);
        settle();
    }

    // ---- The naive rebuild: every item tested, a full stable sort by date, the first 2000.
    std::vector<URL> naive(const std::vector<URL>& from, FileFilterMode mode, RecentsTimeScope scope) {
        std::vector<URL> kept = lumbra::filterSearchResults(from, mode);
        if (const auto lookBack = interval(scope)) {
            const Date cutoff = clock->now() - *lookBack;
            std::erase_if(kept, [&](const URL& url) { return dates.at(url.path()) < cutoff; });
        }
        // The sort key read once per item, then a stable sort on it.
        std::vector<std::pair<Date, const URL*>> keyed;
        keyed.reserve(kept.size());
        for (const auto& url : kept) keyed.emplace_back(dates.at(url.path()), &url);
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        std::vector<URL> shown;
        const std::size_t n = std::min(keyed.size(), std::size_t(RecentsModel::maxItems));
        shown.reserve(n);
        for (std::size_t i = 0; i < n; ++i) shown.push_back(*keyed[i].second);
        return shown;
    }
};

Fixture& fixture() {
    static Fixture* f = new Fixture();
    return *f;
}

// Runs `event` kSamples times (with `prepare` untimed before each) and `reference` kNaiveSamples
// times, and reports both.
template <typename Prepare, typename Event, typename Reference>
void measure(benchmark::State& state, Prepare prepare, Event event, Reference reference) {
    std::vector<double> samples, naive;
    for (auto _ : state) {
        for (int i = 0; i < kSamples; ++i) {
            prepare(i);
            const auto start = std::chrono::steady_clock::now();
            event(i);
            samples.push_back(msSince(start));
        }
        for (int i = 0; i < kNaiveSamples; ++i) {
            const auto start = std::chrono::steady_clock::now();
            reference(i);
            naive.push_back(msSince(start));
        }
        state.SetIterationTime(bench::percentile(samples, 0.5) / 1000.0);
    }
    const double median = bench::percentile(samples, 0.5);
    const double naiveMedian = bench::percentile(naive, 0.5);
    state.counters["median_ms"] = median;
    state.counters["p99_ms"] = bench::percentile(samples, 0.99);
    state.counters["naive_median_ms"] = naiveMedian;
    state.counters["ratio"] = median / naiveMedian;
}

void BM_KeystrokeDuringSearch(benchmark::State& state) {
    auto& f = fixture();
    f.reset();
    f.model->fileFilterMode.set(FileFilterMode::documents);
    Fixture::settle();
    f.search("re", f.hitsA);
    measure(
        state, [](int) {},
        [&](int i) {
            lumbra::LBBus::send(lumbra::LBSignal::Focus::SearchField{nullptr, i % 2 ? "p" : "o"});
            Fixture::settle();
            f.clock->advanceSeconds(0.31);
            Fixture::settle();
            f.results.set(i % 2 ? f.hitsA : f.hitsB);
            Fixture::settle();
        },
        [&](int i) {
            auto shown = f.naive(i % 2 ? f.hitsA : f.hitsB, FileFilterMode::documents, RecentsTimeScope::all);
            benchmark::DoNotOptimize(std::vector<URL>(shown));
        });
    f.reset();
}
BENCHMARK(BM_KeystrokeDuringSearch)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

constexpr FileFilterMode kKinds[] = {FileFilterMode::images, FileFilterMode::documents, FileFilterMode::video,
                                     FileFilterMode::audio, FileFilterMode::allRecents};

void BM_KindSwitch(benchmark::State& state) {
    auto& f = fixture();
    f.reset();
    measure(
        state, [](int) {},
        [&](int i) {
            f.model->fileFilterMode.set(kKinds[i % 5]);
            Fixture::settle();
        },
        [&](int i) { benchmark::DoNotOptimize(f.naive(f.all, kKinds[i % 5], RecentsTimeScope::all)); });
    f.reset();
}
BENCHMARK(BM_KindSwitch)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

constexpr RecentsTimeScope kScopes[] = {RecentsTimeScope::h24, RecentsTimeScope::d7, RecentsTimeScope::d30,
                                        RecentsTimeScope::all};

void BM_TimeScopeSwitch(benchmark::State& state) {
    auto& f = fixture();
    f.reset();
    measure(
        state, [](int) {},
        [&](int i) {
            f.model->recentsTimeScope.set(kScopes[i % 4]);
            Fixture::settle();
        },
        [&](int i) { benchmark::DoNotOptimize(f.naive(f.all, FileFilterMode::allRecents, kScopes[i % 4])); });
    f.reset();
}
BENCHMARK(BM_TimeScopeSwitch)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ClearSearch(benchmark::State& state) {
    auto& f = fixture();
    f.reset();
    f.model->recentsTimeScope.set(RecentsTimeScope::d30);
    Fixture::settle();
    measure(
        state, [&](int i) { f.search(i % 2 ? "rep" : "plan", i % 2 ? f.hitsA : f.hitsB); },
        [&](int) {
            f.model->filterStr.set("");
            Fixture::settle();
        },
        [&](int) { benchmark::DoNotOptimize(f.naive(f.all, FileFilterMode::allRecents, RecentsTimeScope::d30)); });
    f.reset();
}
BENCHMARK(BM_ClearSearch)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SameListAgain(benchmark::State& state) {
    auto& f = fixture();
    f.reset();
    measure(
        state, [](int) {}, [&](int) { f.flip(); },
        [&](int) {
            auto rebuilt = f.naive(f.all, FileFilterMode::allRecents, RecentsTimeScope::all);
            benchmark::DoNotOptimize(rebuilt == f.model->recentsDisplayed());
        });
    f.reset();
}
BENCHMARK(BM_SameListAgain)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FirstIndexAfterANewList(benchmark::State& state) {
    auto& f = fixture();
    f.reset();
    std::vector<URL> lists[2] = {f.naive(f.hitsA, FileFilterMode::allRecents, RecentsTimeScope::all),
                                 f.naive(f.hitsB, FileFilterMode::allRecents, RecentsTimeScope::all)};
    std::reverse(lists[1].begin(), lists[1].end());
    measure(
        state, [&](int i) { f.model->setRecentsDisplayed(lists[i % 2]); },
        [&](int i) { benchmark::DoNotOptimize(f.model->index(lumbra::ItemID(lists[i % 2].back()))); },
        [&](int i) {
            // The naive lookup walks the rebuilt list comparing identities.
            auto rebuilt = f.naive(f.all, FileFilterMode::allRecents, RecentsTimeScope::all);
            const lumbra::ItemID wanted(lists[i % 2].back());
            long at = -1;
            for (std::size_t k = 0; k < rebuilt.size(); ++k)
                if (lumbra::ItemID(rebuilt[k]) == wanted) {
                    at = long(k);
                    break;
                }
            benchmark::DoNotOptimize(at);
        });
    f.reset();
}
BENCHMARK(BM_FirstIndexAfterANewList)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // A private home, so the stores neither read nor write the user's files.
    std::string templ = (fs::temp_directory_path() / "lumbra-vm-bench-XXXXXX").string();
    if (!::mkdtemp(templ.data())) return 1;
    bench::useHome(templ);
    g_tree = bench::recentItemsTree(templ);
    if (g_tree.empty()) return 1;
    QCoreApplication app(argc, argv);
    lumbra::startEngineServices();  // as the application brings the engine up
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(templ);
    return 0;
}
