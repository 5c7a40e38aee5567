// The recents sources against their bare platform queries and fd, on the tree of bench/gen-tree,
// all figures from one run (medians of RUNS runs, warm cache):
//
//   bench_sources_load TREE [--runs 5] [--days 150] [--text report]
//   bench_sources_load TREE --memory bare|stream [--no-records]
//
// Without arguments it says it needs a tree and ends (scripts/bench runs every benchmark so); other
// bad arguments (an unknown option, a missing or bad value, no such folder) print the usage line
// and exit 2.
//
// - initial load: the recents result stream to its end (every hit through the result filter and
//   made a RecentFile, as the pipeline does; the first element's time includes its records),
//   against the bare metadata query with the same predicate, sort and batching, and against
//   `fdfind --no-ignore --changed-within DAYSd . TREE`; also the time to the first element;
// - launch load: the same stream while the file-system watcher and the live watcher start at the
//   same moment over the tree, with the main thread's cost of creating and restarting the
//   file-system watcher and the time its stream takes to set up off the main thread;
// - name search: the service's query and collection (skip rules, read test, kinds, 800 kept, put
//   in the recents order), against the bare name query and `fdfind --no-ignore -i TEXT TREE`;
// - caches: the persistent list cache with 50,000 URLs and the cold-metadata file with 12,000
//   entries saved and loaded, against a bare JSON encode and parse of the same values;
// - --memory: peak resident memory of a process that ran one bare query or one stream (with the
//   records kept, as the pipeline keeps them, unless --no-records).
// The program runs in a temporary HOME and XDG tree, so the caches never touch the user's files.

#include "bench/BenchHome.h"

#include "bench/FdRun.h"

#include "app/base/Config.h"
#include "app/model/LBCollectionCache.h"
#include "app/model/RecentFile.h"
#include "app/noise/SortKey.h"
#include "app/noise/NoiseConfig.h"
#include "app/sources/ColdMetaStore.h"
#include "app/sources/SpotlightPersistentCache.h"
#include "app/sources/FileSystemWatcher.h"
#include "app/sources/GlobalSearchService.h"
#include "app/sources/SpotlightLiveWatcher.h"
#include "app/sources/SpotlightResultStream.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/files/MetadataQuery.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

extern char** environ;

using namespace platform;
using Steady = std::chrono::steady_clock;

namespace {

bool gRecords = true;

double ms(Steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Run {
    double ms = 0, firstMs = -1;
    size_t items = 0;
};


Run waitQuery(const MetadataQueryPtr& q, const std::function<size_t()>& onFinish = nullptr) {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    Run r;
    const auto t0 = Steady::now();
    q->observeProgress([&] {
        if (r.firstMs < 0) r.firstMs = ms(Steady::now() - t0);
    });
    q->observeFinish([&] {
        r.items = onFinish ? onFinish() : q->resultCount();
        r.ms = ms(Steady::now() - t0);
        std::lock_guard lock(m);
        done = true;
        cv.notify_all();
    });
    q->execute();
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return done; });
    return r;
}

Run bareRecents(const std::string& tree, int days) {
    auto q = lumbra::makeRecentsQuery(days, {tree});
    return waitQuery(q);
}

Run stream(const std::string& tree, int days) {
    auto [s, cont] = lumbra::SpotlightResultStream::make();
    lumbra::AsyncSpotlightConfig config;
    config.days = days;
    config.watchList = {tree};
    Run r;
    const auto t0 = Steady::now();
    lumbra::makeSpotlightResultStream(config, cont);
    std::vector<lumbra::RecentFile> files;
    while (auto batch = s.next()) {
        // As the pipeline does: every hit becomes a record.
        if (gRecords)
            for (const auto& hit : *batch) files.emplace_back(*hit.item, hit.url);
        if (r.firstMs < 0) r.firstMs = ms(Steady::now() - t0);
        r.items += batch->size();
    }
    r.ms = ms(Steady::now() - t0);
    return r;
}

struct Launch {
    Run load;
    double createMainMs = 0, restartMainMs = 0, setupMs = 0;
    size_t folders = 0;
};

Launch launch(const std::string& tree, int days) {
    Launch l;
    lumbra::FileSystemWatcher::Services s;
    s.watchPaths = [tree] { return std::vector<std::string>{tree}; };
    s.ignoredDirPaths = [] { return std::vector<std::string>{}; };
    lumbra::SpotlightLiveWatcher::Services ls;
    ls.days = [days] { return int64_t(days); };
    ls.watchList = [tree] { return std::vector<std::string>{tree}; };
    lumbra::SpotlightLiveWatcher live(std::move(ls));
    auto t0 = Steady::now();
    lumbra::FileSystemWatcher watcher(std::move(s));
    l.createMainMs = ms(Steady::now() - t0);
    live.start();
    l.load = stream(tree, days);
    watcher.waitForSetupForTesting();
    l.setupMs = ms(Steady::now() - t0);
    t0 = Steady::now();
    watcher.restart();
    l.restartMainMs = ms(Steady::now() - t0);
    l.folders = watcher.watchedFolderCountForTesting();
    live.stop();
    return l;
}

Run nameSearch(const std::string& tree, const std::string& text) {
    auto q = lumbra::GlobalSearchService::makeNameQuery(text, tree);
    return waitQuery(q, [&] {
        std::vector<URL> kept;
        const size_t n = std::min(q->resultCount(), lumbra::GlobalSearchService::maxExamined);
        for (size_t i = 0; i < n && kept.size() < lumbra::GlobalSearchService::maxResults; ++i) {
            auto item = q->resultAtIndex(i);
            const auto& path = item->path();
            if (lumbra::GlobalSearchService::isSkippedPath(path, tree) || ::access(path.c_str(), R_OK) != 0 ||
                !lumbra::GlobalSearchService::isWantedKind(path))
                continue;
            kept.push_back(URL::fileURLWithPath(path, item->isDirectory()));
        }
        // As the service does: the hits in the order the recents list would show them now.
        if (kept.size() > 1)
            kept = lumbra::SortKey::sort(
                kept, lumbra::SortKey::compute(kept, Date::now(), lumbra::NoiseConfig::current(lumbra::Config::shared()), false));
        return kept.size();
    });
}

Run bareName(const std::string& tree, const std::string& text) {
    auto q = MetadataQuery::create(MetadataPredicate::nameContains(text));
    q->setSearchScope({tree});
    q->setDispatchQueue(DispatchQueue::make("global.search", QoS::userInitiated));
    q->setBatchingParameters({50, 100, 100, 200, 100, 100});
    return waitQuery(q);
}

struct CacheFigures {
    double saveMs = 0, loadMs = 0, encodeMs = 0, parseMs = 0, coldSaveMs = 0, coldLoadMs = 0, coldEncodeMs = 0,
           coldParseMs = 0;
    size_t loaded = 0;
};

// The first `n` files of the tree, by a walk in directory order.
std::vector<URL> treeFiles(const std::string& tree, size_t n) {
    // Folders it cannot read are passed over (a walk that throws would end the program).
    std::vector<URL> out;
    std::error_code error, kind;
    namespace fs = std::filesystem;
    for (auto it = fs::recursive_directory_iterator(tree, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator() && out.size() < n; it.increment(error))
        if (it->is_regular_file(kind)) out.push_back(URL::fileURLWithPath(it->path().string(), false));
    return out;
}

CacheFigures caches(const std::string& tree) {
    CacheFigures f;
    auto urls = treeFiles(tree, 50000);
    auto& tiles = lumbra::LBCollectionCache::shared();
    auto& cache = lumbra::SpotlightPersistentCache::shared();
    auto t0 = Steady::now();
    cache.save(urls);
    f.saveMs = ms(Steady::now() - t0);
    t0 = Steady::now();
    auto loaded = cache.load();
    f.loadMs = ms(Steady::now() - t0);
    f.loaded = loaded ? loaded->size() : 0;
    // The bare reference: the same values encoded and parsed.
    lumbra::SpotlightPersistentCache::CachedData data;
    for (const auto& u : urls) data.urls.push_back(u.path());
    for (size_t i = 0; i < 500 && i < urls.size(); ++i) data.metadata[urls[i].path()] = {Date::now()};
    data.timestamp = Date::now();
    data.watchListHash = cache.watchListSignature();
    t0 = Steady::now();
    auto text = encodeJSON(data).value();
    f.encodeMs = ms(Steady::now() - t0);
    t0 = Steady::now();
    (void)decodeJSON<lumbra::SpotlightPersistentCache::CachedData>(text);
    f.parseMs = ms(Steady::now() - t0);

    for (size_t i = 0; i < 12000 && i < urls.size(); ++i) tiles.meta(urls[i]);
    t0 = Steady::now();
    lumbra::ColdMetaStore::save(1100);  // the tree spans two years: every entry qualifies
    f.coldSaveMs = ms(Steady::now() - t0);
    lumbra::LBCollectionCache fresh;
    t0 = Steady::now();
    lumbra::ColdMetaStore::load(&fresh);
    f.coldLoadMs = ms(Steady::now() - t0);
    lumbra::ColdMetaStore::Payload payload;
    payload.savedAt = Date::now();
    payload.entries = tiles.persistableMetas();
    if (payload.entries.size() > 12000) payload.entries.resize(12000);
    t0 = Steady::now();
    auto coldText = encodeJSON(payload).value();
    f.coldEncodeMs = ms(Steady::now() - t0);
    t0 = Steady::now();
    (void)decodeJSON<lumbra::ColdMetaStore::Payload>(coldText);
    f.coldParseMs = ms(Steady::now() - t0);
    return f;
}

double median(std::vector<double> xs) {
    std::sort(xs.begin(), xs.end());
    return xs[xs.size() / 2];
}

long peakKB() {
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

[[noreturn]] void usage(const std::string& why) {
    std::fprintf(stderr,
                 "bench_sources_load: %s\n"
                 "usage: bench_sources_load TREE [--runs N] [--days N] [--text T]\n"
                 "       bench_sources_load TREE --memory bare|stream [--no-records]\n",
                 why.c_str());
    std::exit(2);
}

// A whole number of at least 1, else the usage line.
int positiveArgument(const std::string& option, const char* text) {
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE || n < 1 || n > 100000)
        usage(option + " wants a whole number from 1, not \"" + text + "\"");
    return int(n);
}

}  // namespace

int main(int argc, char** argv) {
    std::string tree, text = "report", memory;
    int runs = 5, days = 150;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool takesValue = a == "--runs" || a == "--text" || a == "--days" || a == "--memory";
        if (takesValue && i + 1 >= argc) usage(a + " wants a value");
        if (a == "--runs") runs = positiveArgument(a, argv[++i]);
        else if (a == "--text") text = argv[++i];
        else if (a == "--days") days = positiveArgument(a, argv[++i]);
        else if (a == "--memory") memory = argv[++i];
        else if (a == "--no-records") gRecords = false;
        else if (a.starts_with("-")) usage("unknown option " + a);
        else if (!tree.empty()) usage("one tree only");
        else tree = a;
    }
    if (!memory.empty() && memory != "bare" && memory != "stream") usage("--memory is bare or stream, not " + memory);
    if (text.empty()) usage("--text wants a text");
    if (!tree.empty()) {
        std::error_code error;
        if (!std::filesystem::is_directory(tree, error)) usage("no folder " + tree);
    }
    {
        // A home of its own: the caches and settings go there, never into the user's files.
        static std::string home = std::filesystem::temp_directory_path().string() + "/bench-sources-home-" + std::to_string(::getpid());
        std::filesystem::create_directories(home);
        bench::useHome(home);
        std::atexit([] { std::filesystem::remove_all(home); });
    }
    if (tree.empty()) {
        std::printf("bench_sources_load: needs a tree; run bench/sources-vs-fd.sh (it makes one with bench/gen-tree)\n");
        return 0;
    }
    if (!memory.empty()) {
        const long before = peakKB();
        const Run r = memory == "bare" ? bareRecents(tree, days) : stream(tree, days);
        std::printf("peak memory, %s%s: %.1f MB (%zu items; %.1f MB before)\n", memory.c_str(),
                    memory == "stream" ? (gRecords ? " with records" : " without records") : "", peakKB() / 1024.0,
                    r.items, before / 1024.0);
        return 0;
    }
    const std::string within = std::to_string(days) + "d";
    const std::vector<std::string> fdRecents{"fdfind", "--no-ignore", "--changed-within", within, ".", tree};
    const std::vector<std::string> fdName{"fdfind", "--no-ignore", "-i", text, tree};
    bench::runFd(fdRecents);
    bareRecents(tree, days);

    std::vector<double> fdR, bare, str, strFirst, fdN, bName, sName, launchLoad, launchFirst, create, restart, setup;
    size_t bareItems = 0, streamItems = 0, fdItems = 0, nameBare = 0, nameKept = 0, folders = 0;
    for (int i = 0; i < runs; ++i) {
        auto f = bench::runFd(fdRecents);
        fdR.push_back(f.ms);
        fdItems = f.lines;
        auto b = bareRecents(tree, days);
        bare.push_back(b.ms);
        bareItems = b.items;
        auto s = stream(tree, days);
        str.push_back(s.ms);
        strFirst.push_back(s.firstMs);
        streamItems = s.items;
        auto l = launch(tree, days);
        launchLoad.push_back(l.load.ms);
        launchFirst.push_back(l.load.firstMs);
        create.push_back(l.createMainMs);
        restart.push_back(l.restartMainMs);
        setup.push_back(l.setupMs);
        folders = l.folders;
        fdN.push_back(bench::runFd(fdName).ms);
        auto bn = bareName(tree, text);
        bName.push_back(bn.ms);
        nameBare = bn.items;
        auto sn = nameSearch(tree, text);
        sName.push_back(sn.ms);
        nameKept = sn.items;
    }
    const double mb = median(bare), ms_ = median(str), mf = median(fdR);
    std::printf("tree %s, %d runs, medians\n", tree.c_str(), runs);
    std::printf("initial load: stream %.1f ms (%zu hits, first element %.1f ms) | bare query %.1f ms (%zu) | fd %.1f ms (%zu)"
                " | ratio to bare %.2f, to fd %.2f\n",
                ms_, streamItems, median(strFirst), mb, bareItems, mf, fdItems, ms_ / mb, ms_ / mf);
    std::printf("launch load (stream + file-system watcher + live watcher): %.1f ms (first element %.1f ms) | ratio to bare %.2f\n",
                median(launchLoad), median(launchFirst), median(launchLoad) / mb);
    std::printf("file-system watcher over %zu folders: main thread %.3f ms to create, %.3f ms to restart;"
                " stream set up off main after %.1f ms\n",
                folders, median(create), median(restart), median(setup));
    std::printf("name search \"%s\": service %.1f ms (%zu kept) | bare query %.1f ms (%zu) | fd -i %.1f ms"
                " | ratio to bare %.2f, to fd %.2f\n",
                text.c_str(), median(sName), nameKept, median(bName), nameBare, median(fdN),
                median(sName) / median(bName), median(sName) / median(fdN));
    std::vector<CacheFigures> cf;
    for (int i = 0; i < runs; ++i) cf.push_back(caches(tree));
    auto med = [&](double CacheFigures::*m) {
        std::vector<double> v;
        for (auto& c : cf) v.push_back(c.*m);
        return median(v);
    };
    std::printf("list cache, 50,000 URLs: save %.1f ms, load %.1f ms (%zu) | bare encode %.1f ms, parse %.1f ms"
                " | ratios %.2f, %.2f\n",
                med(&CacheFigures::saveMs), med(&CacheFigures::loadMs), cf[0].loaded, med(&CacheFigures::encodeMs),
                med(&CacheFigures::parseMs), med(&CacheFigures::saveMs) / med(&CacheFigures::encodeMs),
                med(&CacheFigures::loadMs) / med(&CacheFigures::parseMs));
    std::printf("cold metadata, 12,000 entries: save %.1f ms, load %.1f ms | bare encode %.1f ms, parse %.1f ms"
                " | ratios %.2f, %.2f\n",
                med(&CacheFigures::coldSaveMs), med(&CacheFigures::coldLoadMs), med(&CacheFigures::coldEncodeMs),
                med(&CacheFigures::coldParseMs), med(&CacheFigures::coldSaveMs) / med(&CacheFigures::coldEncodeMs),
                med(&CacheFigures::coldLoadMs) / med(&CacheFigures::coldParseMs));
    return 0;
}
