/*
 * Joins several upstream publishers into one stream per subscriber. Subscribing builds a fan-in
 * object, which hands itself to the downstream as the subscription and then attaches one indexed
 * child to each source. The children bring subscriptions, values and completions back to the
 * fan-in, where a mutex guards the bookkeeping and an atomic flag closes the stream once, by
 * cancel or by completion. Downstream calls are made with the mutex released, so a handler may
 * send to a source again.
 */
#pragma once

// Operators with several upstreams: combineLatest (2 and 3 sources) and merge. Included by
// AnyPublisher.h.

#include "platform/reactive/Publisher.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace platform::reactive_detail {

// Shared by combineLatest and merge: the downstream's one subscription, which owns the upstream
// subscriptions and finishes once every upstream has finished.
template <class Out>
class FanIn : public Cancellable, public std::enable_shared_from_this<FanIn<Out>> {
public:
    FanIn(SubscriberPtr<Out> downstream, std::size_t count) : downstream_(std::move(downstream)), upstreams_(count) {}

    void cancel() override {
        if (closed_.exchange(true, std::memory_order_acq_rel)) return;
        std::vector<CancellablePtr> upstreams;
        {
            std::lock_guard lock(mutex_);
            // Taken out under the lock but cancelled after it: an upstream that calls back into
            // this object while being cancelled would otherwise lock mutex_ twice.
            upstreams.swap(upstreams_);
        }
        for (auto& upstream : upstreams)
            if (upstream) upstream->cancel();
    }

    void setUpstream(std::size_t index, CancellablePtr subscription) {
        {
            std::lock_guard lock(mutex_);
            // cancel() sets closed_ before it takes the lock. If the flag is still clear here, the
            // later swap picks this subscription up; if the swap has already emptied the vector,
            // the flag is set and the index is not used.
            if (!isClosed()) upstreams_[index] = std::move(subscription);
        }
        // Still set only when the stream was closed before this upstream attached; a stored
        // subscription was moved from and is null.
        if (subscription) subscription->cancel();
    }
    void upstreamFinished(std::size_t index) {
        {
            std::lock_guard lock(mutex_);
            // cancel() may have emptied the vector, hence the bounds check.
            if (index < upstreams_.size()) upstreams_[index].reset();
            // Counts calls, not distinct indexes, so it relies on each upstream completing at most
            // once. With 3 upstreams the first two calls return here and the third goes on.
            if (++finished_ < upstreamCount()) return;
        }
        // The exchange decides a race with cancel(): whichever closes the stream first wins, so a
        // cancelled downstream gets no completion.
        if (!closed_.exchange(true, std::memory_order_acq_rel)) downstream_->receiveCompletion();
    }

protected:
    bool isClosed() const { return closed_.load(std::memory_order_acquire); }
    void forward(const Out& value) {
        if (!isClosed()) downstream_->receive(value);
    }
    // Must run before any source is subscribed, since a source may send a value at once and the
    // downstream expects its subscription first. Needs an owning shared_ptr, so it cannot be
    // called from a constructor.
    void open() { downstream_->receiveSubscription(this->shared_from_this()); }
    std::mutex& mutex() { return mutex_; }

private:
    std::size_t upstreamCount() const { return count_; }

    const SubscriberPtr<Out> downstream_;
    std::mutex mutex_;
    std::vector<CancellablePtr> upstreams_;
    // Initialised from upstreams_, so it must stay declared after it. Keeps the original number
    // once cancel() has emptied the vector.
    const std::size_t count_ = upstreams_.size();
    std::size_t finished_ = 0;
    std::atomic<bool> closed_{false};
};

// Forwards one upstream's events to its fan-in with the upstream's index.
template <class In, class Parent>
class FanInChild final : public Subscriber<In> {
public:
    FanInChild(std::shared_ptr<Parent> parent, std::size_t index) : parent_(std::move(parent)), index_(index) {}
    void receiveSubscription(CancellablePtr subscription) override { parent_->setUpstream(index_, std::move(subscription)); }
    void receive(const In& value) override { parent_->receiveAt(index_, value); }
    void receiveCompletion() override { parent_->upstreamFinished(index_); }

private:
    // Keeps the fan-in alive for as long as an upstream holds this child. Parent is the concrete
    // class, so receiveAt can be a template, which a virtual function could not be.
    const std::shared_ptr<Parent> parent_;
    const std::size_t index_;
};

template <class... Ts>
class CombineLatest final : public FanIn<std::tuple<Ts...>> {
public:
    using Output = std::tuple<Ts...>;

    explicit CombineLatest(SubscriberPtr<Output> downstream) : FanIn<Output>(std::move(downstream), sizeof...(Ts)) {}

    void start(const std::tuple<AnyPublisher<Ts>...>& sources) {
        this->open();
        subscribeAll(sources, std::index_sequence_for<Ts...>{});
    }

    // Stores the value and builds the tuple under one lock, so the tuple is a consistent snapshot.
    // For sources of int and string: 1 gives nothing, "a" gives (1, "a"), then 2 gives (2, "a").
    template <class V>
    void receiveAt(std::size_t index, const V& value) {
        if (this->isClosed()) return;
        std::optional<Output> combined;
        {
            std::lock_guard lock(this->mutex());
            store(index, value, std::index_sequence_for<Ts...>{});
            combined = std::apply(
                [](const auto&... latest) -> std::optional<Output> {
                    // Tests presence, not the value: a stored 0 or false counts as produced.
                    if ((latest && ...)) return Output(*latest...);
                    return std::nullopt;
                },
                latest_);
        }
        if (combined) this->forward(*combined);
    }

private:
    template <std::size_t... I>
    void subscribeAll(const std::tuple<AnyPublisher<Ts>...>& sources, std::index_sequence<I...>) {
        // The fold below subscribes from first to last. If three sources replay 1, 2 and 3 on
        // subscription, only the last one completes the set, so one tuple (1, 2, 3) comes out.
        auto self = std::static_pointer_cast<CombineLatest>(this->shared_from_this());
        (std::get<I>(sources).subscribe(std::make_shared<FanInChild<Ts, CombineLatest>>(self, I)), ...);
    }
    template <class V, std::size_t... I>
    void store(std::size_t index, const V& value, std::index_sequence<I...>) {
        (storeAt<I>(index, value), ...);
    }
    template <std::size_t I, class V>
    void storeAt(std::size_t index, const V& value) {
        // Turns the run-time index into a tuple position. Slots of another type are discarded at
        // compile time; among slots of the same type the index picks one. For int, int, string and
        // index 1, only the second slot is written.
        if constexpr (std::is_same_v<std::tuple_element_t<I, Output>, V>) {
            if (index == I) std::get<I>(latest_) = value;
        }
    }

    // Guarded by mutex(). A slot keeps its value after its source finished, so that value goes on
    // appearing in later tuples.
    std::tuple<std::optional<Ts>...> latest_;
};

template <class... Ts>
class CombineLatestPublisher final : public PublisherImpl<std::tuple<Ts...>> {
public:
    explicit CombineLatestPublisher(AnyPublisher<Ts>... sources) : sources_(std::move(sources)...) {}
    void subscribe(const SubscriberPtr<std::tuple<Ts...>>& subscriber) const override {
        // The state is new for each subscriber, so latest values are not shared between
        // subscriptions.
        std::make_shared<CombineLatest<Ts...>>(subscriber)->start(sources_);
    }

private:
    std::tuple<AnyPublisher<Ts>...> sources_;
};

template <class T>
class Merge final : public FanIn<T> {
public:
    Merge(SubscriberPtr<T> downstream, std::size_t count) : FanIn<T>(std::move(downstream), count) {}

    void start(const std::vector<AnyPublisher<T>>& sources) {
        this->open();
        auto self = std::static_pointer_cast<Merge>(this->shared_from_this());
        for (std::size_t i = 0; i < sources.size(); ++i)
            sources[i].subscribe(std::make_shared<FanInChild<T, Merge>>(self, i));
    }
    // Merging keeps no values, so the index is not needed here; it matters only for subscriptions
    // and completions.
    void receiveAt(std::size_t, const T& value) { this->forward(value); }
};

template <class T>
class MergePublisher final : public PublisherImpl<T> {
public:
    explicit MergePublisher(std::vector<AnyPublisher<T>> sources) : sources_(std::move(sources)) {}
    void subscribe(const SubscriberPtr<T>& subscriber) const override {
        // The count must equal the number of sources started: it sizes the slots and sets how many
        // completions to wait for.
        std::make_shared<Merge<T>>(subscriber, sources_.size())->start(sources_);
    }

private:
    std::vector<AnyPublisher<T>> sources_;
};

}  // namespace platform::reactive_detail

namespace platform {

template <class Derived, class T>
template <class P>
AnyPublisher<std::tuple<T, typename P::Output>> PublisherOperators<Derived, T>::combineLatest(const P& other) const {
    using B = typename P::Output;
    return AnyPublisher<std::tuple<T, B>>(
        std::make_shared<const reactive_detail::CombineLatestPublisher<T, B>>(erased(), other.eraseToAnyPublisher()));
}

template <class Derived, class T>
template <class P1, class P2>
AnyPublisher<std::tuple<T, typename P1::Output, typename P2::Output>> PublisherOperators<Derived, T>::combineLatest(
    const P1& b, const P2& c) const {
    using B = typename P1::Output;
    using C = typename P2::Output;
    return AnyPublisher<std::tuple<T, B, C>>(std::make_shared<const reactive_detail::CombineLatestPublisher<T, B, C>>(
        erased(), b.eraseToAnyPublisher(), c.eraseToAnyPublisher()));
}

template <class Derived, class T>
template <class... Ps>
AnyPublisher<T> PublisherOperators<Derived, T>::merge(const Ps&... others) const {
    // This publisher comes first, so the list is never empty and its subscription is made before
    // the others.
    std::vector<AnyPublisher<T>> sources{erased(), AnyPublisher<T>(others.eraseToAnyPublisher())...};
    return AnyPublisher<T>(std::make_shared<const reactive_detail::MergePublisher<T>>(std::move(sources)));
}

}  // namespace platform
