#pragma once

// A future is the read side of a value that arrives once: a success value or a platform::Error.
// A Promise is its write side. Both are handles to one shared state: copies are cheap and all see
// the same completion.
//
// - The first complete()/succeed()/fail() wins; later attempts change nothing and return false.
// - Handlers run once each, on the executor given with them. A handler added after completion
//   still runs (on its executor). Adding a handler and completing are serialised by one lock, so a
//   handler can be neither missed nor run twice, whatever the threads involved.
// - Handlers are held by the future until it completes, then released. A derived future (map,
//   flatMap, recover) is held by the handler on its source, so a chain lives while its first
//   promise is held by whoever will complete it; nothing needs to hold the derived futures.
// - Handlers bound to an ExecutionContext run on the context's executor and receive the context;
//   they do not run once the context is gone (see ExecutionContext.h). They take no room in the
//   context's release pool: a future releases its handlers when it completes.
// - wait() blocks only the calling thread; chaining never blocks a pool thread.

#include "platform_futures_export.h"
#include "platform/futures/ExecutionContext.h"
#include "platform/futures/Executor.h"
#include "platform/futures/FutureSupport.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

template <class T>
class Future;
template <class T>
class Promise;

namespace detail {

template <class T>
struct FutureState {
    using Handler = std::function<void(const Result<T>&)>;

    std::mutex mutex;
    std::condition_variable condition;
    std::optional<Result<T>> result;
    std::vector<std::pair<Executor, Handler>> handlers;

    static void deliver(const std::shared_ptr<FutureState>& state, const Executor& executor, Handler handler) {
        // The result never changes once set, so the handler may read it without the lock.
        executor.execute([state, handler = std::move(handler)] { handler(*state->result); });
    }

    static bool complete(const std::shared_ptr<FutureState>& state, Result<T> value) {
        std::vector<std::pair<Executor, Handler>> pending;
        {
            std::lock_guard lock(state->mutex);
            if (state->result) return false;
            state->result.emplace(std::move(value));
            pending.swap(state->handlers);
            state->condition.notify_all();
        }
        for (auto& [executor, handler] : pending) deliver(state, executor, std::move(handler));
        return true;
    }

    static void add(const std::shared_ptr<FutureState>& state, const Executor& executor, Handler handler) {
        {
            std::lock_guard lock(state->mutex);
            if (!state->result) {
                state->handlers.emplace_back(executor, std::move(handler));
                return;
            }
        }
        deliver(state, executor, std::move(handler));
    }
};

template <class T>
struct IsFuture : std::false_type {};
template <class T>
struct IsFuture<Future<T>> : std::true_type {};
template <class T>
struct IsFuture<Promise<T>> : std::true_type {};

template <class C>
concept BoundContext = std::is_base_of_v<ExecutionContext, std::remove_const_t<C>>;

}  // namespace detail

template <class T>
class Future {
public:
    using Value = T;

    // A pending future that nothing completes (useful as a placeholder member).
    Future() : state_(std::make_shared<detail::FutureState<T>>()) {}

    static Future succeeded(T value);
    static Future failed(Error error);

    bool isCompleted() const {
        std::lock_guard lock(state_->mutex);
        return state_->result.has_value();
    }
    // The result, once completed.
    std::optional<Result<T>> result() const {
        std::lock_guard lock(state_->mutex);
        return state_->result;
    }

    // Blocks the calling thread until the future completes. Never call it on the thread (or serial
    // queue) that is to complete the future.
    Result<T> wait() const {
        std::unique_lock lock(state_->mutex);
        state_->condition.wait(lock, [this] { return state_->result.has_value(); });
        return *state_->result;
    }
    // The same, giving up at `deadline` (on Clock::current(); under a manual clock the wait ends
    // when the clock is advanced past it). nullopt when the deadline passed first.
    std::optional<Result<T>> wait(DispatchTime deadline) const {
        std::unique_lock lock(state_->mutex);
        auto state = state_;
        bool done = detail::waitUntil(
            lock, state->condition, [state] { return state->result.has_value(); }, deadline, state);
        if (!done) return std::nullopt;
        return state->result;
    }

    const Future& onComplete(const Executor& executor, std::function<void(const Result<T>&)> handler) const {
        detail::FutureState<T>::add(state_, executor, std::move(handler));
        return *this;
    }
    const Future& onSuccess(const Executor& executor, std::function<void(const T&)> handler) const {
        return onComplete(executor, [handler = std::move(handler)](const Result<T>& r) {
            if (detail::resultIsSuccess(r)) handler(detail::resultValue(r));
        });
    }
    const Future& onFailure(const Executor& executor, std::function<void(const Error&)> handler) const {
        return onComplete(executor, [handler = std::move(handler)](const Result<T>& r) {
            if (!detail::resultIsSuccess(r)) handler(detail::resultError(r));
        });
    }

    // Bound to a context: `handler(context, ...)` on the context's executor, while the context lives.
    template <detail::BoundContext C, class F>
    const Future& onComplete(C& context, F handler) const {
        auto weak = detail::weakContext(context);
        if (weak.expired()) return *this;
        return onComplete(context.executor(), [weak, handler = std::move(handler)](const Result<T>& r) mutable {
            if (auto c = weak.lock()) handler(*c, r);
        });
    }
    template <detail::BoundContext C, class F>
    const Future& onSuccess(C& context, F handler) const {
        return onComplete(context, [handler = std::move(handler)](C& c, const Result<T>& r) mutable {
            if (detail::resultIsSuccess(r)) handler(c, detail::resultValue(r));
        });
    }
    template <detail::BoundContext C, class F>
    const Future& onFailure(C& context, F handler) const {
        return onComplete(context, [handler = std::move(handler)](C& c, const Result<T>& r) mutable {
            if (!detail::resultIsSuccess(r)) handler(c, detail::resultError(r));
        });
    }

    // A future of `transform(value)`, computed on `executor`; a failure passes through. The
    // transform may return a value, nothing (the future then carries std::monostate) or a
    // Result (which completes the derived future as it is).
    template <class F>
    auto map(const Executor& executor, F transform) const;

    // A future completed like the one that `transform(value)` returns (run on `executor`); a
    // failure passes through. Nothing waits: the inner future's completion completes the outer.
    template <class F>
    auto flatMap(const Executor& executor, F transform) const;

    // A future that succeeds with `transform(error)` (run on `executor`) where this one fails.
    template <class F>
    Future<T> recover(const Executor& executor, F transform) const;

protected:
    explicit Future(std::shared_ptr<detail::FutureState<T>> state) : state_(std::move(state)) {}

    template <class>
    friend class Future;
    template <class>
    friend class Promise;

    std::shared_ptr<detail::FutureState<T>> state_;
};

template <class T>
class Promise : public Future<T> {
public:
    Promise() = default;

    // The first completion wins; returns false (and changes nothing) when already completed.
    bool complete(Result<T> result) const {
        return detail::FutureState<T>::complete(this->state_, std::move(result));
    }
    bool succeed(T value) const { return complete(detail::resultSuccess<T>(std::move(value))); }
    bool fail(Error error) const { return complete(detail::resultFailure<T>(std::move(error))); }

    // The read side only, to hand out.
    Future<T> future() const { return Future<T>(this->state_); }
};

template <class T>
Future<T> Future<T>::succeeded(T value) {
    Promise<T> promise;
    promise.succeed(std::move(value));
    return promise.future();
}

template <class T>
Future<T> Future<T>::failed(Error error) {
    Promise<T> promise;
    promise.fail(std::move(error));
    return promise.future();
}

template <class T>
template <class F>
auto Future<T>::map(const Executor& executor, F transform) const {
    using Returned = std::decay_t<std::invoke_result_t<F&, const T&>>;
    if constexpr (std::is_void_v<Returned>) {
        Promise<std::monostate> promise;
        onComplete(executor, [promise, transform = std::move(transform)](const Result<T>& r) mutable {
            if (!detail::resultIsSuccess(r)) {
                promise.fail(detail::resultError(r));
                return;
            }
            transform(detail::resultValue(r));
            promise.succeed(std::monostate{});
        });
        return promise.future();
    } else if constexpr (detail::IsResult<Returned>::value) {
        using U = typename Returned::ValueType;
        static_assert(!std::is_void_v<U>, "map's transform returns Result<void>: return nothing instead");
        Promise<U> promise;
        onComplete(executor, [promise, transform = std::move(transform)](const Result<T>& r) mutable {
            if (!detail::resultIsSuccess(r)) {
                promise.fail(detail::resultError(r));
                return;
            }
            promise.complete(transform(detail::resultValue(r)));
        });
        return promise.future();
    } else {
        Promise<Returned> promise;
        onComplete(executor, [promise, transform = std::move(transform)](const Result<T>& r) mutable {
            if (!detail::resultIsSuccess(r)) {
                promise.fail(detail::resultError(r));
                return;
            }
            promise.succeed(transform(detail::resultValue(r)));
        });
        return promise.future();
    }
}

template <class T>
template <class F>
auto Future<T>::flatMap(const Executor& executor, F transform) const {
    using Inner = std::decay_t<std::invoke_result_t<F&, const T&>>;
    static_assert(detail::IsFuture<Inner>::value, "flatMap's transform must return a Future");
    using U = typename Inner::Value;
    Promise<U> promise;
    onComplete(executor, [promise, transform = std::move(transform)](const Result<T>& r) mutable {
        if (!detail::resultIsSuccess(r)) {
            promise.fail(detail::resultError(r));
            return;
        }
        Future<U> inner = transform(detail::resultValue(r));
        inner.onComplete(Executor::immediate(), [promise](const Result<U>& innerResult) { promise.complete(innerResult); });
    });
    return promise.future();
}

template <class T>
template <class F>
Future<T> Future<T>::recover(const Executor& executor, F transform) const {
    Promise<T> promise;
    onComplete(executor, [promise, transform = std::move(transform)](const Result<T>& r) mutable {
        if (detail::resultIsSuccess(r)) {
            promise.complete(r);
        } else {
            promise.succeed(transform(detail::resultError(r)));
        }
    });
    return promise.future();
}

// A future that succeeds `delay` from now (on Clock::current(), so a manual clock must be advanced).
PLATFORM_FUTURES_EXPORT Future<std::monostate> futureAfter(std::chrono::nanoseconds delay);

}  // namespace platform
