#pragma once

// An immutable list shared by every copy: what the signals carry for lists of paths, so a signal of
// 50,000 paths is copied on its way through the signals service, the bus and the main queue as one
// pointer, never as 50,000 strings.
//
//   signals.send(LBSignal::Recents::Deleted{std::move(paths)});   // the vector is moved in once
//   for (const auto& path : deleted.paths) ...                     // read like a const vector
//
// It reads like a `const std::vector<T>`; `shared()` hands out the list itself for a receiver that
// keeps it. Copies are cheap and safe on any thread; the list never changes after it is made.

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <vector>

namespace lumbra {

template <class T>
class SharedList {
public:
    using value_type = T;
    using const_iterator = typename std::vector<T>::const_iterator;
    using iterator = const_iterator;
    using size_type = std::size_t;

    SharedList() : items_(emptyList()) {}
    // Implicit, so a signal is still written Deleted{paths} or Deleted{{"/a", "/b"}}.
    SharedList(std::vector<T> items) : items_(std::make_shared<const std::vector<T>>(std::move(items))) {}
    SharedList(std::initializer_list<T> items) : SharedList(std::vector<T>(items)) {}
    explicit SharedList(std::shared_ptr<const std::vector<T>> items)
        : items_(items ? std::move(items) : emptyList()) {}

    const std::vector<T>& items() const { return *items_; }
    operator const std::vector<T>&() const { return *items_; }
    const std::shared_ptr<const std::vector<T>>& shared() const { return items_; }

    const_iterator begin() const { return items_->begin(); }
    const_iterator end() const { return items_->end(); }
    size_type size() const { return items_->size(); }
    bool empty() const { return items_->empty(); }
    const T& operator[](size_type i) const { return (*items_)[i]; }
    const T& at(size_type i) const { return items_->at(i); }
    const T& front() const { return items_->front(); }
    const T& back() const { return items_->back(); }

    friend bool operator==(const SharedList& a, const SharedList& b) {
        return a.items_ == b.items_ || *a.items_ == *b.items_;
    }
    friend bool operator==(const SharedList& a, const std::vector<T>& b) { return *a.items_ == b; }

private:
    static const std::shared_ptr<const std::vector<T>>& emptyList() {
        static const auto* empty = new std::shared_ptr<const std::vector<T>>(std::make_shared<const std::vector<T>>());
        return *empty;
    }

    std::shared_ptr<const std::vector<T>> items_;
};

}  // namespace lumbra
