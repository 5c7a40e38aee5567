#pragma once

// Joins on a pool: combine() joins futures into one future of the tuple of their values;
// combineLatest() joins signals into one signal of the tuple of their latest values. The pool keeps
// the joining object for its lifetime; the sources hold it only weakly and it holds nothing of
// them. Each joining object works on a serial queue of its own, so its fields need no lock. The
// queue argument takes no part in the join (kept for the callers' sake).

#include "Divodizara/flow/Future.h"
#include "Divodizara/flow/Pool.h"
#include "Divodizara/flow/Signal.h"

#include <memory>
#include <optional>
#include <tuple>
#include <utility>

namespace divodizara::Vodu {

namespace detail {

template <class... Ts>
bool allPresent(const std::tuple<std::optional<Ts>...>& values) {
    return std::apply([](const auto&... v) { return (v.has_value() && ...); }, values);
}
template <class... Ts>
std::tuple<Ts...> unwrapAll(const std::tuple<std::optional<Ts>...>& values) {
    return std::apply([](const auto&... v) { return std::tuple<Ts...>(*v...); }, values);
}

// Succeeds once every source has succeeded, with their values in source order; the first failure
// to arrive decides otherwise.
template <class... Ts>
class FCombine final : public std::enable_shared_from_this<FCombine<Ts...>> {
public:
    using Final = Future<std::tuple<Ts...>>;

    explicit FCombine(const char* label)
        : queue_(platform::DispatchQueue::make(label, platform::QoS::unspecified)),
          final_(Final::promise(platform::DispatchQueue::global(platform::QoS::default_))) {}

    const std::shared_ptr<Final>& final() const { return final_; }

    template <std::size_t... I>
    void subscribe(std::index_sequence<I...>, const std::shared_ptr<Future<Ts>>&... sources) {
        (subscribeOne<I>(sources), ...);
    }

private:
    template <std::size_t I, class T>
    void subscribeOne(const std::shared_ptr<Future<T>>& source) {
        auto self = this->shared_from_this();
        source->onSuccess(self, queue_, [](FCombine& join, const T& value) {
            std::get<I>(join.values_) = value;
            join.completeIfReady();
        });
        source->onFailure(self, queue_, [](FCombine& join, const platform::Error& error) { join.final_->complete(error); });
    }
    void completeIfReady() {
        if (allPresent(values_)) final_->complete(unwrapAll(values_));
    }

    const platform::DispatchQueuePtr queue_;
    const std::shared_ptr<Final> final_;
    std::tuple<std::optional<Ts>...> values_;
};

// Sends the tuple of the latest values whenever any source sends, once each source has sent.
template <class... Ts>
class SCombineLatest final : public std::enable_shared_from_this<SCombineLatest<Ts...>> {
public:
    using Combined = Signal<std::tuple<Ts...>>;

    explicit SCombineLatest(const char* label)
        : queue_(platform::DispatchQueue::make(label, platform::QoS::unspecified)),
          siganl_(Combined::make(platform::DispatchQueue::global(platform::QoS::default_))) {}

    const std::shared_ptr<Combined>& signal() const { return siganl_; }

    template <std::size_t... I>
    void subscribe(std::index_sequence<I...>, const std::shared_ptr<Signal<Ts>>&... sources) {
        (subscribeOne<I>(sources), ...);
    }

private:
    template <std::size_t I, class T>
    void subscribeOne(const std::shared_ptr<Signal<T>>& source) {
        source->onUpdate(this->shared_from_this(), queue_, [](SCombineLatest& join, const T& value) {
            std::get<I>(join.updates_) = value;
            join.sendIfComplete();
        });
    }
    void sendIfComplete() {
        if (allPresent(updates_)) siganl_->update(unwrapAll(updates_));
    }

    const platform::DispatchQueuePtr queue_;
    const std::shared_ptr<Combined> siganl_;
    std::tuple<std::optional<Ts>...> updates_;
};

template <class... Ts>
auto combineIn(Pool& pool, const char* label, const std::shared_ptr<Future<Ts>>&... sources) {
    auto join = std::make_shared<FCombine<Ts...>>(label);
    join->subscribe(std::index_sequence_for<Ts...>{}, sources...);
    pool.retain(std::any(join));
    return join->final();
}
template <class... Ts>
auto combineLatestIn(Pool& pool, const char* label, const std::shared_ptr<Signal<Ts>>&... sources) {
    auto join = std::make_shared<SCombineLatest<Ts...>>(label);
    join->subscribe(std::index_sequence_for<Ts...>{}, sources...);
    pool.retain(std::any(join));
    return join->signal();
}

}  // namespace detail

template <class A, class B>
std::shared_ptr<Future<std::tuple<A, B>>> Pool::combine(const std::shared_ptr<Future<A>>& a, const std::shared_ptr<Future<B>>& b,
                                                        const platform::DispatchQueuePtr&) {
    return detail::combineIn(*this, "Combine2.Serial", a, b);
}
template <class A, class B, class C>
std::shared_ptr<Future<std::tuple<A, B, C>>> Pool::combine(const std::shared_ptr<Future<A>>& a,
                                                           const std::shared_ptr<Future<B>>& b,
                                                           const std::shared_ptr<Future<C>>& c,
                                                           const platform::DispatchQueuePtr&) {
    return detail::combineIn(*this, "Combine3.Serial", a, b, c);
}
template <class A, class B>
std::shared_ptr<Signal<std::tuple<A, B>>> Pool::combineLatest(const std::shared_ptr<Signal<A>>& a,
                                                              const std::shared_ptr<Signal<B>>& b,
                                                              const platform::DispatchQueuePtr&) {
    return detail::combineLatestIn(*this, "SCombine2.Serial", a, b);
}
template <class A, class B, class C>
std::shared_ptr<Signal<std::tuple<A, B, C>>> Pool::combineLatest(const std::shared_ptr<Signal<A>>& a,
                                                                 const std::shared_ptr<Signal<B>>& b,
                                                                 const std::shared_ptr<Signal<C>>& c,
                                                                 const platform::DispatchQueuePtr&) {
    return detail::combineLatestIn(*this, "SCombine3.Serial", a, b, c);
}

}  // namespace divodizara::Vodu
