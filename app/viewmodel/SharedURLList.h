#pragma once

// A list of URLs that never changes once made, shared by reference count: the displayed list as
// the recents model, its publishers, the grid and the path bar hold it. Handing it on (a publisher
// hop, a queued closure, a remembered map) copies a pointer, not the 2,000 entries.
//
//   SharedURLList shown(std::move(urls));     // takes the vector
//   for (const auto& url : shown.urls()) ...
//   const std::vector<platform::URL>& v = shown;  // read in place where a vector is asked for
//   if (shown.sameList(before)) ...            // the very same list: no entry compared
//
// Promises: urls() is the vector given at construction for the value's whole life; a
// default-made list is empty. Equality compares entries (the same list is equal at once).
//
// Threads: a value may be read from any thread; the list itself is never written after it was
// made.

#include "platform/core/URL.h"

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace lumbra {

class SharedURLList {
public:
    SharedURLList() : urls_(none()) {}
    // A list given by value becomes shared (moved in when the caller moves it).
    SharedURLList(std::vector<platform::URL> urls)  // NOLINT(google-explicit-constructor): a list is a list
        : urls_(urls.empty() ? none() : std::make_shared<const std::vector<platform::URL>>(std::move(urls))) {}
    SharedURLList(std::initializer_list<platform::URL> urls) : SharedURLList(std::vector<platform::URL>(urls)) {}

    const std::vector<platform::URL>& urls() const { return *urls_; }
    operator const std::vector<platform::URL>&() const { return *urls_; }  // NOLINT(google-explicit-constructor)

    std::size_t size() const { return urls_->size(); }
    bool empty() const { return urls_->empty(); }
    auto begin() const { return urls_->begin(); }
    auto end() const { return urls_->end(); }
    const platform::URL& operator[](std::size_t at) const { return (*urls_)[at]; }
    const platform::URL& front() const { return urls_->front(); }

    // Whether both hold the very same list (made once, handed on): equal without a comparison.
    bool sameList(const SharedURLList& other) const { return urls_ == other.urls_; }

    friend bool operator==(const SharedURLList& a, const SharedURLList& b) {
        return a.urls_ == b.urls_ || *a.urls_ == *b.urls_;
    }
    friend bool operator==(const SharedURLList& a, const std::vector<platform::URL>& b) { return *a.urls_ == b; }

private:
    static const std::shared_ptr<const std::vector<platform::URL>>& none() {
        static const auto list = std::make_shared<const std::vector<platform::URL>>();
        return list;
    }
    std::shared_ptr<const std::vector<platform::URL>> urls_;
};

}  // namespace lumbra
