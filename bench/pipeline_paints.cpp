// The initial stream's paints: a stream of N results painted every 400 results, each paint
// handing the grid the whole prefix newest first. Two ways of making each paint's list:
// - every result so far typed, keyed and sorted again (the repaint's former cost, N²/800 keys);
// - StreamPaintOrder: only the results new since the last paint typed, keyed and sorted, then
//   merged into the kept order (N keys in all).
// The results are records in the tile cache (no file-system access), 2,000 folders, a tenth with
// a recorded activity. Items per second counts the stream's results.

#include "app/model/LBCollectionCache.h"
#include "app/model/FileActivityStore.h"
#include "app/noise/SortKey.h"
#include "app/noise/NoiseConfig.h"
#include "app/pipeline/StreamPaintOrder.h"
#include "app/startup/EngineServices.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <random>
#include <string>
#include <vector>

namespace {

using lumbra::SortKey;
using platform::Date;
using platform::URL;

constexpr std::size_t kPaintStep = 400;

struct Stream {
    std::vector<URL> urls;
    lumbra::NoiseConfig config = lumbra::NoiseConfig::make({}, std::vector<std::string>{});
    Date now = Date::now();
};

const Stream& stream() {
    static Stream* s = [] {
        auto* out = new Stream();
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> age(0, 150 * 86400.0);
        auto& cache = lumbra::LBCollectionCache::shared();
        const char* const extensions[] = {"txt", "png", "pdf", "md", "jpg", "mp4", "zip", "json"};
        for (int i = 0; i < 200000; ++i) {
            lumbra::RecentFile r;
            r.url = URL::fileURLWithPath("/home/bench/d" + std::to_string(i % 2000) + "/item" + std::to_string(i) + "." +
                                             extensions[i % 8],
                                         false);
            r.name = r.url.lastPathComponent();
            const Date added = out->now - age(rng);
            r.addedToDirectoryDate = added;
            r.fsCreationDate = added;
            r.contentModificationDate = added + 1.0;
            r.attributeChangeDate = added;
            cache.store(r);
            out->urls.push_back(r.url);
        }
        for (int i = 0; i < 20000; ++i)
            lumbra::FileActivityStore::shared().record(out->urls[std::size_t(i) * 10],
                                                       lumbra::FileActivityStore::ActivitySource::created,
                                                       out->now - age(rng) / 5);
        return out;
    }();
    return *s;
}

void BM_PaintsKeyingEveryResult(benchmark::State& state) {
    const auto& s = stream();
    const std::size_t n = std::size_t(state.range(0));
    for (auto _ : state) {
        std::size_t shown = 0;
        for (std::size_t end = kPaintStep; end <= n; end += kPaintStep) {
            const std::vector<URL> prefix(s.urls.begin(), s.urls.begin() + std::ptrdiff_t(end));
            lumbra::LBCollectionCache::shared().fileTypeInfos(prefix);
            shown = SortKey::sort(prefix, s.now, s.config).size();
        }
        benchmark::DoNotOptimize(shown);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PaintsKeepingTheOrder(benchmark::State& state) {
    const auto& s = stream();
    const std::size_t n = std::size_t(state.range(0));
    for (auto _ : state) {
        lumbra::StreamPaintOrder order;
        std::size_t shown = 0;
        for (std::size_t end = kPaintStep; end <= n; end += kPaintStep) {
            const std::vector<URL> fresh(s.urls.begin() + std::ptrdiff_t(end - kPaintStep),
                                         s.urls.begin() + std::ptrdiff_t(end));
            lumbra::LBCollectionCache::shared().fileTypeInfos(fresh);
            shown = order.extend(fresh, s.now, s.config).size();
        }
        benchmark::DoNotOptimize(shown);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_PaintsKeyingEveryResult)->Arg(4000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PaintsKeepingTheOrder)->Arg(4000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    lumbra::startEngineServices();  // as the application brings the engine up
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
