// Folders that arrive while the list is live: what they hold is found by the recents query of a
// start, walked off the main thread, and joins the corpus the next batch cuts every list from.

#include "app/pipeline/RecentsWatcher2.h"

#include "app/base/Config.h"
#include "app/base/Log.h"
#include "app/model/PathKey.h"
#include "app/noise/NoiseConfig.h"
#include "app/sources/PathScope.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unordered_set>

namespace lumbra {

using platform::DispatchQueue;
using platform::QoS;
using platform::URL;

namespace {

// The watched folder a start's walk reaches `path` from: one that holds it with no hidden folder
// in between (the walk never enters one), the innermost of them; none when no walk reaches it.
const std::string* walkingRoot(const std::string& path, const std::vector<std::string>& roots) {
    const std::string* found = nullptr;
    for (const auto& root : roots) {
        if (path == root || !isInside(path, root) || (found && found->size() >= root.size())) continue;
        if (path.find("/.", root.size()) != std::string::npos) continue;
        found = &root;
    }
    return found;
}

// Whether a start's walk from `root` enters `folder` as a folder: not through a link, and on the
// root's file system (the walk stays on it).
bool walkEnters(const std::string& folder, const std::string& root) {
    struct stat at {}, top {};
    return ::lstat(folder.c_str(), &at) == 0 && S_ISDIR(at.st_mode) && ::stat(root.c_str(), &top) == 0 &&
           at.st_dev == top.st_dev;
}

}  // namespace

void RecentsWatcher2::walkArrivedFolders(const std::vector<URL>& folders) {
    if (folders.empty()) return;
    AsyncSpotlightConfig queryConfig = AsyncSpotlightConfig::fromConfig(config());
    std::vector<std::string> scope;
    for (const auto& url : folders)
        if (walkingRoot(url.path(), queryConfig.watchList)) scope.push_back(url.path());
    if (scope.empty()) return;
    // A folder inside another one of them is walked with it.
    scope = collapseNestedPaths(scope);
    std::vector<URL> walked;
    for (const auto& path : scope) walked.push_back(URL::fileURLWithPath(path, true));
    const size_t editMark = walkEditsBase_ + walkEdits_.size();
    ++folderWalks_;
    DispatchQueue::global(QoS::userInitiated)
        ->async([weak = weakSelf(), queryConfig = std::move(queryConfig), walked = std::move(walked), editMark]() mutable {
            auto self = weak.lock();
            if (!self) return;
            // Only what a start's walk enters: the roots are read here, off the main thread.
            const auto roots = queryConfig.watchList;
            std::erase_if(walked, [&](const URL& url) {
                const std::string path = url.path();
                const std::string* root = walkingRoot(path, roots);
                return !root || !walkEnters(path, *root);
            });
            queryConfig.watchList.clear();
            for (const auto& url : walked) queryConfig.watchList.push_back(url.path());
            std::vector<URL> found;
            if (!queryConfig.watchList.empty()) {
                auto results = self->consumeQuery(queryConfig, self->services_.startFolderQuery, nullptr);
                found.reserve(results.size());
                for (auto& result : results) found.push_back(std::move(result.url));
            }
            // A walk the end of the process cut short brings nothing.
            if (self->queriesStopped()) found.clear();
            else found = self->filterQueryHits(std::move(found), NoiseConfig::current(self->config()));
            // Their path keys too, here rather than on the main thread: a walk may find thousands.
            std::vector<std::string> keys;
            keys.reserve(found.size());
            for (const auto& url : found) keys.push_back(pathKey(url));
            // As the loads do: the hop holds the watcher weakly, and this task's reference goes on
            // the main thread.
            DispatchQueue::main()->async([keep = std::move(self)] {});
            DispatchQueue::main()->async([weak, found = std::move(found), keys = std::move(keys), walked = std::move(walked),
                                          editMark]() mutable {
                if (auto self = weak.lock()) self->takeWalkedItems(std::move(found), std::move(keys), walked, editMark);
            });
        });
}

void RecentsWatcher2::takeWalkedItems(std::vector<URL> found, std::vector<std::string> keys,
                                      const std::vector<URL>& walked, size_t editMark) {
    const auto started = std::chrono::steady_clock::now();
    std::vector<const LaterEdit*> edits;
    for (size_t i = editMark - walkEditsBase_; i < walkEdits_.size(); ++i) edits.push_back(&walkEdits_[i]);
    std::vector<URL> again;
    if (!edits.empty()) {
        found = replayedEdits(found, edits);
        keys.clear();
        for (const auto& url : found) keys.push_back(pathKey(url));
        // A walked folder that moved while it was walked may have been left half walked: it is
        // walked again where it went (what was found already is not added twice).
        for (const auto& url : replayedEdits(walked, edits))
            if (std::find(walked.begin(), walked.end(), url) == walked.end()) again.push_back(url);
    }
    if (--folderWalks_ == 0) {
        walkEditsBase_ += walkEdits_.size();
        walkEdits_.clear();
    }
    joinCorpusFront(found, &keys);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "%.1f", ms);
    Log::perf().notice("folder walk (main): %sms for %ld item(s) in %ld folder(s)", std::string(elapsed),
                       static_cast<long>(found.size()), static_cast<long>(walked.size()));
    walkArrivedFolders(again);
}

void RecentsWatcher2::noteWalkEdit(LaterEdit edit) {
    if (folderWalks_ > 0) walkEdits_.push_back(std::move(edit));
}

void RecentsWatcher2::joinCorpusFront(const std::vector<URL>& items, const std::vector<std::string>* keys) {
    const auto& known = corpusKeyIndex();
    std::vector<URL> fresh;
    std::unordered_set<std::string> freshKeys;
    for (size_t i = 0; i < items.size(); ++i) {
        std::string key = keys ? (*keys)[i] : pathKey(items[i]);
        if (known.contains(key) || !freshKeys.insert(std::move(key)).second) continue;
        fresh.push_back(items[i]);
    }
    if (fresh.empty()) return;
    prependToCorpus(fresh);
    // The new corpus is the old one with the fresh items in front: its keys are the old ones and theirs.
    corpusKeys_.insert(freshKeys.begin(), freshKeys.end());
    *corpusKeysStale_ = false;
}

}  // namespace lumbra
