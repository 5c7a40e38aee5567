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
    auto text = encodeStopping(payload);
    if (!text || platform::isExiting()) return;
    std::lock_guard lock(storeLock());
    cachefile::write(fileURL(folder), *text, kColdMetaTitle);
}

std::optional<std::string> ColdMetaStore::encodeStopping(const Payload& payload,
                                                         const std::function<bool()>& stopWhen) {
    const auto stop = stopWhen ? stopWhen : [] { return platform::isExiting(); };
    // The records are encoded and written one at a time, so no tree of every record is ever
    // built: a tree of thousands of records takes as long to free as to build, and an encoding
    // stopped at the exit would leave its worker freeing one. The text is the one the payload's
    // own encoding gives (compact: the records are the last member, an array of their texts).
    const Payload head{payload.version, payload.savedAt, {}};
    auto text = platform::encodeJSON(head);
    if (!text) return std::nullopt;
    std::string out = std::move(text).value();
    static constexpr std::string_view emptyTail = "[]}";
    if (!out.ends_with(emptyTail)) return std::nullopt;
    out.resize(out.size() - emptyTail.size());
    out += '[';
    bool first = true;
    for (const auto& entry : payload.entries) {
        if (stop()) return std::nullopt;
        auto record = platform::encodeJSON(entry);
        if (!record) {
            divodizara::BasicLogger::log(kColdMetaTitle, "not written: " + record.error().localizedDescription());
            return std::nullopt;
        }
        if (!first) out += ',';
        first = false;
        out += record.value();
    }
    out += "]}";
    return out;
}

void ColdMetaStore::load(LBCollectionCache* cache, const std::function<std::string()>& folder,
                         const std::function<bool(const std::string&)>& exists) {
    std::optional<Payload> payload;
    {
        // Decoding thousands of records takes seconds on a busy machine: at the exit it stops, so
        // the close of the worker pools does not wait for it, and the file stays for the next start.
        std::lock_guard lock(storeLock());
        payload = cachefile::decode<Payload>(fileURL(folder), kColdMetaTitle, [] { return platform::isExiting(); }).value;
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
