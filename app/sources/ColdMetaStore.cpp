#include "app/sources/ColdMetaStore.h"

#include "app/model/LBCollectionCache.h"
#include "app/sources/CacheFile.h"

#include "Divodizara/core/Logger.h"

#include "platform/core/Clock.h"
#include "platform/core/Data.h"
#include "platform/dispatch/ExitQuiesce.h"

#include <mutex>

#include <sys/stat.h>

namespace lumbra {

namespace {

constexpr const char* kColdMetaTitle = "ColdMetaStore";

std::mutex& storeLock() {
    static auto* m = new std::mutex;
    return *m;
}

platform::Date newestCounted(const RecentFile::PersistedMeta& m) {
    std::optional<platform::Date> best;
    for (const auto& d : {m.lastUseDate, m.addedToDirectoryDate, m.contentModificationDate, m.fsContentChangeDate,
                          m.creationDate, m.fsCreationDate})
        if (d && (!best || *d > *best)) best = d;
    return best.value_or(platform::Date::distantPast());
}

}  // namespace

std::string ColdMetaStore::fileURL(const std::function<std::string()>& folder) {
    return (folder ? folder() : cachefile::folder()) + "/" + fileName;
}

void ColdMetaStore::save(double maxAgeDays, LBCollectionCache* cache, const std::function<std::string()>& folder) {
    auto& tiles = cache ? *cache : LBCollectionCache::shared();
    const auto now = platform::Clock::current().now();
    const auto cutoff = now + maxAgeDays * -86400.0;
    Payload payload;
    payload.savedAt = now;
    size_t notUTF8 = 0;
    for (auto& entry : tiles.persistableMetas()) {
        if (!(newestCounted(entry) > cutoff)) continue;
        if (!platform::isValidUTF8(entry.path) || !platform::isValidUTF8(entry.name)) {
            ++notUTF8;
            continue;
        }
        if (payload.entries.size() == maxEntries) break;
        payload.entries.push_back(std::move(entry));
    }
    if (notUTF8)
        divodizara::BasicLogger::log(kColdMetaTitle, "left out " + std::to_string(notUTF8) + " path(s) that are not UTF-8");
    // The store only speeds up a cold start, and its encoding of thousands of records takes
    // seconds on a busy machine: at the exit it is not written (the file keeps its last content),
    // and an encoding under way stops, so the close of the worker pools does not wait for it.
    if (platform::isExiting()) return;
    platform::JSONEncodingOptions options;
    options.stopWhen = [] { return platform::isExiting(); };
    auto text = platform::encodeJSON(payload, options);
    if (!text || platform::isExiting()) return;
    std::lock_guard lock(storeLock());
    cachefile::write(fileURL(folder), text.value(), kColdMetaTitle);
}

void ColdMetaStore::load(LBCollectionCache* cache, const std::function<std::string()>& folder,
                         const std::function<bool(const std::string&)>& exists) {
    std::optional<Payload> payload;
    {
        std::lock_guard lock(storeLock());
        payload = cachefile::decode<Payload>(fileURL(folder), kColdMetaTitle);
    }
    // At the exit the records are no longer wanted: the look at every file stops, and the cache
    // is left as it is.
    if (!payload || payload->version != 1 || platform::isExiting()) return;
    const std::size_t before = payload->entries.size();
    std::erase_if(payload->entries, [&](const RecentFile::PersistedMeta& entry) {
        if (platform::isExiting()) return false;
        if (exists) return !exists(entry.path);
        struct stat st {};
        return ::lstat(entry.path.c_str(), &st) != 0;
    });
    if (payload->entries.size() != before)
        divodizara::BasicLogger::log(kColdMetaTitle, "left out " + std::to_string(before - payload->entries.size()) +
                                                 " entries of removed files");
    if (platform::isExiting()) return;
    (cache ? *cache : LBCollectionCache::shared()).restore(payload->entries);
}

}  // namespace lumbra
