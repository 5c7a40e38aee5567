#pragma once

// A subject that hands each sent value to the subscribers attached at that moment; no replay.
// Sending is synchronous, on the sender's thread. The subject is a reference: publishers made from it
// keep its state alive, and destroying the subject object does not complete them.

#include "platform/reactive/detail/SubjectCore.h"

#include <concepts>
#include <memory>

namespace platform {

template <class T>
class PassthroughSubject : public PublisherOperators<PassthroughSubject<T>, T> {
public:
    using Output = T;

    PassthroughSubject() : core_(std::make_shared<reactive_detail::SubjectCore<T>>()) {}
    PassthroughSubject(const PassthroughSubject&) = delete;
    PassthroughSubject& operator=(const PassthroughSubject&) = delete;

    void send(const T& value) { core_->send(value); }
    void send()
        requires std::same_as<T, Void>
    {
        core_->send(Void{});
    }
    // Finishes the stream: subscribers get the completion, later sends are ignored, and later
    // subscribers are completed at once.
    void sendCompletion() { core_->complete(); }

    void subscribe(const SubscriberPtr<T>& subscriber) const { core_->subscribe(subscriber); }
    AnyPublisher<T> eraseToAnyPublisher() const { return reactive_detail::publisherOf(core_); }
    std::size_t subscriberCount() const { return core_->subscriberCount(); }

private:
    std::shared_ptr<reactive_detail::SubjectCore<T>> core_;
};

}  // namespace platform
