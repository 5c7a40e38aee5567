/*
 * Turns handlers into the last subscriber of a chain and gives the caller a token that ends it.
 * The assign forms reduce to sink(), which subscribes a SinkStage and returns that same stage as
 * the AnyCancellable. Values reach the handler on whichever thread delivers them, until completion
 * or cancel() sets the stage's closing flag; the first of the two wins and the other does nothing.
 */
#pragma once

// The end of a chain: sink and assign. Included by AnyPublisher.h.

#include "platform/reactive/Publisher.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

namespace platform::reactive_detail {

struct NoCompletion {
    void operator()() const {}
};

template <class T, class OnValue, class OnCompletion>
class SinkStage final : public Subscriber<T>, public Cancellable {
public:
    SinkStage(OnValue onValue, OnCompletion onCompletion)
        : onValue_(std::move(onValue)), onCompletion_(std::move(onCompletion)) {}

    void receiveSubscription(CancellablePtr subscription) override {
        {
            // cancel() sets done_ before it takes this lock. So either the subscription is stored
            // in time for cancel() to find it, or done_ is seen here, the subscription stays in
            // the parameter and is cancelled below.
            std::lock_guard lock(mutex_);
            if (!done_.load(std::memory_order_acquire)) upstream_ = std::move(subscription);
        }
        if (subscription) subscription->cancel();
    }
    void receive(const T& value) override {
        // Checked right before the handler: a subscription cancelled by an earlier handler of the
        // same delivery, or on another thread, gets nothing more.
        if (done_.load(std::memory_order_acquire)) return;
        if constexpr (std::is_invocable_v<OnValue&, const T&>)
            onValue_(value);
        else
            onValue_();
    }
    void receiveCompletion() override {
        if (done_.exchange(true, std::memory_order_acq_rel)) return;
        // A completed upstream is released but not cancelled, and before the handler runs.
        dropUpstream();
        onCompletion_();
    }
    void cancel() override {
        if (done_.exchange(true, std::memory_order_acq_rel)) return;
        // The upstream is cancelled after dropUpstream() has let go of mutex_, so its cancel() may
        // call back into this stage without deadlock.
        if (auto upstream = dropUpstream()) upstream->cancel();
    }

private:
    CancellablePtr dropUpstream() {
        std::lock_guard lock(mutex_);
        return std::exchange(upstream_, nullptr);
    }

    OnValue onValue_;
    OnCompletion onCompletion_;
    std::mutex mutex_;
    CancellablePtr upstream_;
    std::atomic<bool> done_{false};
};

// Uses the member's set(value) when that call compiles, and plain assignment otherwise.
template <class O, class M, class V>
void assignMember(O& object, M O::*member, const V& value) {
    if constexpr (requires { (object.*member).set(value); })
        (object.*member).set(value);
    else
        object.*member = value;
}

}  // namespace platform::reactive_detail

namespace platform {

template <class Derived, class T>
template <class OnValue, class OnCompletion>
AnyCancellable PublisherOperators<Derived, T>::sink(OnValue onValue, OnCompletion onCompletion) const {
    static_assert(std::is_invocable_v<OnValue&, const T&> || std::is_invocable_v<OnValue&>,
                  "sink: the value handler must take const T& (or nothing)");
    auto stage = std::make_shared<reactive_detail::SinkStage<T, OnValue, OnCompletion>>(std::move(onValue),
                                                                                        std::move(onCompletion));
    // A source with a current value replays it during this call, so the handler may run before the
    // caller has the token.
    erased().subscribe(stage);
    return AnyCancellable(std::move(stage));
}

template <class Derived, class T>
template <class OnValue>
AnyCancellable PublisherOperators<Derived, T>::sink(OnValue onValue) const {
    return sink(std::move(onValue), reactive_detail::NoCompletion{});
}

template <class Derived, class T>
template <class O, class M>
AnyCancellable PublisherOperators<Derived, T>::assign(M O::*member, std::type_identity_t<std::shared_ptr<O>> object) const {
    // The handler owns the object, which therefore lives at least as long as the stage.
    return sink([member, object = std::move(object)](const T& value) { reactive_detail::assignMember(*object, member, value); });
}

template <class Derived, class T>
template <class O, class M>
AnyCancellable PublisherOperators<Derived, T>::assign(M O::*member, std::type_identity_t<std::weak_ptr<O>> object) const {
    // Does not extend the object's life: once it is gone, values are dropped but the subscription
    // stays until cancelled or completed.
    return sink([member, object = std::move(object)](const T& value) {
        if (auto strong = object.lock()) reactive_detail::assignMember(*strong, member, value);
    });
}

template <class Derived, class T>
template <class Setter>
AnyCancellable PublisherOperators<Derived, T>::assign(Setter setter) const {
    return sink(std::move(setter));
}

}  // namespace platform
