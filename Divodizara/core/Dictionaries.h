#pragma once

// Helpers on dictionaries (std::map and std::unordered_map) and the lazy dictionaries that the
// key-path caches fill.
//
// None of these take a lock: a dictionary shared between threads is guarded by its owner (for
// example inside a LockedVar). JSON text of a dictionary and decoding with defaults are in
// DictionaryCoding.h, which pulls in the JSON coder.

#include "platform/core/Result.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <ranges>
#include <set>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace divodizara {

namespace detail {
template <class M>
concept Dictionary = requires(M& m, const typename M::key_type& k) {
    typename M::key_type;
    typename M::mapped_type;
    m.find(k);
    m.erase(k);
    m.insert_or_assign(k, std::declval<typename M::mapped_type>());
};

template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};
}  // namespace detail

// Removes the key's entry when there is one.
template <detail::Dictionary Map>
void remove(Map& dic, const typename Map::key_type& key) {
    dic.erase(key);
}

// The stored value of `key`; when the key is missing, factory(key) is stored under it first. The
// factory runs only for a missing key. The reference stays valid until the dictionary changes.
template <detail::Dictionary Map, class Factory>
    requires std::invocable<Factory&, const typename Map::key_type&>
typename Map::mapped_type& item(Map& dic, const typename Map::key_type& key, Factory&& factory) {
    if (auto it = dic.find(key); it != dic.end()) return it->second;
    // The factory may itself touch the dictionary, so no iterator is held across the call.
    auto value = std::invoke(factory, key);
    return dic.insert_or_assign(key, std::move(value)).first->second;
}

// A new dictionary with the same keys and transform(value) as values.
template <class K, class V, class C, class A, class F>
auto mapValues(const std::map<K, V, C, A>& dic, F&& transform) {
    using U = std::remove_cvref_t<std::invoke_result_t<F&, const V&>>;
    std::map<K, U, C> out;
    for (const auto& [key, value] : dic) out.emplace_hint(out.end(), key, std::invoke(transform, value));
    return out;
}
template <class K, class V, class H, class E, class A, class F>
auto mapValues(const std::unordered_map<K, V, H, E, A>& dic, F&& transform) {
    using U = std::remove_cvref_t<std::invoke_result_t<F&, const V&>>;
    std::unordered_map<K, U, H, E> out;
    out.reserve(dic.size());
    for (const auto& [key, value] : dic) out.emplace(key, std::invoke(transform, value));
    return out;
}

namespace detail {
template <class Map, class Keys>
void addDifferingKeys(const Map& mine, const Map& theirs, Keys& keys) {
    for (const auto& [key, value] : mine) {
        auto it = theirs.find(key);
        if (it == theirs.end() || !(it->second == value)) keys.insert(key);
    }
}
}  // namespace detail

// The keys present in only one of the two dictionaries, and the keys whose values differ. Equal
// dictionaries give the empty set.
template <class K, class V, class C, class A>
std::set<K, C> diff(const std::map<K, V, C, A>& dic, const std::map<K, V, C, A>& other) {
    std::set<K, C> keys;
    detail::addDifferingKeys(dic, other, keys);
    detail::addDifferingKeys(other, dic, keys);
    return keys;
}
template <class K, class V, class H, class E, class A>
std::unordered_set<K, H, E> diff(const std::unordered_map<K, V, H, E, A>& dic,
                                 const std::unordered_map<K, V, H, E, A>& other) {
    std::unordered_set<K, H, E> keys;
    detail::addDifferingKeys(dic, other, keys);
    detail::addDifferingKeys(other, dic, keys);
    return keys;
}

// A dictionary in which every key of `keys` maps to `withVal`. The keys are meant to be distinct;
// a repeated key simply keeps one entry. The result is a std::unordered_map unless another
// dictionary type is named: dictionary<std::map<std::string, int>>(keys, 0).
template <class Map = void, std::ranges::input_range Keys, class V>
auto dictionary(const Keys& keys, const V& withVal) {
    using Key = std::ranges::range_value_t<Keys>;
    using Out = std::conditional_t<std::is_void_v<Map>, std::unordered_map<Key, V>, Map>;
    Out out;
    for (const auto& key : keys) out.insert_or_assign(key, withVal);
    return out;
}

// For dictionaries whose values are objects (held by std::shared_ptr): the number of entries times
// the size of one object of the value class, not counting what the objects refer to. Zero for any
// other value type.
template <detail::Dictionary Map>
std::size_t sizeInBytes(const Map& dic) {
    using V = typename Map::mapped_type;
    if constexpr (detail::IsSharedPtr<V>::value)
        return dic.size() * sizeof(typename V::element_type);
    else
        return 0;
}

// A dictionary together with the function that produces the value of a missing key. It does not
// fill itself: the key-path caches read `dic`, call `getter` for a missing key and store the answer.
template <class Key, class Value, class Hash = std::hash<Key>, class Equal = std::equal_to<Key>>
struct LazyDic {
    using Dic = std::unordered_map<Key, Value, Hash, Equal>;
    using Getter = std::function<Value(const Key&)>;

    Dic dic;
    Getter getter;

    LazyDic(Dic dic, Getter getter) : dic(std::move(dic)), getter(std::move(getter)) {}
};

// The result-valued twin of LazyDic: the getter may fail, and only successes are stored.
template <class Key, class Value, class Hash = std::hash<Key>, class Equal = std::equal_to<Key>>
struct ResultLazyDic {
    using Dic = std::unordered_map<Key, Value, Hash, Equal>;
    using Getter = std::function<platform::Result<Value>(const Key&)>;

    Dic dic;
    Getter getter;

    explicit ResultLazyDic(Getter getter) : getter(std::move(getter)) {}
    ResultLazyDic(Dic dic, Getter getter) : dic(std::move(dic)), getter(std::move(getter)) {}
};

}  // namespace divodizara
