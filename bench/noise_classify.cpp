// The noise classifier and the recents filter against the crawl of a generated tree, measured in
// one run:
//
//   bench_noise_classify TREE [--runs 5]
//
// TREE comes from `bench/gen-tree TREE --files 56000 --folders 5600`. The tree is crawled with the
// metadata engine's directory walk (hidden folders skipped) and the paths are used as they come.
// Settings: the default ignore lists and 20 whitelisted applications. Figures (medians of RUNS):
// - crawl: process CPU time (the walk is multi-threaded) and wall time;
// - cold: every path classified through the verdict cache under a new configuration generation;
// - naive: the rule table read literally (a URL per path, ICU lower-casing, one find per
//   fragment, the ignored folders looped over one by one);
// - warm: every path again, all cache hits;
// - filter: RecentsFilter::apply with every switch over 4,000 of the paths, caches warm (wall).
// Goals: cold ≤ 0.10× the crawl and ≥ 5× faster than naive; warm ≤ 0.05× the crawl; filter ≤ 8.3 ms.
// The program points HOME and the XDG folders at a temporary folder, so nothing it writes (pack
// memory, defaults) touches the user's files.

#include "bench/BenchHome.h"

#include "app/noise/NoiseClassifier.h"
#include "app/noise/NoiseRules.h"
#include "app/noise/RecentsFilter.h"
#include "app/base/Config.h"

#include "platform/core/PlatformPaths.h"
#include "platform/files/DirectoryCrawler.h"
#include "platform/files/FileStat.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

using namespace lumbra;

namespace {

struct Times {
    double cpu = 0, wall = 0;  // ms
};

double cpuNow() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double wallNow() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

template <class F>
Times measure(F&& f) {
    const double c = cpuNow(), w = wallNow();
    f();
    return {cpuNow() - c, wallNow() - w};
}

Times median(std::vector<Times> v) {
    auto by = [&](auto member) {
        std::sort(v.begin(), v.end(), [&](const Times& a, const Times& b) { return a.*member < b.*member; });
        return v[v.size() / 2].*member;
    };
    return {by(&Times::cpu), by(&Times::wall)};
}

// The walk as the metadata engine runs it: every entry read with statx on the walking threads.
std::vector<std::string> crawl(const std::string& root) {
    std::vector<std::string> paths;
    std::mutex m;
    platform::detail::DirectoryCrawler crawler(
        {root}, platform::detail::DirectoryCrawler::defaultThreadCount(),
        [&](const platform::detail::DirectoryCrawler::Entry& e, std::vector<platform::MetadataItemPtr>&) {
            platform::MetadataItem::Stat st;
            if (!platform::detail::statItem(e.dirfd, e.name.data(), st)) return;
            std::string p = e.dirPath;
            p += '/';
            p += e.name;
            std::lock_guard g(m);
            paths.push_back(std::move(p));
        },
        [](std::vector<platform::MetadataItemPtr>&&) {}, [] {});
    crawler.start();
    crawler.join();
    return paths;
}

// ---- The baseline: the rule table as written, with no care for cost.

std::string icuLower(const std::string& s) {
    std::string out;
    icu::UnicodeString::fromUTF8(s).toLower().toUTF8String(out);
    return out;
}

NoiseVerdict naiveClassify(const std::string& raw, const NoiseConfig& config) {
    const platform::URL url = platform::URL::fileURLWithPath(raw, false);
    const std::string path = url.path();
    const std::string name = url.lastPathComponent();
    const std::string ext = icuLower(url.pathExtension());
    const std::string& home = config.userHomePath;
    auto has = [&](const char* f) { return path.find(f) != std::string::npos; };
    auto v = [](std::uint16_t p) { return NoiseVerdict::fromPacked(p); };

    if (std::string_view unit; NoiseRules::applicationUnit(path, config, unit))
        return unit == path && config.whitelistedApps.count(std::string(unit)) ? v(0) : v(0x0203);
    if (path.rfind("/System/Applications/", 0) == 0) return v(0x0203);
    if (path.rfind(home + "/.Trash/", 0) == 0 || has("/.Trash-") || path.rfind(config.trashPath + "/", 0) == 0)
        return v(0x0803);
    for (auto f : {"/Cache/", "/Caches/", "/CEF/", "/GPUCache/", "/ScriptCache/", "/ShaderCache/", "/.cache/", "/__pycache__/"})
        if (has(f)) return v(0x0602);
    if (has("/node_modules/")) return v(0x0503);
    for (auto f : {"/DerivedData/", "/Build/Products/", "/Build/Intermediates", "/build/Products/", "/CMakeFiles/",
                   "/Index.noindex/", "/build/derived/", "/target/debug/", "/target/release/", "/cmake-build-debug/"})
        if (has(f)) return v(0x0403);
    for (auto s : {".xcresult", ".egg-info"})
        if (path.size() >= strlen(s) && path.compare(path.size() - strlen(s), strlen(s), s) == 0) return v(0x0403);
    if (name.find(".sb-") != std::string::npos || name.rfind("lumbra-qlbump-test-", 0) == 0) return v(0x0403);
    if (auto at = name.find(".tmp."); at != std::string::npos && at + 5 < name.size() && isdigit((unsigned char)name[at + 5]))
        return v(0x0403);
    if ((has("/Library/Application Support/") && !has("/Library/CloudStorage/")) ||
        path.rfind(config.applicationSupportPath + "/", 0) == 0)
        return v(0x0703);
    if (config.ignoredDirs.count(path) || config.ignoredFiles.count(path)) return v(0x0103);
    if (!ext.empty() && config.ignoredExtensions.count(ext)) return v(0x0103);
    for (const auto& dir : config.ignoredDirsSorted)
        if (path.rfind(dir, 0) == 0 && path.size() > dir.size() && path[dir.size()] == '/') return v(0x0103);
    for (auto e : {"part", "crdownload", "download", "opdownload", "dtapart", "ut", "incomplete", "partial", "aria2"})
        if (ext == e) return v(0x0902);
    if (name.rfind("~$", 0) == 0 || name.rfind(".~lock.", 0) == 0) return v(0x0A02);
    for (auto e : {"tmp", "temp", "bak", "swp", "swx"})
        if (ext == e) return v(0x0A02);
    if (name.rfind(".", 0) == 0) return v(0x0B02);
    return v(0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s TREE [--runs 5]\n  make TREE with: bench/gen-tree TREE --files 56000 --folders 5600\n",
                     argv[0]);
        return 2;
    }
    const std::string tree = argv[1];
    int runs = 5;
    for (int i = 2; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));

    char tmpl[] = "/tmp/noise-bench-XXXXXX";
    const std::string home = mkdtemp(tmpl);
    bench::useHome(home);

    std::vector<std::string> paths;
    std::vector<Times> crawls;
    for (int r = 0; r < runs; ++r) crawls.push_back(measure([&] { paths = crawl(tree); }));
    const Times crawlT = median(crawls);

    NoiseConfig::Lists lists;
    for (const auto& u : Config::defaultIgnoredDirs()) lists.ignoredDirs.push_back(u.path());
    lists.ignoredExtensions = Config::defaultIgnoredExtensions();
    std::vector<std::string> apps;
    for (int i = 0; i < 20; ++i) apps.push_back("/Applications/App" + std::to_string(i) + ".app");

    std::size_t noise = 0;
    std::vector<Times> colds, warms, naives;
    for (int r = 0; r < runs; ++r) {
        // A new home path gives a new generation, so every run starts from an empty cache.
        auto config = NoiseConfig::make(lists, apps);
        config.generation ^= std::int64_t(r + 1) * 0x9E3779B97F4A7C15ll;
        colds.push_back(measure([&] {
            noise = 0;
            for (const auto& p : paths) noise += noiseVerdict(p, config).cls >= NoiseClass::derived;
        }));
        warms.push_back(measure([&] {
            for (const auto& p : paths) noise -= noiseVerdict(p, config).cls >= NoiseClass::derived;
        }));
        std::size_t naiveNoise = 0;
        naives.push_back(measure([&] {
            for (const auto& p : paths) naiveNoise += naiveClassify(p, config).cls >= NoiseClass::derived;
        }));
        noise = naiveNoise;
    }
    const Times cold = median(colds), warm = median(warms), naive = median(naives);

    // What the paths are, by reason (and whether the baseline agrees with the rules).
    std::map<std::string, std::size_t> reasons;
    std::size_t disagreements = 0;
    {
        const auto config = NoiseConfig::make(lists, apps);
        for (const auto& p : paths) {
            const auto v = classifyPath(p, config);
            ++reasons[std::string(toString(v.reason))];
            disagreements += naiveClassify(p, config) != v;
        }
    }
    // The pure rule table, without the cache.
    std::vector<Times> pures;
    for (int r = 0; r < runs; ++r) {
        const auto config = NoiseConfig::make(lists, apps);
        pures.push_back(measure([&] {
            for (const auto& p : paths) noise += classifyPath(p, config).cls >= NoiseClass::derived;
        }));
    }
    const Times pure = median(pures);

    // The filter over a 4,000-item corpus on warm caches.
    std::vector<platform::URL> corpus;
    for (std::size_t i = 0; i < paths.size() && corpus.size() < 4000; i += std::max<std::size_t>(1, paths.size() / 4000))
        corpus.push_back(platform::URL::fileURLWithPath(paths[i], false));
    const auto config = NoiseConfig::make(lists, apps);
    const RecentsFilter::Options all{true, true, true, true};
    std::size_t kept = RecentsFilter::apply(corpus, all, config).size();
    std::vector<Times> filters;
    for (int r = 0; r < runs; ++r) filters.push_back(measure([&] { kept = RecentsFilter::apply(corpus, all, config).size(); }));
    const Times filter = median(filters);
    // The same without the existence check, whose stat calls walk every component of deep paths.
    const RecentsFilter::Options noExistence{false, true, true, true};
    std::vector<Times> filtersNoStat;
    for (int r = 0; r < runs; ++r)
        filtersNoStat.push_back(measure([&] { RecentsFilter::apply(corpus, noExistence, config); }));
    const Times filterNoStat = median(filtersNoStat);

    std::printf("paths: %zu, corpus %zu -> %zu kept; baseline disagrees on %zu\n", paths.size(), corpus.size(), kept,
                disagreements);
    for (const auto& [reason, count] : reasons) std::printf("  %-16s %zu\n", reason.c_str(), count);
    std::printf("crawl:            cpu %8.1f ms   wall %8.1f ms\n", crawlT.cpu, crawlT.wall);
    std::printf("cold classify:    cpu %8.1f ms   wall %8.1f ms   %.3fx crawl cpu\n", cold.cpu, cold.wall, cold.cpu / crawlT.cpu);
    std::printf("naive classify:   cpu %8.1f ms   wall %8.1f ms   cold is %.1fx faster\n", naive.cpu, naive.wall,
                naive.cpu / cold.cpu);
    std::printf("rules, no cache:  cpu %8.1f ms   wall %8.1f ms   %.3fx crawl cpu, %.1fx faster than naive\n", pure.cpu,
                pure.wall, pure.cpu / crawlT.cpu, naive.cpu / pure.cpu);
    std::printf("warm verdicts:    cpu %8.1f ms   wall %8.1f ms   %.3fx crawl cpu\n", warm.cpu, warm.wall, warm.cpu / crawlT.cpu);
    std::printf("filter, 4000:     cpu %8.2f ms   wall %8.2f ms   (goal: wall <= 8.3 ms)\n", filter.cpu, filter.wall);
    std::printf("  without exists: cpu %8.2f ms   wall %8.2f ms\n", filterNoStat.cpu, filterNoStat.wall);
    std::string rm = "rm -rf '" + home + "'";
    if (std::system(rm.c_str()) != 0) return 1;
    return 0;
}
