#pragma once

// The snapshot of an item's dates that its sort key is derived from, taken from the tile data
// cache and cleaned of cloud-sync churn: a cloud-storage folder carries no dates, a file in a
// rewrite window none either, and a file in a stamp window has its dates capped at its stamp
// ceiling.
//
//   ItemFacts facts(url, pathKey(url), tiles);  // reads tiles.meta (builds on a miss)
//   auto appeared = facts.appearanceDate(now, inAppearanceBurst);
//
// Values; any thread.

#include "app/model/LBCollectionCache.h"
#include "app/model/RecentFile.h"
#include "platform/core/Date.h"
#include "platform/core/URL.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumbra {

// The later of the record's content modification and download dates (the first of equal ones);
// none when it has neither.
std::optional<platform::Date> stampCeiling(const RecentFile& file);

struct ItemFacts {
    // Dates later than now by more than this are never used.
    static constexpr double futureTolerance = 300.0;
    // A cloud client's re-add of an old file: added this much after its last modification.
    static constexpr double cloudReAddGap = 86400.0;

    platform::URL url;
    std::string pathKey;
    bool isDirectory = false;
    std::optional<platform::Date> dateAdded;
    std::optional<platform::Date> fsCreation;
    std::optional<platform::Date> creation;
    std::optional<platform::Date> contentModified;
    std::optional<platform::Date> fsContentChange;
    std::optional<platform::Date> attrChange;
    // Download origins; nothing fills them on Linux yet (an item with origins keeps its added
    // date as the base of its appearance).
    std::optional<std::vector<std::string>> whereFroms;

    ItemFacts() = default;
    // From `tileCache`'s record of the URL (built there on a miss).
    ItemFacts(const platform::URL& url, std::string pathKey, LBCollectionCache& tileCache = LBCollectionCache::shared());
    // From a given record (the same cleaning as above).
    static ItemFacts fromRecord(const platform::URL& url, std::string pathKey, const RecentFile& meta);
    // The same into `out`, whose strings keep their buffers: a pass over many items reuses one.
    static void assignFromRecord(ItemFacts& out, const platform::URL& url, std::string_view pathKey,
                                 const RecentFile& meta);
    // The same without the URL: `out.url` is left as it was. A pass that holds the item's URL
    // itself need not copy it into every item's facts.
    static void assignDatesFromRecord(ItemFacts& out, std::string_view pathKey, const RecentFile& meta);

    // When the item appeared: its added date (or, for a cloud file re-added in a burst, its
    // modification date), created dates, the latest not in the future; none when none qualifies.
    std::optional<platform::Date> appearanceDate(platform::Date now, bool appearanceBurst) const;
};

}  // namespace lumbra
