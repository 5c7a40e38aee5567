#pragma once

// The publisher model: a publisher hands values, then at most one completion, to each subscriber.
// Publishers here never fail; a stream ends only by finishing or by being cancelled.
//
// Protocol, as seen by a Subscriber<T>:
//   1. receiveSubscription(s) once, before anything else; s->cancel() stops the stream.
//   2. receive(value) any number of times.
//   3. receiveCompletion() at most once; nothing follows it.
// After the subscription was cancelled nothing more is delivered, except a delivery that had already
// started on another thread.
//
// PublisherOperators is the set of operators shared by AnyPublisher and the subjects; each operator
// returns a new AnyPublisher, and nothing runs until a subscriber (sink, assign) attaches.

#include "platform/reactive/Cancellable.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>

namespace platform {

class DispatchQueue;
using DispatchQueuePtr = std::shared_ptr<DispatchQueue>;

// The value of publishers that only say "something happened" (objectWillChange).
struct Void {
    friend constexpr bool operator==(Void, Void) { return true; }
};

template <class T>
class Subscriber {
public:
    virtual ~Subscriber() = default;
    virtual void receiveSubscription(CancellablePtr subscription) = 0;
    virtual void receive(const T& value) = 0;
    virtual void receiveCompletion() = 0;
};
template <class T>
using SubscriberPtr = std::shared_ptr<Subscriber<T>>;

// What a publisher does when a subscriber attaches.
template <class T>
class PublisherImpl {
public:
    virtual ~PublisherImpl() = default;
    virtual void subscribe(const SubscriberPtr<T>& subscriber) const = 0;
};

template <class T>
class AnyPublisher;

namespace reactive_detail {
template <class F, class T>
using MapResult = std::decay_t<std::invoke_result_t<F&, const T&>>;
template <class F, class T>
using CompactMapResult = typename MapResult<F, T>::value_type;
}  // namespace reactive_detail

template <class Derived, class T>
class PublisherOperators {
public:
    // Transforms every value.
    template <class F>
    AnyPublisher<reactive_detail::MapResult<F, T>> map(F transform) const;
    // Transforms every value into an optional and passes on only the values present.
    template <class F>
    AnyPublisher<reactive_detail::CompactMapResult<F, T>> compactMap(F transform) const;
    template <class P>
    AnyPublisher<T> filter(P isIncluded) const;
    // Drops a value equal to the one passed just before it.
    AnyPublisher<T> removeDuplicates() const;
    // Drops a value when isDuplicate(previous passed value, value) is true.
    template <class P>
    AnyPublisher<T> removeDuplicates(P isDuplicate) const;
    AnyPublisher<T> dropFirst(std::size_t count = 1) const;
    // Drops values while the predicate holds, then passes everything (`drop(while:)`).
    template <class P>
    AnyPublisher<T> dropWhile(P predicate) const;
    // Passes the first value (matching the predicate), then finishes and cancels upstream.
    AnyPublisher<T> first() const;
    template <class P>
    AnyPublisher<T> first(P predicate) const;

    // Passes a value only once `dueTime` went by without a newer one; the last value of a burst is
    // always delivered, `dueTime` after the burst ended. Delivers on `scheduler`.
    AnyPublisher<T> debounce(std::chrono::nanoseconds dueTime, DispatchQueuePtr scheduler) const;
    // The first value passes at once; after that at most one value per `interval`: the latest
    // (latest = true) or the first (latest = false) value that arrived in the interval. Delivers on
    // `scheduler`.
    AnyPublisher<T> throttle(std::chrono::nanoseconds interval, DispatchQueuePtr scheduler, bool latest) const;
    // Delivers values and the completion asynchronously on `queue`, in order for serial queues and
    // the main queue (`receive(on:)`).
    AnyPublisher<T> receiveOn(DispatchQueuePtr queue) const;

    // Once every source has produced a value, emits a tuple of the latest values on every change of
    // any of them. Finishes when all sources have finished.
    template <class P>
    AnyPublisher<std::tuple<T, typename P::Output>> combineLatest(const P& other) const;
    template <class P1, class P2>
    AnyPublisher<std::tuple<T, typename P1::Output, typename P2::Output>> combineLatest(const P1& b,
                                                                                      const P2& c) const;
    // Interleaves the values of this and other publishers of the same type; finishes when all have.
    template <class... Ps>
    AnyPublisher<T> merge(const Ps&... others) const;

    // Subscribes with handlers. onValue takes `const T&` (or nothing, for Void publishers).
    template <class OnValue>
    AnyCancellable sink(OnValue onValue) const;
    template <class OnValue, class OnCompletion>
    AnyCancellable sink(OnValue onValue, OnCompletion onCompletion) const;
    // Writes every value into a member of an object held strongly, or weakly (values arriving after
    // the object is gone are dropped). A Published member is written through its set().
    template <class O, class M>
    AnyCancellable assign(M O::*member, std::type_identity_t<std::shared_ptr<O>> object) const;
    template <class O, class M>
    AnyCancellable assign(M O::*member, std::type_identity_t<std::weak_ptr<O>> object) const;
    // Hands every value to a setter function.
    template <class Setter>
    AnyCancellable assign(Setter setter) const;

private:
    AnyPublisher<T> erased() const { return static_cast<const Derived&>(*this).eraseToAnyPublisher(); }
};

}  // namespace platform
