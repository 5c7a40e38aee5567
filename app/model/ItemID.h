#pragma once

// The identity of a file or folder independent of its path, so the grid, the selection and the
// tile data cache can follow an item across a rename or a move: the item's file identity (device,
// inode and birth time, of the item itself: a final symbolic link is not followed), or, when
// there is none (nothing at the path), the path's raw bytes marked as a fallback.
//
//   ItemID id(url);                         // cached per path; stat only on a miss
//   ItemIDPathCache::shared().remove(path)  // the tile data cache, after moving an item
//   FileItem row{id, url};                  // equal and hashed by id alone
//
// Identities are made through one process-wide path cache (path text exactly as the URL gives
// it), emptied whole once it holds 20,000 entries when a new one is stored. Its generation moves
// whenever a stored identity goes or changes, so a holder of identities it gave can tell they are
// still what it would give. Threads: any; the cache's lock is never held across the stat. Cost: a
// cached path is one locked lookup.

#include "platform/core/JSONCoding.h"
#include "platform/core/URL.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace lumbra {

class ItemIDPathCache;

struct ItemID {
    std::string data;  // the identity bytes, or the path's bytes
    bool isFallback = false;

    ItemID() = default;
    ItemID(std::string bytes, bool fallback) : data(std::move(bytes)), isFallback(fallback) {}
    // Remembered per path in `pathCache` (none: the process's ItemIDPathCache).
    explicit ItemID(const platform::URL& url, ItemIDPathCache* pathCache = nullptr);

    // The file identity of the item at the URL's path (not following a final link), or none.
    static std::optional<std::string> resourceIdentifier(const platform::URL& url);

    // "I:" or "F:" and the first eight bytes in lower-case hex.
    std::string description() const;

    friend bool operator==(const ItemID&, const ItemID&) = default;
};

struct FileItem {
    ItemID id;
    platform::URL url;

    // "FileItem(<id>, <last path component>)".
    std::string description() const;
    friend bool operator==(const FileItem& a, const FileItem& b) { return a.id == b.id; }
};

class ItemIDPathCache {
public:
    static constexpr std::size_t capacityLimit = 20000;

    static ItemIDPathCache& shared();

    std::optional<ItemID> lookup(const std::string& path);
    // Stores the identity, emptying the map first when it holds capacityLimit entries or more.
    void insert(const std::string& path, const ItemID& id);
    void remove(const std::string& path);
    std::size_t count();
    // Moves on every removal, every emptying and every path stored again with another identity;
    // storing a new path leaves it. While it stays put, each path the cache gave an identity for
    // still gives that identity.
    std::uint64_t generation() const { return generation_.load(std::memory_order_acquire); }

private:
    std::mutex lock_;
    std::atomic<std::uint64_t> generation_{0};
    std::unordered_map<std::string, ItemID> map_;
};

}  // namespace lumbra

template <>
struct std::hash<lumbra::ItemID> {
    std::size_t operator()(const lumbra::ItemID& id) const noexcept {
        return std::hash<std::string>()(id.data) * 31 + (id.isFallback ? 1 : 0);
    }
};

template <>
struct std::hash<lumbra::FileItem> {
    std::size_t operator()(const lumbra::FileItem& item) const noexcept { return std::hash<lumbra::ItemID>()(item.id); }
};

// {"data": <Base64>, "isFallback": <bool>}; both keys are required.
template <>
struct platform::JSONCoding<lumbra::ItemID> {
    static JSON encode(JSONEncoder& encoder, const lumbra::ItemID& id);
    static void decode(JSONDecoder& decoder, const JSON& node, lumbra::ItemID& out);
};
