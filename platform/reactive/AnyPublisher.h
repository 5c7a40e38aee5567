#pragma once

// A type-erased publisher of T: what every operator returns and what objects expose for others to
// subscribe to. Copies share the same underlying publisher.

#include "platform/reactive/Publisher.h"

#include <cassert>
#include <memory>
#include <utility>

namespace platform {

template <class T>
class AnyPublisher : public PublisherOperators<AnyPublisher<T>, T> {
public:
    using Output = T;

    explicit AnyPublisher(std::shared_ptr<const PublisherImpl<T>> impl) : impl_(std::move(impl)) {
        assert(impl_);
    }

    void subscribe(const SubscriberPtr<T>& subscriber) const { impl_->subscribe(subscriber); }
    AnyPublisher eraseToAnyPublisher() const { return *this; }

private:
    std::shared_ptr<const PublisherImpl<T>> impl_;
};

}  // namespace platform

#include "platform/reactive/detail/Operators.h"
#include "platform/reactive/detail/Timing.h"
#include "platform/reactive/detail/Combining.h"
#include "platform/reactive/detail/Sinks.h"
