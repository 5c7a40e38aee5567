/*
 * Builds three operators from stages that hand values to a dispatch queue instead of passing them
 * straight on. receive() runs on the upstream's thread, keeps or captures the value and schedules
 * a block; the block runs on the queue and calls forward() or finish(). Debounce and throttle
 * share a pending value and flags between the two sides under their own mutex, and call downstream
 * only after releasing it. Blocks hold the stage weakly, so they do not keep a cancelled chain
 * alive.
 */
#pragma once

// Operators that move values in time or onto a queue: debounce, throttle, receiveOn. Included by
// AnyPublisher.h. Deadlines follow the clock in force, so tests drive them with a manual clock.

#include "platform/reactive/detail/Scheduling.h"
#include "platform/reactive/detail/Stage.h"

#include <mutex>
#include <optional>

namespace platform::reactive_detail {

template <class T>
class ReceiveOnStage final : public Stage<T, T> {
public:
    ReceiveOnStage(SubscriberPtr<T> downstream, DispatchQueuePtr queue)
        : Stage<T, T>(std::move(downstream)), queue_(std::move(queue)) {}
    void receive(const T& value) override {
        if (this->isClosed()) return;
        // The block takes its own copy of the value, since the reference is good only during this
        // call. forward() checks the closed flag again, so a cancel between queueing and running
        // drops the value. Values keep their order only if the queue runs its blocks in order.
        scheduleAsync(queue_, [weak = this->template weakSelf<ReceiveOnStage>(), value] {
            if (auto self = weak.lock()) self->forward(value);
        });
    }
    void receiveCompletion() override {
        // The completion queues behind the values already on their way.
        this->releaseUpstream();
        scheduleAsync(queue_, [weak = this->template weakSelf<ReceiveOnStage>()] {
            if (auto self = weak.lock()) self->finish(false);
        });
    }

private:
    const DispatchQueuePtr queue_;
};

// One timer at a time: a newer value only moves the deadline, and a timer that fires early re-arms
// itself for the remaining time. So a long burst costs one pending block, and its last value is
// delivered dueTime after it.
template <class T>
class DebounceStage final : public Stage<T, T> {
public:
    DebounceStage(SubscriberPtr<T> downstream, std::chrono::nanoseconds dueTime, DispatchQueuePtr queue)
        : Stage<T, T>(std::move(downstream)), dueTime_(dueTime), queue_(std::move(queue)) {}

    void receive(const T& value) override {
        if (this->isClosed()) return;
        std::chrono::nanoseconds deadline;
        {
            std::lock_guard lock(mutex_);
            pending_ = value;
            // Every value restarts the full wait. With a dueTime of 100 ms and values at 0 and 60
            // ms, the deadline moves from 100 to 160 ms while the timer stays set for 100.
            deadline_ = uptimeNow() + dueTime_;
            deadline = deadline_;
            if (armed_) return;
            armed_ = true;
        }
        // Scheduled outside the lock. armed_ is already true, so a receive() on another thread
        // returns early and cannot start a second timer.
        arm(deadline);
    }
    void receiveCompletion() override {
        this->releaseUpstream();
        {
            std::lock_guard lock(mutex_);
            // Set under the same lock in which fire() reads it and clears armed_. So either the
            // pending timer sees the flag and completes, or armed_ is already false and the
            // completion is queued below.
            upstreamFinished_ = true;
            if (armed_) return;  // the pending value goes first, then the completion
        }
        // Goes through the queue rather than inline, so that on a serial queue it runs after a
        // fire() already in progress.
        scheduleAsync(queue_, [weak = this->template weakSelf<DebounceStage>()] {
            if (auto self = weak.lock()) self->finish(false);
        });
    }

private:
    void arm(std::chrono::nanoseconds deadline) {
        scheduleAt(queue_, deadline, [weak = this->template weakSelf<DebounceStage>()] {
            if (auto self = weak.lock()) self->fire();
        });
    }
    void fire() {
        if (this->isClosed()) return;
        std::optional<T> value;
        std::optional<std::chrono::nanoseconds> later;
        bool finished = false;
        {
            std::lock_guard lock(mutex_);
            // In the example of 0 and 60 ms, the timer fires at 100, finds the deadline at 160 and
            // re-arms for that time; the second value leaves then and the first is never
            // delivered.
            if (uptimeNow() < deadline_) {
                later = deadline_;  // still armed: receive() only moves the deadline meanwhile
            } else {
                armed_ = false;
                value.swap(pending_);
                finished = upstreamFinished_;
            }
        }
        if (later) {
            arm(*later);
            return;
        }
        // The value must go before finish(), which closes the stage and makes forward() drop
        // everything. No lock is held here, so a handler may send into receive() again.
        if (value) this->forward(*value);
        if (finished) this->finish(false);
    }

    const std::chrono::nanoseconds dueTime_;
    const DispatchQueuePtr queue_;
    std::mutex mutex_;
    std::optional<T> pending_;
    std::chrono::nanoseconds deadline_{0};
    bool armed_ = false;
    bool upstreamFinished_ = false;
};

// Delivers at most one value per interval, the first or the last of those that arrived while a
// block was scheduled. Unlike debounce, new values do not move the delivery time; they can only
// replace the pending one.
template <class T>
class ThrottleStage final : public Stage<T, T> {
public:
    ThrottleStage(SubscriberPtr<T> downstream, std::chrono::nanoseconds interval, DispatchQueuePtr queue, bool latest)
        : Stage<T, T>(std::move(downstream)), interval_(interval), queue_(std::move(queue)), latest_(latest) {}

    void receive(const T& value) override {
        if (this->isClosed()) return;
        std::optional<std::chrono::nanoseconds> at;
        {
            std::lock_guard lock(mutex_);
            // With latest_ the newest value replaces the held one; without it the first is kept
            // until fire() takes it. For values 1, 2, 3 held in one interval, that delivers 3 or
            // 1.
            if (latest_ || !pending_) pending_ = value;
            if (scheduled_) return;
            // With an interval of 100 ms and a delivery at 0, a value at 30 is scheduled for 100,
            // while one at 250 with nothing in between goes out at once.
            scheduled_ = true;
            // After a quiet interval the value passes at once; otherwise at the end of the interval
            // that began with the last delivery.
            if (lastDelivery_ && uptimeNow() < *lastDelivery_ + interval_) at = *lastDelivery_ + interval_;
        }
        auto fire = [weak = this->template weakSelf<ThrottleStage>()] {
            if (auto self = weak.lock()) self->fire();
        };
        if (at)
            scheduleAt(queue_, *at, std::move(fire));
        else
            scheduleAsync(queue_, std::move(fire));
    }
    void receiveCompletion() override {
        this->releaseUpstream();
        {
            std::lock_guard lock(mutex_);
            upstreamFinished_ = true;
            if (scheduled_) return;  // the held value goes first, then the completion
        }
        scheduleAsync(queue_, [weak = this->template weakSelf<ThrottleStage>()] {
            if (auto self = weak.lock()) self->finish(false);
        });
    }

private:
    void fire() {
        if (this->isClosed()) return;
        std::optional<T> value;
        bool finished;
        {
            std::lock_guard lock(mutex_);
            scheduled_ = false;
            value.swap(pending_);
            // The next interval counts from the moment the block runs, not from when the value
            // arrived or was due.
            lastDelivery_ = uptimeNow();
            finished = upstreamFinished_;
        }
        if (value) this->forward(*value);
        if (finished) this->finish(false);
    }

    const std::chrono::nanoseconds interval_;
    const DispatchQueuePtr queue_;
    const bool latest_;
    std::mutex mutex_;
    std::optional<T> pending_;
    // Empty until the first fire(), so the first value never waits for an interval.
    std::optional<std::chrono::nanoseconds> lastDelivery_;
    bool scheduled_ = false;
    bool upstreamFinished_ = false;
};

}  // namespace platform::reactive_detail

namespace platform {

template <class Derived, class T>
AnyPublisher<T> PublisherOperators<Derived, T>::receiveOn(DispatchQueuePtr queue) const {
    // The factory runs once per subscriber, so each subscription has a stage of its own; only the
    // queue is shared. The same holds for debounce and throttle, whose timers and pending values
    // are therefore separate too.
    return reactive_detail::makeStagePublisher<T>(erased(), [queue = std::move(queue)](const SubscriberPtr<T>& d) {
        return std::make_shared<reactive_detail::ReceiveOnStage<T>>(d, queue);
    });
}

template <class Derived, class T>
AnyPublisher<T> PublisherOperators<Derived, T>::debounce(std::chrono::nanoseconds dueTime, DispatchQueuePtr scheduler) const {
    return reactive_detail::makeStagePublisher<T>(erased(), [dueTime, scheduler = std::move(scheduler)](const SubscriberPtr<T>& d) {
        return std::make_shared<reactive_detail::DebounceStage<T>>(d, dueTime, scheduler);
    });
}

template <class Derived, class T>
AnyPublisher<T> PublisherOperators<Derived, T>::throttle(std::chrono::nanoseconds interval, DispatchQueuePtr scheduler,
                                                         bool latest) const {
    return reactive_detail::makeStagePublisher<T>(erased(),
                                                  [interval, scheduler = std::move(scheduler), latest](const SubscriberPtr<T>& d) {
                                                      return std::make_shared<reactive_detail::ThrottleStage<T>>(
                                                          d, interval, scheduler, latest);
                                                  });
}

}  // namespace platform
