// Removed paths leaving the stores that remember paths, live and at load (see RecentsWatcher2.h).

#include "app/pipeline/RecentsWatcher2.h"

#include "app/base/Log.h"
#include "app/model/LBCollectionCache.h"
#include "app/model/FileActivityStore.h"
#include "app/model/PathKey.h"
#include "app/noise/PackMemoryStore.h"
#include "app/pipeline/RecentsStore.h"

#include "platform/dispatch/Dispatch.h"

#include <algorithm>
#include <unordered_set>

#include <sys/stat.h>

namespace lumbra {

using platform::DispatchQueue;
using platform::QoS;
using platform::URL;

namespace {

bool presentOnDisk(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

void RecentsWatcher2::forgetRemovedPaths(const std::vector<std::string>& paths, bool renamedAway,
                                         std::unordered_set<std::string> files) {
    if (paths.empty()) return;
    forgetRemovedPaths(std::make_shared<const std::vector<std::string>>(paths), renamedAway, std::move(files));
}

void RecentsWatcher2::forgetRemovedPaths(std::shared_ptr<const std::vector<std::string>> shared, bool renamedAway,
                                         std::unordered_set<std::string> files) {
    const std::vector<std::string>& paths = *shared;
    if (paths.empty()) return;
    // A save waiting to join the corpus that was removed or renamed away since is not joined: in
    // event order the path is gone now, and a new file under it brings a new event.
    if (!pendingCanonicalFresh.empty()) {
        const std::unordered_set<std::string_view> removed(paths.begin(), paths.end());
        std::erase_if(pendingCanonicalFresh, [&](const URL& url) { return atOrBelowAny(url.path(), removed); });
    }
    // An old rename path the rename handler left in the corpus (an item the corpus held but the
    // lists did not) is a candidate; the disk decides off the main thread.
    std::vector<std::string> corpusCandidates;
    if (renamedAway) {
        const auto& keys = corpusKeyIndex();
        for (const auto& path : paths)
            if (keys.contains(pathKey(path))) corpusCandidates.push_back(path);
    }
    // The tile cache is held for as long as the work runs (the watcher's other pool work does the
    // same); the activity store lives as long as the process (or the test that gave it).
    DispatchQueue::global(QoS::utility)
        ->async([weak = weakSelf(), shared = std::move(shared), files = std::move(files), corpusCandidates = std::move(corpusCandidates),
                 activity = services_.activity,
                 cache = services_.tileCache, forgetFixed = services_.forgetFixed, exists = services_.fileExists] {
            const auto gone = [&](const std::string& path) { return !(exists ? exists(path) : presentOnDisk(path)); };
            std::vector<std::string> removed;
            for (const auto& path : *shared)
                if (gone(path)) removed.push_back(path);
            if (removed.empty()) return;
            activity->forget(removed, exists);
            cache->forget(removed, files);
            if (forgetFixed) forgetFixed(removed, exists);
            std::vector<std::string> leftovers;
            for (const auto& path : corpusCandidates)
                if (std::find(removed.begin(), removed.end(), path) != removed.end()) leftovers.push_back(path);
            if (leftovers.empty()) return;
            DispatchQueue::main()->async([weak, leftovers = std::move(leftovers)] {
                auto self = weak.lock();
                if (!self) return;
                // A path listed or waiting to join again came back after the question: it stays.
                auto& listed = self->store().listedPaths();
                std::unordered_set<std::string> drop;
                for (const auto& path : leftovers)
                    if (!listed.contains(path)) drop.insert(path);
                for (const auto& url : self->pendingCanonicalFresh) drop.erase(url.path());
                if (drop.empty()) return;
                std::vector<URL> corpus = self->allRecentsNotFiltred.get();
                const auto before = corpus.size();
                std::erase_if(corpus, [&](const URL& url) { return drop.contains(url.path()); });
                if (corpus.size() != before) self->setCorpus(std::move(corpus));
            });
        });
}

void RecentsWatcher2::pruneStoresAtLoad() {
    DispatchQueue::global(QoS::utility)
        ->async([activity = services_.activity, cache = services_.tileCache, pruneFixed = services_.pruneFixed,
                 memory = services_.packMemory, exists = services_.fileExists] {
            const std::size_t activities = activity->pruneMissing(exists);
            if (pruneFixed) pruneFixed(exists);
            if (const std::size_t packs = memory->pruneMissing(exists))
                Log::recents().notice("PackMemoryStore: %ld entries of removed paths pruned at load", static_cast<long>(packs));
            if (activities)
                Log::recents().notice("FileActivityStore: %ld entries of removed files pruned at load",
                                      static_cast<long>(activities));
        });
}

}  // namespace lumbra
