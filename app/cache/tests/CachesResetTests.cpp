// The result-cache reset: restored dates and folder counts go, records and file types stay, and the
// re-index runs on the main queue.

#include "app/cache/Caches.h"
#include "app/cache/FolderCountCache.h"
#include "app/cache/LBCollectionCache.h"

#include "platform/dispatch/DispatchTesting.h"

#include <gtest/gtest.h>

TEST(CachesReset, DatesAndCountsGoRecordsStay) {
    using platform::URL;
    auto& tiles = lumbra::LBCollectionCache::shared();
    lumbra::RecentFile kept;
    kept.url = URL::fileURLWithPath("/reset/kept.txt", false);
    tiles.store(kept);
    (void)tiles.fileTypeInfo(kept.url);
    // Goes into the restored dates only; this path has no record that could outlive the reset.
    tiles.setCachedDate("/reset/dated.txt", platform::Date(5.0));
    lumbra::FolderCountCache::shared().store(4, URL::fileURLWithPath("/reset/folder", true));

    lumbra::Caches caches;
    int reindexes = 0;
    caches.setReindexHandler([&] { ++reindexes; });
    caches.resetResultCaches(true);
    EXPECT_FALSE(tiles.hasCachedDate("/reset/dated.txt"));
    EXPECT_EQ(lumbra::FolderCountCache::shared().count(URL::fileURLWithPath("/reset/folder", true)), std::nullopt);
    EXPECT_TRUE(tiles.existingMeta("/reset/kept.txt"));
    // fileTypeInfo stores an entry even for a path it cannot read, so this made-up path had one to
    // keep.
    EXPECT_TRUE(tiles.existingFileTypeInfo("/reset/kept.txt"));
    // Still zero because the handler is queued on the main queue, not called inside
    // resetResultCaches; draining that queue runs it exactly once.
    EXPECT_EQ(reindexes, 0);
    platform::test::drainMainQueue();
    EXPECT_EQ(reindexes, 1);
}
