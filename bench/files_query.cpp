// Metadata queries against fd on the tree of bench/gen-tree, measured in the same run:
//
//   bench_files_query TREE [--runs 5] [--text report] [--days 150]
//
// - recents: content change within DAYS days over the whole tree, against
//   `fdfind --no-ignore --changed-within DAYSd . TREE` (both skip hidden entries and follow no
//   links); also the time to the first batch (batching of the recents query: 50/100 ms, 200/300 ms);
// - name: the file name contains TEXT (case-insensitive), against `fdfind --no-ignore -i TEXT TREE`;
// - for reference, the full recents predicate (content creation, content change, creation or
//   added within DAYS days), which on a freshly generated tree matches every item.
// Each figure is the median of RUNS runs on a warm cache; fd's time includes writing its paths to
// a pipe that this program reads. Beside the wall times, the CPU time of each side (this process
// during the query, fd's own), which a loaded machine disturbs less. The recents query's goal is
// 0.30x fd's wall time. Without TREE it prints how to run it (bench/files-vs-fd.sh).

#include "bench/FdRun.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/files/MetadataQuery.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

extern char** environ;

using namespace platform;
using Clock_ = std::chrono::steady_clock;
using bench::FdRun;
using bench::runFd;

namespace {

double ms(Clock_::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// User and system time of this process so far, in milliseconds.
double cpuMs() {
    struct rusage u {};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}


struct QueryRun {
    double ms = 0;
    double cpuMs = 0;
    double firstBatchMs = -1;
    size_t results = 0;
};

QueryRun runQuery(const MetadataPredicate& predicate, const std::string& tree, MetadataQuery::BatchingParameters b,
                  bool sorted) {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    QueryRun r;
    auto q = MetadataQuery::create(predicate, {MetadataAttribute::fsContentChangeDate});
    q->setSearchScope({tree});
    q->setDispatchQueue(DispatchQueue::make("spotlight.async", QoS::userInitiated));
    q->setBatchingParameters(b);
    if (sorted) {
        // The recents query's comparator: newest content change first.
        q->setSortComparator([](const MetadataItem& a, const MetadataItem& b) {
            const Date da = a.fsContentChangeDate(), db = b.fsContentChangeDate();
            if (da == db) return 0;
            return da < db ? 1 : -1;
        });
    }
    const auto t0 = Clock_::now();
    const double c0 = cpuMs();
    q->observeProgress([&] {
        if (r.firstBatchMs < 0) r.firstBatchMs = ms(Clock_::now() - t0);
    });
    q->observeFinish([&] {
        r.ms = ms(Clock_::now() - t0);
        r.results = q->resultCount();
        std::lock_guard lock(m);
        done = true;
        cv.notify_all();
    });
    q->execute();
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return done; });
    r.cpuMs = cpuMs() - c0;
    if (r.firstBatchMs < 0) r.firstBatchMs = r.ms;
    return r;
}

template <class T, class F>
double median(std::vector<T>& v, F f) {
    std::vector<double> xs;
    for (auto& x : v) xs.push_back(f(x));
    std::sort(xs.begin(), xs.end());
    return xs[xs.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    std::string tree, text = "report";
    int runs = 5, days = 150;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--text" && i + 1 < argc) text = argv[++i];
        else if (a == "--days" && i + 1 < argc) days = std::atoi(argv[++i]);
        else tree = a;
    }
    if (tree.empty()) {
        std::printf("bench_files_query: needs a tree; run bench/files-vs-fd.sh (it makes one with bench/gen-tree)\n");
        return 0;
    }
    const std::string within = std::to_string(days) + "d";
    const MetadataQuery::BatchingParameters recentsBatching{50, 100, 200, 300, 200, 100};
    const MetadataQuery::BatchingParameters nameBatching{50, 100, 100, 200, 100, 100};
    const auto recents = MetadataPredicate::dateWithinDays(MetadataAttribute::fsContentChangeDate, days);
    const auto fullRecents = MetadataPredicate::dateWithinDays(MetadataAttribute::contentCreationDate, days) ||
                             MetadataPredicate::dateWithinDays(MetadataAttribute::fsContentChangeDate, days) ||
                             MetadataPredicate::dateWithinDays(MetadataAttribute::fsCreationDate, days) ||
                             MetadataPredicate::dateWithinDays(MetadataAttribute::dateAdded, days);
    const auto name = MetadataPredicate::nameContains(text);
    const std::vector<std::string> fdRecents{"fdfind", "--no-ignore", "--changed-within", within, ".", tree};
    const std::vector<std::string> fdName{"fdfind", "--no-ignore", "-i", text, tree};

    // Warm the cache (and both programs).
    runFd(fdRecents);
    runQuery(recents, tree, recentsBatching, true);

    std::vector<FdRun> fdR, fdN;
    std::vector<QueryRun> qR, qN, qF;
    for (int i = 0; i < runs; ++i) {
        fdR.push_back(runFd(fdRecents));
        qR.push_back(runQuery(recents, tree, recentsBatching, true));
        fdN.push_back(runFd(fdName));
        qN.push_back(runQuery(name, tree, nameBatching, false));
        qF.push_back(runQuery(fullRecents, tree, recentsBatching, true));
    }
    auto msOf = [](auto& r) { return r.ms; };
    const double fr = median(fdR, msOf), qr = median(qR, msOf), fn = median(fdN, msOf), qn = median(qN, msOf);
    const double qf = median(qF, msOf);
    const double first = median(qR, [](QueryRun& r) { return r.firstBatchMs; });
    const double qrCpu = median(qR, [](QueryRun& r) { return r.cpuMs; });
    const double frCpu = median(fdR, [](FdRun& r) { return r.cpuSeconds * 1e3; });
    std::printf("tree %s, %d runs, medians, %u crawl threads\n", tree.c_str(), runs,
                unsigned(std::clamp(std::thread::hardware_concurrency(), 2u, 8u)));
    std::printf("recents (content change within %s): query %.1f ms (%zu results, first batch %.1f ms) | fd %.1f ms (%zu paths) | ratio %.2f (goal <= 0.30)\n",
                within.c_str(), qr, qR[0].results, first, fr, fdR[0].lines, qr / fr);
    std::printf("recents CPU: query %.1f ms | fd %.1f ms | ratio %.2f\n", qrCpu, frCpu, qrCpu / frCpu);
    std::printf("name contains \"%s\": query %.1f ms (%zu results) | fd -i %.1f ms (%zu paths) | ratio %.2f\n", text.c_str(), qn,
                qN[0].results, fn, fdN[0].lines, qn / fn);
    std::printf("full recents predicate (4 dates, matches every fresh item): query %.1f ms (%zu results) | ratio to fd recents %.2f\n",
                qf, qF[0].results, qf / fr);
    return 0;
}
