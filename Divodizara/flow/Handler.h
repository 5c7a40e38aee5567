#pragma once

// The pieces that futures, signals and pools share: Handler, one subscriber with the queue it
// runs on, and FlowRetainer, the ability to keep any value alive as long as the object that
// retains it.

#include "divodizara_export.h"
#include "platform/dispatch/Dispatch.h"

#include <any>
#include <functional>
#include <memory>
#include <utility>

namespace divodizara {

// Keeps any value alive for as long as the conforming object lives (futures, signals, pools).
class DIVODIZARA_EXPORT FlowRetainer {
public:
    virtual ~FlowRetainer();
    virtual void retain(std::any value) = 0;
};

// One subscriber: a queue and a block. call() never runs the block inline; it queues one work
// item per value on the handler's queue. Handlers are made with make() (they are always owned by a
// shared_ptr, so deliveries can refer to them weakly).
template <class V>
class Handler : public std::enable_shared_from_this<Handler<V>> {
public:
    using Block = std::function<void(const V&)>;

    Handler(platform::DispatchQueuePtr queue, Block block) : queue_(std::move(queue)), block_(std::move(block)) {}
    static std::shared_ptr<Handler> make(platform::DispatchQueuePtr queue, Block block) {
        return std::make_shared<Handler>(std::move(queue), std::move(block));
    }

    const platform::DispatchQueuePtr& queue() const { return queue_; }
    const Block& block() const { return block_; }

    // Queues block(value) on the handler's queue. The work item holds the handler weakly: a
    // handler freed before the item runs is skipped. With holdStrongly the item keeps the handler
    // alive until it has run instead (a completed future's deliveries use this, so letting go of
    // the future right after completion loses nothing).
    void call(V value, bool holdStrongly = false) const {
        if (holdStrongly) {
            queue_->async([self = this->shared_from_this(), value = std::move(value)] { self->block_(value); });
            return;
        }
        queue_->async([weak = this->weak_from_this(), value = std::move(value)] {
            if (auto self = weak.lock()) self->block_(value);
        });
    }

private:
    const platform::DispatchQueuePtr queue_;
    const Block block_;
};

// A subscriber to an outcome without a value (success of a future of no value).
template <>
class Handler<void> : public std::enable_shared_from_this<Handler<void>> {
public:
    using Block = std::function<void()>;

    Handler(platform::DispatchQueuePtr queue, Block block) : queue_(std::move(queue)), block_(std::move(block)) {}
    static std::shared_ptr<Handler> make(platform::DispatchQueuePtr queue, Block block) {
        return std::make_shared<Handler>(std::move(queue), std::move(block));
    }

    const platform::DispatchQueuePtr& queue() const { return queue_; }
    const Block& block() const { return block_; }

    void call(bool holdStrongly = false) const {
        if (holdStrongly) {
            queue_->async([self = shared_from_this()] { self->block_(); });
            return;
        }
        queue_->async([weak = weak_from_this()] {
            if (auto self = weak.lock()) self->block_();
        });
    }

private:
    const platform::DispatchQueuePtr queue_;
    const Block block_;
};

}  // namespace divodizara
