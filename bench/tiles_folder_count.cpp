// Counting a folder of 100,000 entries (99,000 empty files, 1,000 subfolders and 100 hidden files
// that are not counted) as a folder tile's count is made (FolderCountCache::countChildren), against
// `fdfind --max-depth 1` listing the same folder in the same run (spawn to exit, its lines piped
// back and counted; the "ref_ms" counter). Goal: <= 1.2x the reference ("ratio"). The counts must
// agree. LUMBRA_BENCH_TMP (default /tmp) holds the folder, removed at the end.

#include "app/cache/FolderCountCache.h"
#include "bench/BenchHome.h"
#include "bench/FdRun.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string folder() { return bench::tempRoot("count-bench"); }

void makeFolder() {
    for (int i = 0; i < 99000; ++i) {
        const std::string path = folder() + "/file-" + std::to_string(i) + ".dat";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) std::exit(1);
        ::close(fd);
    }
    for (int i = 0; i < 1000; ++i) fs::create_directory(folder() + "/folder-" + std::to_string(i));
    for (int i = 0; i < 100; ++i) {
        const int fd = ::open((folder() + "/.hidden-" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
    }
}

void BM_CountFolder(benchmark::State& state) {
    double engine = 0, reference = 0;
    std::int64_t counted = 0;
    std::size_t listed = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        counted = lumbra::FolderCountCache::countChildren(folder()).value_or(-1);
        const double e = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        const auto ref = bench::runFd({"fdfind", "--max-depth", "1", ".", folder()});
        state.SetIterationTime(e / 1e3);
        engine += e;
        reference += ref.ms;
        listed = ref.lines;
    }
    if (counted != std::int64_t(listed)) state.SkipWithError("the count and fd's listing differ");
    state.counters["count"] = double(counted);
    state.counters["ref_ms"] = reference / double(state.iterations());
    state.counters["ratio"] = engine / reference;
}
BENCHMARK(BM_CountFolder)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    makeFolder();  // made before any timing
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    fs::remove_all(folder());
    return 0;
}
