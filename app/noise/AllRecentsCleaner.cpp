/*
 * Shortens lists of recent URLs and answers small questions about a single item. Both list passes
 * work in two steps: they first gather paths from the whole list, then walk it again to drop or
 * replace items, so what remains keeps its order. Folder checks and dates come from the cache
 * passed in, while the disc pass takes only the URLs' paths.
 */
#include "app/noise/AllRecentsCleaner.h"

#include "app/model/LBCollectionCache.h"
#include "app/model/CloudChurnWindows.h"
#include "app/model/ItemFacts.h"
#include "app/model/NoiseText.h"

#include <unordered_map>
#include <unordered_set>

namespace lumbra {

using platform::Date;
using platform::URL;

std::vector<URL> AllRecentsCleaner::clean(const std::vector<URL>& urls, LBCollectionCache& cache) {
    std::vector<const URL*> folders;
    for (const auto& url : urls)
        if (cache.fileTypeInfo(url).isDirectory) folders.push_back(&url);
    // A prune needs two folders, one inside the other, so shorter lists skip the date reads.
    if (folders.size() < 2) return urls;

    const auto now = Date::now();
    // Ages are read once per folder (each read stamps the cache entry).
    std::unordered_map<std::string, bool> stale;
    // Strictly older than staleAge: a folder exactly seven days old still counts as fresh.
    for (const auto* f : folders) stale.emplace(f->path(), now - cache.meta(*f).latestDate() > staleAge);

    std::unordered_set<std::string> prune;
    for (const auto* f : folders) {
        const auto path = f->path();
        if (!stale[path]) continue;
        // With /a and /a/b/c stale but /a/b fresh, /a drops /a/b/c although a fresh folder lies
        // between them, and /a/b stays.
        for (const auto& [other, otherStale] : stale)
            if (otherStale && noise::isInside(other, path)) prune.insert(other);
    }
    if (prune.empty()) return urls;
    std::vector<URL> out;
    out.reserve(urls.size());
    for (const auto& url : urls)
        if (!prune.count(url.path())) out.push_back(url);
    return out;
}

Date AllRecentsCleaner::packDate(const URL& url, LBCollectionCache& tileCache) {
    const auto meta = tileCache.meta(url);
    // Tested first, so metadata that passes both tests gets distantPast and not the stamp's
    // ceiling.
    if (CloudChurnWindows::isRewrite(meta)) return Date::distantPast();
    if (CloudChurnWindows::isStamp(meta)) return stampCeiling(meta).value_or(Date::distantPast());
    return meta.appearanceDate();
}

std::string AllRecentsCleaner::parentFolderPath(const URL& url) { return url.deletingLastPathComponent().path(); }

bool AllRecentsCleaner::isDirectory(const URL& url, LBCollectionCache& tileCache) {
    return tileCache.fileTypeInfo(url).isDirectory;
}

void collapseDiscStructures(std::vector<URL>& urls) {
    // The folder holding the last "BDMV" folder of the path (the greedy ".*BDMV/" match less its
    // last component).
    std::vector<std::string> roots;
    std::unordered_set<std::string> seen;
    for (const auto& url : urls) {
        const auto path = url.path();
        const auto at = path.rfind("BDMV/");
        if (path.find("/BDMV/") == std::string::npos || at == std::string::npos) continue;
        // For /m/Film/BDMV/STREAM/1.m2ts, at is 8, matched is /m/Film/BDMV and the root becomes
        // /m/Film.
        const auto matched = std::string_view(path).substr(0, at + 4);  // up to "…BDMV"
        auto root = noise::parentPath(matched);
        if (root.empty() || root == "/") continue;
        if (seen.insert(root).second) roots.push_back(std::move(root));
    }
    if (roots.empty()) return;
    std::unordered_set<std::string> emitted;
    std::vector<URL> out;
    out.reserve(urls.size());
    for (auto& url : urls) {
        const auto path = url.path();
        const std::string* root = nullptr;
        // The first root found that holds the path wins. /m/Film/cover.jpg folds into /m/Film too,
        // though it lies outside BDMV.
        for (const auto& r : roots)
            if (noise::isAtOrInside(path, r)) {
                root = &r;
                break;
            }
        if (!root) {
            out.push_back(std::move(url));
            continue;
        }
        if (emitted.insert(*root).second) out.push_back(URL::fileURLWithPath(*root, true));
    }
    // Kept items were moved out of urls above, so the list has to be replaced as a whole.
    urls = std::move(out);
}

}  // namespace lumbra
