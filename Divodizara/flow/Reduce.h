#pragma once

// Vodu::Reduce<A, B>: folds a stream of elements into one accumulated value and publishes every
// intermediate result. update(element) combines the element with the current accumulator through
// the fold closure (on the calling thread) and sends the result on the accumulator's signal (the
// global user-interactive queue); complete() completes the `completed` future (global default
// queue) with the accumulator. Folding goes on after complete(); the future keeps its first result.
//
// update() reads and stores in two steps: callers that feed one reducer from several threads
// serialise their calls.
//
// Reducers are owned by shared_ptr; make them with make().

#include "Divodizara/flow/Future.h"
#include "Divodizara/flow/Signal.h"
#include "Divodizara/flow/Streamed.h"
#include "platform/dispatch/Dispatch.h"

#include <functional>
#include <memory>
#include <utility>

namespace divodizara::Vodu {

template <class A, class B>
class Reduce final {
    struct Passkey {};

public:
    using Ptr = std::shared_ptr<Reduce>;
    using Block = std::function<A(const A&, const B&)>;

    Reduce(Passkey, A accumulator, Block block)
        : block_(std::move(block)),
          accumulator_(std::move(accumulator), platform::DispatchQueue::global(platform::QoS::userInteractive)),
          completed_(Future<A>::promise(platform::DispatchQueue::global(platform::QoS::default_))) {}

    static Ptr make(A accumulator, Block block) {
        return std::make_shared<Reduce>(Passkey{}, std::move(accumulator), std::move(block));
    }

    // Folds the element into the accumulator and sends the new accumulator.
    void update(const B& element) { accumulator_.set(block_(accumulator_.get(), element)); }
    // Completes `completed` with the current accumulator; only the first call counts.
    void complete() { completed_->complete(typename Future<A>::ResultType(accumulator_.get())); }

    A accumulator() const { return accumulator_.get(); }
    void setAccumulator(A value) { accumulator_.set(std::move(value)); }
    // The accumulator's signal ($accumulator): replays the current accumulator to a new subscriber.
    const std::shared_ptr<Signal<A>>& accumulatorSignal() const { return accumulator_.projectedValue(); }
    const std::shared_ptr<Future<A>>& completed() const { return completed_; }

private:
    const Block block_;
    Streamed<A> accumulator_;
    const std::shared_ptr<Future<A>> completed_;
};

}  // namespace divodizara::Vodu
