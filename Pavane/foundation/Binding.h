#pragma once

// A two-way binding: a getter and a setter of a value owned elsewhere (a view model's published
// property, a member of the caller).

#include <functional>

namespace pavane {

template <class T>
struct Binding {
    std::function<T()> get;
    std::function<void(T)> set;
};

}  // namespace pavane
