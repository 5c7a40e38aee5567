// Live file sources on the tree of bench/gen-tree:
//
//   bench_files_live TREE [--writes 1000] [--burst 50000]
//       set-up time of an event stream over the whole tree (one watch per visible folder);
//       latency from a file write to its callback (median and 99th percentile over WRITES
//       sequential writes into folders across the tree); a burst of BURST file creations,
//       reported completely or flagged must-scan-subdirs (the burst's files are removed after).
//   bench_files_live TREE --memory recents|full
//       peak resident memory of this process after a live metadata query over the tree finished
//       gathering (recents: content change within 150 days; full: the recents query's four dates,
//       which match every item of a fresh tree), with fd's peak for the same walk beside it.
// Without TREE it prints how to run it (bench/files-vs-fd.sh).

#include "platform/dispatch/Dispatch.h"
#include "platform/files/FSEventStream.h"
#include "platform/files/MetadataQuery.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

// Two measurements share this program, and main picks one from the arguments. Both follow one
// pattern: a callback is registered along with a dispatch queue, the source is started, and the
// calling thread sleeps on a condition variable until the callback has changed state guarded by a
// mutex. In the live run that state is a Collector, which first looks for one expected path at a
// time and then gathers a whole burst. The memory run waits for a single finish flag and reads its
// own figures from /proc.
extern char** environ;

using namespace platform;
using SteadyClock = std::chrono::steady_clock;

namespace {

double ms(SteadyClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Visible folders of the tree (hidden ones are not watched).
std::vector<std::string> visibleFolders(const std::string& root) {
    // The root goes in whatever its name; the dot test applies only to entries below it. A folder
    // that cannot be opened stays in the list, but nothing below it is added.
    std::vector<std::string> out{root}, stack{root};
    while (!stack.empty()) {
        const std::string dir = stack.back();
        stack.pop_back();
        DIR* d = ::opendir(dir.c_str());
        if (!d) continue;
        while (dirent* e = ::readdir(d)) {
            // Symbolic links report DT_LNK, not DT_DIR, so they are not followed and a link cycle
            // cannot keep the walk going.
            if (e->d_name[0] == '.' || e->d_type != DT_DIR) continue;
            const std::string p = dir + "/" + e->d_name;
            out.push_back(p);
            stack.push_back(p);
        }
        ::closedir(d);
    }
    // readdir gives no fixed order. Sorting makes an index mean the same folder on each run over
    // the same tree, which the seeded picks in liveMode rely on.
    std::sort(out.begin(), out.end());
    return out;
}

// Returns the number after the first line starting with key, or -1 when none does. The key must
// include the colon: with "VmRSS:", atol skips the padding and stops at the unit, so "VmRSS:
// 5120 kB" gives 5120.
long statusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    return -1;
}

// Takes the peak from wait4, which reports on this one child; on Linux ru_maxrss is in kilobytes,
// the unit statusKb returns too. Gives -1 if the program cannot be started.
long fdPeakKb(const std::string& tree) {
    const char* argv[] = {"fdfind", "--no-ignore", "--changed-within", "150d", ".", tree.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
    int status = 0;
    rusage ru{};
    ::wait4(pid, &status, 0, &ru);
    posix_spawn_file_actions_destroy(&actions);
    return ru.ru_maxrss;
}

// Any value of which other than "full" measures the recents predicate.
int memoryMode(const std::string& tree, const std::string& which) {
    const int days = 150;
    MetadataPredicate p = MetadataPredicate::dateWithinDays(MetadataAttribute::fsContentChangeDate, days);
    if (which == "full")
        p = MetadataPredicate::dateWithinDays(MetadataAttribute::contentCreationDate, days) || p ||
            MetadataPredicate::dateWithinDays(MetadataAttribute::fsCreationDate, days) ||
            MetadataPredicate::dateWithinDays(MetadataAttribute::dateAdded, days);
    // fd first: a child started later would count this process's pages until it runs fd.
    const long fd = fdPeakKb(tree);
    // Resident size before the query exists, printed as the baseline for the peak.
    const long before = statusKb("VmRSS:");
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    auto q = MetadataQuery::create(p, {MetadataAttribute::fsContentChangeDate});
    q->setSearchScope({tree});
    q->setDispatchQueue(DispatchQueue::make("spotlight.async", QoS::userInitiated));
    q->setBatchingParameters({50, 100, 200, 300, 200, 100});
    // Orders newest first: an older a returns 1 and so sorts after b.
    q->setSortComparator([](const MetadataItem& a, const MetadataItem& b) {
        const Date da = a.fsContentChangeDate(), db = b.fsContentChangeDate();
        return da == db ? 0 : (da < db ? 1 : -1);
    });
    // Registered before execute so that the finish cannot be missed. The handler holds m, cv and
    // done by reference, so they must outlive its last call.
    q->observeFinish([&] {
        std::lock_guard lock(m);
        done = true;
        cv.notify_all();
    });
    const auto t0 = SteadyClock::now();
    q->execute(MetadataQuery::wantsUpdates);
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return done; });
    }
    const double gatherMs = ms(SteadyClock::now() - t0);
    // VmHWM is the highest resident size over the process's whole life, while VmRSS is the current
    // one. Both are read while q still exists, so its results count.
    const long hwm = statusKb("VmHWM:"), rss = statusKb("VmRSS:");
    std::printf("live query (%s): %zu results, gathered with watches in %.0f ms; peak RSS %.1f MB (%.1f MB at start, "
                "%.1f MB now) | fd peak %.1f MB\n",
                which.c_str(), q->resultCount(), gatherMs, hwm / 1024.0, before / 1024.0, rss / 1024.0, fd / 1024.0);
    q->stop();
    return 0;
}

struct Collector {
    std::mutex m;
    std::condition_variable cv;
    std::string expected;
    SteadyClock::time_point seenAt;
    bool seen = false;
    bool burst = false;
    std::unordered_set<std::string> created;
    bool mustScan = false;

    // The time is taken before the lock, so waiting for the mutex does not add to the latency.
    // Outside a burst, the first event naming the expected path counts, whatever its flags.
    void operator()(const FSEventBatch& batch) {
        const auto now = SteadyClock::now();
        std::lock_guard lock(m);
        for (const auto& e : batch) {
            if (e.flags & FSEventFlag::mustScanSubDirs) mustScan = true;
            if (burst) {
                if (e.flags & FSEventFlag::itemCreated) created.insert(e.path);
            } else if (!seen && e.path == expected) {
                seen = true;
                seenAt = now;
            }
        }
        cv.notify_all();
    }
};

int liveMode(const std::string& tree, int writes, int burstCount) {
    const auto folders = visibleFolders(tree);
    auto collector = std::make_shared<Collector>();
    auto stream = FSEventStream::create({tree}, 0.0, [collector](const FSEventBatch& b) { (*collector)(b); });
    stream->setDispatchQueue(DispatchQueue::make("lumbra-fsevents", QoS::utility));
    auto t0 = SteadyClock::now();
    stream->start();
    const double setupMs = ms(SteadyClock::now() - t0);
    std::printf("stream set-up: %zu watches in %.0f ms\n", stream->watchedFolderCount(), setupMs);

    // The fixed seed repeats the same sequence of folders for the same tree and number of writes.
    std::mt19937 rng(7);
    std::vector<double> lat;
    std::vector<std::string> written;
    for (int i = 0; i < writes; ++i) {
        const std::string path = folders[rng() % folders.size()] + "/latency-" + std::to_string(i) + ".txt";
        {
            // Set before the file is created; otherwise its event could arrive while the previous
            // path is still expected.
            std::lock_guard lock(collector->m);
            collector->expected = path;
            collector->seen = false;
        }
        t0 = SteadyClock::now();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        (void)!::write(fd, "x", 1);
        ::close(fd);
        std::unique_lock lock(collector->m);
        if (!collector->cv.wait_for(lock, std::chrono::seconds(5), [&] { return collector->seen; })) {
            std::printf("write %d: no callback within 5 s\n", i);
            continue;
        }
        // Ends at the callback's own timestamp, so the time this thread takes to wake is left out.
        // Creating the file is included. A write that timed out adds no sample.
        lat.push_back(ms(collector->seenAt - t0));
        written.push_back(path);
    }
    std::sort(lat.begin(), lat.end());
    if (!lat.empty())
        std::printf("write-to-callback latency over %zu writes: median %.2f ms, p99 %.2f ms, max %.2f ms\n", lat.size(),
                    lat[lat.size() / 2], lat[std::min(lat.size() - 1, size_t(double(lat.size()) * 0.99))], lat.back());
    for (const auto& p : written) ::unlink(p.c_str());

    // The burst: files spread over 50 folders, made as fast as this thread can.
    {
        // Switches the collector over before the first burst file exists, and clears a must-scan
        // flag left from the latency phase.
        std::lock_guard lock(collector->m);
        collector->burst = true;
        collector->created.clear();
        collector->mustScan = false;
    }
    std::vector<std::string> burst;
    burst.reserve(size_t(burstCount));
    // Steps 97 folders at a time and repeats after 50 files: with 5,600 folders, files 0, 1 and 49
    // go to folders 0, 97 and 4753, and file 50 returns to folder 0. In a smaller tree the modulo
    // wraps and some folders may coincide.
    for (int i = 0; i < burstCount; ++i) burst.push_back(folders[(size_t(i) % 50) * 97 % folders.size()] + "/burst-" + std::to_string(i));
    t0 = SteadyClock::now();
    for (const auto& p : burst) ::close(::open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    const double makeMs = ms(SteadyClock::now() - t0);
    bool complete = false, flagged = false;
    {
        std::unique_lock lock(collector->m);
        collector->cv.wait_for(lock, std::chrono::seconds(60), [&] {
            return collector->mustScan || collector->created.size() >= burst.size();
        });
        flagged = collector->mustScan;
        // The wait compares only the set's size, which creations of other files could also raise,
        // so each path is looked up here.
        complete = std::all_of(burst.begin(), burst.end(), [&](const std::string& p) { return collector->created.count(p) > 0; });
    }
    // Counted from the first create, so it includes makeMs.
    const double reportMs = ms(SteadyClock::now() - t0);
    std::printf("burst of %d creates (made in %.0f ms): %s after %.0f ms\n", burstCount, makeMs,
                complete ? "every create reported" : flagged ? "flagged must-scan-subdirs" : "INCOMPLETE, not flagged",
                reportMs);
    stream.reset();
    for (const auto& p : burst) ::unlink(p.c_str());
    // A must-scan flag passes as well, since it tells the listener to rescan.
    return complete || flagged ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string tree, memory;
    int writes = 1000, burst = 50000;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // atoi gives 0 for text that is not a number, and max raises that to 1, so "--writes abc"
        // makes one write.
        if (a == "--writes" && i + 1 < argc) writes = std::max(1, std::atoi(argv[++i]));
        else if (a == "--burst" && i + 1 < argc) burst = std::max(1, std::atoi(argv[++i]));
        else if (a == "--memory" && i + 1 < argc) memory = argv[++i];
        else tree = a;
    }
    if (tree.empty()) {
        std::printf("bench_files_live: needs a tree; run bench/files-vs-fd.sh (it makes one with bench/gen-tree)\n");
        return 0;
    }
    if (!memory.empty()) return memoryMode(tree, memory);
    return liveMode(tree, writes, burst);
}
