#pragma once

// One tile entry of the tile data cache: the picture model a tile shows, shared by reference
// between the cache and the tiles that show it, with the time it was last asked for.
//
// The picture model itself is a widget-side object (it holds images); the cache only keeps it, so
// it sees it through the small TilePreview interface and gets new ones from the factory the tiles
// install (LBCollectionCache::setPreviewFactory). Without a factory (the engine's own tests) an
// entry has no model.
//
// Threads: entries are made, read and changed with the cache's lock held; the model is used on the
// main thread only. Lifetime: an entry lives while the cache or a tile holds it.

#include "app/model/ItemID.h"
#include "platform/core/Date.h"
#include "platform/core/URL.h"

#include <memory>
#include <optional>

namespace lumbra {

// What the engine may ask of a tile's picture model (the view models raise a load's priority).
class TilePreview {
public:
    virtual ~TilePreview() = default;
    // Starts a load at the queue priority (-8 very low ... 8 very high) unless the picture is final,
    // a load runs, or the last load ran out of time less than a pause ago. Main thread.
    virtual void loadThumbnail(int priority) = 0;
    // Cancels a running load, if any. Main thread.
    virtual void cancelLoad() = 0;
};

struct LBCCacheItem {
    std::shared_ptr<TilePreview> model;
    platform::Date lastAccessDate;
    // Kept for the record's shape; nothing sets it (the last-use date comes from the metadata).
    std::optional<platform::Date> lastUseDate;
    platform::URL url;
    ItemID itemID;
};

using LBCCacheItemPtr = std::shared_ptr<LBCCacheItem>;

}  // namespace lumbra
