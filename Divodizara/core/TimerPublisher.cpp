/*
 * Sends the current date to a set of subscribers from one repeating timer on the main queue. The
 * timer runs while connections_ is above zero: all subscribers together hold one connection, and
 * each connect() holds another until its token is cancelled. Functions ending in Locked expect the
 * caller to hold mutex_, which guards the slots, the count and the timer. Subscribers are called
 * and timers cancelled after a connection ends with the mutex released.
 */
#include "Divodizara/core/TimerPublisher.h"

#include "platform/core/Clock.h"
#include "platform/dispatch/Dispatch.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace divodizara {

namespace timer_detail {

using platform::DispatchSourceTimer;

// One subscriber's subscription. It holds the core while it is attached, so a subscribed timer
// outlives the publisher value it came from.
struct TimerPublisherCore::Slot final : platform::Cancellable, std::enable_shared_from_this<Slot> {
    Slot(std::shared_ptr<TimerPublisherCore> owner, platform::SubscriberPtr<platform::Date> s)
        : core(std::move(owner)), subscriber(std::move(s)) {}

    void cancel() override {
        // Lets only the first of several cancels through, from whichever thread.
        if (cancelled.exchange(true, std::memory_order_acq_rel)) return;
        auto keep = shared_from_this();  // the core drops its reference to this slot
        // Core and slot own each other while attached; moving the pointer out breaks that cycle,
        // and the local keeps the core alive until remove() returns.
        auto owner = std::move(core);
        if (owner) owner->remove(this);
    }
    bool isCancelled() const { return cancelled.load(std::memory_order_acquire); }

    std::shared_ptr<TimerPublisherCore> core;  // only touched at construction and by the first cancel()
    const platform::SubscriberPtr<platform::Date> subscriber;
    std::atomic<bool> cancelled{false};
};

// Zero and negative intervals become 0.0001 s.
TimerPublisherCore::TimerPublisherCore(double interval) : interval_(std::max(interval, 0.0001)) {}

TimerPublisherCore::~TimerPublisherCore() {
    // A connect() token holds the core only weakly, so the core can go away with its timer still
    // running.
    if (timer_) timer_->cancel();
}

void TimerPublisherCore::subscribe(const platform::SubscriberPtr<platform::Date>& subscriber) {
    auto slot = std::make_shared<Slot>(shared_from_this(), subscriber);
    // Called with mutex_ free, because the subscriber may cancel at once and remove() takes that
    // mutex.
    subscriber->receiveSubscription(slot);
    std::lock_guard lock(mutex_);
    // cancel() sets its flag before remove() locks, so a cancel on another thread is either seen
    // here or finds the slot in the list.
    if (slot->isCancelled()) return;  // cancelled from inside receiveSubscription
    slots_.push_back(slot);
    if (!subscribersConnected_) {
        subscribersConnected_ = true;
        retainConnectionLocked();
    }
}

platform::AnyCancellable TimerPublisherCore::connect() {
    {
        std::lock_guard lock(mutex_);
        retainConnectionLocked();
    }
    auto released = std::make_shared<std::atomic<bool>>(false);
    return platform::AnyCancellable([weak = weak_from_this(), released] {
        // A repeated run must not lower the count twice, as that would end someone else's
        // connection.
        if (released->exchange(true)) return;
        auto core = weak.lock();
        if (!core) return;
        std::shared_ptr<DispatchSourceTimer> stopped;
        {
            std::lock_guard lock(core->mutex_);
            stopped = core->releaseConnectionLocked();
        }
        if (stopped) stopped->cancel();
    });
}

void TimerPublisherCore::remove(const Slot* slot) {
    std::shared_ptr<Slot> dropped;  // released outside the lock
    std::shared_ptr<DispatchSourceTimer> stopped;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(slots_.begin(), slots_.end(), [slot](const auto& s) { return s.get() == slot; });
        // Reached when the slot was cancelled before subscribe() listed it.
        if (it == slots_.end()) return;
        dropped = std::move(*it);
        slots_.erase(it);
        if (slots_.empty() && subscribersConnected_) {
            subscribersConnected_ = false;
            stopped = releaseConnectionLocked();
        }
    }
    if (stopped) stopped->cancel();
}

void TimerPublisherCore::retainConnectionLocked() {
    // Only the step from 0 to 1 starts a timer; its first tick comes one full interval later.
    if (connections_++ > 0) return;
    // The handler holds the core weakly: a timer nobody is connected to must not keep it alive.
    timer_ = DispatchSourceTimer::make(platform::DispatchQueue::main());
    timer_->setEventHandler([weak = weak_from_this()] {
        if (auto core = weak.lock()) core->tick();
    });
    const auto interval = platform::seconds(interval_);
    timer_->schedule(platform::DispatchTime::now() + interval, interval);
    timer_->resume();
}

std::shared_ptr<DispatchSourceTimer> TimerPublisherCore::releaseConnectionLocked() {
    if (connections_ == 0 || --connections_ > 0) return nullptr;
    // Emptying timer_ makes isRunning() false at once and leaves the caller to cancel the timer
    // after unlocking.
    return std::exchange(timer_, nullptr);
}

void TimerPublisherCore::tick() {
    std::vector<std::shared_ptr<Slot>> snapshot;
    {
        std::lock_guard lock(mutex_);
        // Delivery walks a copy, so subscribers may subscribe or cancel meanwhile. The check per
        // slot below still skips one cancelled earlier in the same tick.
        snapshot = slots_;
    }
    const platform::Date now = platform::Clock::current().now();
    for (const auto& slot : snapshot)
        if (!slot->isCancelled()) slot->subscriber->receive(now);
}

std::size_t TimerPublisherCore::subscriberCount() const {
    std::lock_guard lock(mutex_);
    return slots_.size();
}

bool TimerPublisherCore::isRunning() const {
    std::lock_guard lock(mutex_);
    // Can be true without subscribers, while a connect() token is held.
    return timer_ != nullptr;
}

}  // namespace timer_detail

// Each call makes its own core, so separate publishers share no timer.
AutoconnectTimerPublisher TimerPublisher(double every) {
    return AutoconnectTimerPublisher(std::make_shared<timer_detail::TimerPublisherCore>(every));
}

}  // namespace divodizara
