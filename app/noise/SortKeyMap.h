#pragma once

// The sort keys of a list by path key (`SortKey::KeyMap`): a map from path key to `SortKey` with
// the part of std::unordered_map's interface the pipeline uses, kept flat so that a pass over
// 50,000 items costs no node per item and no walk over nodes to free them.
//
//   SortKey::KeyMap keys = SortKey::compute(urls, now, config);
//   if (auto it = keys.find(pathKey(url)); it != keys.end()) use(it->second);
//   for (const auto& [key, value] : keys) ...
//
// Promises, as std::unordered_map's:
// - One entry per key; keys compare exactly.
// - A reference or pointer to an entry stays valid until that entry is erased, the map cleared
//   or destroyed; inserting never moves an entry (the entries live in blocks that never move,
//   and moving the map keeps them). Iterators are valid as long as their entry is.
// - Iteration visits every entry once, in no promised order.
// An erased entry's place is not reused until clear(): a map whose keys are erased and added
// again and again grows with them (the pipeline's maps are built, looked up and dropped).
//
// SortKey::compute remembers which entry each position of its list has; SortKey::sort checks and
// uses those entries for the same list instead of searching each URL's key. The remembered
// entries are a hint: each is checked against the URL before use, so any later change of the map
// only costs the search again.
//
// Threads: none of its own; as a standard container (concurrent reads, one writer alone).

#include "app/noise/SortKey.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumbra {

class SortKeyMap {
public:
    using key_type = std::string;
    using mapped_type = SortKey;
    using value_type = std::pair<const std::string, SortKey>;
    using size_type = std::size_t;

private:
    struct Slot {
        std::optional<value_type> entry;  // empty: never filled, or erased
        std::size_t hash = 0;
        std::uint32_t block = 0;
    };
    struct Block {
        std::unique_ptr<Slot[]> slots;
        std::size_t capacity = 0;
        std::size_t used = 0;
    };

    template <bool Const>
    class Iter {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = SortKeyMap::value_type;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<Const, const value_type&, value_type&>;
        using pointer = std::conditional_t<Const, const value_type*, value_type*>;

        Iter() = default;
        template <bool C = Const, typename = std::enable_if_t<C>>
        Iter(const Iter<false>& other) : map_(other.map_), slot_(other.slot_) {}

        reference operator*() const { return *slot_->entry; }
        pointer operator->() const { return &*slot_->entry; }
        Iter& operator++() {
            slot_ = map_->nextLive(slot_);
            return *this;
        }
        Iter operator++(int) {
            Iter before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const Iter& a, const Iter& b) { return a.slot_ == b.slot_; }

    private:
        friend class SortKeyMap;
        template <bool>
        friend class Iter;
        Iter(const SortKeyMap* map, Slot* slot) : map_(map), slot_(slot) {}
        const SortKeyMap* map_ = nullptr;
        Slot* slot_ = nullptr;  // null: the end
    };

public:
    using iterator = Iter<false>;
    using const_iterator = Iter<true>;

    SortKeyMap() = default;
    SortKeyMap(std::initializer_list<value_type> entries);
    SortKeyMap(const SortKeyMap& other);
    SortKeyMap(SortKeyMap&& other) noexcept;
    SortKeyMap& operator=(const SortKeyMap& other);
    SortKeyMap& operator=(SortKeyMap&& other) noexcept;
    ~SortKeyMap() = default;

    size_type size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Room for `count` entries in all: neither the entries nor the index grow before then.
    void reserve(size_type count);
    void clear();

    iterator begin() { return iterator(this, firstLive()); }
    iterator end() { return iterator(this, nullptr); }
    const_iterator begin() const { return const_iterator(this, firstLive()); }
    const_iterator end() const { return const_iterator(this, nullptr); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    iterator find(std::string_view key) { return iterator(this, findSlot(key)); }
    const_iterator find(std::string_view key) const { return const_iterator(this, findSlot(key)); }
    bool contains(std::string_view key) const { return findSlot(key) != nullptr; }
    size_type count(std::string_view key) const { return contains(key) ? 1 : 0; }
    // Throws std::out_of_range for a key without an entry.
    SortKey& at(std::string_view key);
    const SortKey& at(std::string_view key) const;

    template <typename K, typename... Args>
    std::pair<iterator, bool> try_emplace(K&& key, Args&&... args) {
        const std::string_view view(key);
        const std::size_t h = hashOf(view);
        if (Slot* found = findSlot(view, h)) return {iterator(this, found), false};
        Slot* slot = newSlot(h);
        slot->entry.emplace(std::piecewise_construct, std::forward_as_tuple(std::forward<K>(key)),
                            std::forward_as_tuple(std::forward<Args>(args)...));
        index(slot);
        return {iterator(this, slot), true};
    }
    template <typename K, typename V>
    std::pair<iterator, bool> emplace(K&& key, V&& value) {
        return try_emplace(std::forward<K>(key), std::forward<V>(value));
    }
    std::pair<iterator, bool> insert(const value_type& entry) { return try_emplace(entry.first, entry.second); }
    template <typename K, typename V>
    std::pair<iterator, bool> insert_or_assign(K&& key, V&& value) {
        auto result = try_emplace(std::forward<K>(key), std::forward<V>(value));
        if (!result.second) result.first->second = std::forward<V>(value);
        return result;
    }
    template <typename K>
    SortKey& operator[](K&& key) {
        return try_emplace(std::forward<K>(key)).first->second;
    }
    size_type erase(std::string_view key);

    // Equal when both hold the same keys with equal keys' values.
    friend bool operator==(const SortKeyMap& a, const SortKeyMap& b);

private:
    friend struct SortKey;

    static std::size_t hashOf(std::string_view key) { return SortKey::KeyHash()(key); }
    Slot* findSlot(std::string_view key) const { return empty() ? nullptr : findSlot(key, hashOf(key)); }
    Slot* findSlot(std::string_view key, std::size_t hash) const;
    Slot* newSlot(std::size_t hash);
    void index(Slot* slot);
    void growIndex(std::size_t buckets);
    Slot* firstLive() const;
    Slot* nextLive(Slot* slot) const;
    void copyFrom(const SortKeyMap& other);

    // compute() notes the entry of each position of its list in turn (end(): none); sort()
    // reads them back, checked, as hints.
    void rememberPosition(const iterator& it) { positions_.push_back(it.slot_); }
    const value_type* entryAtPosition(std::size_t i) const {
        const Slot* slot = i < positions_.size() ? positions_[i] : nullptr;
        return slot && slot->entry ? &*slot->entry : nullptr;
    }

    std::vector<Block> blocks_;
    struct Bucket {
        Slot* slot = nullptr;  // null: free
        std::size_t hash = 0;  // the slot's, so a probe reads no other entry
    };
    std::vector<Bucket> buckets_;  // open addressing, linear probing, at most half full
    std::size_t size_ = 0;
    std::vector<const Slot*> positions_;
};

}  // namespace lumbra
