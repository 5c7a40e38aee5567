// The recent-file model against references measured in the same run: sort keys and sorting,
// the list state, item identities and the file-activity store, over 50,000 generated URLs in
// 2,000 folders with a warm tile data cache, 10,000 activities and 500 collapse overrides. No
// disk in the timed loops except where the reference itself is a disk call (statx).

#include "app/model/LBCollectionCache.h"
#include "app/model/FileActivityStore.h"
#include "app/model/GroupOverrideStore.h"
#include "app/model/ItemID.h"
#include "app/model/PathKey.h"
#include "app/pipeline/RecentsStore.h"
#include "app/noise/SortKey.h"
#include "app/noise/NoiseConfig.h"
#include "app/startup/EngineServices.h"
#include "platform/core/FileOps.h"
#include "platform/core/JSONCoding.h"
#include "bench/ThreadCpu.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using lumbra::SortKey;
using platform::Date;
using platform::URL;

constexpr int kURLs = 50000;
constexpr int kFolders = 2000;

struct Corpus {
    std::vector<URL> urls;
    SortKey::KeyMap keys;
    lumbra::NoiseConfig config;
    Date now = Date::now();
};

const char* const kExtensions[] = {"txt", "png", "pdf", "md", "jpg", "mp4", "zip", "json", "cpp", "mp3"};

Corpus& corpus() {
    static Corpus* c = [] {
        auto* out = new Corpus();
        const std::string base = "/home/bench/Projects";
        std::mt19937 rng(42);
        std::uniform_real_distribution<double> age(0, 90 * 86400.0);
        auto& cache = lumbra::LBCollectionCache::shared();
        for (int i = 0; i < kURLs; ++i) {
            const std::string folder = base + "/f" + std::to_string(i % kFolders);
            lumbra::RecentFile r;
            r.url = URL::fileURLWithPath(folder + "/item" + std::to_string(i) + "." + kExtensions[i % 10], false);
            r.name = r.url.lastPathComponent();
            const Date added = out->now - age(rng);
            r.addedToDirectoryDate = added;
            r.fsCreationDate = added;
            r.contentModificationDate = added + (i % 3 == 0 ? 30.0 : 1.0);
            r.attributeChangeDate = added;
            cache.store(r);
            out->urls.push_back(r.url);
        }
        // 10,000 activities.
        auto& activity = lumbra::FileActivityStore::shared();
        for (int i = 0; i < 10000; ++i)
            activity.record(out->urls[static_cast<std::size_t>(i * 5)], lumbra::FileActivityStore::ActivitySource::created,
                            out->now - age(rng) / 3);
        // 500 collapse overrides.
        lumbra::GroupOverrideStore::shared().state().access([&](auto& m) {
            for (int f = 0; f < 500; ++f)
                lumbra::GroupOverrideStore::setMode(m, lumbra::GroupOverride::Mode::alwaysCollapse,
                                                    base + "/f" + std::to_string(f * 4));
        });
        out->config = lumbra::NoiseConfig::make({}, std::vector<std::string>{});
        out->keys = SortKey::compute(out->urls, out->now, out->config, true);  // warms every cache
        return out;
    }();
    return *c;
}

// Figures: compute with badges plus sort (≤ 100 ms).
void BM_ComputeWithBadgesAndSort(benchmark::State& state) {
    auto& c = corpus();
    for (auto _ : state) {
        auto keys = SortKey::compute(c.urls, c.now, c.config, true);
        benchmark::DoNotOptimize(SortKey::sort(c.urls, keys));
    }
}
BENCHMARK(BM_ComputeWithBadgesAndSort)->Unit(benchmark::kMillisecond);

// The floor of the figure above, in the same run: the same 50,000 items, each with its date already
// at hand, put in order by a plain std::sort on the date alone (newest first).
using DatedItems = std::vector<std::pair<double, const URL*>>;

DatedItems datedItems(const Corpus& c) {
    DatedItems dated;
    dated.reserve(c.urls.size());
    for (const auto& url : c.urls) dated.emplace_back(c.keys.at(lumbra::pathKey(url)).date.timeIntervalSinceReferenceDate(), &url);
    return dated;
}

// One plain sort by date of a copy of the items, and the list of URLs it gives.
void plainSortByDate(const DatedItems& dated) {
    auto items = dated;
    std::sort(items.begin(), items.end(), [](const auto& p, const auto& q) { return p.first > q.first; });
    std::vector<URL> out;
    out.reserve(items.size());
    for (const auto& item : items) out.push_back(*item.second);
    benchmark::DoNotOptimize(out);
}

void BM_ReferencePlainSortByDate(benchmark::State& state) {
    const DatedItems dated = datedItems(corpus());
    for (auto _ : state) plainSortByDate(dated);
}
BENCHMARK(BM_ReferencePlainSortByDate)->Unit(benchmark::kMillisecond);

void BM_SortOnly(benchmark::State& state) {
    auto& c = corpus();
    for (auto _ : state) benchmark::DoNotOptimize(SortKey::sort(c.urls, c.keys));
}
BENCHMARK(BM_SortOnly)->Unit(benchmark::kMillisecond);

// Reference: a stable sort that looks both keys up on every comparison.
void BM_ReferenceSortLookingUpKeysPerComparison(benchmark::State& state) {
    auto& c = corpus();
    for (auto _ : state) {
        auto urls = c.urls;
        std::stable_sort(urls.begin(), urls.end(), [&](const URL& p, const URL& q) {
            return c.keys.at(lumbra::pathKey(q)) < c.keys.at(lumbra::pathKey(p));
        });
        benchmark::DoNotOptimize(urls);
    }
}
BENCHMARK(BM_ReferenceSortLookingUpKeysPerComparison)->Unit(benchmark::kMillisecond);

// Figures: replaceAll of 50,000 (≤ 8.3 ms); a stale images list over that source (≤ 16.7 ms).
void BM_StoreReplaceAll(benchmark::State& state) {
    auto& c = corpus();
    lumbra::RecentsStore store([] { return false; });
    for (auto _ : state) {
        // The pipeline hands its lists over; building them is not the store's work.
        state.PauseTiming();
        lumbra::RecentsStore::ReplaceAll batch{c.urls, c.urls, c.keys, lumbra::FileFilterMode::allRecents, {}};
        state.ResumeTiming();
        store.apply(std::move(batch));
    }
}
BENCHMARK(BM_StoreReplaceAll)->Unit(benchmark::kMillisecond);

void BM_StoreStaleImages(benchmark::State& state) {
    auto& c = corpus();
    lumbra::RecentsStore store([] { return false; });
    store.apply(lumbra::RecentsStore::ReplaceAll{c.urls, c.urls, c.keys, lumbra::FileFilterMode::allRecents, {}});
    for (auto _ : state) {
        state.PauseTiming();
        store.apply(lumbra::RecentsStore::SetReady{lumbra::FileFilterMode::images, false});
        ++store.mutableState().generation;  // stale again
        state.ResumeTiming();
        benchmark::DoNotOptimize(store.items(lumbra::FileFilterMode::images).size());
    }
}
BENCHMARK(BM_StoreStaleImages)->Unit(benchmark::kMillisecond);

// Figure: mergeSorted of 200 into 4,000 (≤ 0.33 ms).
void BM_MergeSorted200Into4000(benchmark::State& state) {
    auto& c = corpus();
    std::vector<URL> head(c.urls.begin(), c.urls.begin() + 4000), fresh(c.urls.begin() + 4000, c.urls.begin() + 4200);
    head = SortKey::sort(head, c.keys);
    fresh = SortKey::sort(fresh, c.keys);
    for (auto _ : state) benchmark::DoNotOptimize(SortKey::mergeSorted(head, fresh, c.keys));
}
BENCHMARK(BM_MergeSorted200Into4000)->Unit(benchmark::kMicrosecond);

// Figure: an identity of a cached path against one statx of it (≤ 0.25×).
std::string benchFile() {
    static std::string path = [] {
        std::string p = std::string(std::getenv("HOME")) + "/bench-id.txt";
        (void)platform::FileOps::writeFileAtomically(p, "x");
        return p;
    }();
    return path;
}
void BM_ItemIDCached(benchmark::State& state) {
    const URL url = URL::fileURLWithPath(benchFile(), false);
    (void)lumbra::ItemID(url);
    for (auto _ : state) benchmark::DoNotOptimize(lumbra::ItemID(url));
}
BENCHMARK(BM_ItemIDCached);

void BM_ReferenceStatx(benchmark::State& state) {
    const std::string path = benchFile();
    for (auto _ : state) benchmark::DoNotOptimize(platform::FileOps::attributes(path, platform::FileOps::FollowLinks::no));
}
BENCHMARK(BM_ReferenceStatx);

// Figures: loading 10,000 activities (≤ 1.5× a bare parse of the bytes); a save's copy.
std::string activityText() {
    static std::string text = lumbra::FileActivityStore::encodeFile(lumbra::FileActivityStore::shared().snapshot());
    return text;
}
void BM_ActivityDecode10000(benchmark::State& state) {
    corpus();
    const std::string text = activityText();
    for (auto _ : state) benchmark::DoNotOptimize(lumbra::FileActivityStore::decodeFile(text));
}
BENCHMARK(BM_ActivityDecode10000)->Unit(benchmark::kMillisecond);

void BM_ReferenceBareParse10000(benchmark::State& state) {
    corpus();
    const std::string text = activityText();
    for (auto _ : state) benchmark::DoNotOptimize(platform::parseJSON(text));
}
BENCHMARK(BM_ReferenceBareParse10000)->Unit(benchmark::kMillisecond);

// The copy a save takes under the lock, on the persist queue (the main thread only hands over).
void BM_ActivitySnapshot10000(benchmark::State& state) {
    corpus();
    auto& store = lumbra::FileActivityStore::shared();
    for (auto _ : state) benchmark::DoNotOptimize(store.snapshot());
}
BENCHMARK(BM_ActivitySnapshot10000)->Unit(benchmark::kMillisecond);

// The sort-key figure in one line: the median CPU time of five passes (keys with badges, then
// the sort) against the median of five plain sorts by date of the same items, alternating.
void printSortKeyFigure() {
    auto& c = corpus();
    const DatedItems dated = datedItems(c);
    std::vector<double> pass, floor;
    for (int run = 0; run < 5; ++run) {
        double start = bench::threadCpuMs();
        {
            auto keys = SortKey::compute(c.urls, c.now, c.config, true);
            benchmark::DoNotOptimize(SortKey::sort(c.urls, keys));
        }
        pass.push_back(bench::threadCpuMs() - start);
        start = bench::threadCpuMs();
        plainSortByDate(dated);
        floor.push_back(bench::threadCpuMs() - start);
    }
    std::sort(pass.begin(), pass.end());
    std::sort(floor.begin(), floor.end());
    std::printf("sort keys for %zu items (with badges, then sorted): %.1f ms CPU (median of 5); plain std::sort by "
                "date: %.1f ms; ratio %.2fx; goal <= 100 ms: %s\n",
                c.urls.size(), pass[2], floor[2], pass[2] / floor[2], pass[2] <= 100.0 ? "met" : "not met");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    // A private home, so the stores neither read nor write the user's files.
    std::string templ = (std::filesystem::temp_directory_path() / "lumbra-bench-XXXXXX").string();
    if (!::mkdtemp(templ.data())) return 1;
    ::setenv("HOME", templ.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (templ + "/.local/share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (templ + "/.config").c_str(), 1);
    QCoreApplication app(argc, argv);
    lumbra::startEngineServices();  // as the application brings the engine up
    benchmark::Initialize(&argc, argv);
    printSortKeyFigure();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(templ);
    return 0;
}
