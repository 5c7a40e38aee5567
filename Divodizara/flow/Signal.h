#pragma once

// Vodu::Signal<T>: a multicast value stream with a one-value buffer. update() stores the value as
// the current one and hands it to every subscriber, each on its own queue, always asynchronously;
// a new subscriber receives the current value at once (asynchronously too). Derived signals (map,
// filter, skip, distinct) are held by the closure they register on their source, so a chain lives
// as long as its first signal; a derived signal holds nothing of its source.
//
// Handlers are never removed: they end with the signal. A delivery still queued when the signal is
// freed is dropped. A null queue argument means the signal's own queue. Signals are owned by
// shared_ptr; make them with make().
//
// Ordering: a handler on a serial queue receives values in the order they were stored, from any
// number of threads, and a new handler receives the replayed value and then only later ones.

#include "divodizara_export.h"
#include "Divodizara/flow/Handler.h"
#include "Divodizara/core/Locks.h"
#include "platform/core/Result.h"
#include "platform/dispatch/Dispatch.h"

#include <any>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace divodizara::Vodu {

class Pool;

// Which value a throttling window keeps: the latest, the first, or none.
enum class AfterThrottling { sendLast, sendFirst, none };

namespace detail {
template <class T>
class ThrottleEventSource;
}

template <class T>
class Signal final : public FlowRetainer, public std::enable_shared_from_this<Signal<T>> {
    struct Passkey {};

public:
    using Value = T;
    using Ptr = std::shared_ptr<Signal>;
    using Block = std::function<void(const T&)>;

    Signal(Passkey, platform::DispatchQueuePtr queue) : queue_(std::move(queue)) {}

    // An empty signal; with an initial value, that value is sent at once.
    static Ptr make(platform::DispatchQueuePtr queue, std::optional<T> update = std::nullopt) {
        auto signal = std::make_shared<Signal>(Passkey{}, std::move(queue));
        if (update) signal->update(std::move(*update));
        return signal;
    }

    const platform::DispatchQueuePtr& queue() const { return queue_; }

    // ----- core

    // Stores the value as the current one, then delivers it to every handler.
    void update(T value) {
        std::lock_guard lock(mutex_);
        update_ = value;
        deliverLocked(value);
    }
    std::optional<T> currentValue() const {
        std::lock_guard lock(mutex_);
        return update_;
    }
    // Empties the buffer without telling anyone.
    void clearBuffer() {
        std::lock_guard lock(mutex_);
        update_.reset();
    }
    void retain(std::any value) override {
        retainer_.access([&](std::vector<std::any>& list) { list.push_back(std::move(value)); });
    }

    // Registers a handler and replays the current value to it.
    Ptr onUpdate(platform::DispatchQueuePtr queue, Block block) {
        auto handler = Handler<T>::make(orOwn(std::move(queue)), std::move(block));
        {
            std::lock_guard lock(mutex_);
            updateHandlers_.push_back(handler);
            if (update_) handler->call(*update_);
        }
        return this->shared_from_this();
    }
    // The block(context&, value) runs only while the context (held weakly) lives.
    template <class C, class F>
    Ptr onUpdate(const std::shared_ptr<C>& context, platform::DispatchQueuePtr queue, F block) {
        std::weak_ptr<C> weak = context;
        return onUpdate(std::move(queue), [weak, block = std::move(block)](const T& value) mutable {
            if (auto c = weak.lock()) block(*c, value);
        });
    }

    // Writes each value into object.*member on the queue while the object (held weakly) lives.
    template <class O>
    Ptr assign(const std::shared_ptr<O>& on, std::optional<T> O::*to, platform::DispatchQueuePtr queue) {
        std::weak_ptr<O> weak = on;
        return onUpdate(std::move(queue), [weak, to](const T& value) {
            if (auto object = weak.lock()) (*object).*to = value;
        });
    }
    template <class O>
    Ptr assign(const std::shared_ptr<O>& on, T O::*to, platform::DispatchQueuePtr queue) {
        std::weak_ptr<O> weak = on;
        return onUpdate(std::move(queue), [weak, to](const T& value) {
            if (auto object = weak.lock()) (*object).*to = value;
        });
    }
    // Appends each value to the list object.*member.
    template <class O>
    Ptr append(const std::shared_ptr<O>& on, std::vector<T> O::*to, platform::DispatchQueuePtr queue) {
        std::weak_ptr<O> weak = on;
        return onUpdate(std::move(queue), [weak, to](const T& value) {
            if (auto object = weak.lock()) ((*object).*to).push_back(value);
        });
    }

    // Forwards each value into the other signal: held strongly with retain, weakly without.
    Ptr updating(const Ptr& signal, platform::DispatchQueuePtr queue, bool retain) {
        if (retain)
            return onUpdate(std::move(queue), [signal](const T& value) { signal->update(value); });
        std::weak_ptr<Signal> weak = signal;
        return onUpdate(std::move(queue), [weak](const T& value) {
            if (auto target = weak.lock()) target->update(value);
        });
    }

    Ptr startWith(T value) {
        update(std::move(value));
        return this->shared_from_this();
    }

    // ----- derived signals

    // The transform runs on this signal's queue; the new signal's own queue is the given one.
    template <class F, class U = std::remove_cvref_t<std::invoke_result_t<F&, const T&>>>
    std::shared_ptr<Signal<U>> map(platform::DispatchQueuePtr queue, F block) {
        auto derived = Signal<U>::make(orOwn(std::move(queue)));
        onUpdate(nullptr, [derived, block = std::move(block)](const T& value) mutable { derived->update(block(value)); });
        return derived;
    }
    // The context (any value) is held strongly.
    template <class C, class F, class U = std::remove_cvref_t<std::invoke_result_t<F&, const C&, const T&>>>
    std::shared_ptr<Signal<U>> map(C context, platform::DispatchQueuePtr queue, F block) {
        auto derived = Signal<U>::make(orOwn(std::move(queue)));
        onUpdate(nullptr, [derived, context = std::move(context), block = std::move(block)](const T& value) mutable {
            derived->update(block(std::as_const(context), value));
        });
        return derived;
    }
    // The predicate runs on the given queue (else this signal's).
    template <class F>
    Ptr filter(platform::DispatchQueuePtr queue, F block) {
        auto own = orOwn(std::move(queue));
        auto derived = make(own);
        onUpdate(own, [derived, block = std::move(block)](const T& value) mutable {
            if (block(value)) derived->update(value);
        });
        return derived;
    }
    // A freed context counts as false.
    template <class C, class F>
    Ptr filter(const std::shared_ptr<C>& context, platform::DispatchQueuePtr queue, F block) {
        auto own = orOwn(std::move(queue));
        auto derived = make(own);
        std::weak_ptr<C> weak = context;
        onUpdate(own, [derived, weak, block = std::move(block)](const T& value) mutable {
            auto c = weak.lock();
            if (c && block(*c, value)) derived->update(value);
        });
        return derived;
    }
    // Drops the first `first` values (none when first <= 0); runs on the given queue.
    Ptr skip(int first, platform::DispatchQueuePtr queue) { return skipping(first, orOwn(std::move(queue))); }
    Ptr skip(int first) { return skipping(first, queue_); }
    Ptr skipFirst() { return skip(1); }

    // Forwards a value when it differs from the last value that passed (the derived signal's own
    // current value); the comparison and the store are one step under the buffer's lock.
    Ptr distinct() requires std::equality_comparable<T> {
        auto derived = make(queue_);
        onUpdate(nullptr, [derived](const T& value) { derived->updateIfDistinct(value); });
        return derived;
    }

    // ----- rate limiting
    //
    // A leading value and then fixed windows: the first value after a quiet period passes at once
    // and opens a window of `interval` seconds (truncated to whole microseconds); values arriving
    // while the window is open are held back (the latest, the first, or none of them); when the
    // window ends a held value is sent and opens the next window, otherwise the cycle ends. Windows
    // run on a private serial user-interactive timer queue; the returned signal's own queue is the
    // global user-interactive queue. The state of the window and the held value change together
    // under one lock, so the last value of a burst is never lost.

    // The same as throttle(interval, AfterThrottling::sendLast).
    Ptr debounce(double interval);
    Ptr throttle(double interval, AfterThrottling after);

    // Runs, for each value, a future of `pool` made from block(value) (a Result); failures go to
    // the pool's error pool. The pool is held weakly. Defined in Pool.h.
    template <class F>
    Ptr performing(const std::shared_ptr<Pool>& in, F block);

    // Stores the value and delivers it only when the buffer is empty or holds a different value.
    // Returns whether it passed.
    bool updateIfDistinct(const T& value) requires std::equality_comparable<T> {
        std::lock_guard lock(mutex_);
        if (update_ && *update_ == value) return false;
        update_ = value;
        deliverLocked(value);
        return true;
    }

private:
    platform::DispatchQueuePtr orOwn(platform::DispatchQueuePtr queue) const { return queue ? std::move(queue) : queue_; }

    // Under the lock: only schedules deliveries, so no subscriber runs here.
    void deliverLocked(const T& value) {
        for (const auto& handler : updateHandlers_) handler->call(value);
    }

    // The counter is decremented and tested in one locked step, so values arriving on several
    // threads at once drop exactly `first` of them.
    Ptr skipping(int first, platform::DispatchQueuePtr queue) {
        auto derived = make(queue);
        auto remaining = std::make_shared<LockedVar<int>>(first);
        onUpdate(queue, [derived, remaining](const T& value) {
            bool drop = remaining->access([](int& count) {
                if (count < 1) return false;
                --count;
                return true;
            });
            if (!drop) derived->update(value);
        });
        return derived;
    }

    Ptr limited(double interval, AfterThrottling after, const char* label);

    LockedVar<std::vector<std::any>> retainer_;
    // One lock over the buffer and the handler list: storing a value and scheduling its
    // deliveries is one step, and so are registering and replaying. So every handler receives
    // the values in the order they were stored (the last one delivered is the current one), and a
    // new handler receives the replayed value before any later one, never an older one after a
    // newer.
    mutable std::mutex mutex_;
    std::optional<T> update_;
    const platform::DispatchQueuePtr queue_;
    std::vector<std::shared_ptr<Handler<T>>> updateHandlers_;
};

namespace detail {

// The window of debounce() and throttle(). One lock covers the open window (its timer) and the
// held value: a value that arrives while the window ends is either held for the next window or
// opens a new one, never dropped between the two.
template <class T>
class ThrottleEventSource final : public std::enable_shared_from_this<ThrottleEventSource<T>> {
public:
    ThrottleEventSource(double interval, AfterThrottling after, const char* label)
        : after_(after),
          queue_(platform::DispatchQueue::make(label, platform::QoS::userInteractive)),
          timerInterval_(std::chrono::microseconds(static_cast<std::int64_t>(interval * 1'000'000.0))),
          destination_(Signal<T>::make(platform::DispatchQueue::global(platform::QoS::userInteractive))) {}

    const std::shared_ptr<Signal<T>>& destination() const { return destination_; }
    const platform::DispatchQueuePtr& queue() const { return queue_; }

    // Runs on the window's queue.
    void push(const T& value) {
        std::lock_guard lock(mutex_);
        if (!timer_) {
            startTimer();  // before the value leaves, so its receiver finds the window running
            sendNow(value);
            return;
        }
        switch (after_) {
        case AfterThrottling::sendLast: nextUpdate_ = value; break;
        case AfterThrottling::sendFirst:
            if (!nextUpdate_) nextUpdate_ = value;
            break;
        case AfterThrottling::none: break;
        }
    }

private:
    // Runs on the timer queue.
    void timerFired() {
        platform::DispatchSourceTimerPtr finished;  // released after the lock
        std::lock_guard lock(mutex_);
        if (!nextUpdate_) {
            finished = std::move(timer_);
            timer_.reset();
            return;
        }
        T value = std::move(*nextUpdate_);
        finished = startTimer();
        sendNow(value);
    }

    // Under the lock. Sending under it keeps the order of values out equal to the order of
    // windows; update() only schedules deliveries, so no subscriber runs here.
    void sendNow(const T& value) {
        nextUpdate_.reset();
        destination_->update(value);
    }

    // Under the lock. Returns the timer it replaces.
    platform::DispatchSourceTimerPtr startTimer() {
        auto timer = platform::DispatchSourceTimer::make(queue_);
        timer->schedule(platform::DispatchTime::now() + timerInterval_);
        // The timer holds the event source weakly: the source owns the timer, so a strong hold
        // would keep both alive while a window is open (for ever, if the clock never gets there).
        // The source lives as long as the signal it limits (which retains it), so a held value is
        // still sent when the window ends.
        timer->setEventHandler([weak = this->weak_from_this()] {
            if (auto self = weak.lock()) self->timerFired();
        });
        auto previous = std::move(timer_);
        timer_ = timer;
        timer->resume();
        return previous;
    }

    const AfterThrottling after_;
    const platform::DispatchQueuePtr queue_;
    const std::chrono::nanoseconds timerInterval_;
    const std::shared_ptr<Signal<T>> destination_;
    std::mutex mutex_;
    std::optional<T> nextUpdate_;
    platform::DispatchSourceTimerPtr timer_;
};

}  // namespace detail

template <class T>
typename Signal<T>::Ptr Signal<T>::debounce(double interval) {
    return limited(interval, AfterThrottling::sendLast, "Vodu.debounce.timer");
}

template <class T>
typename Signal<T>::Ptr Signal<T>::throttle(double interval, AfterThrottling after) {
    return limited(interval, after, "Vodu.throttle.timer");
}

template <class T>
typename Signal<T>::Ptr Signal<T>::limited(double interval, AfterThrottling after, const char* label) {
    auto source = std::make_shared<detail::ThrottleEventSource<T>>(interval, after, label);
    retain(source);
    // Values enter the window on its own serial queue, in the order they were stored: on the source
    // signal's queue (often a concurrent one) a later value could overtake an earlier one and the
    // window would hold a stale value as the latest.
    onUpdate(source, source->queue(), [](detail::ThrottleEventSource<T>& events, const T& value) { events.push(value); });
    return source->destination();
}

}  // namespace divodizara::Vodu
