#pragma once

// An item paired with a checked flag, for lists of checkable things.
//
// Equal and hashed by the item alone: two models of equal items are one, whatever their flags,
// and a set keeps one of them. (Comparing hash values instead would merge distinct items that
// happen to hash alike.) Hashable with std::hash and qHash wherever the item is.

#include <QHashFunctions>

#include <cstddef>
#include <functional>
#include <utility>

namespace pavane {

template <class Item>
struct ToggleModel {
    ToggleModel(Item item, bool checked) : checked(checked), item_(std::move(item)) {}

    const Item& item() const { return item_; }
    bool checked;

    friend bool operator==(const ToggleModel& a, const ToggleModel& b) { return a.item_ == b.item_; }

private:
    Item item_;
};

template <class Item>
size_t qHash(const ToggleModel<Item>& model, size_t seed = 0) {
    using ::qHash;
    return qHash(model.item(), seed);
}

}  // namespace pavane

template <class Item>
struct std::hash<pavane::ToggleModel<Item>> {
    size_t operator()(const pavane::ToggleModel<Item>& model) const { return std::hash<Item>{}(model.item()); }
};
