/*
 * Stores the recent-files list as one JSON file and rebuilds a filtered, date-sorted list from it.
 * save() collects paths, dates and whitelisted applications and signs them with a hash of the
 * watch and ignore lists; load() refuses a file that is too old or signed differently, then seeds
 * the tile cache and the whitelist before it filters and sorts. remove() and
 * updateWhitelistedApps() rewrite parts of the stored data. They share one mutex, which read() and
 * write() do not take themselves: the caller holds it.
 */
#include "app/sources/SpotlightPersistentCache.h"

#include "app/base/Log.h"
#include "app/model/LBCollectionCache.h"
#include "app/noise/RecentsFilter.h"
#include "app/base/Config.h"
#include "app/sources/CacheFile.h"

#include "platform/basalt/FSstr.h"
#include "platform/core/Clock.h"
#include "platform/core/FileOps.h"
#include "platform/dispatch/ExitQuiesce.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>

namespace lumbra {

namespace {

constexpr const char* kListCacheTitle = "SpotlightPersistentCache";

// Sorts its own copy, so the order of entries in the settings does not change the signature: {"b",
// "a"} gives "a|b", and an empty list gives an empty string.
std::string joined(std::vector<std::string> list) {
    std::sort(list.begin(), list.end());
    std::string out;
    for (size_t i = 0; i < list.size(); ++i) out += (i ? "|" : "") + list[i];
    return out;
}

std::vector<std::string> pathsOf(const std::shared_ptr<const std::vector<platform::URL>>& urls) {
    std::vector<std::string> out;
    if (urls)
        for (const auto& u : *urls) out.push_back(u.path());
    return out;
}

// The cast is needed because tolower is undefined for negative values, which the bytes of
// non-ASCII names can be. The size test keeps the subtraction from wrapping on paths shorter than
// four bytes.
bool endsWithAppLower(std::string path) {
    for (auto& c : path) c = char(std::tolower(static_cast<unsigned char>(c)));
    return path.size() >= 4 && path.compare(path.size() - 4, 4, ".app") == 0;
}

}  // namespace

SpotlightPersistentCache& SpotlightPersistentCache::shared() {
    static auto* cache = new SpotlightPersistentCache(Services{});
    return *cache;
}

SpotlightPersistentCache::SpotlightPersistentCache(Services services) : services_(std::move(services)) {}

Config& SpotlightPersistentCache::config() const { return services_.config ? *services_.config : Config::shared(); }
LBCollectionCache& SpotlightPersistentCache::tileCache() const {
    return services_.tileCache ? *services_.tileCache : LBCollectionCache::shared();
}
AppWhitelist& SpotlightPersistentCache::whitelist() const {
    return services_.whitelist ? *services_.whitelist : RecentsFilter::newAppWhitelist();
}

std::string SpotlightPersistentCache::filePath() const {
    return (services_.folder ? services_.folder() : cachefile::folder()) + "/" + cacheFileName;
}

std::string SpotlightPersistentCache::signature(std::vector<std::string> watch, std::vector<std::string> ignoredDirs,
                                                std::vector<std::string> ignoredExts,
                                                std::vector<std::string> ignoredFiles) {
    // Watch entries "/b" and "/a" with the extension "tmp" and the other lists empty give
    // "/a|/b__tmp_". The separators stay for empty lists, so the position tells which list an
    // entry came from.
    const std::string text = joined(std::move(watch)) + "_" + joined(std::move(ignoredDirs)) + "_" +
                             joined(std::move(ignoredExts)) + "_" + joined(std::move(ignoredFiles));
    // Overflow wraps modulo 2^64, as unsigned arithmetic does. Four empty lists give the text
    // "___" and the result "b8853a2"; the longest result, 16 hex digits, fills buf together with
    // its terminator.
    uint64_t hash = 5381;
    for (unsigned char c : text) hash = hash * 33 + c;
    char buf[17];
    std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(hash));
    return buf;
}

std::string SpotlightPersistentCache::signature(const Config::Lists& lists) {
    return signature(pathsOf(lists.watchList), pathsOf(lists.ignoredDirs),
                     lists.ignoredExtensions ? *lists.ignoredExtensions : std::vector<std::string>{},
                     pathsOf(lists.ignoredFiles));
}

std::string SpotlightPersistentCache::watchListSignature() const { return signature(config().lists()); }

std::optional<SpotlightPersistentCache::CachedData> SpotlightPersistentCache::read() const {
    return cachefile::decode<CachedData>(filePath(), kListCacheTitle).value;
}

void SpotlightPersistentCache::write(CachedData data) const {
    data.urls = cachefile::keepUTF8(std::move(data.urls), kListCacheTitle);
    std::erase_if(data.metadata, [](const auto& e) { return !platform::isValidUTF8(e.first); });
    if (data.whitelistedApps) data.whitelistedApps = cachefile::keepUTF8(std::move(*data.whitelistedApps), kListCacheTitle);
    // At the exit a long encoding stops and the file keeps its last content, so the close of the
    // worker pools does not wait for it.
    platform::JSONEncodingOptions options;
    options.stopWhen = [] { return platform::isExiting(); };
    auto text = platform::encodeJSON(data, options);
    // The second test catches an exit that began after the encoding had finished.
    if (!text || platform::isExiting()) return;
    cachefile::write(filePath(), text.value(), kListCacheTitle);
}

std::optional<std::vector<platform::URL>> SpotlightPersistentCache::load() {
    std::lock_guard lock(mutex_);
    auto data = read();
    if (!data) return std::nullopt;
    const auto now = platform::Clock::current().now();
    if (!(now.timeIntervalSince(data->timestamp) < maxCacheAge)) return std::nullopt;
    if (data->watchListHash != watchListSignature()) return std::nullopt;

    auto& tiles = tileCache();
    // The path goes through the same URL conversion as the list entries below, so the date is
    // stored under the path they will have. Entries without a date are skipped.
    for (const auto& [path, meta] : data->metadata)
        if (meta.lastUseDate) tiles.setCachedDate(platform::URL::fileURLWithPath(path, false).path(), *meta.lastUseDate);

    // Applications that are gone from disk are dropped here. The others go back on the whitelist
    // before the filter pass below, so that a rule reading it finds them.
    std::vector<platform::URL> apps;
    if (data->whitelistedApps)
        for (const auto& path : *data->whitelistedApps)
            if (basalt::FSstr(path).exist()) {
                whitelist().insert(path);
                apps.push_back(platform::URL::fileURLWithPath(path));
            }

    std::vector<platform::URL> list;
    list.reserve(data->urls.size() + apps.size());
    std::set<std::string> listed;
    for (const auto& p : data->urls) {
        // Cached entries are not looked up on disk (a URL made with a directory test would stat each).
        list.push_back(platform::URL::fileURLWithPath(p, false));
        listed.insert(list.back().path());
    }
    // An application missing from the list is put in front, so A and B come out as B, A and then
    // the list; the sort below decides the final order by date. One that vanished since the first
    // check stays in the list but gets no date here.
    for (const auto& app : apps) {
        if (listed.count(app.path())) continue;
        list.insert(list.begin(), app);
        listed.insert(app.path());
        const auto info = basalt::FSstr(app.path()).info();
        if (!info.exists()) continue;
        auto date = info.item()->dateAdded();
        tiles.setCachedDate(app.path(), date);
    }

    list = services_.filterURLs ? services_.filterURLs(std::move(list))
                                : RecentsFilter::derivedExportBasePaths(list, std::nullopt,
                                                                        {.config = &config(), .tileCache = &tiles});

    std::vector<std::pair<std::optional<platform::Date>, platform::URL>> dated;
    dated.reserve(list.size());
    {
        // The sort dates are read once under a single hold of the lock, so the comparisons below
        // work on fixed values. Passing the moved u in the same call works because emplace_back
        // moves it only after sortDate() has returned.
        std::lock_guard hold(tiles.lock());
        for (auto& u : list) dated.emplace_back(tiles.sortDate(u), std::move(u));
    }
    // Newest first and undated last, with ties left in their order: dates {none, 10, 20} become
    // {20, 10, none}.
    std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) {
        if (a.first && b.first) return *a.first > *b.first;
        return a.first.has_value() && !b.first.has_value();
    });
    std::vector<platform::URL> out;
    out.reserve(dated.size());
    for (auto& d : dated) out.push_back(std::move(d.second));
    return out;
}

void SpotlightPersistentCache::save(const std::vector<platform::URL>& urls) { save(urls, config().lists()); }

void SpotlightPersistentCache::save(const std::vector<platform::URL>& urls, const Config::Lists& madeUnder) {
    CachedData data;
    data.urls.reserve(urls.size());
    for (const auto& u : urls) data.urls.push_back(u.path());
    auto& tiles = tileCache();
    for (size_t i = 0; i < urls.size() && i < maxMetadataEntries; ++i) {
        const auto file = tiles.meta(urls[i]);
        const auto path = urls[i].path();
        std::optional<platform::Date> date = file.effectiveDate();
        // For an application the date it was added to its folder wins over the effective date, in
        // line with the date load() sets for applications it adds to the list.
        if (endsWithAppLower(path) && file.addedToDirectoryDate) date = file.addedToDirectoryDate;
        data.metadata[path] = CachedMetadata{date};
    }
    auto apps = whitelist().snapshot();
    if (!apps.empty()) data.whitelistedApps = std::move(apps);
    data.timestamp = platform::Clock::current().now();
    data.watchListHash = signature(madeUnder);
    // Taken only now, so that reading the tile data above does not hold up other users of the
    // file. The comparison and the write share one hold, so a clear() cannot fall between them.
    std::lock_guard lock(mutex_);
    // Lists changed since the list was made (the change cleared the file): its list is not the
    // one the next start would read for them, and a file written for them meanwhile stays.
    if (data.watchListHash != watchListSignature()) {
        Log::recents().notice(
            "SpotlightPersistentCache: a list made under other watch or ignore lists than the current ones is not written");
        return;
    }
    write(std::move(data));
}

void SpotlightPersistentCache::clear() {
    std::lock_guard lock(mutex_);
    (void)platform::FileOps::removeItem(filePath());
}

void SpotlightPersistentCache::remove(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    std::lock_guard lock(mutex_);
    auto data = read();
    if (!data) return;
    const std::set<std::string> gone(paths.begin(), paths.end());
    const auto before = data->urls.size();
    std::erase_if(data->urls, [&](const std::string& p) { return gone.count(p) > 0; });
    if (data->urls.size() == before) return;
    for (const auto& p : paths) data->metadata.erase(p);
    if (data->whitelistedApps)
        std::erase_if(*data->whitelistedApps, [&](const std::string& p) { return gone.count(p) > 0; });
    // The timestamp and signature go back unchanged, so a removal does not make the cache count as
    // younger.
    write(std::move(*data));
}

void SpotlightPersistentCache::updateWhitelistedApps() {
    std::lock_guard lock(mutex_);
    auto data = read();
    if (!data) return;
    auto apps = whitelist().snapshot();
    // An empty whitelist is stored as no value, the same form save() uses.
    data->whitelistedApps = apps.empty() ? std::nullopt : std::optional(std::move(apps));
    write(std::move(*data));
}

}  // namespace lumbra
