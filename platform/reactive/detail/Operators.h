/*
 * Builds single-upstream operators by wrapping the upstream in a publisher that creates a stage
 * for each subscriber. map and compactMap have stages of their own, which change the value. The
 * other operators share StepStage: it asks a small step object for a Decision on each value and
 * forwards the value unchanged or drops it. The forms without a predicate, removeDuplicates() and
 * first(), supply one and call the general form.
 */
#pragma once

// Value operators: map, compactMap and the filtering family. Included by AnyPublisher.h.

#include "platform/reactive/detail/Stage.h"

#include <cstddef>
#include <mutex>
#include <optional>

namespace platform::reactive_detail {

template <class In, class Out, class F>
class MapStage final : public Stage<In, Out> {
public:
    MapStage(SubscriberPtr<Out> downstream, F transform) : Stage<In, Out>(std::move(downstream)), f_(std::move(transform)) {}
    void receive(const In& value) override {
        // The check comes first so that the transform does not run for a closed stream.
        if (!this->isClosed()) this->forward(f_(value));
    }

private:
    F f_;
};

template <class In, class Out, class F>
class CompactMapStage final : public Stage<In, Out> {
public:
    CompactMapStage(SubscriberPtr<Out> downstream, F transform)
        : Stage<In, Out>(std::move(downstream)), f_(std::move(transform)) {}
    void receive(const In& value) override {
        if (this->isClosed()) return;
        auto result = f_(value);
        // Tests whether a result is present, so an optional holding 0 is passed on as 0 and only
        // an empty one is dropped.
        if (result) this->forward(*result);
    }

private:
    F f_;
};

enum class Decision { drop, pass, passAndFinish };

// False both when a step has no `stateless` member and when that member is false, so a new step is
// locked unless it opts out.
template <class Step>
constexpr bool isStateless = requires { requires Step::stateless; };

// Runs a decision per value. A stateful step runs under a lock (sources may send from several
// threads); the value is handed on outside it, so handlers may send again without deadlock. Steps
// that declare `stateless` skip the lock.
template <class T, class Step>
class StepStage final : public Stage<T, T> {
public:
    StepStage(SubscriberPtr<T> downstream, Step step) : Stage<T, T>(std::move(downstream)), step_(std::move(step)) {}
    void receive(const T& value) override {
        if (this->isClosed()) return;
        Decision decision;
        if constexpr (isStateless<Step>) {
            decision = step_(value);
        } else {
            std::lock_guard lock(mutex_);
            decision = step_(value);
        }
        if (decision == Decision::drop) return;
        // The value goes out before the finish, as nothing may follow a completion.
        this->forward(value);
        if (decision == Decision::passAndFinish) this->finish(true);
    }

private:
    // Predicates of stateful steps run while this is held, so they must not feed a value back into
    // the same stage.
    std::mutex mutex_;
    Step step_;
};

template <class T, class Step>
AnyPublisher<T> makeStepPublisher(AnyPublisher<T> upstream, Step prototype) {
    // Each subscription gets its own copy of the step, so state (counts, previous value) is per
    // subscription.
    return makeStagePublisher<T>(std::move(upstream), [prototype = std::move(prototype)](const SubscriberPtr<T>& d) {
        return std::make_shared<StepStage<T, Step>>(d, prototype);
    });
}

template <class P>
struct FilterStep {
    // The predicate runs without a lock, possibly on several threads at once, so any state it
    // changes needs its own protection.
    static constexpr bool stateless = true;
    P isIncluded;
    template <class T>
    Decision operator()(const T& value) {
        return isIncluded(value) ? Decision::pass : Decision::drop;
    }
};

template <class T, class P>
struct RemoveDuplicatesStep {
    P isDuplicate;
    // Empty until the first value, which therefore passes without a comparison.
    std::optional<T> previous;
    Decision operator()(const T& value) {
        if (previous && isDuplicate(*previous, value)) return Decision::drop;
        // Updated only when a value passes. If values less than 2 apart count as duplicates, 1, 2,
        // 3 gives 1, 3: the 3 is compared with 1, not with the dropped 2.
        previous = value;
        return Decision::pass;
    }
};

struct DropFirstStep {
    std::size_t remaining;
    template <class T>
    Decision operator()(const T&) {
        // Checked before the decrement, which would wrap the unsigned count at zero. A count of 2
        // drops two values and passes the third; 0 passes everything.
        if (remaining == 0) return Decision::pass;
        --remaining;
        return Decision::drop;
    }
};

template <class P>
struct DropWhileStep {
    P predicate;
    bool dropping = true;
    template <class T>
    Decision operator()(const T& value) {
        // Once a value has passed, the predicate is not called again. With "less than 3", the
        // values 1, 2, 5, 1 give 5, 1.
        if (dropping && predicate(value)) return Decision::drop;
        dropping = false;
        return Decision::pass;
    }
};

template <class P>
struct FirstStep {
    P predicate;
    // The stage finishes only after releasing the lock and forwarding. A value arriving in
    // between, from another thread or from the handler itself, is dropped because of this flag.
    bool found = false;
    template <class T>
    Decision operator()(const T& value) {
        if (found || !predicate(value)) return Decision::drop;
        found = true;
        return Decision::passAndFinish;
    }
};

struct Always {
    template <class T>
    bool operator()(const T&) const {
        return true;
    }
};

}  // namespace platform::reactive_detail

namespace platform {

template <class Derived, class T>
template <class F>
AnyPublisher<reactive_detail::MapResult<F, T>> PublisherOperators<Derived, T>::map(F transform) const {
    using U = reactive_detail::MapResult<F, T>;
    // The captured transform is const inside the lambda, so each stage receives a copy; F must be
    // copyable, and state inside it is not shared between subscriptions.
    return reactive_detail::makeStagePublisher<U>(erased(), [transform = std::move(transform)](const SubscriberPtr<U>& d) {
        return std::make_shared<reactive_detail::MapStage<T, U, F>>(d, transform);
    });
}

template <class Derived, class T>
template <class F>
AnyPublisher<reactive_detail::CompactMapResult<F, T>> PublisherOperators<Derived, T>::compactMap(F transform) const {
    using U = reactive_detail::CompactMapResult<F, T>;
    return reactive_detail::makeStagePublisher<U>(erased(), [transform = std::move(transform)](const SubscriberPtr<U>& d) {
        return std::make_shared<reactive_detail::CompactMapStage<T, U, F>>(d, transform);
    });
}

template <class Derived, class T>
template <class P>
AnyPublisher<T> PublisherOperators<Derived, T>::filter(P isIncluded) const {
    return reactive_detail::makeStepPublisher(erased(), reactive_detail::FilterStep<P>{std::move(isIncluded)});
}

template <class Derived, class T>
AnyPublisher<T> PublisherOperators<Derived, T>::removeDuplicates() const {
    // Needs operator== on T only where this overload is used. Values that are not equal to
    // themselves, such as a floating-point NaN, pass every time.
    return removeDuplicates([](const T& a, const T& b) { return a == b; });
}

template <class Derived, class T>
template <class P>
AnyPublisher<T> PublisherOperators<Derived, T>::removeDuplicates(P isDuplicate) const {
    return reactive_detail::makeStepPublisher(erased(),
                                              reactive_detail::RemoveDuplicatesStep<T, P>{std::move(isDuplicate), {}});
}

template <class Derived, class T>
AnyPublisher<T> PublisherOperators<Derived, T>::dropFirst(std::size_t count) const {
    return reactive_detail::makeStepPublisher(erased(), reactive_detail::DropFirstStep{count});
}

template <class Derived, class T>
template <class P>
AnyPublisher<T> PublisherOperators<Derived, T>::dropWhile(P predicate) const {
    return reactive_detail::makeStepPublisher(erased(), reactive_detail::DropWhileStep<P>{std::move(predicate)});
}

template <class Derived, class T>
AnyPublisher<T> PublisherOperators<Derived, T>::first() const {
    return first(reactive_detail::Always{});
}

template <class Derived, class T>
template <class P>
AnyPublisher<T> PublisherOperators<Derived, T>::first(P predicate) const {
    return reactive_detail::makeStepPublisher(erased(), reactive_detail::FirstStep<P>{std::move(predicate)});
}

}  // namespace platform
