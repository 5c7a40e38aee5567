/*
 * Gathers the inputs of a classification pass into one value and derives a number that stands for
 * all of them. `current` turns the decoded URLs into paths and fetches the whitelist, and the
 * calls end in the `make` over plain lists, which filters the paths, fills the sets and hashes the
 * lot into `generation`. Equal inputs give equal generations within one run, so a verdict kept
 * under one snapshot serves the next until something it depends on changes.
 */
#include "app/noise/NoiseConfig.h"

#include "app/noise/AppWhitelist.h"
#include "app/model/NoiseText.h"
#include "app/noise/RecentsFilter.h"
#include "app/base/Config.h"

#include "platform/core/PlatformPaths.h"

#include <algorithm>
#include <random>

namespace lumbra {

namespace {

// Per-process seed: generations are only compared within one run.
std::uint64_t processSeed() {
    // A static local is initialised once, also when several threads ask first; a seed that changed
    // between calls would make equal lists look like a new configuration each time.
    static const std::uint64_t seed = std::random_device{}() * 0x9E3779B97F4A7C15ull ^ std::random_device{}();
    return seed;
}

std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    return x;
}

std::uint64_t hashText(std::string_view text, std::uint64_t seed) {
    std::uint64_t h = seed ^ 0xCBF29CE484222325ull;
    for (unsigned char c : text) h = (h ^ c) * 0x100000001B3ull;
    return mix(h ^ text.size());
}

// Independent of element order: the sum of the mixed element hashes, then the count.
std::uint64_t hashSet(const std::unordered_set<std::string>& set, std::uint64_t seed) {
    std::uint64_t sum = 0;
    for (const auto& s : set) sum += hashText(s, seed);
    return mix(sum ^ mix(set.size() + seed));
}

void keepAbsolute(const std::vector<std::string>& in, std::unordered_set<std::string>& out) {
    for (const auto& p : in)
        if (!p.empty() && p.front() == '/') out.insert(p);
}

// A lone "/" keeps its slash and an empty text stays empty: "/home/a//" becomes "/home/a".
std::string withoutTrailingSlash(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

}  // namespace

NoiseConfig NoiseConfig::make(const Lists& lists, const std::vector<std::string>& whitelistedApps) {
    NoiseConfig c;
    keepAbsolute(lists.ignoredDirs, c.ignoredDirs);
    c.ignoredDirsSorted.assign(c.ignoredDirs.begin(), c.ignoredDirs.end());
    // By length, so a nested folder comes before the folder that holds it; entries of equal length
    // keep the set's iteration order, which means nothing.
    std::stable_sort(c.ignoredDirsSorted.begin(), c.ignoredDirsSorted.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    keepAbsolute(lists.ignoredFiles, c.ignoredFiles);
    for (const auto& e : lists.ignoredExtensions) c.ignoredExtensions.insert(noise::lowercased(e));
    c.whitelistedApps.insert(whitelistedApps.begin(), whitelistedApps.end());
    // HOME names the real home on Linux (no sandbox container); the XDG folders follow it too.
    c.userHomePath = withoutTrailingSlash(platform::PlatformPaths::home());

    for (auto& f : platform::PlatformPaths::applicationFolders()) c.applicationFolders.push_back(withoutTrailingSlash(f));
    c.trashPath = withoutTrailingSlash(platform::PlatformPaths::trash());
    c.applicationSupportPath = withoutTrailingSlash(platform::PlatformPaths::applicationSupport());
    for (auto& r : platform::PlatformPaths::cloudRoots()) c.cloudRoots.push_back(withoutTrailingSlash(r));

    const auto seed = processSeed();
    std::uint64_t h = mix(seed);
    // Each set is folded in at its own place in the chain, so the same text moved from the ignored
    // files to the ignored folders gives another generation. The sorted list is left out because
    // it follows from its set.
    for (const auto* set : {&c.ignoredDirs, &c.ignoredFiles, &c.ignoredExtensions, &c.whitelistedApps})
        h = mix(h ^ hashSet(*set, seed)) + 0x9E3779B97F4A7C15ull;
    h = mix(h ^ hashText(c.userHomePath, seed));
    // The environment the rules read is part of what a verdict depends on.
    for (const auto& f : c.applicationFolders) h = mix(h ^ hashText(f, seed)) + 1;
    h = mix(h ^ hashText(c.trashPath, seed));
    h = mix(h ^ hashText(c.applicationSupportPath, seed));
    for (const auto& r : c.cloudRoots) h = mix(h ^ hashText(r, seed)) + 1;
    // The cast may give a negative number; only equality between generations means something.
    c.generation = std::int64_t(h);
    return c;
}

NoiseConfig NoiseConfig::make(const Lists& lists, const AppWhitelist& whitelist) {
    return make(lists, whitelist.snapshot());
}

NoiseConfig NoiseConfig::current(const Config& config) {
    // The lists as the configuration keeps them decoded: a live event asks for them every time.
    const Config::Lists decoded = config.lists();
    Lists lists;
    for (const auto& url : *decoded.ignoredDirs) lists.ignoredDirs.push_back(url.path());
    for (const auto& url : *decoded.ignoredFiles) lists.ignoredFiles.push_back(url.path());
    lists.ignoredExtensions = *decoded.ignoredExtensions;
    return make(lists, RecentsFilter::newAppWhitelist());
}

}  // namespace lumbra
