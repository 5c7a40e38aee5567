#pragma once

// A view of a run of an array's elements that keeps the array's positions: a slice that starts at
// position 4 has 4 as its startIndex, and slice[4] is its first element.
//
// Like std::span it does not own the elements: it stays valid while the array it was taken from
// lives and is not resized. The helpers that return slices refuse temporary arrays for that reason.
// asArray() copies the elements out.

#include <cstddef>
#include <span>
#include <vector>

namespace divodizara {

template <class T>
class ArraySlice {
public:
    using value_type = T;
    using iterator = typename std::span<const T>::iterator;

    ArraySlice() = default;
    ArraySlice(std::span<const T> elements, std::ptrdiff_t startIndex) : elements_(elements), start_(startIndex) {}

    // Positions of the array: startIndex ..< endIndex.
    std::ptrdiff_t startIndex() const { return start_; }
    std::ptrdiff_t endIndex() const { return start_ + static_cast<std::ptrdiff_t>(elements_.size()); }
    std::size_t size() const { return elements_.size(); }
    bool empty() const { return elements_.empty(); }

    // The element at an array position inside startIndex ..< endIndex (unchecked).
    const T& operator[](std::ptrdiff_t position) const { return elements_[static_cast<std::size_t>(position - start_)]; }

    iterator begin() const { return elements_.begin(); }
    iterator end() const { return elements_.end(); }
    std::span<const T> elements() const { return elements_; }

private:
    std::span<const T> elements_;
    std::ptrdiff_t start_ = 0;
};

// The slice's elements as a new array (positions start at 0 again).
template <class T>
std::vector<T> asArray(const ArraySlice<T>& slice) {
    return std::vector<T>(slice.begin(), slice.end());
}

}  // namespace divodizara
