// The recents watcher end to end over a tree of bench/gen-tree, with the real recents stream, the
// file-system watcher and the list state, all figures from one run:
//
//   bench_pipeline_live TREE [--saves 1000] [--renames 50] [--burst 5000] [--edits 500] [--days 150]
//                            [--burst-seconds 3]
//
// - initial load without a list cache: the watcher made → first paint (the list state first
//   non-empty) → all recents ready (the stream's end applied as a batch), against
//   `fdfind --no-ignore --changed-within DAYSd . TREE` plus the 0.2 s corpus debounce, and the
//   load's CPU time (every thread) against fd's; then 10 s idle: the CPU it used, the resident
//   memory settled and at its peak (again at the end of the run);
// - live saves: SAVES new text files saved in turn into the tree's visible top-level folders, with
//   write → ModifiedAccumulated on the main thread → the list state's all holds it →
//   the watcher's recentsRefresher toggles (p50/p99), how many were listed later than 1 s, and
//   the main thread's time per event from the handler's own "live FS event (main)" lines. The
//   file-system watcher gathers changes for a fixed 0.2 s window and the grid's flush waits
//   0.35 s; the write → callback latency of the platform's event stream is bench_files_live's
//   figure;
// - renames: RENAMES listed files of kinds whose edits count saved atomically (a temporary file
//   renamed onto the name, named in turn as GIO names it, ".goutputstream-XXXXXX", and as Qt does,
//   "name.XXXXXX"), with the rename signal (and the rename itself) → the file first in all, the
//   main thread's time per event and its longest block in the phase. These are saves of a person
//   at work, not an edit storm (100 activity records over 10 folders within 60 s, during which
//   clean files are ordered by their appearance): the phase waits until the saves before it have
//   left the storm's window and paces its own below the rule. Then the same files renamed in place
//   and back, with rename → listed under the new name;
// - burst: BURST new files in one new folder within a second, with EDITS appends to listed
//   files while the first key pass runs: whether every new file (or its pack folder) and every
//   edited file is listed, the time from the last write until the list settles, and the longest
//   time the main thread did not come back to its event loop (a 1 ms timer's largest lateness);
//   then the folder removed while listed: until it and its files are off the list, and the
//   longest block. The same again once the edit storm the first burst made has passed, the files
//   written evenly over BURST-SECONDS (as on a busy machine: the folder's walk comes first, then
//   the files arrive in many small windows inside it) and the edits after them (the edit storm
//   they start finds the files listed). A thread of the benchmark writes and removes these
//   files, as another program would, so the main thread's block and its CPU (the phase's whole
//   main-thread CPU is printed too) are the application's work alone.
// The program runs in a temporary HOME and XDG tree, so settings and caches never touch the
// user's files. A tree whose old files are old in every timestamp (as in a real home) is made by
// bench/gen-image; a tree of bench/gen-tree made in place is recent in its change times.

#include "bench/BenchHome.h"

#include "bench/FdRun.h"
#include "bench/ThreadCpu.h"

#include "app/base/Config.h"
#include "app/base/LBBus.h"
#include "app/base/LBSignal.h"
#include "app/model/BurstDetector.h"
#include "app/model/LBCollectionCache.h"
#include "app/model/TrustedEdits.h"
#include "app/pipeline/RecentsStore.h"
#include "app/pipeline/RecentsWatcher2.h"
#include "app/startup/EngineServices.h"

#include "platform/basalt/Basalt.h"
#include "platform/basalt/SignalsService.h"
#include "platform/core/Logger.h"
#include "platform/dispatch/ExitQuiesce.h"
#include "platform/reactive/Cancellable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

using namespace lumbra;
using Steady = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

double ms(Steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// This process's CPU time so far (every thread), user + system, in seconds.
double cpuSeconds() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Resident memory now and at its peak, in MB.
double residentMB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1048576.0;
}
double peakResidentMB() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Lets the event loop run for `seconds` without polling from here, so that what the process does
// meanwhile is its own work only.
void idleFor(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[i];
}

// Runs the main thread's event loop until `done` holds or `seconds` pass; whether it held.
bool runUntil(const std::function<bool()>& done, double seconds) {
    const auto end = Steady::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (Steady::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // A short pause instead of spinning: `done` is looked at again within about 0.2 ms.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// The largest lateness of a 1 ms timer on the main thread while it runs: how long the main thread
// stayed away from its event loop at most. On a loaded machine that also counts the waits for a
// core, so the most CPU the main thread used between two of the timer's ticks is kept too: the
// longest stretch of its own work.
class MainThreadWatch {
public:
    MainThreadWatch() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const double gap = static_cast<double>(clock_.nsecsElapsed()) / 1e6;
            clock_.restart();
            const double cpu = bench::threadCpuMs();
            longest_ = std::max(longest_, gap - 1.0);
            longestCpu_ = std::max(longestCpu_, cpu - cpuAtTick_);
            cpuAtTick_ = cpu;
        });
    }
    void start() {
        longest_ = longestCpu_ = 0;
        cpuAtTick_ = bench::threadCpuMs();
        clock_.start();
        timer_.start();
    }
    double stop() {
        timer_.stop();
        return longest_;
    }
    // The most CPU the main thread used between two ticks, until the last stop().
    double longestCpu() const { return longestCpu_; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    double longest_ = 0, longestCpu_ = 0, cpuAtTick_ = 0;
};

// The handler's main-thread milliseconds from its log lines: "…: Xms sync + Yms apply …" or
// "…: Xms for N path(s)" (changes), "…: Xms for N rename(s)" (renames).
class EventLines {
public:
    EventLines() {
        previous_ = platform::Logger::setSink([this](const platform::LogEntry& entry) {
            const std::string& m = entry.message;
            if (m.rfind("live FS event (main): ", 0) != 0) return;
            double total = 0;
            for (size_t at = 0; (at = m.find("ms", at)) != std::string::npos; ++at) {
                size_t start = at;
                while (start > 0 && (std::isdigit(static_cast<unsigned char>(m[start - 1])) || m[start - 1] == '.')) --start;
                if (start < at) total += std::atof(m.substr(start, at - start).c_str());
            }
            std::lock_guard lock(mutex_);
            millis_.push_back(total);
            (m.find("rename(s)") != std::string::npos ? renames_ : changes_).push_back(total);
        });
    }
    ~EventLines() { platform::Logger::setSink(previous_); }
    std::vector<double> take() {
        std::lock_guard lock(mutex_);
        renames_.clear();
        changes_.clear();
        return std::exchange(millis_, {});
    }
    // The lines since the last take, renames and changes apart.
    std::pair<std::vector<double>, std::vector<double>> takeRenamesAndChanges() {
        std::lock_guard lock(mutex_);
        millis_.clear();
        return {std::exchange(renames_, {}), std::exchange(changes_, {})};
    }

private:
    std::mutex mutex_;
    std::vector<double> millis_, renames_, changes_;
    platform::Logger::Sink previous_;
};

bool listed(const RecentsStore& store, const std::string& path) {
    const auto& all = store.state().all;
    return std::any_of(all.begin(), all.end(), [&](const platform::URL& u) { return u.path() == path; });
}

void append(const std::string& path) {
    std::ofstream(path, std::ios::binary | std::ios::app) << "saved\n";
}

// An editor's temporary name for saving `target`: GIO's hidden ".goutputstream-XXXXXX" for even
// `n`, Qt's "name.XXXXXX" for odd; six letters or digits.
std::string editorTemporary(const std::string& target, size_t n) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix;
    for (size_t i = 0, x = n * 2654435761u + 12345; i < 6; ++i, x /= 62) suffix += letters[x % 62];
    const fs::path path(target);
    return n % 2 == 0 ? (path.parent_path() / (".goutputstream-" + suffix)).string() : target + "." + suffix;
}

// Where the saves go: the tree's visible top-level folders but its projects (whose insides the
// noise rules keep out of the list), in turn.
std::vector<std::string> saveFolders(const std::string& tree) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(tree, ec)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_directory(ec) && !name.starts_with('.') && name != "Projects") out.push_back(entry.path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::string tree;
    int saves = 1000, burst = 5000, edits = 500, renames = 50, days = 150;
    double burstSeconds = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--saves" && i + 1 < argc) saves = std::max(1, std::atoi(argv[++i]));
        else if (a == "--burst" && i + 1 < argc) burst = std::max(1, std::atoi(argv[++i]));
        else if (a == "--edits" && i + 1 < argc) edits = std::max(0, std::atoi(argv[++i]));
        else if (a == "--renames" && i + 1 < argc) renames = std::max(0, std::atoi(argv[++i]));
        else if (a == "--days" && i + 1 < argc) days = std::atoi(argv[++i]);
        else if (a == "--burst-seconds" && i + 1 < argc) burstSeconds = std::max(0.1, std::atof(argv[++i]));
        else tree = a;
    }
    if (tree.empty()) {
        std::printf("bench_pipeline_live: needs a tree (bench/gen-tree DEST makes one); the saves change files in it\n");
        return 0;
    }
    static std::string home = fs::temp_directory_path().string() + "/bench-pipeline-home-" + std::to_string(::getpid());
    fs::create_directories(home);
    bench::useHome(home);
    std::atexit([] { fs::remove_all(home); });

    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // figures show as they come, also into a file
    if (const auto reason = noiseReasonForPath(tree))
        std::printf("warning: the tree %s lies under a noise component, %s: edits in it count only because the"
                    " trusted-edit rules judge the part below the watched folder\n",
                    tree.c_str(), reason->c_str());
    QCoreApplication app(argc, argv);
    lumbra::startEngineServices();  // as the application brings the engine up
    auto& config = Config::shared();
    config.watchListJSON.setValue("[\"file://" + tree + "/\"]");
    config.spotlightDaysAnal.setValue(days);
    config.preludePassed.setValue(true);
    basalt::Basalt::signals().setHook([](const std::any& value) { LBBus::send(value); });

    const std::string within = std::to_string(days) + "d";
    const std::vector<std::string> fdRecents{"fdfind", "--no-ignore", "--changed-within", within, ".", tree};
    bench::runFd(fdRecents);  // warm cache
    const auto fd = bench::runFd(fdRecents);

    // ---- Initial load.
    auto& store = RecentsStore::shared();
    MainThreadWatch mainWatch;
    mainWatch.start();
    const auto t0 = Steady::now();
    const double cpu0 = cpuSeconds();
    auto watcher = RecentsWatcher2::make();
    runUntil([&] { return !store.state().all.empty(); }, 120);
    const double firstPaint = ms(Steady::now() - t0);
    // All recents are ready when the batch of the stream's final corpus is applied: the whole
    // list. An early paint applied after the stream's end holds only the corpus's first items.
    runUntil([&] { return !watcher->initialStreamInProgress; }, 900);
    // (Earlier runs took the first list change after the stream's end for ready: printed too, so
    // that their figures compare.)
    const auto generationAtEnd = store.state().generation;
    double firstChange = -1;
    runUntil(
        [&] {
            if (firstChange < 0 && store.state().generation != generationAtEnd) firstChange = ms(Steady::now() - t0);
            return watcher->streamEndAppliedForTesting();
        },
        30);
    const double ready = ms(Steady::now() - t0);
    const double loadCpu = cpuSeconds() - cpu0;
    const double loadBlock = mainWatch.stop();
    std::printf("tree %s\n", tree.c_str());
    std::printf("initial load (no list cache): first paint %.0f ms, all recents ready %.0f ms (%zu listed, corpus %zu)"
                " | fd --changed-within %s: %.0f ms (%zu paths); goal fd + 200 ms = %.0f ms: ratio %.2f"
                " | longest main-thread block %.1f ms\n",
                firstPaint, ready, store.state().all.size(), watcher->allRecentsNotFiltred.get().size(), within.c_str(),
                fd.ms, fd.lines, fd.ms + 200, ready / (fd.ms + 200), loadBlock);
    std::printf("  the first list change after the stream's end (an early paint's, when one came then): %.0f ms\n",
                firstChange);
    // A short list is named item by item: which items a load lists is part of what it does.
    if (store.state().all.size() <= 20)
        for (const auto& url : store.state().all) std::printf("  listed: %s\n", url.path().c_str());
    // The background re-query runs 4 s after the stream's end; the live figures start after it.
    const auto requeryStart = Steady::now();
    runUntil([&] { return LBCollectionCache::shared().initialLoadComplete() && !watcher->isRefreshing(); }, 900);
    std::printf("background re-query after the load: ended %.0f ms after the load was ready\n", ms(Steady::now() - requeryStart));
    std::printf("  after the re-query: %zu listed\n", store.state().all.size());
    if (store.state().all.size() <= 20)
        for (const auto& url : store.state().all) std::printf("  listed: %s\n", url.path().c_str());
    std::printf("CPU of the load (to all recents ready): %.2f s; fd's %.2f s: ratio %.2f (goal <= 3)\n", loadCpu,
                fd.cpuSeconds, fd.cpuSeconds > 0 ? loadCpu / fd.cpuSeconds : -1.0);
    {
        // The watcher gives freed memory back 2 s after the re-query: that one-off is not idling.
        idleFor(4.0);
        const double idleCpu0 = cpuSeconds();
        idleFor(10.0);
        const double idleCpu = cpuSeconds() - idleCpu0;
        std::printf("idle after the load, 10 s, nothing changing: CPU %.2f %% of a core (goal <= 0.5 %%); resident %.1f MB"
                    " settled, peak %.1f MB (goal <= 150 MB)\n",
                    idleCpu * 10.0, residentMB(), peakResidentMB());
        // What of it the heap holds in live blocks, and what is left when the allocator gives
        // back its free pages: the difference is memory freed but kept by the allocator's arenas.
        const struct mallinfo2 heap = ::mallinfo2();
        const double inUse = static_cast<double>(heap.uordblks + heap.hblkhd) / 1048576.0;
        const double arenas = static_cast<double>(heap.arena + heap.hblkhd) / 1048576.0;
        ::malloc_trim(0);
        std::printf("  of it, heap blocks in use %.1f MB of %.1f MB of heap; resident after the allocator returns its"
                    " free pages %.1f MB\n",
                    inUse, arenas, residentMB());
    }

    // ---- Live saves, one at a time.
    std::map<std::string, Steady::time_point> signalled;
    platform::AnyCancellable signalSink = LBBus::typed<LBSignal::Recents::ModifiedAccumulated>().sink(
        [&](const LBSignal::Recents::ModifiedAccumulated& m) {
            const auto now = Steady::now();
            for (const auto& p : m.paths) signalled.try_emplace(p, now);
        });
    std::optional<Steady::time_point> toggled;
    platform::AnyCancellable refresherSink =
        watcher->recentsRefresher.publisher().sink([&](bool) { toggled = Steady::now(); });

    EventLines lines;
    const auto folders = saveFolders(tree);
    std::vector<double> toSignal, toListed, toRefresher;
    size_t missed = 0, folded = 0, lateBy1s = 0;
    // A folder the list has folded into one group takes every later save in it through the group,
    // and each such save would only wait out its 10 s: later saves go to the other folders.
    std::set<std::string> foldedFolders;
    for (int i = 0, next = 0; i < saves && foldedFolders.size() < folders.size() && missed < 20; ++next) {
        const std::string& folder = folders[static_cast<size_t>(next) % folders.size()];
        if (foldedFolders.contains(folder)) continue;
        const std::string path = folder + "/saved-" + std::to_string(next) + ".txt";
        if (listed(store, path)) continue;  // saved by an earlier run on this tree
        ++i;
        toggled.reset();
        const auto written = Steady::now();
        append(path);
        std::optional<Steady::time_point> listedAt;
        const bool ok = runUntil(
            [&] {
                if (!listedAt && listed(store, path)) listedAt = Steady::now();
                return listedAt && toggled && *toggled >= written && !watcher->modifiedKeysInFlight;
            },
            10);
        if (!ok || !signalled.contains(path)) {
            // A save into a folder the list shows as a group is counted through the group.
            if (listed(store, folder)) {
                ++folded;
                foldedFolders.insert(folder);
            } else {
                ++missed;
            }
            continue;
        }
        toSignal.push_back(ms(signalled[path] - written));
        toListed.push_back(ms(*listedAt - written));
        if (toListed.back() > 1000) ++lateBy1s;
        toRefresher.push_back(ms(*toggled - written));
    }
    const auto perEvent = lines.take();
    std::printf("live saves: %zu measured (%zu folded into their folder's listed group; %zu not listed within 10 s, the"
                " phase stops after 20; %zu listed later than 1 s, goal 0)\n",
                toListed.size(), folded, missed, lateBy1s);
    std::printf("  write -> signal on main     p50 %.1f ms, p99 %.1f ms\n", percentile(toSignal, 0.5), percentile(toSignal, 0.99));
    std::printf("  write -> listed in all      p50 %.1f ms, p99 %.1f ms\n", percentile(toListed, 0.5), percentile(toListed, 0.99));
    std::printf("  write -> recentsRefresher   p50 %.1f ms, p99 %.1f ms\n", percentile(toRefresher, 0.5),
                percentile(toRefresher, 0.99));
    std::vector<double> signalToListed;
    for (size_t i = 0; i < toListed.size(); ++i) signalToListed.push_back(toListed[i] - toSignal[i]);
    std::printf("  signal -> listed            p50 %.1f ms, p99 %.1f ms (goal p50 <= 20 ms)\n",
                percentile(signalToListed, 0.5), percentile(signalToListed, 0.99));
    std::printf("  main thread per event       p50 %.2f ms, p99 %.2f ms over %zu events (goal p50 <= 4 ms)\n",
                percentile(perEvent, 0.5), percentile(perEvent, 0.99), perEvent.size());
    std::printf("  goals with the 0.2 s window: p50 <= %.0f ms, p99 <= %.0f ms (stream p50 0.05 ms, bench_files_live)\n",
                1.15 * (0.05 + 200), 1.5 * (0.05 + 200));

    // ---- Renames: atomic saves onto listed files (a temporary file renamed onto the name), then
    // listed files renamed in place, one at a time.
    runUntil([] { return false; }, 1.0);
    // The saves above may have been an edit storm (see the top): it is waited out, and the atomic
    // saves keep below the rule. A save makes at most four activity records (the saved name as
    // created and as renamed, the temporary's own change, a change of the saved file the live
    // query reports), so one every `pace` seconds stays under the rule's count in any window of it.
    constexpr double perSaveRecords = 4;
    const double pace = BurstDetector::stormWindow / ((static_cast<double>(BurstDetector::stormEvents) - 1) / perSaveRecords);
    const auto stormWaitStart = Steady::now();
    runUntil([] { return !BurstDetector::shared().isEditStorm(platform::Date::now()); }, 2 * BurstDetector::stormWindow);
    // Every record of the saves leaves the window before the first atomic save.
    runUntil([] { return false; }, BurstDetector::stormWindow);
    const double stormWait = ms(Steady::now() - stormWaitStart) / 1000;
    std::map<std::string, Steady::time_point> renameSignalled;
    platform::AnyCancellable renameSink =
        LBBus::typed<LBSignal::Recents::Renamed>().sink([&](const LBSignal::Recents::Renamed& r) {
            const auto now = Steady::now();
            for (const auto& pair : r.paths) renameSignalled.try_emplace(pair.second, now);
        });
    {
        // Listed files of the tree, not the saves above: many saves in one folder make it a pack,
        // whose files the list then shows folded into their folder. Of kinds whose edits count, so
        // that a save raises them whether it arrives as a rename or as a change.
        std::vector<std::string> targets;
        for (const auto& url : store.state().all) {
            if (targets.size() >= static_cast<size_t>(renames)) break;
            std::error_code ec;
            const std::string path = url.path();
            if (path.find("/saved-") == std::string::npos && fs::is_regular_file(path, ec) &&
                isTrustedEditCandidate(url))
                targets.push_back(path);
        }
        // The first change after a storm keys every listed item again (their keys change with the
        // storm's end): a new file saved before the phase takes that, and the corpus pass its
        // arrival starts, measured apart.
        double stormEndBlock = -1, stormEndCpu = -1;
        {
            const std::string path = tree + "/storm-end-" + std::to_string(::getpid()) + ".txt";
            const auto batchesApplied = store.state().generation;
            mainWatch.start();
            append(path);
            runUntil([&] { return (listed(store, path) || listed(store, tree)) && !watcher->modifiedKeysInFlight; }, 10);
            runUntil([&] { return store.state().generation != batchesApplied; }, 5);
            runUntil([] { return false; }, 1.0);
            stormEndBlock = mainWatch.stop();
            stormEndCpu = mainWatch.longestCpu();
        }
        lines.take();
        mainWatch.start();
        std::vector<double> toFront, signalToFront;
        size_t late = 0, inStorm = 0, unsignalled = 0;
        auto nextSave = Steady::now();
        for (const auto& target : targets) {
            runUntil([&] { return Steady::now() >= nextSave; }, pace + 1);
            nextSave = Steady::now() + std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(pace));
            if (BurstDetector::shared().isEditStorm(platform::Date::now())) ++inStorm;
            const std::string temp = editorTemporary(target, static_cast<size_t>(&target - targets.data()));
            append(temp);
            renameSignalled.erase(target);
            const auto written = Steady::now();
            fs::rename(temp, target);
            const bool first = runUntil(
                [&] { return !store.state().all.empty() && store.state().all.front().path() == target; }, 2);
            const auto firstAt = Steady::now();
            if (BurstDetector::shared().isEditStorm(platform::Date::now())) ++inStorm;
            if (!first) {
                ++late;
                continue;
            }
            toFront.push_back(ms(firstAt - written));
            if (auto it = renameSignalled.find(target); it != renameSignalled.end()) signalToFront.push_back(ms(firstAt - it->second));
            else ++unsignalled;
        }
        const auto [atomicRenames, atomicChanges] = lines.takeRenamesAndChanges();
        const double atomicBlock = mainWatch.stop();
        std::printf("atomic saves onto listed files: %zu, one every %.2f s after waiting %.0f s for the saves above to leave"
                    " the edit-storm rule's window (%zu records within %.0f s over %zu folders; a storm found %zu times,"
                    " asked before each save and when it was first)\n",
                    targets.size(), pace, stormWait, BurstDetector::stormEvents, BurstDetector::stormWindow,
                    BurstDetector::stormFolders, inStorm);
        std::printf("  before them, the storm's end (every listed item keyed again at the first change after it, a new"
                    " file, and the corpus pass its arrival starts): longest main-thread block %.1f ms, its CPU %.1f ms\n",
                    stormEndBlock, stormEndCpu);
        std::printf("  rename signal -> first in all p50 %.1f ms, p99 %.1f ms (goal p50 <= 20 ms; %zu first without a"
                    " signal seen)\n",
                    percentile(signalToFront, 0.5), percentile(signalToFront, 0.99), unsignalled);
        std::printf("  rename -> first in all        p50 %.1f ms, p99 %.1f ms (%zu not first within 2 s, goal 0)\n",
                    percentile(toFront, 0.5), percentile(toFront, 0.99), late);
        std::printf("  main thread per rename event p50 %.2f ms, p99 %.2f ms over %zu; per change event p50 %.2f ms,"
                    " p99 %.2f ms over %zu; longest main-thread block in the phase %.1f ms (goal <= 16 ms), the most"
                    " main-thread CPU between two of its 1 ms ticks %.1f ms (the rest of a block is waiting for a core)\n",
                    percentile(atomicRenames, 0.5), percentile(atomicRenames, 0.99), atomicRenames.size(),
                    percentile(atomicChanges, 0.5), percentile(atomicChanges, 0.99), atomicChanges.size(), atomicBlock,
                    mainWatch.longestCpu());
        runUntil([] { return false; }, 1.0);
        lines.take();
        mainWatch.start();
        std::vector<double> toRenamed;
        late = 0;
        for (const auto& target : targets) {
            const std::string renamed = target + "-renamed";
            const auto written = Steady::now();
            fs::rename(target, renamed);
            const bool there = runUntil([&] { return listed(store, renamed) && !listed(store, target); }, 2);
            if (there) toRenamed.push_back(ms(Steady::now() - written));
            else ++late;
            fs::rename(renamed, target);
            runUntil([&] { return listed(store, target); }, 2);
        }
        const auto inPlace = lines.take();
        const double inPlaceBlock = mainWatch.stop();
        std::printf("renames in place of listed files: %zu (and back); rename -> listed under the new name p50 %.1f ms,"
                    " p99 %.1f ms (%zu not within 2 s); main thread per rename event p50 %.2f ms, p99 %.2f ms over %zu;"
                    " longest main-thread block %.1f ms\n",
                    targets.size(), percentile(toRenamed, 0.5), percentile(toRenamed, 0.99), late,
                    percentile(inPlace, 0.5), percentile(inPlace, 0.99), inPlace.size(), inPlaceBlock);
    }

    // ---- Bursts: many new files in one new folder, with edits of listed files while the first
    // key pass runs; then the folder removed while it is listed. Once written as fast as they go,
    // once written slowly (as on a busy machine, where the folder's walk comes first and the files
    // then arrive in many small windows inside it), after the first burst's edit storm has left
    // the rule's window.
    const auto settledNow = [&] { return !watcher->modifiedKeysInFlight && watcher->pendingModifiedPaths.empty(); };
    // The files are written and removed by a thread of the benchmark's own, as by another program:
    // the main thread only runs its event loop meanwhile, so its longest block and its CPU are the
    // application's work alone, never the benchmark's own writes, their waits for the disk or an
    // `rm` of thousands of files.
    const auto runBurst = [&](const char* label, const std::string& burstFolder, double seconds,
                              std::vector<std::string>& made) {
        runUntil([] { return false; }, 1.0);
        fs::create_directories(burstFolder);
        std::vector<std::string> editTargets;
        for (const auto& url : store.state().all) {
            if (editTargets.size() >= static_cast<size_t>(edits)) break;
            std::error_code ec;
            if (url.path().find("/Burst") == std::string::npos && fs::is_regular_file(url.path(), ec))
                editTargets.push_back(url.path());
        }
        made.clear();
        for (int i = 0; i < burst; ++i) made.push_back(burstFolder + "/shot-" + std::to_string(i) + ".jpg");
        // Whether the watcher's key pass runs, as the main thread last saw it.
        std::atomic<bool> keyPassRunning{false}, written{false};
        Steady::time_point burstStart, lastWrite;
        // Where a profile of the phase begins (bench/offcpu-main.sh's windows).
        std::printf("%s: begins\n", label);
        mainWatch.start();
        const double cpuBefore = bench::threadCpuMs();
        std::thread writer([&] {
            burstStart = Steady::now();
            const auto perFile = std::chrono::duration<double>(seconds / burst);
            size_t edited = 0;
            for (int i = 0; i < burst; ++i) {
                append(made[static_cast<size_t>(i)]);
                // The edits go in while the first key pass is running; after a slow burst's last
                // file, so that the edit storm they start finds the burst's files listed.
                if (seconds == 0 && edited < editTargets.size() && keyPassRunning.load()) append(editTargets[edited++]);
                if (seconds > 0)
                    std::this_thread::sleep_until(burstStart + std::chrono::duration_cast<Steady::duration>(perFile * (i + 1)));
            }
            while (edited < editTargets.size()) append(editTargets[edited++]);
            lastWrite = Steady::now();
            written = true;
        });
        runUntil(
            [&] {
                keyPassRunning = watcher->modifiedKeysInFlight;
                return written.load();
            },
            seconds + 60);
        writer.join();
        const auto allThere = [&] {
            std::unordered_set<std::string> paths;
            for (const auto& url : store.state().all) paths.insert(url.path());
            const bool folderListed = paths.contains(burstFolder);
            for (const auto& p : made)
                if (!folderListed && !paths.contains(p)) return false;
            for (const auto& p : editTargets)
                if (!paths.contains(p)) return false;
            return true;
        };
        std::optional<Steady::time_point> settledAt;
        runUntil(
            [&] {
                if (!settledNow() || !allThere()) return false;
                settledAt = Steady::now();
                return true;
            },
            30);
        const double burstBlock = mainWatch.stop();
        const double cpu = bench::threadCpuMs() - cpuBefore;
        std::printf("%s: %d new files in one folder written in %.0f ms, %zu edits of listed files: %s;"
                    " settled %.0f ms after the last write (goal <= 1500 ms); longest main-thread block %.1f ms"
                    " (goal <= 50 ms), its most CPU between two ticks %.1f ms; main-thread CPU %.0f ms\n",
                    label, burst, ms(lastWrite - burstStart), editTargets.size(),
                    settledAt ? "every file (or its folder) listed" : "NOT all listed within 30 s",
                    settledAt ? ms(*settledAt - lastWrite) : -1.0, burstBlock, mainWatch.longestCpu(), cpu);
    };
    // The folder removed while it (or its files) is listed: until neither it nor any of its files
    // is listed and no live pass waits.
    const auto removeListed = [&](const char* label, const std::string& folder, const std::vector<std::string>& made) {
        runUntil([] { return false; }, 1.0);
        mainWatch.start();
        const double cpuBefore = bench::threadCpuMs();
        const auto start = Steady::now();
        std::atomic<double> removing{-1};
        std::thread remover([&] {
            fs::remove_all(folder);
            removing = ms(Steady::now() - start);
        });
        const auto gone = [&] {
            if (removing.load() < 0 || !settledNow()) return false;
            std::unordered_set<std::string> paths;
            for (const auto& url : store.state().all) paths.insert(url.path());
            if (paths.contains(folder)) return false;
            return std::none_of(made.begin(), made.end(), [&](const std::string& p) { return paths.contains(p); });
        };
        const bool ok = runUntil(gone, 60);
        const double block = mainWatch.stop();
        const double cpu = bench::threadCpuMs() - cpuBefore;
        remover.join();
        std::printf("%s: the listed folder of %zu files removed (rm took %.0f ms): %s %.0f ms after the rm began;"
                    " longest main-thread block %.1f ms, its most CPU between two ticks %.1f ms; main-thread CPU %.0f ms\n",
                    label, made.size(), removing.load(), ok ? "off the list" : "NOT off the list within 60 s",
                    ms(Steady::now() - start), block, mainWatch.longestCpu(), cpu);
    };
    const std::string pid = std::to_string(::getpid());
    std::vector<std::string> made;
    runBurst("burst", tree + "/Burst-" + pid, 0, made);
    removeListed("burst folder removed", tree + "/Burst-" + pid, made);
    runUntil([] { return !BurstDetector::shared().isEditStorm(platform::Date::now()); }, 2 * BurstDetector::stormWindow);
    runUntil([] { return false; }, BurstDetector::stormWindow);
    char slowLabel[64];
    std::snprintf(slowLabel, sizeof slowLabel, "slow burst (over %.1f s)", burstSeconds);
    runBurst(slowLabel, tree + "/BurstSlow-" + pid, burstSeconds, made);
    removeListed("slow burst folder removed", tree + "/BurstSlow-" + pid, made);
    std::printf("resident at the end %.1f MB, peak %.1f MB\n", residentMB(), peakResidentMB());
    // The end as the application's: the queries stop, and no worker still runs a walk, a key pass
    // or a corpus pass while the watcher, the application object and the engine's singletons are
    // torn down (one still running then used what had been freed).
    watcher->stopQueriesForExit();
    if (!platform::closeWorkerPoolsForExit(std::chrono::seconds(10))) {
        std::printf("background work still running at the end: ending without teardown\n");
        fs::remove_all(home);
        std::fflush(nullptr);
        std::_Exit(0);
    }
    watcher.reset();
    return 0;
}
