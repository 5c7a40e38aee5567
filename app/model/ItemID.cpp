/*
 * Gives a path a stable identity, asking the file system only when the path cache has no answer.
 * The ItemID constructor looks the path up, reads the file identity on a miss, falls back to the
 * path's bytes and stores the result. Lookup and insert lock separately, so two threads missing on
 * the same path may both read it, and the later insert stands. The generation counter tells
 * holders when an earlier answer may no longer hold.
 */
#include "app/model/ItemID.h"

#include "platform/core/Data.h"
#include "platform/core/FileOps.h"

#include <cstdio>

namespace lumbra {

ItemIDPathCache& ItemIDPathCache::shared() {
    // Allocated once and never freed, so no destructor runs at exit while other threads may still
    // use it.
    static auto* cache = new ItemIDPathCache();
    return *cache;
}

std::optional<ItemID> ItemIDPathCache::lookup(const std::string& path) {
    std::lock_guard guard(lock_);
    auto it = map_.find(path);
    if (it == map_.end()) return std::nullopt;
    return it->second;
}

void ItemIDPathCache::insert(const std::string& path, const ItemID& id) {
    std::lock_guard guard(lock_);
    // Checked before the path is looked for, so storing a path already held also empties a full
    // map; afterwards one entry remains.
    if (map_.size() >= capacityLimit) {
        map_.clear();  // keeps the buckets
        generation_.fetch_add(1, std::memory_order_release);
    }
    const auto [at, inserted] = map_.try_emplace(path, id);
    // Storing the same identity again changes no answer, so the generation stays put.
    if (!inserted && !(at->second == id)) {
        at->second = id;
        generation_.fetch_add(1, std::memory_order_release);
    }
}

void ItemIDPathCache::remove(const std::string& path) {
    std::lock_guard guard(lock_);
    if (map_.erase(path) > 0) generation_.fetch_add(1, std::memory_order_release);
}

std::size_t ItemIDPathCache::count() {
    std::lock_guard guard(lock_);
    return map_.size();
}

std::optional<std::string> ItemID::resourceIdentifier(const platform::URL& url) {
    auto attributes = platform::FileOps::attributes(url.path(), platform::FileOps::FollowLinks::no);
    if (attributes.isFailure() || attributes.value().identity.empty()) return std::nullopt;
    return attributes.value().identity;
}

ItemID::ItemID(const platform::URL& url, ItemIDPathCache* pathCache) {
    const std::string path = url.path();
    auto& cache = pathCache ? *pathCache : ItemIDPathCache::shared();
    if (auto cached = cache.lookup(path)) {
        *this = std::move(*cached);
        return;
    }
    if (auto identity = resourceIdentifier(url)) {
        data = std::move(*identity);
        isFallback = false;
    } else {
        // The raw bytes, whatever their encoding, so two paths never share a fallback identity.
        data = path;
        isFallback = true;
    }
    // Fallbacks are cached too: a path with nothing at it keeps its fallback identity until the
    // entry is removed, replaced or emptied away.
    cache.insert(path, *this);
}

std::string ItemID::description() const {
    std::string out = isFallback ? "F:" : "I:";
    // At most eight bytes are shown: the fallback for "/tmp" prints as "F:2f746d70".
    const std::size_t n = data.size() < 8 ? data.size() : 8;
    char hex[3];
    for (std::size_t i = 0; i < n; ++i) {
        // Without the cast a negative char would be sign-extended, and byte 0x80 would print as
        // "ff" after truncation.
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(data[i]));
        out += hex;
    }
    return out;
}

std::string FileItem::description() const {
    return "FileItem(" + id.description() + ", " + url.lastPathComponent() + ")";
}

}  // namespace lumbra

namespace platform {

JSON JSONCoding<lumbra::ItemID>::encode(JSONEncoder& encoder, const lumbra::ItemID& id) {
    JSON object = JSON::object();
    // Wrapped as Data because the identity may hold bytes that are not valid UTF-8 text.
    encoder.encodeField(object, "data", Data::fromString(id.data));
    encoder.encodeField(object, "isFallback", id.isFallback);
    return object;
}

void JSONCoding<lumbra::ItemID>::decode(JSONDecoder& decoder, const JSON& node, lumbra::ItemID& out) {
    if (!decoder.expectObject(node)) return;
    Data data;
    bool fallback = false;
    decoder.decodeField(node, "data", data);
    decoder.decodeField(node, "isFallback", fallback);
    // `out` is assigned only after both fields decode, so a failure leaves it untouched.
    if (decoder.failed()) return;
    out = lumbra::ItemID(data.toString(), fallback);
}

}  // namespace platform
