/*
 * Entries live in blocks of slots that stay put, and a separate table of buckets with slot
 * pointers and hashes finds them. An insertion takes a slot from newSlot, constructs the entry in
 * it and then calls index, which adds it to the table and the count. Lookups and erase probe the
 * table, while iteration walks the blocks and passes over slots without an entry. The table's size
 * is zero or a power of two, so masking a hash gives its bucket.
 */
#include "app/noise/SortKeyMap.h"

#include <algorithm>
#include <bit>

namespace lumbra {

namespace {

// Also the least number of buckets index() asks for, so it must stay a power of two.
constexpr std::size_t smallestBlock = 16;

}  // namespace

SortKeyMap::SortKeyMap(std::initializer_list<value_type> entries) {
    reserve(entries.size());
    for (const auto& entry : entries) insert(entry);
}

SortKeyMap::SortKeyMap(const SortKeyMap& other) { copyFrom(other); }

SortKeyMap::SortKeyMap(SortKeyMap&& other) noexcept
    : blocks_(std::move(other.blocks_)), buckets_(std::move(other.buckets_)), size_(other.size_),
      positions_(std::move(other.positions_)) {
    other.blocks_.clear();
    other.buckets_.clear();
    other.positions_.clear();
    // Moving leaves an integer as it was; a count left above zero would let erase() past its empty
    // check and probe a table without buckets.
    other.size_ = 0;
}

SortKeyMap& SortKeyMap::operator=(const SortKeyMap& other) {
    if (this != &other) {
        clear();
        copyFrom(other);
    }
    return *this;
}

SortKeyMap& SortKeyMap::operator=(SortKeyMap&& other) noexcept {
    if (this != &other) {
        blocks_ = std::move(other.blocks_);
        buckets_ = std::move(other.buckets_);
        positions_ = std::move(other.positions_);
        size_ = other.size_;
        other.blocks_.clear();
        other.buckets_.clear();
        other.positions_.clear();
        other.size_ = 0;
    }
    return *this;
}

void SortKeyMap::copyFrom(const SortKeyMap& other) {
    // The copy's entries are new, so the positions compute() recorded are not carried over.
    reserve(other.size());
    for (const auto& entry : other) insert(entry);
}

void SortKeyMap::clear() {
    blocks_.clear();
    buckets_.clear();
    positions_.clear();
    size_ = 0;
}

void SortKeyMap::reserve(size_type count) {
    // Buckets at most half full: a search rarely reads a second bucket.
    if (count * 2 > buckets_.size()) growIndex(std::bit_ceil(count * 2));
    const std::size_t room = blocks_.empty() ? 0 : blocks_.back().capacity - blocks_.back().used;
    // Only the last block is filled, so a new one strands the old one's free slots: with 10
    // entries in a block of 16, reserve(100) adds a block of 90 and leaves 6 slots unused.
    if (count > size_ + room) {
        // One block for the whole rest, so a pass of known length allocates its entries once.
        const std::size_t capacity = count - size_;
        blocks_.push_back(Block{std::make_unique<Slot[]>(capacity), capacity, 0});
    }
}

SortKeyMap::Slot* SortKeyMap::findSlot(std::string_view key, std::size_t hash) const {
    if (buckets_.empty()) return nullptr;
    const std::size_t mask = buckets_.size() - 1;
    // The loop ends because at least half the buckets are free. Comparing hashes first avoids
    // reading the strings of most other entries in the run.
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Bucket& bucket = buckets_[i];
        if (!bucket.slot) return nullptr;
        if (bucket.hash == hash && bucket.slot->entry->first == key) return bucket.slot;
    }
}

// The slot counts as used before it has an entry; the caller must construct the entry and then
// call index().
SortKeyMap::Slot* SortKeyMap::newSlot(std::size_t hash) {
    if (blocks_.empty() || blocks_.back().used == blocks_.back().capacity) {
        // Blocks double the room each time, as a vector's storage grows, but never move.
        std::size_t capacity = smallestBlock;
        for (const auto& block : blocks_) capacity = std::max(capacity, block.capacity * 2);
        blocks_.push_back(Block{std::make_unique<Slot[]>(capacity), capacity, 0});
    }
    Block& block = blocks_.back();
    Slot* slot = &block.slots[block.used++];
    slot->hash = hash;
    slot->block = static_cast<std::uint32_t>(blocks_.size() - 1);
    return slot;
}

void SortKeyMap::index(Slot* slot) {
    // Growing comes before probing, which needs a free bucket: with 16 buckets the ninth entry
    // gives 18 > 16 and doubles them to 32.
    if ((size_ + 1) * 2 > buckets_.size()) growIndex(std::max<std::size_t>(smallestBlock, buckets_.size() * 2));
    const std::size_t mask = buckets_.size() - 1;
    std::size_t i = slot->hash & mask;
    while (buckets_[i].slot) i = (i + 1) & mask;
    buckets_[i] = Bucket{slot, slot->hash};
    ++size_;
}

void SortKeyMap::growIndex(std::size_t count) {
    std::vector<Bucket> old(count);
    old.swap(buckets_);
    const std::size_t mask = buckets_.size() - 1;
    // Keys are already distinct and hashes stored, so re-placing needs no string access.
    for (const Bucket& bucket : old) {
        if (!bucket.slot) continue;
        std::size_t i = bucket.hash & mask;
        while (buckets_[i].slot) i = (i + 1) & mask;
        buckets_[i] = bucket;
    }
}

SortKeyMap::size_type SortKeyMap::erase(std::string_view key) {
    if (empty()) return 0;
    const std::size_t hash = hashOf(key);
    const std::size_t mask = buckets_.size() - 1;
    std::size_t i = hash & mask;
    for (;; i = (i + 1) & mask) {
        const Bucket& bucket = buckets_[i];
        if (!bucket.slot) return 0;
        if (bucket.hash == hash && bucket.slot->entry->first == key) break;
    }
    // The key may be a view of this very entry's string, so it must not be read from here on. The
    // slot itself remains, and a remembered position then finds it empty.
    buckets_[i].slot->entry.reset();
    // Close the gap: move up each later bucket of the run whose home lies at or before the gap,
    // so that no search stops early at it.
    std::size_t gap = i;
    for (std::size_t j = (i + 1) & mask; buckets_[j].slot; j = (j + 1) & mask) {
        const std::size_t home = buckets_[j].hash & mask;
        // Distances are taken modulo the table size, so runs may wrap. With 16 buckets, gap 14 and
        // j 1, a bucket with home 14 moves (3 >= 3), but one with home 15 stays (2 < 3), as a
        // search for it never crosses the gap.
        if (((j - home) & mask) >= ((j - gap) & mask)) {
            buckets_[gap] = buckets_[j];
            gap = j;
        }
    }
    buckets_[gap] = Bucket{};
    --size_;
    return 1;
}

SortKey& SortKeyMap::at(std::string_view key) {
    if (Slot* slot = findSlot(key)) return slot->entry->second;
    throw std::out_of_range("no sort key for that path key");
}

const SortKey& SortKeyMap::at(std::string_view key) const {
    if (const Slot* slot = findSlot(key)) return slot->entry->second;
    throw std::out_of_range("no sort key for that path key");
}

SortKeyMap::Slot* SortKeyMap::firstLive() const {
    for (const auto& block : blocks_)
        for (std::size_t i = 0; i < block.used; ++i)
            if (block.slots[i].entry) return &block.slots[i];
    return nullptr;
}

SortKeyMap::Slot* SortKeyMap::nextLive(Slot* slot) const {
    for (std::size_t b = slot->block; b < blocks_.size(); ++b) {
        const Block& block = blocks_[b];
        Slot* const end = block.slots.get() + block.used;
        // Blocks are separate arrays, so stepping on from the slot holds only within its own
        // block; later ones start at their first slot.
        Slot* s = b == slot->block ? slot + 1 : block.slots.get();
        for (; s < end; ++s)
            if (s->entry) return s;
    }
    return nullptr;
}

bool operator==(const SortKeyMap& a, const SortKeyMap& b) {
    // With equal sizes and unique keys, checking one direction is enough.
    if (a.size() != b.size()) return false;
    for (const auto& [key, value] : a) {
        const auto it = b.find(key);
        if (it == b.end() || !(it->second == value)) return false;
    }
    return true;
}

}  // namespace lumbra
