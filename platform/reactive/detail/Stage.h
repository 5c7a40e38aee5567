#pragma once

// Building blocks of operators: a Stage sits between an upstream publisher and one downstream
// subscriber, for one subscription. It is the downstream's subscription (cancel() travels upstream)
// and the upstream's subscriber.
//
// Ownership: the upstream holds the stage strongly and the stage holds its downstream strongly; the
// stage also holds its upstream subscription until it is cancelled or completes. So a chain lives
// until cancellation or completion breaks the links from the bottom up.

#include "platform/reactive/Publisher.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

namespace platform::reactive_detail {

template <class In, class Out>
class Stage : public Subscriber<In>, public Cancellable, public std::enable_shared_from_this<Stage<In, Out>> {
public:
    explicit Stage(SubscriberPtr<Out> downstream) : downstream_(std::move(downstream)) {}

    void receiveSubscription(CancellablePtr subscription) override {
        {
            std::lock_guard lock(mutex_);
            if (!isClosed()) upstream_ = std::move(subscription);
        }
        if (subscription) {  // closed before the upstream arrived
            subscription->cancel();
            return;
        }
        downstream_->receiveSubscription(this->shared_from_this());
    }
    void receiveCompletion() override { finish(false); }
    void cancel() override { close(true); }

protected:
    bool isClosed() const { return closed_.load(std::memory_order_acquire); }
    void forward(const Out& value) {
        if (!isClosed()) downstream_->receive(value);
    }
    // Ends the stream downstream (once). cancelUpstream: the stage ends it itself, as first() does.
    void finish(bool cancelUpstream) {
        if (close(cancelUpstream)) downstream_->receiveCompletion();
    }
    // Forgets an upstream that has completed while the stage still has values to hand on.
    void releaseUpstream() {
        CancellablePtr upstream;
        std::lock_guard lock(mutex_);
        upstream.swap(upstream_);
    }
    // For blocks queued on a scheduler: they must not keep a cancelled chain alive. While the stage
    // is open its downstream holds it (as its subscription), so the block finds it.
    template <class Self>
    std::weak_ptr<Self> weakSelf() {
        return std::static_pointer_cast<Self>(this->shared_from_this());
    }

private:
    bool close(bool cancelUpstream) {
        if (closed_.exchange(true, std::memory_order_acq_rel)) return false;
        CancellablePtr upstream;
        {
            std::lock_guard lock(mutex_);
            upstream.swap(upstream_);
        }
        if (upstream && cancelUpstream) upstream->cancel();
        return true;
    }

    const SubscriberPtr<Out> downstream_;
    std::mutex mutex_;
    CancellablePtr upstream_;
    std::atomic<bool> closed_{false};
};

// A publisher made of an upstream and a factory of one stage per subscriber.
template <class In, class Out, class Make>
class StagePublisher final : public PublisherImpl<Out> {
public:
    StagePublisher(AnyPublisher<In> upstream, Make make) : upstream_(std::move(upstream)), make_(std::move(make)) {}
    void subscribe(const SubscriberPtr<Out>& downstream) const override { upstream_.subscribe(make_(downstream)); }

private:
    AnyPublisher<In> upstream_;
    Make make_;
};

template <class Out, class In, class Make>
AnyPublisher<Out> makeStagePublisher(AnyPublisher<In> upstream, Make make) {
    return AnyPublisher<Out>(
        std::make_shared<const StagePublisher<In, Out, Make>>(std::move(upstream), std::move(make)));
}

}  // namespace platform::reactive_detail
