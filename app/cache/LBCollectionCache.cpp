/*
 * Answers per-path questions from three separately filled maps: records, restored dates and file
 * types. Record and file-type lookups fill their map on a miss, while the date lookups only read
 * and never add an entry. A path may therefore be in one map and absent from the others. Each
 * member past shared() takes the lock before it touches a map.
 */
#include "app/cache/LBCollectionCache.h"

#include "app/noise/BundlePathChecker.h"

#include "platform/core/FileOps.h"
#include "platform/files/UTType.h"

namespace lumbra {

LBCollectionCache& LBCollectionCache::shared() {
    static auto* cache = new LBCollectionCache();
    return *cache;
}

RecentFile LBCollectionCache::meta(const platform::URL& url) {
    std::lock_guard guard(lock_);
    const std::string path = url.path();
    auto it = metadata_.find(path);
    if (it == metadata_.end()) {
        RecentFile file(url);
        // emplace hands back an iterator to the new entry, so the return below serves a hit and a
        // miss alike, copying the record while the lock is still held.
        it = metadata_.emplace(path, LBCCacheMeta{std::move(file), platform::Date::now(), url}).first;
    } else {
        it->second.lastAccessDate = platform::Date::now();
    }
    return it->second.model;
}

LBCollectionCache::FileTypeInfo LBCollectionCache::fileTypeInfo(const platform::URL& url) {
    std::lock_guard guard(lock_);
    const std::string path = url.path();
    if (auto it = fileTypes_.find(path); it != fileTypes_.end()) return it->second;
    FileTypeInfo info;
    auto attributes = platform::FileOps::attributes(path);
    // Attributes that cannot be read count as "not a directory", and that answer is stored like
    // any other and returned by later calls.
    info.isDirectory = attributes.isSuccess() && attributes.value().isDirectory();
    const auto type = platform::UTType::forFileName(url.lastPathComponent(), info.isDirectory);
    // Linux has no package registry: a folder is a package by the package checker's one test
    // (known package extensions), which the noise rules share; ".localized" folders count too.
    info.isPackage = info.isDirectory && path.find('.') != std::string::npos &&
                     (path.ends_with(".localized") || BundlePathChecker::isWorkspacePackage(path));
    info.mimeType = type.identifier();
    fileTypes_.emplace(path, info);
    return info;
}

std::optional<platform::Date> LBCollectionCache::displayDate(const platform::URL& url) {
    std::lock_guard guard(lock_);
    const std::string path = url.path();
    if (auto it = metadata_.find(path); it != metadata_.end()) return it->second.model.effectiveDate();
    if (auto it = cachedDates_.find(path); it != cachedDates_.end()) return it->second;
    return std::nullopt;
}

std::optional<platform::Date> LBCollectionCache::sortDate(const platform::URL& url) {
    std::lock_guard guard(lock_);
    const std::string path = url.path();
    // The reverse of displayDate's order: a path with both a record and a restored date sorts by
    // the restored one but shows the record's.
    if (auto it = cachedDates_.find(path); it != cachedDates_.end()) return it->second;
    if (auto it = metadata_.find(path); it != metadata_.end()) return it->second.model.lastUseDate;
    return std::nullopt;
}

void LBCollectionCache::restore(const std::vector<RecentFile::PersistedMeta>& coldMeta) {
    std::lock_guard guard(lock_);
    const platform::Date now = platform::Date::now();
    for (const auto& meta : coldMeta) {
        RecentFile file = RecentFile::fromPersisted(meta);
        // Copied before the record is moved on the next line; read after that, file.url would be
        // moved-from.
        platform::URL url = file.url;
        // A path listed twice keeps its last record, and a record already held for it is replaced.
        metadata_.insert_or_assign(meta.path, LBCCacheMeta{std::move(file), now, std::move(url)});
    }
}

void LBCollectionCache::store(const RecentFile& file) {
    std::lock_guard guard(lock_);
    metadata_.insert_or_assign(file.url.path(), LBCCacheMeta{file, platform::Date::now(), file.url});
}

std::vector<RecentFile::PersistedMeta> LBCollectionCache::persistableMetas() {
    std::lock_guard guard(lock_);
    std::vector<RecentFile::PersistedMeta> out;
    out.reserve(metadata_.size());
    for (const auto& [path, entry] : metadata_)
        if (entry.model.isPersistable()) out.push_back(entry.model.persisted());
    return out;
}

void LBCollectionCache::setCachedDate(const std::string& path, platform::Date date) {
    std::lock_guard guard(lock_);
    cachedDates_.insert_or_assign(path, date);
}

}  // namespace lumbra
