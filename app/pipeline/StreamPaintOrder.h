#pragma once

// The order of the initial stream's paints, kept from one paint to the next: each paint hands it
// the results that arrived since the last one, and gets back the whole prefix newest first.
//
//   StreamPaintOrder order(keyStores);                           // one per stream
//   auto shown = order.extend(freshUrls, Date::now(), noise);    // at each paint
//
// Promise: the list equals SortKey::sort of every URL handed in so far, in arrival order (the
// same items, the same stable order of ties, one key per path key with the first URL's key),
// given the keys each URL got when it arrived. Only the new URLs are keyed and sorted; they are
// then merged into the ordered prefix, earlier arrivals first among equal keys. A stream of N
// results thus costs each key once instead of once per paint.
//
// Not thread-safe: one stream's task owns it. Cost per extend: the keys of the new URLs (file
// facts, activity look-ups), their sort, and a linear merge and copy of the whole list.

#include "app/noise/SortKey.h"
#include "platform/core/Date.h"
#include "platform/core/URL.h"

#include <utility>
#include <vector>

namespace lumbra {

struct NoiseConfig;

class StreamPaintOrder {
public:
    // `stores` are those the keys read (the process's where a member is null).
    explicit StreamPaintOrder(SortKey::Services stores = {}) : stores_(stores) {}

    // Adds the URLs that follow those already handed in and returns the whole list in order.
    std::vector<platform::URL> extend(const std::vector<platform::URL>& fresh, platform::Date now,
                                      const NoiseConfig& config);
    std::size_t size() const { return ordered_.size(); }

private:
    SortKey::Services stores_;
    // Keys by path key; the map's nodes never move, so the list points into it.
    SortKey::KeyMap keys_;
    std::vector<std::pair<platform::URL, const SortKey*>> ordered_;
};

}  // namespace lumbra
