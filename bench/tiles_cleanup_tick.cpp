// One tick of the tile data cache's periodic cleanup (LBCollectionCache::cleanup, run every 5 s on
// the main thread) with 500 tile entries and 50,000 metadata records, 60 of them protected (the
// grid's visible and nearby items). Goal: <= 2 ms per tick, in both cases:
//   steady:   nothing is old enough to go (the usual tick);
//   evicting: 300 tiles were last asked for over a minute ago (the table is then trimmed to the
//             recent ones) and 10,000 records were stored over 30 minutes ago; the tick drops them.
// Time is the injectable manual clock, so "old" needs no waiting. The cache is refilled outside
// the timing before each evicting tick.

#include "app/model/LBCollectionCache.h"
#include "app/startup/EngineServices.h"

#include "platform/core/Clock.h"
#include "platform/core/URL.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unordered_set>

namespace {

using lumbra::LBCollectionCache;
using lumbra::RecentFile;
using platform::URL;

constexpr int tiles = 500;
constexpr int records = 50000;
constexpr int protectedCount = 60;

class StillPreview : public lumbra::TilePreview {
public:
    void loadThumbnail(int) override {}
    void cancelLoad() override {}
};

std::string pathOf(int i) { return "/home/user/Documents/project-" + std::to_string(i % 97) + "/file-" + std::to_string(i) + ".txt"; }

RecentFile record(const std::string& path) {
    RecentFile f;
    f.url = URL::fileURLWithPath(path, false);
    f.name = f.url.lastPathComponent();
    return f;
}

// Fills the cache: records (the first `oldRecords` stored 31 minutes before the rest), then tiles
// (the first `oldTiles` asked for 2 minutes before the rest); the first 60 paths are protected.
void fill(LBCollectionCache& cache, platform::ScopedManualClock& clock, int oldRecords, int oldTiles) {
    for (int i = 0; i < oldRecords; ++i) cache.setMeta(record(pathOf(i)), URL::fileURLWithPath(pathOf(i), false));
    if (oldRecords) clock->advanceSeconds(31 * 60);
    for (int i = oldRecords; i < records; ++i) cache.setMeta(record(pathOf(i)), URL::fileURLWithPath(pathOf(i), false));
    for (int i = 0; i < oldTiles; ++i) cache.item(URL::fileURLWithPath(pathOf(i), false));
    if (oldTiles) clock->advanceSeconds(120);
    for (int i = oldTiles; i < tiles; ++i) cache.item(URL::fileURLWithPath(pathOf(i), false));
    std::unordered_set<std::string> shown;
    for (int i = 0; i < protectedCount; ++i) shown.insert(URL::fileURLWithPath(pathOf(i), false).path());
    cache.setProtectedPaths(std::move(shown));
}

void prepare(LBCollectionCache& cache) {
    cache.setPreviewFactory([](const URL&) { return std::make_shared<StillPreview>(); });
}

void BM_CleanupTickSteady(benchmark::State& state) {
    platform::ScopedManualClock clock;
    LBCollectionCache cache;
    prepare(cache);
    fill(cache, clock, 0, 0);
    for (auto _ : state) cache.cleanup();
    state.counters["tiles"] = double(cache.tileCount());
    state.counters["records"] = double(cache.metadataCount());
}
BENCHMARK(BM_CleanupTickSteady)->Unit(benchmark::kMillisecond);

void BM_CleanupTickEvicting(benchmark::State& state) {
    platform::ScopedManualClock clock;
    std::size_t tilesLeft = 0, recordsLeft = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto cache = std::make_unique<LBCollectionCache>();
        prepare(*cache);
        fill(*cache, clock, 10000, 300);
        state.ResumeTiming();
        cache->cleanup();
        state.PauseTiming();
        tilesLeft = cache->tileCount();
        recordsLeft = cache->metadataCount();
        cache.reset();
        state.ResumeTiming();
    }
    state.counters["tiles_left"] = double(tilesLeft);
    state.counters["records_left"] = double(recordsLeft);
}
BENCHMARK(BM_CleanupTickEvicting)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    lumbra::startEngineServices();  // as the application brings the engine up
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
