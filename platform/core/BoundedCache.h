#pragma once

// A map that keeps at most `capacity` entries: when a new one comes to a full cache, the entry
// used least recently goes. For answers that cost far more to make than to find and that the
// same few keys ask for again and again (laid-out text, drawn images).
//
//   platform::BoundedCache<Key, Value, KeyHash> cache(512);
//   if (Value* kept = cache.find(key)) return *kept;
//   return cache.insert(key, make(key));
//
// Not locked: a cache shared between threads is used under its owner's lock.

#include <cstddef>
#include <functional>
#include <list>
#include <unordered_map>
#include <utility>

namespace platform {

template <class Key, class Value, class Hash = std::hash<Key>>
class BoundedCache {
public:
    explicit BoundedCache(std::size_t capacity) : capacity_(capacity) {}

    // The value kept for `key`, now the latest used; null when none is. Valid until the next insert.
    Value* find(const Key& key) {
        const auto found = byKey_.find(key);
        if (found == byKey_.end()) return nullptr;
        entries_.splice(entries_.begin(), entries_, found->second);
        return &found->second->second;
    }

    // Keeps `value` for `key` (replacing a value kept for it), as the latest used.
    Value& insert(Key key, Value value) {
        if (Value* kept = find(key)) return *kept = std::move(value);
        if (!entries_.empty() && entries_.size() >= capacity_) {
            byKey_.erase(entries_.back().first);
            entries_.pop_back();
        }
        entries_.emplace_front(std::move(key), std::move(value));
        byKey_.emplace(entries_.front().first, entries_.begin());
        return entries_.front().second;
    }

private:
    using Entries = std::list<std::pair<Key, Value>>;  // the latest used first
    std::size_t capacity_;
    Entries entries_;
    std::unordered_map<Key, typename Entries::iterator, Hash> byKey_;
};

}  // namespace platform
