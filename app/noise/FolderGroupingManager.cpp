/*
 * Keeps a list of grouped folders with a set of path prefixes derived from it, and puts a
 * selection back once its item is displayed. Construction loads the stored list and then replaces
 * it with folders from the overrides; a rename changes one entry and writes the list back. Each
 * change of the list is followed by rebuildPrefixes, which takes stateLock_ itself, so the lock
 * must be free by then. The selection half works through the restore target and main-queue delays
 * and does not use that lock.
 */
#include "app/noise/FolderGroupingManager.h"

#include "app/base/StartedInstance.h"
#include "app/model/GroupOverrideStore.h"

#include "platform/core/JSONCoding.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/UserDefaults.h"

#include <sys/stat.h>

namespace lumbra {

using platform::URL;

namespace {

// The stored form of a GroupedFolder. The two field names are the keys in saved data, so lists
// already written depend on them.
struct StoredFolder {
    URL url;
    platform::Date groupedAt;
    static auto jsonFields() {
        return platform::jsonFields(platform::jsonField("url", &StoredFolder::url),
                                    platform::jsonField("groupedAt", &StoredFolder::groupedAt));
    }
};

// lstat looks at the path itself, so a symbolic link counts even when its target is gone.
bool existsOnDisk(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

// stat follows links, so a link to a directory passes and a dangling one fails.
bool isFolderOnDisk(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

FolderGroupingManager& FolderGroupingManager::shared() {
    return StartedInstance<FolderGroupingManager>::instance("FolderGroupingManager");
}

FolderGroupingManager::FolderGroupingManager(platform::UserDefaults& defaults, GroupOverrideStore& overrides)
    : defaults_(defaults), overrides_(overrides) {
    // The order decides the result: the import replaces whatever load put in the list, so the
    // overrides settle which folders remain, each dated distantPast.
    load();
    importGroupedFolders();
}

void FolderGroupingManager::load() {
    auto data = defaults_.dataForKey(storageKey);
    if (!data) return;
    const std::string text(reinterpret_cast<const char*>(data->bytes().data()), data->size());
    auto decoded = platform::decodeJSON<std::vector<StoredFolder>>(text);
    if (!decoded) return;
    std::vector<GroupedFolder> kept;
    for (const auto& f : decoded.value())
        if (f.url.isFileURL() && existsOnDisk(f.url.path())) kept.push_back({f.url, f.groupedAt});
    {
        std::lock_guard guard(stateLock_);
        groupedFolders_ = std::move(kept);
    }
    rebuildPrefixes();
}

void FolderGroupingManager::importGroupedFolders() {
    std::vector<GroupedFolder> folders;
    const auto paths =
        overrides_.state().read([](const GroupOverrideStore::Map& map) { return GroupOverrideStore::allPaths(map); });
    for (const auto& path : paths)
        if (isFolderOnDisk(path))
            folders.push_back({URL::fileURLWithPath(path, true), platform::Date::distantPast()});
    {
        std::lock_guard guard(stateLock_);
        groupedFolders_ = std::move(folders);
    }
    rebuildPrefixes();
}

void FolderGroupingManager::renameGroupedFolder(const URL& from, const URL& to) {
    {
        std::lock_guard guard(stateLock_);
        auto it = std::find_if(groupedFolders_.begin(), groupedFolders_.end(),
                               [&](const GroupedFolder& g) { return g.url == from; });
        // An unknown URL ends here, with no rebuild and no write.
        if (it == groupedFolders_.end()) return;
        it->url = to;
    }
    rebuildPrefixes();
    save();
}

std::vector<GroupedFolder> FolderGroupingManager::groupedFolders() const {
    std::lock_guard guard(stateLock_);
    return groupedFolders_;
}

std::unordered_set<std::string> FolderGroupingManager::groupedPrefixes() const {
    std::lock_guard guard(stateLock_);
    return groupedPrefixes_;
}

void FolderGroupingManager::rebuildPrefixes() {
    std::lock_guard guard(stateLock_);
    groupedPrefixes_.clear();
    // The closing slash keeps siblings apart: /a/b/ begins /a/b/c but not /a/bc.
    for (const auto& g : groupedFolders_) groupedPrefixes_.insert(g.url.path() + "/");
}

void FolderGroupingManager::save() {
    std::vector<StoredFolder> stored;
    // Works on the copy groupedFolders() returns, so the lock is free during encoding and writing.
    for (const auto& g : groupedFolders()) stored.push_back({g.url, g.groupedAt});
    auto text = platform::encodeJSON(stored);
    // A failed encoding leaves the stored value as it was.
    if (!text) return;
    defaults_.set(platform::DefaultsValue(platform::Data::fromString(text.value())), storageKey);
}

void FolderGroupingManager::select(std::size_t index, bool scroll) {
    // Both blocks below capture this shared_ptr, so the target lives until the delayed scroll has
    // run, even if setRestoreTarget replaces it meanwhile.
    auto target = restoreTarget_;
    if (!target) return;
    const auto list = target->displayed();
    if (index >= list.size()) return;
    const auto& url = list[index];
    const auto selected = target->setSelection(url);
    // One more try when the grid reports anything but this single path; the second answer is not
    // checked.
    if (selected != std::unordered_set<std::string>{url.path()}) target->setSelection(url);
    platform::DispatchQueue::main()->async([target, index, scroll] {
        target->selectItem(index);
        // The gate is read when this block runs, not again when the scroll fires 0.05 s later.
        if (scroll && !target->isRefreshGateLocked())
            platform::DispatchQueue::main()->asyncAfter(platform::DispatchTime::now() + 0.05,
                                                        [target, index] { target->scrollToCenter(index); });
    });
}

void FolderGroupingManager::restoreSelection(int attempt) {
    // A retry still queued after the pending URL was settled stops here.
    if (!pendingScrollToURL || !restoreTarget_) return;
    const auto list = restoreTarget_->displayed();
    const auto found = std::find(list.begin(), list.end(), *pendingScrollToURL);
    if (found != list.end()) {
        pendingScrollToURL.reset();
        originalSelectionIndex.reset();
        select(std::size_t(found - list.begin()), true);
        return;
    }
    // Attempts 0, 1 and 2 wait 0.15, 0.30 and 0.45 s, so the fallback comes on attempt 3, after
    // about 0.9 s.
    if (attempt > 2) {
        pendingScrollToURL.reset();
        const auto index = originalSelectionIndex.value_or(0);
        originalSelectionIndex.reset();
        // An index past the end is clamped: 7 in a list of 5 selects item 4. An empty list selects
        // nothing.
        if (!list.empty()) select(std::min(index, list.size() - 1), false);
        return;
    }
    platform::DispatchQueue::main()->asyncAfter(platform::DispatchTime::now() + (attempt + 1) * 0.15,
                                                [this, attempt] { restoreSelection(attempt + 1); });
}

}  // namespace lumbra
