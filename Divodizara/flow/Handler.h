#pragma once

// The pieces that futures, signals and pools share: Handler, one subscriber with the queue it
// runs on, and FlowRetainer, the ability to keep any value alive as long as the object that
// retains it.

#include "divodizara_export.h"
#include "platform/dispatch/Dispatch.h"

#include <any>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace divodizara {

// Keeps any value alive for as long as the conforming object lives (futures, signals, pools).
class DIVODIZARA_EXPORT FlowRetainer {
public:
    virtual ~FlowRetainer();
    virtual void retain(std::any value) = 0;
};

// One subscriber: a queue and a block. call() never runs the block inline; it queues one work
// item per value on the handler's queue. Values reach the block in the order they were given: a
// serial queue keeps that order by itself; on a concurrent queue the handler keeps its own list of
// pending values and queues the next one only when the one before it has run, so a later value
// never overtakes an earlier one (a signal's "latest" value is then really the latest). Handlers
// are made with make() (they are always owned by a shared_ptr, so deliveries can refer to them
// weakly).
template <class V>
class Handler : public std::enable_shared_from_this<Handler<V>> {
public:
    using Block = std::function<void(const V&)>;

    Handler(platform::DispatchQueuePtr queue, Block block)
        : queue_(std::move(queue)),
          block_(std::move(block)),
          inOrder_(queue_->kind() == platform::DispatchQueue::Kind::global ||
                   queue_->kind() == platform::DispatchQueue::Kind::concurrent) {}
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
        std::shared_ptr<const Handler> keepAlive = holdStrongly ? this->shared_from_this() : nullptr;
        if (!inOrder_) {
            if (keepAlive) {
                queue_->async([self = std::move(keepAlive), value = std::move(value)] { self->block_(value); });
                return;
            }
            queue_->async([weak = this->weak_from_this(), value = std::move(value)] {
                if (auto self = weak.lock()) self->block_(value);
            });
            return;
        }
        bool first;
        {
            std::lock_guard lock(pendingMutex_);
            pending_.push_back(Pending{std::move(value), std::move(keepAlive)});
            first = !running_;
            running_ = true;
        }
        if (first) runNextLater();
    }

private:
    struct Pending {
        V value;
        std::shared_ptr<const Handler> keepAlive;  // set for values that hold the handler strongly
    };

    // Queues a work item that runs the oldest pending value, then queues the next one (if any).
    void runNextLater() const {
        queue_->async([weak = this->weak_from_this()] {
            auto self = weak.lock();
            if (!self) return;  // freed: its pending values go with it
            std::optional<Pending> next;
            {
                std::lock_guard lock(self->pendingMutex_);
                next.emplace(std::move(self->pending_.front()));
                self->pending_.pop_front();
            }
            self->block_(next->value);
            bool more;
            {
                std::lock_guard lock(self->pendingMutex_);
                more = !self->pending_.empty();
                self->running_ = more;
            }
            if (more) self->runNextLater();
        });
    }

    const platform::DispatchQueuePtr queue_;
    const Block block_;
    const bool inOrder_;  // the queue is concurrent: deliveries are chained one after another
    mutable std::mutex pendingMutex_;
    mutable std::deque<Pending> pending_;
    mutable bool running_ = false;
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
