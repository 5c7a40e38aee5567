#include "app/model/LBCollectionCache.h"

#include "app/model/EditBatchTracker.h"
#include "app/model/FileActivityStore.h"
#include "app/model/TrustedEdits.h"
#include "app/model/BundlePathChecker.h"
#include "app/model/NoiseText.h"
#include "app/model/PathKey.h"

#include "Divodizara/core/Logger.h"
#include "Divodizara/core/Timers.h"
#include "platform/core/FileOps.h"
#include "platform/dispatch/ExitQuiesce.h"
#include "platform/dispatch/Dispatch.h"

#include <algorithm>
#include <atomic>

namespace lumbra {

namespace {

using platform::Date;
using platform::URL;

std::optional<Date> modificationDateOf(const std::string& path) {
    auto attributes = platform::FileOps::attributes(path);
    if (!attributes) return std::nullopt;
    return attributes.value().modificationDate;
}

std::optional<Date> creationDateOf(const std::string& path) {
    auto attributes = platform::FileOps::attributes(path);
    if (!attributes) return std::nullopt;
    return attributes.value().creationDate;
}

bool presentAndReal(const std::optional<Date>& date) { return date && *date != Date::distantPast(); }

}  // namespace

// ---- The lock

void LBCollectionCache::Lock::lock() {
    const auto self = std::this_thread::get_id();
    // Only this thread ever stores its own id, so a relaxed read tells whether it holds the lock.
    if (owner_.load(std::memory_order_relaxed) == self) {
        mutex_.lock();
        ++depth_;
        return;
    }
    if (platform::isMainThread()) {
        mainWaiting_.fetch_add(1);
        struct Served {
            Lock& lock;
            ~Served() {
                lock.mainWaiting_.fetch_sub(1);
                if (lock.othersWaiting_.load() > 0) lock.mainWaiting_.notify_all();
            }
        } served{*this};
        mutex_.lock();
    } else if (mainWaiting_.load() > 0) {
        othersWaiting_.fetch_add(1);
        if (yieldSeam_) yieldSeam_();
        for (int waiting = mainWaiting_.load(); waiting > 0; waiting = mainWaiting_.load()) mainWaiting_.wait(waiting);
        othersWaiting_.fetch_sub(1);
        mutex_.lock();
    } else {
        mutex_.lock();
    }
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
}

void LBCollectionCache::Lock::unlock() {
    if (--depth_ == 0) owner_.store(std::thread::id(), std::memory_order_relaxed);
    mutex_.unlock();
}

void LBCollectionCache::Lock::setYieldSeamForTesting(std::function<void()> seam) { yieldSeam_ = std::move(seam); }

LBCollectionCache& LBCollectionCache::shared() {
    static auto* cache = new LBCollectionCache();
    return *cache;
}

EditBatchTracker& LBCollectionCache::batches() const {
    return services_.batches ? *services_.batches : EditBatchTracker::shared();
}

ItemIDPathCache& LBCollectionCache::itemIDs() const {
    return services_.itemIDs ? *services_.itemIDs : ItemIDPathCache::shared();
}

FileActivityStore& LBCollectionCache::activities() const {
    return services_.activities ? *services_.activities : FileActivityStore::shared();
}

LBCollectionCache::~LBCollectionCache() {
    *alive_ = false;
    std::lock_guard guard(timerLock_);
    if (timer_) timer_->invalidate();
}

// ---- Tile entries

void LBCollectionCache::setPreviewFactory(PreviewFactory factory) {
    std::lock_guard guard(lock_);
    factory_ = std::move(factory);
}

bool LBCollectionCache::hasPreviewFactory() {
    std::lock_guard guard(lock_);
    return static_cast<bool>(factory_);
}

LBCCacheItemPtr LBCollectionCache::makeItem(const URL& url) {
    auto entry = std::make_shared<LBCCacheItem>();
    entry->lastAccessDate = Date::now();
    entry->url = url;
    entry->itemID = ItemID(url, &itemIDs());
    PreviewFactory factory;
    {
        std::lock_guard guard(lock_);
        factory = factory_;
    }
    if (factory) entry->model = factory(url);
    return entry;
}

LBCCacheItemPtr LBCollectionCache::item(const URL& url) {
    std::lock_guard guard(lock_);
    const std::string path = url.path();
    if (auto it = cache_.find(path); it != cache_.end()) {
        it->second->lastAccessDate = Date::now();
        return it->second;
    }
    auto entry = makeItem(url);
    cache_.emplace(path, entry);
    return entry;
}

LBCCacheItemPtr LBCollectionCache::existingItem(const std::string& path) {
    std::lock_guard guard(lock_);
    auto it = cache_.find(path);
    return it == cache_.end() ? nullptr : it->second;
}

// ---- Metadata

RecentFile LBCollectionCache::meta(const URL& url) {
    const std::string path = url.path();
    {
        std::lock_guard guard(lock_);
        if (auto it = metadata_.find(path); it != metadata_.end()) return it->second.meta.model;
    }
    LBCCacheMeta built{RecentFile(url), Date::now()};
    std::lock_guard guard(lock_);
    return putMeta(path, std::move(built), false)->second.meta.model;
}

std::optional<RecentFile> LBCollectionCache::existingMeta(const std::string& path) {
    std::lock_guard guard(lock_);
    auto it = metadata_.find(path);
    if (it == metadata_.end()) return std::nullopt;
    return it->second.meta.model;
}

void LBCollectionCache::setMeta(const RecentFile& file, const URL& url) {
    std::lock_guard guard(lock_);
    putMeta(url.path(), LBCCacheMeta{file, Date::now()}, true);
}

namespace {

// Writes of many records take the lock a slice at a time: the main thread asks the cache about
// each item it registers or merges, and must not wait for a whole query batch or load to be stored,
// nor for a slice whose writer a busy core preempted halfway.
constexpr size_t kWriteSlice = 64;

}  // namespace

LBCollectionCache::MetaTable::iterator LBCollectionCache::putMeta(std::string path, LBCCacheMeta&& meta, bool replace) {
    const Date stored = meta.lastAccessDate;
    // Looked up first: the record is moved only into the slot that keeps it.
    auto it = metadata_.find(path);
    if (it == metadata_.end()) {
        it = metadata_.emplace(std::move(path), MetaSlot{std::move(meta), metaByDate_.end()}).first;
        try {
            it->second.byDate = metaByDate_.emplace(stored, &it->first);
        } catch (...) {
            metadata_.erase(it);
            countErasure();
            throw;
        }
    } else if (replace) {
        // The record replaced goes back to the caller, to be freed once the lock is let go.
        std::swap(it->second.meta, meta);
        // Re-keys the record's index node in place: no allocation.
        auto node = metaByDate_.extract(it->second.byDate);
        node.key() = stored;
        it->second.byDate = metaByDate_.insert(std::move(node));
    }
    return it;
}

void LBCollectionCache::eraseMeta(MetaTable::iterator it) {
    metaByDate_.erase(it->second.byDate);
    metadata_.erase(it);
    countErasure();
}

void LBCollectionCache::eraseMeta(const std::string& path) {
    if (auto it = metadata_.find(path); it != metadata_.end()) eraseMeta(it);
}

void LBCollectionCache::invalidateMeta(const URL& url) {
    std::lock_guard guard(lock_);
    const std::string path = url.path();
    cachedDates_.erase(path);
    eraseMeta(path);
}

void LBCollectionCache::ingest(const std::vector<URL>& batch) {
    std::vector<std::pair<std::string, LBCCacheMeta>> built;
    built.reserve(batch.size());
    for (const auto& url : batch) {
        // Records read at the exit are not used (nothing is saved after it), and reading
        // thousands of them asks the disk for seconds on a busy machine: the pass stops.
        if (platform::isExiting()) return;
        built.emplace_back(url.path(), LBCCacheMeta{RecentFile(url), Date::now()});
    }
    for (size_t begin = 0; begin < built.size(); begin += kWriteSlice) {
        std::lock_guard guard(lock_);
        for (size_t i = begin; i < std::min(built.size(), begin + kWriteSlice); ++i)
            putMeta(std::move(built[i].first), std::move(built[i].second), true);
    }
}

void LBCollectionCache::insertMissing(const std::vector<std::pair<RecentFile, FileTypeInfo>>& items) {
    const Date now = Date::now();
    for (size_t begin = 0; begin < items.size(); begin += kWriteSlice) {
        std::lock_guard guard(lock_);
        for (size_t i = begin; i < std::min(items.size(), begin + kWriteSlice); ++i) {
            const auto& [model, type] = items[i];
            const std::string path = model.url.path();
            putMeta(path, LBCCacheMeta{model, now}, false);
            fileTypes_.try_emplace(path, type);
        }
    }
}

void LBCollectionCache::upsertQueryRecords(std::vector<std::pair<RecentFile, FileTypeInfo>>&& items) {
    const Date now = Date::now();
    std::vector<std::string> paths;
    std::vector<LBCCacheMeta> metas;  // after the writes, the records they replaced
    paths.reserve(items.size());
    metas.reserve(items.size());
    for (auto& [model, type] : items) {
        paths.push_back(model.url.path());
        metas.push_back(LBCCacheMeta{std::move(model), now});
    }
    for (size_t begin = 0; begin < items.size(); begin += kWriteSlice) {
        std::lock_guard guard(lock_);
        for (size_t i = begin; i < std::min(items.size(), begin + kWriteSlice); ++i) {
            auto it = putMeta(std::move(paths[i]), std::move(metas[i]), true);
            fileTypes_.try_emplace(it->first, std::move(items[i].second));
        }
    }
    // The replaced records are freed here, without the lock.
}

void LBCollectionCache::restore(const std::vector<RecentFile::PersistedMeta>& coldMeta) {
    if (coldMeta.empty()) return;
    std::vector<LBCCacheMeta> built;
    built.reserve(coldMeta.size());
    const Date now = Date::now();
    for (const auto& meta : coldMeta) {
        RecentFile file = RecentFile::fromPersisted(meta);
        file.isExternalVolume = false;
        built.push_back(LBCCacheMeta{std::move(file), now});
    }
    for (size_t begin = 0; begin < coldMeta.size(); begin += kWriteSlice) {
        std::lock_guard guard(lock_);
        for (size_t i = begin; i < std::min(coldMeta.size(), begin + kWriteSlice); ++i)
            putMeta(coldMeta[i].path, std::move(built[i]), false);
    }
}

std::vector<RecentFile::PersistedMeta> LBCollectionCache::persistableMetas() {
    std::lock_guard guard(lock_);
    std::vector<RecentFile::PersistedMeta> out;
    out.reserve(metadata_.size());
    for (const auto& [path, slot] : metadata_)
        if (slot.meta.model.isPersistable()) out.push_back(slot.meta.model.persisted());
    return out;
}

std::optional<Date> LBCollectionCache::heldModificationDate(const std::string& path) {
    std::lock_guard guard(lock_);
    auto it = metadata_.find(path);
    return it == metadata_.end() ? std::nullopt : it->second.meta.model.contentModificationDate;
}

LBCollectionCache::DiskRead LBCollectionCache::readFromDisk(const URL& url) {
    DiskRead read;
    read.modified = modificationDateOf(url.path());
    read.model = RecentFile(url);
    return read;
}

bool LBCollectionCache::refreshMeta(const URL& url) {
    const std::string path = url.path();
    // An unchanged file costs one stat, not a record built again.
    if (auto held = heldModificationDate(path)) {
        if (auto current = modificationDateOf(path); current && *current - *held <= 0.5) return false;
    }
    return storeRefreshed(url, readFromDisk(url));
}

bool LBCollectionCache::heldIsCurrent(const std::string& path, const std::optional<Date>& modified) {
    const auto held = heldModificationDate(path);
    return held && modified && *modified - *held <= 0.5;
}

LBCollectionCache::DiskRead LBCollectionCache::readFromDiskIfChanged(const URL& url) {
    return readFromDiskIfChanged(url, modificationDateOf(url.path()));
}

LBCollectionCache::DiskRead LBCollectionCache::readFromDiskIfChanged(const URL& url, std::optional<Date> modified) {
    DiskRead read;
    read.modified = modified;
    if (heldIsCurrent(url.path(), read.modified)) {
        read.unchanged = true;
        return read;
    }
    read.model = RecentFile(url);
    return read;
}

bool LBCollectionCache::refreshMeta(const URL& url, DiskRead read) {
    if (read.unchanged || heldIsCurrent(url.path(), read.modified)) return false;
    return storeRefreshed(url, std::move(read));
}

bool LBCollectionCache::storeRefreshed(const URL& url, DiskRead read) {
    const std::string path = url.path();
    std::optional<Date> oldAdded;
    {
        std::lock_guard guard(lock_);
        if (auto it = metadata_.find(path); it != metadata_.end()) oldAdded = it->second.meta.model.addedToDirectoryDate;
    }
    auto entry = makeItem(url);
    RecentFile model = std::move(read.model);
    if (oldAdded) model.addedToDirectoryDate = oldAdded;
    if (isTrustedEditCandidate(url)) {
        if (const auto& m = read.modified) {
            if (!model.contentModificationDate) {
                model.contentModificationDate = m;
                if (!model.fsContentChangeDate) model.fsContentChangeDate = m;
            } else if (*m - *model.contentModificationDate > 0.5) {
                model.contentModificationDate = m;
                model.fsContentChangeDate = model.fsContentChangeDate ? std::max(*model.fsContentChangeDate, *m) : *m;
            }
        }
    }
    const std::optional<Date> editDate = model.contentModificationDate ? model.contentModificationDate
                                                                       : model.fsContentChangeDate;
    {
        std::lock_guard guard(lock_);
        cache_.insert_or_assign(path, entry);
        putMeta(path, LBCCacheMeta{std::move(model), Date::now()}, true);
    }
    if (editDate) batches().recordEdit(path, *editDate);
    return true;
}

void LBCollectionCache::rebuild(const URL& url) {
    const std::string path = url.path();
    itemIDs().remove(path);
    const bool loaded = initialLoadComplete();
    const Date now = Date::now();
    auto throttled = [&] {
        auto it = rebuildStamps_.find(path);
        return it != rebuildStamps_.end() && now - it->second < rebuildThrottle;
    };
    if (loaded) {
        std::lock_guard guard(lock_);
        if (throttled()) return;
    }
    auto entry = makeItem(url);
    RecentFile model(url);
    if (loaded) {
        Date appearance = presentAndReal(model.addedToDirectoryDate)
                              ? *model.addedToDirectoryDate
                              : creationDateOf(path).value_or(now);
        const Date activity = activities().activityDate(url, *this);
        model.addedToDirectoryDate = activity == Date::distantPast() ? appearance : std::min(activity, appearance);
    } else if (!presentAndReal(model.addedToDirectoryDate)) {
        model.addedToDirectoryDate = creationDateOf(path).value_or(Date::distantPast());
    }
    std::lock_guard guard(lock_);
    if (loaded) {
        if (throttled()) return;
        rebuildStamps_.insert_or_assign(path, now);
    }
    cache_.insert_or_assign(path, entry);
    putMeta(path, LBCCacheMeta{std::move(model), Date::now()}, true);
    if (loaded) std::erase_if(rebuildStamps_, [&](const auto& stamp) { return now - stamp.second >= 60.0; });
}

std::size_t LBCollectionCache::forget(const std::vector<std::string>& paths, const std::unordered_set<std::string>& files) {
    if (paths.empty()) return 0;
    std::unordered_set<std::string> exact(paths.begin(), paths.end());
    for (const auto& p : paths) itemIDs().remove(p);
    std::lock_guard guard(lock_);
    // Only a removed folder (or a path of unknown kind) needs the walk over every held path. A
    // held path is matched by a look-up per folder above it: a folder removed with its thousands of
    // files (each of unknown kind when never typed) costs one pass over the tables, not a pass
    // over the removed paths for each held one.
    std::unordered_set<std::string_view> below;
    for (const auto& p : paths) {
        if (files.contains(p)) continue;
        if (auto type = fileTypes_.find(p); type == fileTypes_.end() || type->second.isDirectory) below.insert(p);
    }
    const auto gone = [&](const std::string& path) { return exact.contains(path) || atOrBelowAny(path, below); };
    const std::size_t before = metadata_.size();
    if (below.empty()) {
        for (const auto& p : paths) {
            eraseMeta(p);
            cache_.erase(p);
            cachedDates_.erase(p);
            fileTypes_.erase(p);
            rebuildStamps_.erase(p);
            numbers_.erase(p);
        }
        countErasure();
        return before - metadata_.size();
    }
    for (auto it = metadata_.begin(); it != metadata_.end();) {
        if (gone(it->first)) {
            auto next = std::next(it);
            eraseMeta(it);
            it = next;
        } else {
            ++it;
        }
    }
    std::erase_if(cache_, [&](const auto& entry) { return gone(entry.first); });
    std::erase_if(cachedDates_, [&](const auto& entry) { return gone(entry.first); });
    std::erase_if(fileTypes_, [&](const auto& entry) { return gone(entry.first); });
    std::erase_if(rebuildStamps_, [&](const auto& entry) { return gone(entry.first); });
    std::erase_if(numbers_, [&](const auto& entry) { return gone(entry.first); });
    countErasure();
    return before - metadata_.size();
}

void LBCollectionCache::rename(const std::string& oldPath, const std::string& newPath) {
    itemIDs().remove(oldPath);
    itemIDs().remove(newPath);
    std::lock_guard guard(lock_);
    if (auto it = cachedDates_.find(oldPath); it != cachedDates_.end()) {
        const Date date = it->second;
        cachedDates_.erase(it);
        cachedDates_.insert_or_assign(newPath, date);
    }
    eraseMeta(oldPath);
    cache_.erase(oldPath);
    if (auto it = fileTypes_.find(oldPath); it != fileTypes_.end()) {
        const FileTypeInfo type = it->second;
        fileTypes_.erase(it);
        countErasure();
        // The type follows the name: a new extension ("a.png" renamed "a.mp3") is typed again
        // when asked, or the item would keep filtering into the kind of its old name.
        if (noise::lowerExtension(oldPath) == noise::lowerExtension(newPath)) fileTypes_.insert_or_assign(newPath, type);
        else fileTypes_.erase(newPath);
    }
}

// ---- Item numbers

std::uint64_t LBCollectionCache::nextNumberSpace() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

std::vector<LBCollectionCache::ItemNumber> LBCollectionCache::itemNumbers(const std::vector<const std::string*>& paths) {
    std::vector<ItemNumber> out;
    out.reserve(paths.size());
    // The lock is let go between slices: a pass numbers a whole corpus on a pool thread, and the
    // main thread's reads and renames must not wait for all of it. A number once given never
    // changes, so the slices need not see one another's state.
    constexpr std::size_t slice = 1024;
    for (std::size_t begin = 0; begin < paths.size(); begin += slice) {
        std::lock_guard guard(lock_);
        if (numbers_.empty()) numbers_.reserve(paths.size());
        for (std::size_t i = begin; i < std::min(paths.size(), begin + slice); ++i) {
            auto [it, added] = numbers_.try_emplace(*paths[i], ItemNumber(numberedItems_.size()));
            if (added) numberedItems_.emplace_back();
            out.push_back(it->second);
        }
    }
    return out;
}

LBCollectionCache::NumberedItem& LBCollectionCache::numbered(ItemNumber number, const std::string& path) {
    NumberedItem& item = numberedItems_.at(number);
    const bool stale = item.resolvedAt != erasures_;
    if (stale || !item.meta) {
        auto it = metadata_.find(path);
        item.meta = it == metadata_.end() ? nullptr : &it->second;
    }
    if (stale || !item.type) {
        auto it = fileTypes_.find(path);
        item.type = it == fileTypes_.end() ? nullptr : &it->second;
    }
    item.resolvedAt = erasures_;
    return item;
}

const LBCollectionCache::FileTypeInfo& LBCollectionCache::numberedType(NumberedItem& item, const URL& url,
                                                                       const std::string& path) {
    if (!item.type) item.type = &fileTypes_.emplace(path, computeType(url)).first->second;
    return *item.type;
}

// ---- Dates

// The record's dates and URL are copied under the lock; its effective date (the path rules and the
// edit-batch question, another lock) is made without it, so a pass asking for a corpus's dates holds
// the lock for a look-up per item, never while a rule runs.
std::optional<Date> LBCollectionCache::displayDate(const URL& url) {
    const std::string path = url.path();
    struct Inputs {
        URL url;
        Date appearance;
        std::optional<Date> contentModificationDate, fsContentChangeDate;
    };
    std::optional<Inputs> inputs;
    {
        std::lock_guard guard(lock_);
        if (auto it = metadata_.find(path); it != metadata_.end()) {
            const RecentFile& model = it->second.meta.model;
            inputs = Inputs{model.url, model.appearanceDate(), model.contentModificationDate, model.fsContentChangeDate};
        } else if (auto it = cachedDates_.find(path); it != cachedDates_.end()) {
            return it->second;
        } else {
            return std::nullopt;
        }
    }
    return RecentFile::effectiveDate(inputs->url, inputs->appearance, inputs->contentModificationDate,
                                     inputs->fsContentChangeDate);
}

std::vector<bool> LBCollectionCache::displayDatesAfter(const std::vector<URL>& urls, Date cutoff) {
    std::vector<size_t> at(urls.size());
    for (size_t i = 0; i < urls.size(); ++i) at[i] = i;
    return displayDatesAfter(urls, at, cutoff);
}

std::vector<bool> LBCollectionCache::displayDatesAfter(const std::vector<URL>& list, const std::vector<size_t>& at,
                                                       Date cutoff) {
    const auto url = [&](size_t i) -> const URL& { return list[at[i]]; };
    std::vector<bool> after(at.size(), false);
    std::vector<size_t> undecided;
    constexpr size_t slice = 256;
    std::string path, own;
    for (size_t begin = 0; begin < at.size(); begin += slice) {
        std::lock_guard guard(lock_);
        for (size_t i = begin; i < std::min(at.size(), begin + slice); ++i) {
            path.assign(lumbra::pathText(url(i), own));
            if (auto it = metadata_.find(path); it != metadata_.end()) {
                // The effective date is the appearance or a later edit: when both tell the same
                // side of the cut-off, the edit's rules are not needed.
                const RecentFile& model = it->second.meta.model;
                const Date appeared = model.appearanceDate();
                const auto edited = model.contentModificationDate ? model.contentModificationDate : model.fsContentChangeDate;
                if (appeared > cutoff) after[i] = true;
                else if (edited && *edited > cutoff) undecided.push_back(i);
            } else if (auto restored = cachedDates_.find(path); restored != cachedDates_.end()) {
                after[i] = restored->second > cutoff;
            }
        }
    }
    for (size_t i : undecided) {
        const auto date = displayDate(url(i));
        after[i] = date && *date > cutoff;
    }
    return after;
}

// A tile entry's own last-use date is never set, so it is not consulted: a shown item would
// otherwise lose its last-use date in the persistent Spotlight cache.
std::optional<Date> LBCollectionCache::lastUseDate(const URL& url) {
    std::lock_guard guard(lock_);
    const std::string path = url.path();
    if (auto it = cachedDates_.find(path); it != cachedDates_.end()) return it->second;
    if (auto it = metadata_.find(path); it != metadata_.end()) return it->second.meta.model.lastUseDate;
    return std::nullopt;
}

void LBCollectionCache::setCachedDate(const std::string& path, std::optional<Date> date) {
    std::lock_guard guard(lock_);
    if (date) cachedDates_.insert_or_assign(path, *date);
    else cachedDates_.erase(path);
}

void LBCollectionCache::clearCachedDates() {
    std::lock_guard guard(lock_);
    cachedDates_.clear();
}

// ---- File types

LBCollectionCache::FileTypeInfo LBCollectionCache::computeType(const URL& url) const {
    if (services_.readType) return services_.readType(url);
    const std::string path = url.path();
    FileTypeInfo info;
    auto attributes = platform::FileOps::attributes(path);
    info.isDirectory = attributes.isSuccess() && attributes.value().isDirectory();
    // Linux has no package registry: a folder is a package by the package checker's one test
    // (known package extensions), which the noise rules share; ".localized" folders count too.
    info.isPackage = info.isDirectory && path.find('.') != std::string::npos &&
                     (path.ends_with(".localized") || BundlePathChecker::isWorkspacePackage(path));
    info.mimeType = platform::UTType::forFileName(url.lastPathComponent(), info.isDirectory).identifier();
    return info;
}

// A type not yet held is computed (a file-system call) without the lock, so that no other
// thread waits on a slow disk; the first type stored for a path wins.
LBCollectionCache::FileTypeInfo LBCollectionCache::fileTypeInfo(const URL& url) {
    const std::string path = url.path();
    {
        std::lock_guard guard(lock_);
        if (auto it = fileTypes_.find(path); it != fileTypes_.end()) return it->second;
    }
    FileTypeInfo info = computeType(url);
    std::lock_guard guard(lock_);
    return fileTypes_.emplace(path, std::move(info)).first->second;
}

bool LBCollectionCache::isDirectory(const URL& url, const std::string& path) {
    {
        std::lock_guard guard(lock_);
        if (auto it = fileTypes_.find(path); it != fileTypes_.end()) return it->second.isDirectory;
    }
    FileTypeInfo info = computeType(url);
    std::lock_guard guard(lock_);
    return fileTypes_.emplace(path, std::move(info)).first->second.isDirectory;
}

// The types of `urls`, each into `out[i]` when `out` is given. The paths are made without the lock,
// and what is held is looked up in slices, as itemNumbers does: the main thread's reads wait for one
// slice, never for a whole corpus. The types not yet held ask the file system without the lock (a
// burst's new files are many, and the main thread reads this cache meanwhile); the first type
// stored for a path wins.
void LBCollectionCache::storeTypes(const std::vector<URL>& urls, FileTypeInfo* out) {
    std::vector<std::string> paths;
    paths.reserve(urls.size());
    for (const auto& url : urls) paths.push_back(url.path());
    std::vector<std::size_t> missing;
    constexpr std::size_t slice = 1024;
    for (std::size_t begin = 0; begin < urls.size(); begin += slice) {
        std::lock_guard guard(lock_);
        for (std::size_t i = begin; i < std::min(urls.size(), begin + slice); ++i) {
            const auto it = fileTypes_.find(paths[i]);
            if (it == fileTypes_.end()) missing.push_back(i);
            else if (out) out[i] = it->second;
        }
    }
    if (missing.empty()) return;
    std::vector<FileTypeInfo> computed;
    computed.reserve(missing.size());
    for (const std::size_t i : missing) computed.push_back(computeType(urls[i]));
    std::lock_guard guard(lock_);
    for (std::size_t k = 0; k < missing.size(); ++k) {
        const std::size_t i = missing[k];
        const auto& stored = fileTypes_.emplace(std::move(paths[i]), std::move(computed[k])).first->second;
        if (out) out[i] = stored;
    }
}

void LBCollectionCache::fileTypeInfos(const std::vector<URL>& urls) { storeTypes(urls, nullptr); }

std::vector<LBCollectionCache::FileTypeInfo> LBCollectionCache::fileTypeInfoList(const std::vector<URL>& urls) {
    std::vector<FileTypeInfo> types(urls.size());
    storeTypes(urls, types.data());
    return types;
}

// The extension comes from the last path component only: "v1.pdf/README" has none, although the
// whole path's last "."-piece would make it a PDF.
std::optional<platform::UTType> LBCollectionCache::contentType(const std::string& path) {
    std::string_view name = path;
    while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
    if (auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == name.size()) return std::nullopt;
    return platform::UTType::fromFilenameExtension(name.substr(dot + 1));
}

// ---- Protection and the initial-load flag

void LBCollectionCache::setProtectedPaths(std::unordered_set<std::string> paths) {
    std::lock_guard guard(lock_);
    protectedPaths_ = std::move(paths);
}

bool LBCollectionCache::initialLoadComplete() {
    std::lock_guard guard(loadFlagLock_);
    return initialLoadComplete_;
}

void LBCollectionCache::setInitialLoadComplete(bool complete) {
    std::lock_guard guard(loadFlagLock_);
    initialLoadComplete_ = complete;
}

// ---- Cleanup

void LBCollectionCache::createTimer() {
    // The timer keeps its action; the action holds the cache weakly through alive_.
    std::weak_ptr<bool> alive = alive_;
    timer_ = divodizara::TimerCall::make(divodizara::TimerCallType::continious(cleanupInterval),
                                         [] { return false; }, [this, alive] {
                                             if (auto a = alive.lock(); a && *a) cleanup();
                                         });
    hasTimer_ = true;
}

void LBCollectionCache::scheduleCleanup() {
    if (hasTimer_) return;
    std::lock_guard guard(timerLock_);
    if (hasTimer_) return;
    if (platform::isMainThread()) {
        createTimer();
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    platform::DispatchQueue::main()->async([this, alive] {
        auto a = alive.lock();
        if (!a || !*a) return;
        std::lock_guard guard(timerLock_);
        if (!hasTimer_) createTimer();
    });
}

void LBCollectionCache::cleanup() {
    {
        std::lock_guard guard(lock_);
        evictItems();
    }
    std::lock_guard guard(lock_);
    evictMetadata();
}

void LBCollectionCache::evictItems() {
    std::lock_guard guard(lock_);
    if (cache_.size() <= recentTilesKept) return;
    const Date cutoff = Date::now() - tileStaleness;
    auto isProtected = [&](const std::string& path) { return protectedPaths_.contains(path); };

    std::size_t fresh = 0;
    for (const auto& [path, entry] : cache_) {
        if (entry->lastAccessDate >= cutoff && ++fresh >= recentTilesKept) break;
    }
    using Entry = std::pair<std::string, Date>;
    auto newestFirst = [&] {
        std::vector<Entry> order;
        order.reserve(cache_.size());
        for (const auto& [path, entry] : cache_) order.emplace_back(path, entry->lastAccessDate);
        std::stable_sort(order.begin(), order.end(), [](const Entry& a, const Entry& b) { return a.second > b.second; });
        return order;
    };
    if (fresh >= recentTilesKept) {
        std::erase_if(cache_, [&](const auto& kv) { return kv.second->lastAccessDate < cutoff && !isProtected(kv.first); });
    } else {
        const auto order = newestFirst();
        for (std::size_t i = recentTilesKept; i < order.size(); ++i)
            if (order[i].second < cutoff && !isProtected(order[i].first)) cache_.erase(order[i].first);
    }
    if (cache_.size() > tileTableLimit) {
        const auto order = newestFirst();
        for (std::size_t i = tilesKeptOnTrim; i < order.size(); ++i)
            if (!isProtected(order[i].first)) cache_.erase(order[i].first);
    }
}

void LBCollectionCache::evictMetadata() {
    std::lock_guard guard(lock_);
    const std::size_t before = metadata_.size();
    const Date cutoff = Date::now() - metadataAge;
    // Oldest first, stopping at the first record young enough to stay; old protected records are
    // stepped over (there are at most as many as protected paths).
    for (auto it = metaByDate_.begin(); it != metaByDate_.end() && it->first < cutoff;) {
        const std::string& path = *it->second;
        if (protectedPaths_.contains(path)) {
            ++it;
            continue;
        }
        // Erased by iterator: the path is the record's own key.
        auto record = metadata_.find(path);
        it = metaByDate_.erase(it);
        metadata_.erase(record);
        countErasure();
    }
    if (metadata_.size() != before)
        divodizara::BasicLogger::log("LBCollectionCache", "cacheCleanup: " + std::to_string(before) + " -> " +
                                                              std::to_string(metadata_.size()));
}

// ---- Inspection

std::size_t LBCollectionCache::tileCount() {
    std::lock_guard guard(lock_);
    return cache_.size();
}

std::size_t LBCollectionCache::metadataCount() {
    std::lock_guard guard(lock_);
    return metadata_.size();
}

bool LBCollectionCache::hasCachedDate(const std::string& path) {
    std::lock_guard guard(lock_);
    return cachedDates_.contains(path);
}

std::optional<LBCollectionCache::FileTypeInfo> LBCollectionCache::existingFileTypeInfo(const std::string& path) {
    std::lock_guard guard(lock_);
    auto it = fileTypes_.find(path);
    if (it == fileTypes_.end()) return std::nullopt;
    return it->second;
}

}  // namespace lumbra
