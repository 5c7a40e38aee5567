#include "app/pipeline/StreamPaintOrder.h"

#include "app/model/PathKey.h"

#include <algorithm>
#include <iterator>

namespace lumbra {

using platform::Date;
using platform::URL;

std::vector<URL> StreamPaintOrder::extend(const std::vector<URL>& fresh, Date now, const NoiseConfig& config) {
    if (!fresh.empty()) {
        // A path key seen before keeps the key of its first URL, as in one sort of the whole list.
        for (auto& [k, key] : SortKey::compute(fresh, now, config, false, stores_)) keys_.try_emplace(k, std::move(key));
        const auto middle = static_cast<std::ptrdiff_t>(ordered_.size());
        ordered_.reserve(ordered_.size() + fresh.size());
        for (const auto& url : fresh) {
            const std::string k = pathKey(url);
            auto it = keys_.find(k);
            if (it == keys_.end()) it = keys_.emplace(k, SortKey::fallbackKey(url)).first;
            ordered_.emplace_back(url, &it->second);
        }
        // Newest first; both sorts are stable and the merge takes the earlier run first on equal
        // keys, so ties stay in arrival order.
        const auto newer = [](const auto& p, const auto& q) { return *q.second < *p.second; };
        std::stable_sort(ordered_.begin() + middle, ordered_.end(), newer);
        std::inplace_merge(ordered_.begin(), ordered_.begin() + middle, ordered_.end(), newer);
    }
    std::vector<URL> out;
    out.reserve(ordered_.size());
    std::transform(ordered_.begin(), ordered_.end(), std::back_inserter(out), [](const auto& p) { return p.first; });
    return out;
}

}  // namespace lumbra
