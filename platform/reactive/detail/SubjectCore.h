#pragma once

// The shared state behind the subjects and Published: a list of subscriptions and, for the value
// subjects, the current value.
//
// Delivery takes a snapshot of the list under the lock and calls subscribers outside it, so a handler
// may send, subscribe or cancel without deadlock. The list is copied on write (subscribe, cancel) so a
// send only copies one pointer. Each subscription has a cancelled flag checked right before each
// delivery: a subscription cancelled during a delivery (by an earlier handler, or on another thread)
// receives nothing more.

#include "platform/reactive/AnyPublisher.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace platform::reactive_detail {

template <class T>
class SubjectCore : public std::enable_shared_from_this<SubjectCore<T>> {
public:
    virtual ~SubjectCore() = default;

    void subscribe(const SubscriberPtr<T>& subscriber) {
        auto slot = std::make_shared<Slot>(this->weak_from_this(), subscriber);
        subscriber->receiveSubscription(slot);
        std::optional<T> replay;
        bool completed;
        {
            std::lock_guard lock(mutex_);
            completed = completed_;
            if (!completed && !slot->isCancelled()) {
                auto next = std::make_shared<Slots>(*slots_);
                next->push_back(slot);
                slots_ = std::move(next);
                replay = replayLocked();
            }
        }
        if (completed) {
            if (!slot->isCancelled()) subscriber->receiveCompletion();
            return;
        }
        if (replay && !slot->isCancelled()) subscriber->receive(*replay);
    }

    void send(const T& value) {
        sendWith([] {}, value);
    }

    // Runs `underLock` under the lock that guards the list (to update a stored value atomically with
    // taking the snapshot), then delivers `value` to the snapshot.
    template <class Locked>
    void sendWith(Locked&& underLock, const T& value) {
        std::shared_ptr<const Slots> snapshot;
        {
            std::lock_guard lock(mutex_);
            if (completed_) return;
            underLock();
            snapshot = slots_;
        }
        for (const auto& slot : *snapshot)
            if (!slot->isCancelled()) slot->subscriber->receive(value);
    }

    void complete() {
        std::shared_ptr<const Slots> snapshot;
        {
            std::lock_guard lock(mutex_);
            if (completed_) return;
            completed_ = true;
            snapshot.swap(slots_);
            slots_ = std::make_shared<const Slots>();
        }
        for (const auto& slot : *snapshot)
            if (!slot->isCancelled()) slot->subscriber->receiveCompletion();
    }

    std::size_t subscriberCount() const {
        std::lock_guard lock(mutex_);
        return slots_->size();
    }

protected:
    // The value a new subscriber receives first (none for a pass-through subject). Runs under the lock.
    virtual std::optional<T> replayLocked() const { return std::nullopt; }

    mutable std::mutex mutex_;

private:
    struct Slot final : Cancellable {
        Slot(std::weak_ptr<SubjectCore> owner, SubscriberPtr<T> s) : core(std::move(owner)), subscriber(std::move(s)) {}
        void cancel() override {
            if (cancelled.exchange(true, std::memory_order_acq_rel)) return;
            if (auto owner = core.lock()) owner->remove(this);
        }
        bool isCancelled() const { return cancelled.load(std::memory_order_acquire); }

        const std::weak_ptr<SubjectCore> core;
        const SubscriberPtr<T> subscriber;
        std::atomic<bool> cancelled{false};
    };
    using Slots = std::vector<std::shared_ptr<Slot>>;

    void remove(const Slot* slot) {
        std::shared_ptr<const Slots> previous;  // released outside the lock
        std::lock_guard lock(mutex_);
        auto it = std::find_if(slots_->begin(), slots_->end(), [slot](const auto& s) { return s.get() == slot; });
        if (it == slots_->end()) return;
        auto next = std::make_shared<Slots>();
        next->reserve(slots_->size() - 1);
        for (const auto& s : *slots_)
            if (s.get() != slot) next->push_back(s);
        previous = std::exchange(slots_, std::move(next));
    }

    std::shared_ptr<const Slots> slots_ = std::make_shared<const Slots>();
    bool completed_ = false;
};

// Holds a current value that every new subscriber receives first.
template <class T>
class ValueSubjectCore final : public SubjectCore<T> {
public:
    explicit ValueSubjectCore(T initial) : value_(std::move(initial)) {}

    T value() const {
        std::lock_guard lock(this->mutex_);
        return value_;
    }

    // Stores, then announces (a CurrentValueSubject).
    void storeAndSend(const T& value) {
        this->sendWith([&] { value_ = value; }, value);
    }

    // Calls `f` with the stored value, under the lock, without a copy.
    template <class F>
    decltype(auto) read(F&& f) const {
        std::lock_guard lock(this->mutex_);
        return std::forward<F>(f)(static_cast<const T&>(value_));
    }

    // Changes the stored value where it is, then announces the stored value itself: subscribers
    // see it stored already. For a value that one thread sets and reads (a delivery reads it
    // outside the lock).
    template <class F>
    void updateThenSend(F&& mutate) {
        this->sendWith(
            [&] {
                ++sets_;
                announcing_ = nullptr;
                std::forward<F>(mutate)(value_);
            },
            value_);
    }

    // Announces, then stores (a Published property's willSet): subscribers see the new value while
    // value() still gives the old one. A set made during the announcement (by a handler, or another
    // thread) is newer, so this one then does not overwrite it.
    void announceThenStore(T value) {
        std::uint64_t ticket = 0;
        this->sendWith(
            [&] {
                ticket = ++sets_;
                announcing_ = &value;  // a subscriber attaching now gets the value about to be stored
            },
            value);
        std::lock_guard lock(this->mutex_);
        if (sets_ != ticket) return;
        value_ = std::move(value);
        announcing_ = nullptr;
    }

protected:
    std::optional<T> replayLocked() const override { return announcing_ ? *announcing_ : value_; }

private:
    T value_;
    // Points into the frame of the set() announcing right now; only read under the lock, and
    // cleared (or replaced by a newer set) before that frame ends.
    const T* announcing_ = nullptr;
    std::uint64_t sets_ = 0;
};

template <class T>
class SubjectPublisher final : public PublisherImpl<T> {
public:
    explicit SubjectPublisher(std::shared_ptr<SubjectCore<T>> core) : core_(std::move(core)) {}
    void subscribe(const SubscriberPtr<T>& subscriber) const override { core_->subscribe(subscriber); }

private:
    std::shared_ptr<SubjectCore<T>> core_;
};

template <class T>
AnyPublisher<T> publisherOf(std::shared_ptr<SubjectCore<T>> core) {
    return AnyPublisher<T>(std::make_shared<const SubjectPublisher<T>>(std::move(core)));
}

}  // namespace platform::reactive_detail
