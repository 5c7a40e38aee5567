#pragma once

// Two adapters between signals and ordinary properties.
//
// Vodu::Streamed<T>: a stored property whose every assignment is also sent on a signal (its
// projected value). Reading gives the signal's current value, or the initial value while the
// signal's buffer is empty. Copies share one signal.
//
// flow(publisher, pool): turns the publisher of a published property into a signal (on the global
// user-interactive queue) whose subscription the pool keeps for its lifetime. The publisher hands
// its current value to the new subscription at once, so the signal already holds it on return.

#include "Divodizara/flow/Pool.h"
#include "Divodizara/flow/Signal.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/reactive/AnyPublisher.h"
#include "platform/reactive/Cancellable.h"

#include <memory>
#include <utility>

namespace divodizara::Vodu {

template <class T>
class Streamed {
public:
    Streamed(T wrappedValue, platform::DispatchQueuePtr queue)
        : initialValue_(wrappedValue), signal_(Signal<T>::make(std::move(queue), std::move(wrappedValue))) {}

    T get() const {
        if (auto current = signal_->currentValue()) return std::move(*current);
        return initialValue_;
    }
    void set(T value) const { signal_->update(std::move(value)); }
    // Changes the value in place and sends it once; it is sent also when the change throws.
    template <class F>
    void modify(F&& change) const {
        struct Sender {
            const Streamed& self;
            T value;
            ~Sender() { self.set(std::move(value)); }
        } sender{*this, get()};
        std::forward<F>(change)(sender.value);
    }

    // The signal of every assigned value ($property).
    const std::shared_ptr<Signal<T>>& projectedValue() const { return signal_; }
    const T& initialValue() const { return initialValue_; }

private:
    T initialValue_;
    std::shared_ptr<Signal<T>> signal_;
};

template <class O>
std::shared_ptr<Signal<O>> flow(const platform::AnyPublisher<O>& publisher, const std::shared_ptr<Pool>& in) {
    auto signal = Signal<O>::make(platform::DispatchQueue::global(platform::QoS::userInteractive));
    auto cancellable = std::make_shared<platform::AnyCancellable>(
        publisher.sink([signal](const O& value) { signal->update(value); }));
    in->retain(std::any(std::move(cancellable)));
    return signal;
}

}  // namespace divodizara::Vodu
