#pragma once

// Finds mass re-syncs of cloud-storage clients in the corpus: five-minute buckets in which at
// least 20 files of at least 5 folders under a cloud root got their modification date (a rewrite
// window) or their added date (a stamp window) within the last 7 days. The sort keys then ignore
// dates inside a window, so a re-sync does not lift hundreds of old files to the top.
//
//   CloudChurnWindows::update(corpus);            // each new corpus, before its sort keys
//   if (CloudChurnWindows::isRewrite(meta)) ...   // any thread
//
// Static operations over process-wide state guarded by one mutex; update() scans without it (and
// reads the tile data cache it is given only for paths under a cloud root), then swaps both sets
// in.

#include "app/model/LBCollectionCache.h"
#include "app/model/RecentFile.h"
#include "platform/core/Date.h"
#include "platform/core/URL.h"

#include <cstdint>
#include <vector>

namespace lumbra {

class CloudChurnWindows {
public:
    static constexpr double bucketWidth = 300.0;
    static constexpr double lookBack = 604800.0;
    static constexpr int minimumFiles = 20;
    static constexpr int minimumFolders = 5;

    CloudChurnWindows() = delete;

    // `tileCache` supplies the records of paths under a cloud root.
    static void update(const std::vector<platform::URL>& corpus, LBCollectionCache& tileCache = LBCollectionCache::shared());
    static bool isRewrite(const RecentFile& meta);
    static bool isStamp(const RecentFile& meta);

    // The date's seconds since 2001 divided by 300, cut toward zero, saturated to the 64-bit range
    // (a stored date may be any finite double).
    static std::int64_t bucketNumber(platform::Date date);
};

}  // namespace lumbra
