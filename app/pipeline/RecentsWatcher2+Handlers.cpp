// Changes whose effect is known at once: ignore lists that gained entries and volumes that came or
// went patch the list state directly; the next batch applies the same settings through the noise
// rules.

#include "app/pipeline/RecentsWatcher2.h"

#include "app/base/Config.h"
#include "app/model/RecentFile.h"
#include "app/pipeline/RecentsStore.h"
#include "app/model/NoiseText.h"
#include "app/sources/SpotlightPersistentCache.h"

#include <algorithm>
#include <unordered_set>

namespace lumbra {

using platform::URL;

// Erases matching items from the full list and from each list named in kinds; a list not named
// keeps its matches, so callers must name every kind their items can appear in. The predicate is
// only used during the call, so callers may capture locals by reference.
void RecentsWatcher2::removeFromLists(const std::function<bool(const URL&)>& matches,
                                      std::initializer_list<FileFilterMode> kinds) {
    persistentCache().clear();
    cacheSavedForCurrentSession = false;
    auto& listState = store();
    // Works on a copy: the store's lists change only through apply, which gets the whole filtered
    // list.
    auto all = listState.state().all;
    std::erase_if(all, matches);
    listState.apply(RecentsStore::SetAll{all});
    for (auto mode : kinds) {
        auto list = listState.items(mode);
        std::erase_if(list, matches);
        listState.apply(RecentsStore::SetCategory{mode, list});
    }
    // The flipped value means nothing in itself; the change is what tells observers to refresh.
    recentsRefresher.set(!recentsRefresher.get());
}

// Matches whole paths only, so nothing below a given path is removed.
void RecentsWatcher2::handleIgnoredFilesAdded(const std::vector<URL>& urls) {
    std::unordered_set<std::string> paths;
    for (const auto& url : urls) paths.insert(url.path());
    removeFromLists([&](const URL& url) { return paths.contains(url.path()); },
                    {FileFilterMode::documents, FileFilterMode::images, FileFilterMode::audio, FileFilterMode::video});
}

void RecentsWatcher2::handleIgnoredDirsAdded(const std::vector<URL>& urls) {
    std::unordered_set<std::string> paths;
    std::vector<std::string> prefixes;
    for (const auto& url : urls) {
        paths.insert(url.path());
        // The trailing slash keeps siblings apart: ignoring /a/b drops /a/b/c but leaves /a/bc.
        // The folder itself lacks that slash, so the path set has to catch it.
        prefixes.push_back(url.path() + "/");
    }
    removeFromLists(
        [&](const URL& url) {
            const std::string path = url.path();
            return paths.contains(path) ||
                   std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& p) { return path.starts_with(p); });
        },
        {FileFilterMode::documents, FileFilterMode::images, FileFilterMode::audio, FileFilterMode::video,
         FileFilterMode::folders});
}

// Tests against all stored extensions, not just the new ones, so calling it again is harmless.
void RecentsWatcher2::handleIgnoredExtensionsAdded() {
    // The stored extensions as they are: one stored in lower case matches any case of a file's
    // extension; one stored with capitals matches nothing.
    const auto stored = config().ignoredExtensions();
    const std::unordered_set<std::string> exts(stored.begin(), stored.end());
    removeFromLists([&](const URL& url) { return exts.contains(noise::lowercased(url.pathExtension())); },
                    {FileFilterMode::documents, FileFilterMode::images, FileFilterMode::audio, FileFilterMode::video});
}

void RecentsWatcher2::handleVolumeMounted(const URL& url, platform::Date mountDate) {
    auto& listState = store();
    auto all = listState.state().all;
    // A volume already in the full list ends the call here: its record, its place and the folders
    // list stay as they are.
    if (std::find(all.begin(), all.end(), url) != all.end()) return;
    // The record goes in before the URL is listed, so a look-up prompted by the new entry finds
    // the mount date.
    tileCache().store(RecentFile::volumeRoot(url, mountDate));
    all.insert(all.begin(), url);
    listState.apply(RecentsStore::SetAll{all});
    auto folders = listState.items(FileFilterMode::folders);
    // Checked separately because the folders list can hold the URL when the full list does not.
    if (std::find(folders.begin(), folders.end(), url) == folders.end()) {
        folders.insert(folders.begin(), url);
        listState.apply(RecentsStore::SetCategory{FileFilterMode::folders, folders});
    }
    recentsRefresher.set(!recentsRefresher.get());
}

// Edits the caller's list in place: first everything below the volume, then the first entry equal
// to the root, which the slash-ended prefix cannot match. For /Volumes/A, an item under
// /Volumes/AB stays.
void RecentsWatcher2::removeVolume(const std::string& path, std::vector<URL>& list) {
    const std::string prefix = path + "/";
    std::erase_if(list, [&](const URL& url) { return url.path().starts_with(prefix); });
    if (auto it = std::find_if(list.begin(), list.end(), [&](const URL& url) { return url.path() == path; });
        it != list.end())
        list.erase(it);
}

// For a volume with nothing listed, both lists are written back unchanged and the refresh is still
// signalled.
void RecentsWatcher2::handleVolumeUnmounted(const std::string& path) {
    auto& listState = store();
    auto all = listState.state().all;
    removeVolume(path, all);
    listState.apply(RecentsStore::SetAll{all});
    auto folders = listState.items(FileFilterMode::folders);
    removeVolume(path, folders);
    listState.apply(RecentsStore::SetCategory{FileFilterMode::folders, folders});
    recentsRefresher.set(!recentsRefresher.get());
}

}  // namespace lumbra
