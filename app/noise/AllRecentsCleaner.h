#pragma once

// Stateless tidying of a list of recent items after the noise rules ran:
// - clean(): a stale folder tree (nothing newer than 7 days) shows as its top folder only;
// - collapseDiscStructures(): the files of a Blu-ray disc structure fold into one item for the
//   folder that holds the BDMV folder;
// - the three item accessors the pack rules use (date, parent folder, folder or not).
//
// Threads: the caller's. The only shared state touched is the tile data cache it is given, the
// process's by default (its lock is taken per lookup).

#include "app/model/LBCollectionCache.h"
#include "app/model/LBCollectionCache.h"
#include "platform/core/Date.h"
#include "platform/core/URL.h"

#include <string>
#include <vector>

namespace lumbra {

struct AllRecentsCleaner {
    static constexpr double staleAge = 604800;

    static std::vector<platform::URL> clean(const std::vector<platform::URL>& urls,
                                            LBCollectionCache& tileCache = LBCollectionCache::shared());

    static platform::Date packDate(const platform::URL& url, LBCollectionCache& tileCache = LBCollectionCache::shared());
    static std::string parentFolderPath(const platform::URL& url);
    static bool isDirectory(const platform::URL& url, LBCollectionCache& tileCache = LBCollectionCache::shared());
};

// Folds every item of a disc structure (a path holding "/BDMV/") into a directory URL of the
// folder that holds the BDMV folder, at the place of its first item. An item belongs to a disc
// folder when its path equals the folder or lies below it ("/" separated); the roots "" and "/"
// fold nothing.
void collapseDiscStructures(std::vector<platform::URL>& urls);

}  // namespace lumbra
