// The drop engine (FileChunkedCopier) on 10,000 small files (4 KiB each, in one folder) and one
// large file (1 GiB), dropped together, against the coreutils command doing the same in the same
// run (its time is the "ref_ms" counter; "ratio" is engine / reference over the whole run and
// "worst_ratio" the worst single iteration):
//   same-volume move   vs `mv`     goal <= 1.2x   (both are renames)
//   cross-fs copy      vs `cp -r`  goal <= 1.3x   (disk to /dev/shm)
//   cross-device move  vs `mv`     goal <= 1.5x   (disk to /dev/shm; the engine flushes the copies
//                                                  before it removes the sources, mv does not)
// A clone is measured against `cp --reflink=always` only where the file system of the scratch
// folder supports reflinks; elsewhere that benchmark reports that it cannot be measured.
//
// LUMBRA_BENCH_TMP (default /tmp) is the scratch folder on disk, LUMBRA_BENCH_SHM (default
// /dev/shm) the second file system, LUMBRA_BENCH_LARGE_MIB (default 1024) the large file's size.
// Every file made is removed at the end. Caches are warm for both sides; `sync` runs (untimed)
// before every timed step so neither pays for the other's dirty pages.

#include "app/fileops/FileChunkedCopier.h"
#include "app/startup/EngineServices.h"
#include "bench/BenchHome.h"

#include "platform/core/URL.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using lumbra::FileChunkedCopier;

constexpr int smallFiles = 10000;
constexpr std::size_t smallSize = 4096;

std::string scratch(const char* variable, const char* fallback) {
    const char* base = std::getenv(variable);
    std::string pattern = std::string(base ? base : fallback) + "/lumbra-copy-bench-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return pattern;
}

std::string diskRoot() { return bench::tempRoot("copy-bench"); }

const std::string& shmRoot() {
    static const std::string root = scratch("LUMBRA_BENCH_SHM", "/dev/shm");
    return root;
}

std::int64_t largeBytes() {
    const char* n = std::getenv("LUMBRA_BENCH_LARGE_MIB");
    return std::int64_t(n ? std::max(1, std::atoi(n)) : 1024) << 20;
}

// The sources: <disk>/src/small/f00000..f09999 and <disk>/src/large.bin.
std::string sourceDir() { return diskRoot() + "/src"; }
std::string smallDir() { return sourceDir() + "/small"; }
std::string largeFile() { return sourceDir() + "/large.bin"; }

void makeSources() {
    fs::create_directories(smallDir());
    std::string block(smallSize, 'x');
    for (int i = 0; i < smallFiles; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "/f%05d", i);
        std::ofstream(smallDir() + name, std::ios::binary).write(block.data(), std::streamsize(block.size()));
    }
    std::string chunk(8u << 20, '\0');
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = char(i * 2654435761u >> 24);
    std::ofstream out(largeFile(), std::ios::binary);
    for (std::int64_t left = largeBytes(); left > 0; left -= std::int64_t(chunk.size()))
        out.write(chunk.data(), std::streamsize(std::min<std::int64_t>(left, std::int64_t(chunk.size()))));
}

std::int64_t totalBytes() { return std::int64_t(smallFiles) * std::int64_t(smallSize) + largeBytes(); }

// Runs a command (no shell) and waits for it; false when it did not exit with 0.
bool run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void settle() { ::sync(); }

// Empties a destination folder, keeping the folder.
void empty(const std::string& dir) {
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
}

// Puts the two sources back from `dir` (where a move left them) with plain renames or `mv`.
void restoreFrom(const std::string& dir) {
    if (!run({"mv", dir + "/small", dir + "/large.bin", sourceDir()})) std::abort();
}

std::vector<platform::URL> sourceURLs() {
    return {platform::URL::fileURLWithPath(smallDir(), true), platform::URL::fileURLWithPath(largeFile(), false)};
}

// One timed engine step; reports a failed run as a benchmark error.
bool engine(benchmark::State& state, const std::string& dest, bool move, double& ms) {
    const auto sources = sourceURLs();
    const auto folder = platform::URL::fileURLWithPath(dest, true);
    const auto start = Clock::now();
    auto result = FileChunkedCopier::shared().perform(sources, folder, move, totalBytes(),
                                                      std::vector<std::int64_t>{smallFiles * std::int64_t(smallSize), largeBytes()});
    ms = msSince(start);
    if (!result.complete() || result.operations.size() != 2 || !result.notRemoved.empty()) {
        state.SkipWithError(result.error ? result.error->localizedDescription().c_str() : "the engine's run was incomplete");
        return false;
    }
    return true;
}

struct Totals {
    double engine = 0, reference = 0, worst = 0;
    void add(double e, double r) {
        engine += e;
        reference += r;
        worst = std::max(worst, e / r);
    }
    void report(benchmark::State& state) const {
        const double n = double(state.iterations());
        state.counters["ref_ms"] = reference / n;
        state.counters["ratio"] = engine / reference;
        state.counters["worst_ratio"] = worst;
    }
};

// Times one engine step and one reference step into the same kind of destination; `after`
// undoes each (untimed).
template <typename After>
void compare(benchmark::State& state, const std::string& engineDest, const std::string& refDest, bool move,
             std::vector<std::string> refCommand, After after) {
    fs::create_directories(engineDest);
    fs::create_directories(refDest);
    Totals totals;
    for (auto _ : state) {
        settle();
        double e = 0;
        if (!engine(state, engineDest, move, e)) break;
        after(engineDest);
        settle();
        refCommand.push_back(refDest);
        const auto start = Clock::now();
        const bool ok = run(refCommand);
        const double r = msSince(start);
        refCommand.pop_back();
        if (!ok) {
            state.SkipWithError("the reference command failed");
            break;
        }
        after(refDest);
        state.SetIterationTime(e / 1e3);
        totals.add(e, r);
    }
    if (!state.error_occurred()) totals.report(state);
    fs::remove_all(engineDest);
    fs::remove_all(refDest);
}

void BM_SameVolumeMove(benchmark::State& state) {
    compare(state, diskRoot() + "/dst-engine", diskRoot() + "/dst-mv", true, {"mv", smallDir(), largeFile()},
            restoreFrom);
}
BENCHMARK(BM_SameVolumeMove)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_CrossFileSystemCopy(benchmark::State& state) {
    compare(state, shmRoot() + "/copy-engine", shmRoot() + "/copy-cp", false, {"cp", "-r", smallDir(), largeFile()},
            empty);
}
BENCHMARK(BM_CrossFileSystemCopy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_CrossDeviceMoveWithFlush(benchmark::State& state) {
    compare(state, shmRoot() + "/move-engine", shmRoot() + "/move-mv", true, {"mv", smallDir(), largeFile()},
            restoreFrom);
}
BENCHMARK(BM_CrossDeviceMoveWithFlush)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Whether the scratch folder's file system can share extents between files.
bool reflinksSupported() {
    const std::string a = diskRoot() + "/reflink-probe-a", b = diskRoot() + "/reflink-probe-b";
    std::ofstream(a) << "probe";
    const int in = ::open(a.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(b.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const bool ok = in >= 0 && out >= 0 && ::ioctl(out, FICLONE, in) == 0;
    if (in >= 0) ::close(in);
    if (out >= 0) ::close(out);
    fs::remove(a);
    fs::remove(b);
    return ok;
}

void BM_Clone(benchmark::State& state) {
    if (!reflinksSupported()) {
        state.SkipWithError("the scratch file system has no reflinks: a clone cannot be measured here");
        for (auto _ : state) {}
        return;
    }
    compare(state, diskRoot() + "/clone-engine", diskRoot() + "/clone-cp", false,
            {"cp", "-r", "--reflink=always", smallDir(), largeFile()}, empty);
}
BENCHMARK(BM_Clone)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    bench::useHome(diskRoot() + "/home");
    QApplication app(argc, argv);
    lumbra::startEngineServices();  // as the application brings the engine up
    makeSources();  // made before any timing
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    fs::remove_all(diskRoot());
    fs::remove_all(shmRoot());
    return 0;
}
