/*
 * Forwards each call to one shared core, which holds the value and the subscribers. Publishers
 * made here are built from that core, not from this object.
 */
#pragma once

// A subject with a current value: send() stores, then delivers; a new subscriber receives the current
// value first.

#include "platform/reactive/detail/SubjectCore.h"

#include <memory>

namespace platform {

template <class T>
class CurrentValueSubject : public PublisherOperators<CurrentValueSubject<T>, T> {
public:
    using Output = T;

    explicit CurrentValueSubject(T initial)
        : core_(std::make_shared<reactive_detail::ValueSubjectCore<T>>(std::move(initial))) {}
    // A copy would share core_ with the original, so two subjects would feed the same subscribers.
    CurrentValueSubject(const CurrentValueSubject&) = delete;
    CurrentValueSubject& operator=(const CurrentValueSubject&) = delete;

    // Returns a T by value, so a later send() does not alter what the caller got.
    T value() const { return core_->value(); }
    void send(const T& value) { core_->storeAndSend(value); }
    void sendCompletion() { core_->complete(); }

    void subscribe(const SubscriberPtr<T>& subscriber) const { core_->subscribe(subscriber); }
    AnyPublisher<T> eraseToAnyPublisher() const { return reactive_detail::publisherOf<T>(core_); }
    std::size_t subscriberCount() const { return core_->subscriberCount(); }

private:
    std::shared_ptr<reactive_detail::ValueSubjectCore<T>> core_;
};

}  // namespace platform
