#pragma once

// Helpers on collections and arrays: tolerant indexing, integer index lookups, de-duplication,
// chunking, conversions to dictionaries and copying forms of the mutating array operations.
//
// Everything works on values the caller owns and touches no shared state. Unless a helper says it
// changes the array in place, it returns a new value and leaves its argument as it was. Positions
// are zero-based integers (std::ptrdiff_t). Slices (ArraySlice) view the array they came from, so
// the helpers that return them do not accept temporary arrays.
//
// Where two operations differ only in their argument labels, the label joins the name:
// chunked(by:) is chunkedBy, chunked(into:) is chunkedInto. The operators + and += live in this
// namespace; outside it bring them in with `using divodizara::operator+;`.
//
// Text strings are not collections here: they count user-perceived characters, see Substrings.h.

#include "Divodizara/core/ArraySlice.h"
#include "Divodizara/core/IntRange.h"
#include "platform/core/Result.h"

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <functional>
#include <iterator>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace divodizara {

namespace detail {
template <class C>
concept TextLike = std::convertible_to<const C&, std::string_view>;

template <class C>
struct IsArraySlice : std::false_type {};
template <class T>
struct IsArraySlice<ArraySlice<T>> : std::true_type {};

// A collection indexed by integer positions (arrays, deques, spans, slices), strings excluded.
template <class C>
concept IntIndexed = std::ranges::random_access_range<const C> && std::ranges::sized_range<const C> && !TextLike<C>;

template <class C>
using Element = std::remove_cvref_t<std::ranges::range_reference_t<const C>>;

// Valid positions of c: first ..< last.
template <IntIndexed C>
std::pair<std::ptrdiff_t, std::ptrdiff_t> positions(const C& c) {
    if constexpr (IsArraySlice<C>::value)
        return {c.startIndex(), c.endIndex()};
    else
        return {0, static_cast<std::ptrdiff_t>(std::ranges::size(c))};
}
template <IntIndexed C>
const Element<C>& elementAt(const C& c, std::ptrdiff_t position) {
    if constexpr (IsArraySlice<C>::value)
        return c[position];
    else
        return std::ranges::begin(c)[position];
}

// A predicate that may fail: it returns bool or platform::Result<bool>.
template <class R>
struct IsResultOfBool : std::false_type {};
template <>
struct IsResultOfBool<platform::Result<bool>> : std::true_type {};

template <class P, class E>
concept FalliblePredicate = std::invocable<P&, const E&> &&
                            IsResultOfBool<std::remove_cvref_t<std::invoke_result_t<P&, const E&>>>::value;
template <class P, class E>
concept PlainPredicate = std::predicate<P&, const E&> && !FalliblePredicate<P, E>;

template <class T>
std::ptrdiff_t clampPosition(std::ptrdiff_t position, const std::vector<T>& array) {
    return std::clamp<std::ptrdiff_t>(position, 0, static_cast<std::ptrdiff_t>(array.size()));
}
}  // namespace detail

// ---------------------------------------------------------------------------------------------
// Tolerant indexing.

// The element at `position`, or nothing when the position is not a valid index.
template <detail::IntIndexed C>
std::optional<detail::Element<C>> subscriptSafe(const C& collection, std::ptrdiff_t position) {
    auto [first, last] = detail::positions(collection);
    if (position < first || position >= last) return std::nullopt;
    return detail::elementAt(collection, position);
}

// The elements at the valid positions of the list, in list order; invalid positions are skipped
// and a repeated position yields its element again.
template <detail::IntIndexed C>
std::vector<detail::Element<C>> subscriptSafeIdxs(const C& collection, const std::vector<std::ptrdiff_t>& positions) {
    std::vector<detail::Element<C>> out;
    for (std::ptrdiff_t position : positions)
        if (auto element = subscriptSafe(collection, position)) out.push_back(std::move(*element));
    return out;
}
// The same for every integer of the range, in ascending order.
template <detail::IntIndexed C>
std::vector<detail::Element<C>> subscriptSafeIdxs(const C& collection, IntRange range) {
    auto [first, last] = detail::positions(collection);
    std::vector<detail::Element<C>> out;
    for (std::ptrdiff_t p = std::max(range.lowerBound, first); p < std::min(range.upperBound, last); ++p)
        out.push_back(detail::elementAt(collection, p));
    return out;
}
template <detail::IntIndexed C>
std::vector<detail::Element<C>> subscriptSafeIdxs(const C& collection, ClosedIntRange range) {
    if (range.upperBound < range.lowerBound) return {};
    return subscriptSafeIdxs(collection, IntRange{range.lowerBound, range.upperBound + 1});
}

// The element at `position` wrapped around the count: 7 of five elements is 2, -1 the last, -5
// the first. Nothing for an empty collection (outside the domain). Positions below minus the count
// keep wrapping.
template <detail::IntIndexed C>
std::optional<detail::Element<C>> subscriptInfinityIdx(const C& collection, std::ptrdiff_t position) {
    auto [first, last] = detail::positions(collection);
    const std::ptrdiff_t count = last - first;
    if (count == 0) return std::nullopt;
    const std::ptrdiff_t wrapped = ((position % count) + count) % count;
    return detail::elementAt(collection, first + wrapped);
}

// ---------------------------------------------------------------------------------------------
// Searching.

// The offset from the start of the first element for which the predicate holds; nothing when none
// does. The predicate may return platform::Result<bool>: a failure ends the search with nothing.
template <std::ranges::input_range C, class P>
    requires detail::PlainPredicate<P, detail::Element<C>> || detail::FalliblePredicate<P, detail::Element<C>>
std::optional<std::ptrdiff_t> firstIndexInt(const C& collection, P&& predicate) {
    std::ptrdiff_t offset = 0;
    for (const auto& element : collection) {
        if constexpr (detail::FalliblePredicate<P, detail::Element<C>>) {
            auto hit = std::invoke(predicate, element);
            if (hit.isFailure()) return std::nullopt;
            if (hit.value()) return offset;
        } else {
            if (std::invoke(predicate, element)) return offset;
        }
        ++offset;
    }
    return std::nullopt;
}

// True at the first element that satisfies the predicate, false when none does.
template <std::ranges::input_range C, detail::PlainPredicate<detail::Element<C>> P>
bool atLeastOneSatisfy(const C& collection, P&& predicate) {
    for (const auto& element : collection)
        if (std::invoke(predicate, element)) return true;
    return false;
}
// With a predicate that may fail: its first failure ends the search and is passed on.
template <std::ranges::input_range C, detail::FalliblePredicate<detail::Element<C>> P>
platform::Result<bool> atLeastOneSatisfy(const C& collection, P&& predicate) {
    for (const auto& element : collection) {
        platform::Result<bool> hit = std::invoke(predicate, element);
        if (hit.isFailure() || hit.value()) return hit;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Conversions to dictionaries.

// key (a member pointer or a function of the element) → block(element). For each element in order
// the key is read, then the block called, then the entry stored, so a later element with an equal
// key replaces the earlier entry.
template <std::ranges::input_range S, class Key, class Block>
auto toDictionary(const S& sequence, Key&& key, Block&& block) {
    using E = detail::Element<S>;
    using K = std::remove_cvref_t<std::invoke_result_t<Key&, const E&>>;
    using V = std::remove_cvref_t<std::invoke_result_t<Block&, const E&>>;
    std::unordered_map<K, V> out;
    for (const auto& element : sequence) {
        K k = std::invoke(key, element);
        V v = std::invoke(block, element);
        out.insert_or_assign(std::move(k), std::move(v));
    }
    return out;
}

// Each element → block(element).
template <std::ranges::input_range S, class Block>
    requires std::invocable<Block&, const detail::Element<S>&>
auto toDictionary(const S& sequence, Block&& block) {
    return toDictionary(sequence, std::identity{}, std::forward<Block>(block));
}

// keyOf(element) → the elements that produced it, each list in sequence order.
template <std::ranges::input_range S, class KeyOf>
auto toDictionaryGroupedBy(const S& sequence, KeyOf&& keyOf) {
    using E = detail::Element<S>;
    using K = std::remove_cvref_t<std::invoke_result_t<KeyOf&, const E&>>;
    std::unordered_map<K, std::vector<E>> out;
    for (const auto& element : sequence) out[std::invoke(keyOf, element)].push_back(element);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Arrays: new values.

// mapper(this[p], other[p]) for every position p of the longer array, an element past the end of
// its array given as nothing.
template <class T, class U, class Mapper>
auto mapTo(const std::vector<T>& array, const std::vector<U>& other, Mapper&& mapper) {
    using R = std::remove_cvref_t<std::invoke_result_t<Mapper&, std::optional<T>, std::optional<U>>>;
    const std::size_t n = std::max(array.size(), other.size());
    std::vector<R> out;
    out.reserve(n);
    for (std::size_t p = 0; p < n; ++p) {
        std::optional<T> mine = p < array.size() ? std::optional<T>(array[p]) : std::nullopt;
        std::optional<U> theirs = p < other.size() ? std::optional<U>(other[p]) : std::nullopt;
        out.push_back(std::invoke(mapper, std::move(mine), std::move(theirs)));
    }
    return out;
}

// The sum of transform(element), starting from zero.
template <class T, class F>
auto sum(const std::vector<T>& array, F&& transform) {
    using N = std::remove_cvref_t<std::invoke_result_t<F&, const T&>>;
    N total{};
    for (const auto& element : array) total += std::invoke(transform, element);
    return total;
}

// transform(element) concatenated in order, without separator.
template <class T, class F>
std::string join(const std::vector<T>& array, F&& transform) {
    std::string out;
    for (const auto& element : array) out += std::invoke(transform, element);
    return out;
}

// Slices of `size` consecutive elements, the last one holding the rest; each keeps the array's
// positions. Empty for an empty array or a size below 1 (zero is outside the domain).
template <class T>
std::vector<ArraySlice<T>> splitBy(const std::vector<T>& array, std::ptrdiff_t size) {
    std::vector<ArraySlice<T>> out;
    if (size <= 0) return out;
    const auto count = static_cast<std::ptrdiff_t>(array.size());
    for (std::ptrdiff_t start = 0; start < count; start += size) {
        const std::ptrdiff_t end = std::min(start + size, count);
        out.emplace_back(std::span<const T>(array.data() + start, static_cast<std::size_t>(end - start)), start);
    }
    return out;
}
template <class T>
std::vector<ArraySlice<T>> splitBy(const std::vector<T>&& array, std::ptrdiff_t size) = delete;

// Copies of runs of max(size, 1) consecutive elements, the last run holding the rest.
template <class T>
std::vector<std::vector<T>> chunkedBy(const std::vector<T>& array, std::ptrdiff_t size) {
    const std::size_t length = static_cast<std::size_t>(std::max<std::ptrdiff_t>(size, 1));
    std::vector<std::vector<T>> out;
    for (std::size_t start = 0; start < array.size(); start += length) {
        const std::size_t end = std::min(start + length, array.size());
        out.emplace_back(array.begin() + static_cast<std::ptrdiff_t>(start), array.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return out;
}

// chunkedBy(count / parts), the division truncated: ten elements into 3 parts give runs of 3, 3, 3
// and 1. Zero parts is outside the domain and gives one-element runs.
template <class T>
std::vector<std::vector<T>> chunkedInto(const std::vector<T>& array, std::ptrdiff_t parts) {
    const auto count = static_cast<std::ptrdiff_t>(array.size());
    return chunkedBy(array, parts == 0 ? 1 : count / parts);
}

// The array itself, followed, for each element in order, by recursiveFlatMap of its children: for
// [A] where A has children B, C and B has child D: A, B, C, D. Children must not form a cycle.
template <class T, class Children>
std::vector<T> recursiveFlatMap(const std::vector<T>& array, Children&& children) {
    std::vector<T> out(array);
    for (const auto& element : array) {
        std::vector<T> kids = std::invoke(children, element);
        if (kids.empty()) continue;
        std::vector<T> expanded = recursiveFlatMap(kids, children);
        out.insert(out.end(), std::make_move_iterator(expanded.begin()), std::make_move_iterator(expanded.end()));
    }
    return out;
}

// A copy with the element inserted at `position` (0 ... count; clamped to that span).
template <class T>
std::vector<T> inserting(const std::vector<T>& array, const std::type_identity_t<T>& element, std::ptrdiff_t position) {
    std::vector<T> out(array);
    out.insert(out.begin() + detail::clampPosition(position, out), element);
    return out;
}
// A copy with the elements inserted at `position`, in their order (clamped like inserting).
template <class T>
std::vector<T> insertingContentsOf(const std::vector<T>& array, const std::vector<T>& elements, std::ptrdiff_t position) {
    std::vector<T> out;
    out.reserve(array.size() + elements.size());
    out = array;
    out.insert(out.begin() + detail::clampPosition(position, out), elements.begin(), elements.end());
    return out;
}
template <class T>
std::vector<T> appending(const std::vector<T>& array, const std::type_identity_t<T>& element) {
    std::vector<T> out;
    out.reserve(array.size() + 1);
    out = array;
    out.push_back(element);
    return out;
}
template <class T>
std::vector<T> appendingContentsOf(const std::vector<T>& array, const std::vector<T>& elements) {
    std::vector<T> out;
    out.reserve(array.size() + elements.size());
    out = array;
    out.insert(out.end(), elements.begin(), elements.end());
    return out;
}
template <class T>
std::vector<T> operator+(const std::vector<T>& array, const std::type_identity_t<T>& element) {
    return appending(array, element);
}

// The first (last) n elements, the whole array when n exceeds the count; a negative n gives an
// empty slice.
template <class T>
ArraySlice<T> first(const std::vector<T>& array, std::ptrdiff_t n) {
    const auto count = static_cast<std::ptrdiff_t>(array.size());
    const std::ptrdiff_t length = std::clamp<std::ptrdiff_t>(n, 0, count);
    return ArraySlice<T>(std::span<const T>(array.data(), static_cast<std::size_t>(length)), 0);
}
template <class T>
ArraySlice<T> first(const std::vector<T>&& array, std::ptrdiff_t n) = delete;
template <class T>
ArraySlice<T> last(const std::vector<T>& array, std::ptrdiff_t n) {
    const auto count = static_cast<std::ptrdiff_t>(array.size());
    const std::ptrdiff_t length = std::clamp<std::ptrdiff_t>(n, 0, count);
    return ArraySlice<T>(std::span<const T>(array.data() + (count - length), static_cast<std::size_t>(length)), count - length);
}
template <class T>
ArraySlice<T> last(const std::vector<T>&& array, std::ptrdiff_t n) = delete;

// The elements of lo ... hi after clamping it to max(lo, 0) ... min(hi, count - 1); an empty slice
// when nothing is left.
template <class T>
ArraySlice<T> take(const std::vector<T>& array, ClosedIntRange range) {
    const auto count = static_cast<std::ptrdiff_t>(array.size());
    const std::ptrdiff_t lo = std::max<std::ptrdiff_t>(range.lowerBound, 0);
    const std::ptrdiff_t hi = std::min<std::ptrdiff_t>(range.upperBound, count - 1);
    if (count == 0 || hi < lo) return ArraySlice<T>(std::span<const T>(), std::min(lo, count));
    return ArraySlice<T>(std::span<const T>(array.data() + lo, static_cast<std::size_t>(hi - lo + 1)), lo);
}
template <class T>
ArraySlice<T> take(const std::vector<T>&& array, ClosedIntRange range) = delete;

// The elements without repeats: the first occurrence of each value, in order. One hash-table
// insertion per element.
template <class T, class Hash = std::hash<T>>
std::vector<T> distinct(const std::vector<T>& array) {
    std::unordered_set<T, Hash> seen;
    seen.reserve(array.size());
    std::vector<T> out;
    for (const auto& element : array)
        if (seen.insert(element).second) out.push_back(element);
    return out;
}

// The same result for elements that can only be compared for equality (quadratic).
template <class T>
std::vector<T> distinctAlter(const std::vector<T>& array) {
    std::vector<T> out;
    for (const auto& element : array)
        if (std::find(out.begin(), out.end(), element) == out.end()) out.push_back(element);
    return out;
}

// One element per distinct key (a member pointer or a function of the element): the last element
// with that key. The order of the result is not defined.
template <class T, class Key>
    requires std::invocable<Key&, const T&>
std::vector<T> distinct(const std::vector<T>& array, Key&& key) {
    auto byKey = toDictionary(array, std::forward<Key>(key), std::identity{});
    std::vector<T> out;
    out.reserve(byKey.size());
    for (auto& [k, element] : byKey) out.push_back(std::move(element));
    return out;
}

// A copy with every element equal to `from` replaced by `to`.
template <class T>
std::vector<T> replacingAllValues(const std::vector<T>& array, const std::type_identity_t<T>& from,
                                  const std::type_identity_t<T>& to) {
    std::vector<T> out(array);
    std::replace(out.begin(), out.end(), from, to);
    return out;
}

// The element after (before) the first element equal to `element`, wrapping around the ends;
// nothing when no element is equal.
template <class T>
std::optional<T> circleIterationNext(const std::vector<T>& array, const std::type_identity_t<T>& element) {
    auto it = std::find(array.begin(), array.end(), element);
    if (it == array.end()) return std::nullopt;
    return subscriptInfinityIdx(array, (it - array.begin()) + 1);
}
template <class T>
std::optional<T> circleIterationPrev(const std::vector<T>& array, const std::type_identity_t<T>& element) {
    auto it = std::find(array.begin(), array.end(), element);
    if (it == array.end()) return std::nullopt;
    return subscriptInfinityIdx(array, (it - array.begin()) - 1);
}

// ---------------------------------------------------------------------------------------------
// Arrays: changed in place.

template <class T>
std::vector<T>& operator+=(std::vector<T>& array, const std::type_identity_t<T>& element) {
    array.push_back(element);
    return array;
}

// Leaves distinct(array) in the array, moving the kept elements forward instead of copying them:
// the set holds pointers to the kept ones, so a list of long strings is not copied once more.
template <class T>
void removeDuplicates(std::vector<T>& array) {
    struct Hash {
        std::size_t operator()(const T* element) const { return std::hash<T>{}(*element); }
    };
    struct Equal {
        bool operator()(const T* a, const T* b) const { return *a == *b; }
    };
    std::unordered_set<const T*, Hash, Equal> seen;
    seen.reserve(array.size());
    std::size_t kept = 0;
    for (std::size_t i = 0; i < array.size(); ++i) {
        // The set points only at [0, kept): the slots after it are free to be moved into.
        if (seen.contains(&array[i])) continue;
        if (kept != i) array[kept] = std::move(array[i]);
        seen.insert(&array[kept]);
        ++kept;
    }
    array.erase(array.begin() + static_cast<std::ptrdiff_t>(kept), array.end());
}

// Removes the first element for which the predicate holds, if there is one.
template <class T, class P>
    requires std::predicate<P&, const T&>
void removeFirst(std::vector<T>& array, P&& predicate) {
    auto it = std::find_if(array.begin(), array.end(), std::ref(predicate));
    if (it != array.end()) array.erase(it);
}

// Removes the first element equal to `item`; true when one was removed.
template <class T>
bool remove(std::vector<T>& array, const std::type_identity_t<T>& item) {
    auto it = std::find(array.begin(), array.end(), item);
    if (it == array.end()) return false;
    array.erase(it);
    return true;
}

}  // namespace divodizara
