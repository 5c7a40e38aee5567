#pragma once

// TimerPublisher(every:): a publisher of the current date at every tick of a timer on the main
// queue (the Qt event loop, which keeps running while menus are open or the user drags). The timer
// connects itself: it starts when the first subscriber attaches and stops when the last one
// cancels. Every subscriber attached at a tick receives that tick; ticks follow
// platform::Clock::current(), so with a ManualClock they come only when a test advances it.

#include "divodizara_export.h"
#include "platform/core/Date.h"
#include "platform/reactive/AnyPublisher.h"
#include "platform/reactive/Cancellable.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {
class DispatchSourceTimer;
}

namespace divodizara {

namespace timer_detail {

// The shared timer behind one TimerPublisher value and its copies. It runs while at least one
// connection is held: the one that the subscribers make together, and any made with connect().
class DIVODIZARA_EXPORT TimerPublisherCore : public std::enable_shared_from_this<TimerPublisherCore> {
public:
    explicit TimerPublisherCore(double interval);
    ~TimerPublisherCore();
    TimerPublisherCore(const TimerPublisherCore&) = delete;
    TimerPublisherCore& operator=(const TimerPublisherCore&) = delete;

    void subscribe(const platform::SubscriberPtr<platform::Date>& subscriber);
    // A connection of its own; the timer runs until it (and every other connection) is cancelled.
    platform::AnyCancellable connect();

    std::size_t subscriberCount() const;
    bool isRunning() const;

private:
    struct Slot;
    friend struct Slot;

    void remove(const Slot* slot);
    void retainConnectionLocked();
    // Returns the timer to cancel (outside the lock) when the last connection went.
    std::shared_ptr<platform::DispatchSourceTimer> releaseConnectionLocked();
    void tick();

    const double interval_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Slot>> slots_;
    bool subscribersConnected_ = false;
    int connections_ = 0;
    std::shared_ptr<platform::DispatchSourceTimer> timer_;
};

class TimerPublisherImpl final : public platform::PublisherImpl<platform::Date> {
public:
    explicit TimerPublisherImpl(std::shared_ptr<TimerPublisherCore> core) : core_(std::move(core)) {}
    void subscribe(const platform::SubscriberPtr<platform::Date>& subscriber) const override {
        core_->subscribe(subscriber);
    }

private:
    std::shared_ptr<TimerPublisherCore> core_;
};

}  // namespace timer_detail

// The auto-connecting timer publisher. Copies share one timer; the subscriptions keep it alive, so
// the value itself may be dropped once subscribed to.
class AutoconnectTimerPublisher
    : public platform::PublisherOperators<AutoconnectTimerPublisher, platform::Date> {
public:
    using Output = platform::Date;

    explicit AutoconnectTimerPublisher(std::shared_ptr<timer_detail::TimerPublisherCore> core)
        : core_(std::move(core)) {}

    void subscribe(const platform::SubscriberPtr<platform::Date>& subscriber) const { core_->subscribe(subscriber); }
    platform::AnyPublisher<platform::Date> eraseToAnyPublisher() const {
        return platform::AnyPublisher<platform::Date>(std::make_shared<const timer_detail::TimerPublisherImpl>(core_));
    }

    // Makes a new connection to the timer and cancels it at once. The subscribers' own connection
    // is not touched, so their ticks go on; to stop receiving, cancel the subscription.
    void stop() const { core_->connect().cancel(); }

    // Whether the timer is running (some connection is held).
    bool isConnected() const { return core_->isRunning(); }

private:
    std::shared_ptr<timer_detail::TimerPublisherCore> core_;
};

// A timer publisher ticking every `every` seconds on the main queue, with no tolerance.
DIVODIZARA_EXPORT AutoconnectTimerPublisher TimerPublisher(double every);

}  // namespace divodizara
