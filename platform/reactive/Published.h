#pragma once

// A published property. Every set() first fires the owner's objectWillChange (when it has an owner),
// then announces the new value on publisher(), and only then stores it: like a willSet, subscribers
// see the new value while get() still returns the old one. Every set is announced, also one that
// does not change the value. publisher() (the `$property` projection) gives a new subscriber the
// current value at once, then every later set.
//
// Declare inside an ObservableObject as `Published<int> count{this, 0};`.

#include "platform/reactive/ObservableObject.h"
#include "platform/reactive/detail/SubjectCore.h"

#include <memory>
#include <utility>

namespace platform {

template <class T>
class Published {
public:
    Published() : Published(T{}) {}
    explicit Published(T initial) : core_(std::make_shared<reactive_detail::ValueSubjectCore<T>>(std::move(initial))) {}
    explicit Published(ObservableObject* owner) : Published(owner, T{}) {}
    Published(ObservableObject* owner, T initial) : Published(std::move(initial)) { owner_ = owner; }
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    T get() const { return core_->value(); }
    void set(T value) {
        if (owner_) owner_->objectWillChange.send();
        core_->announceThenStore(std::move(value));
    }
    Published& operator=(T value) {
        set(std::move(value));
        return *this;
    }
    // Changes a copy of the value in place and sets it (`selection.insert(url)` on a published set).
    template <class F>
    void modify(F&& mutate) {
        T copy = get();
        std::forward<F>(mutate)(copy);
        set(std::move(copy));
    }

    // Reads the value where it is stored, without the copy get() makes; `read` must not set this
    // property.
    template <class F>
    decltype(auto) read(F&& read) const {
        return core_->read(std::forward<F>(read));
    }
    // Changes the value where it is stored, without a copy, then announces it: unlike set(),
    // subscribers see it stored already. For a large value of one thread whose subscribers need
    // not see the value before it is stored.
    template <class F>
    void update(F&& mutate) {
        if (owner_) owner_->objectWillChange.send();
        core_->updateThenSend(std::forward<F>(mutate));
    }

    AnyPublisher<T> publisher() const { return reactive_detail::publisherOf<T>(core_); }

private:
    ObservableObject* owner_ = nullptr;
    std::shared_ptr<reactive_detail::ValueSubjectCore<T>> core_;
};

}  // namespace platform
