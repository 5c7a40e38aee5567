#pragma once

// The kind filter of name-search results: looser than the list state's kind filters on purpose. A
// type comes from the name's extension and counts when it conforms (the type or any subtype), so a
// Photoshop file with an image type is an image; folders include packages; nothing is folded.
//
//   auto shown = filterSearchResults(results, FileFilterMode::images);
//
// Threads: any; whether an item is a folder comes from the tile data cache given (under its lock).
// Cost: one type lookup per distinct extension of the list, one cache lookup per item tested.

#include "app/model/LBCollectionCache.h"
#include "app/model/FileFilterMode.h"

#include "platform/core/URL.h"

#include <cstddef>
#include <limits>
#include <vector>

namespace lumbra {

// The results of the kind, in their order; all recents returns them unchanged. With a limit, the
// first `limit` of those, found without testing the rest (the displayed list is capped anyway).
// Whether an item is a folder comes from `tileCache`.
std::vector<platform::URL> filterSearchResults(const std::vector<platform::URL>& results, FileFilterMode mode,
                                               std::size_t limit = std::numeric_limits<std::size_t>::max(),
                                               LBCollectionCache& tileCache = LBCollectionCache::shared());

}  // namespace lumbra
