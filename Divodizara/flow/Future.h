#pragma once

// Vodu::Future<T>: a one-shot result of a piece of work (its block). The block runs lazily, at
// most once, on the future's queue: the first time somebody subscribes while the future is
// pending, or waits for it. The first result delivered by complete() is kept for good and handed
// to every subscriber, each on its own queue, always asynchronously.
//
// Soundness that callers may rely on:
// - Registering a handler and completing are atomic with respect to each other: one lock covers
//   "store the result and take the handler lists" and "append a handler and look at the result",
//   so every handler is scheduled exactly once and only the first complete() counts. Handlers on
//   one serial queue run in the order they subscribed, whether they came before the result or not.
// - wait() wakes every waiting thread (not just one), and blocks only the thread that calls it.
// - The block runs outside every lock of the future, so it may complete the future, subscribe to
//   it or wait for other futures.
// - clone() gives a new pending future that runs the same work again (a retry of a failed one);
//   only a future without work of its own (a ready future, a promise) is cloned with its result.
// - Deliveries of a completed future keep their handler alive until they have run, so a future
//   may be let go of right after completion (pools do) without losing a delivery. A pending future
//   that is let go of never runs its block and never completes.
//
// Futures are owned by shared_ptr; make them with the static makers. wait() must not be called
// on the future's own serial queue while the future is pending (its block is queued behind the
// waiting thread), nor on a queue the completing work needs.

#include "divodizara_export.h"
#include "Divodizara/flow/ErrorFlow.h"
#include "Divodizara/flow/Handler.h"
#include "Divodizara/flow/Signal.h"
#include "Divodizara/core/Errors.h"
#include "Divodizara/core/Locks.h"
#include "platform/core/Error.h"
#include "platform/core/Result.h"
#include "platform/core/UUID.h"
#include "platform/dispatch/Dispatch.h"

#include <any>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace divodizara {

// A future's identity, by which pools keep futures.
struct DIVODIZARA_EXPORT FutureID {
    platform::UUID id;

    FutureID() : id(platform::UUID()) {}
    explicit FutureID(platform::UUID id) : id(id) {}
    friend bool operator==(const FutureID&, const FutureID&) = default;
};

namespace Vodu {

class Pool;
template <class T>
class Future;

namespace detail {
template <class R>
struct IsResult : std::false_type {};
template <class U>
struct IsResult<platform::Result<U>> : std::true_type {};

// Runs a closure that gives a value, a Result, or throws, and turns the outcome into a Result:
// a thrown platform::Error stays as it is, any other exception becomes WTF(its text).
template <class T, class F>
platform::Result<T> resultOf(F& closure) {
    try {
        using R = std::remove_cvref_t<std::invoke_result_t<F&>>;
        if constexpr (IsResult<R>::value) {
            return closure();
        } else if constexpr (std::is_void_v<T>) {
            closure();
            return {};
        } else {
            return platform::Result<T>(closure());
        }
    } catch (const platform::Error& error) {
        return error;
    } catch (const std::exception& error) {
        return WTF(error.what(), 0);
    } catch (...) {
        return WTF("unknown exception", 0);
    }
}

// The value type of a closure's outcome: T for a closure giving T or Result<T>.
template <class R>
struct OutcomeValue {
    using type = R;
};
template <class U>
struct OutcomeValue<platform::Result<U>> {
    using type = U;
};
template <class F>
using OutcomeValueT = typename OutcomeValue<std::remove_cvref_t<std::invoke_result_t<F&>>>::type;

template <class R>
struct IsFuturePtr : std::false_type {};
template <class U>
struct IsFuturePtr<std::shared_ptr<Future<U>>> : std::true_type {
    using Value = U;
};

// block(value), or block() for a result of no value.
template <class T, class F>
decltype(auto) invokeWithValue(F& block, const platform::Result<T>& result) {
    if constexpr (std::is_void_v<T>)
        return block();
    else
        return block(result.value());
}
template <class T, class F>
struct TransformResult {
    using type = std::remove_cvref_t<std::invoke_result_t<F&, const T&>>;
};
template <class F>
struct TransformResult<void, F> {
    using type = std::remove_cvref_t<std::invoke_result_t<F&>>;
};
}  // namespace detail

template <class T>
class Future final : public FlowRetainer, public std::enable_shared_from_this<Future<T>> {
    struct Passkey {};

public:
    using Value = T;
    using ResultType = platform::Result<T>;
    using Ptr = std::shared_ptr<Future>;
    using Block = std::function<void(const Ptr&)>;
    using SuccessBlock = typename Handler<T>::Block;
    using FailureBlock = std::function<void(const platform::Error&)>;
    using CompleteBlock = std::function<void(const ResultType&)>;

    Future(Passkey, platform::DispatchQueuePtr queue, Block block)
        : queue_(std::move(queue)), block_(std::move(block)) {}

    // ----- construction

    // A pending future whose block receives the future and ends by completing it (at once or
    // later). Nothing runs until somebody subscribes or waits.
    static Ptr make(platform::DispatchQueuePtr queue, Block block) {
        return std::make_shared<Future>(Passkey{}, std::move(queue), std::move(block));
    }
    // A pending future completed with what `block` returns (a Result<T>), run on the queue.
    template <class F>
        requires(std::is_invocable_r_v<ResultType, F&> && !std::is_invocable_v<F&, const Ptr&>)
    static Ptr make(platform::DispatchQueuePtr queue, F block) {
        return make(std::move(queue), Block([block = std::move(block)](const Ptr& self) mutable {
                        self->complete(block());
                    }));
    }
    // A pending future whose block, once started on the queue, runs `closure` as a task on the
    // global default-QoS queue and completes with its outcome: success of the value it returns,
    // the failure of a Result it returns, or the error it throws (a platform::Error unchanged,
    // anything else as WTF(text)). The task keeps the future alive until it has completed it.
    template <class F>
        requires std::is_invocable_v<F&>
    static Ptr makeAsync(platform::DispatchQueuePtr queue, F closure) {
        return make(std::move(queue), Block([closure = std::move(closure)](const Ptr& self) mutable {
                        platform::DispatchQueue::global(platform::QoS::default_)->async([self, closure]() mutable {
                            self->complete(detail::resultOf<T>(closure));
                        });
                    }));
    }
    // A future that already holds the result; its queue is the global default-QoS queue and it has
    // no work of its own.
    static Ptr make(ResultType result) {
        auto future = make(platform::DispatchQueue::global(platform::QoS::default_), Block([](const Ptr&) {}));
        future->hasWork_ = false;
        future->state_.result.emplace(std::move(result));
        return future;
    }
    // A future that completes only through complete().
    static Ptr promise(platform::DispatchQueuePtr queue) {
        auto future = make(std::move(queue), Block([](const Ptr&) {}));
        future->hasWork_ = false;
        return future;
    }
    template <class U = T>
        requires(!std::is_void_v<U>)
    static Ptr succeeded(U value) {
        return make(ResultType(std::move(value)));
    }
    static Ptr succeeded() requires std::is_void_v<T> { return make(ResultType()); }
    static Ptr failed(platform::Error error) { return make(ResultType(std::move(error))); }

    // ----- reading

    const FutureID& id() const { return id_; }
    const platform::DispatchQueuePtr& queue() const { return queue_; }

    // The stored value or error, or nothing while pending. Neither starts nor waits.
    auto maybeSuccess() const requires(!std::is_void_v<T>) {
        std::lock_guard lock(mutex_);
        std::optional<T> value;
        if (state_.result && state_.result->isSuccess()) value.emplace(state_.result->value());
        return value;
    }
    std::optional<platform::Error> maybeFailure() const {
        std::lock_guard lock(mutex_);
        if (state_.result && state_.result->isFailure()) return state_.result->error();
        return std::nullopt;
    }
    std::optional<ResultType> maybeResult() const {
        std::lock_guard lock(mutex_);
        return state_.result;
    }

    // ----- completion

    // Stores the result and delivers it, when no result is stored yet; otherwise does nothing.
    // Callable from any thread, also from the block or a handler.
    // The deliveries are queued (never run) before the lock is let go: a subscriber that comes in
    // meanwhile finds the result and queues its own delivery after them, so on one queue the
    // handlers run in the order they subscribed.
    void complete(ResultType result) {
        {
            std::lock_guard lock(mutex_);
            if (state_.result) return;
            state_.result.emplace(result);
            for (const auto& handler : state_.completeHandlers) handler->call(result, true);
            if (result.isSuccess())
                for (const auto& handler : state_.successHandlers) deliverSuccess(*handler, result);
            else
                for (const auto& handler : state_.errorHandlers) handler->call(result.error(), true);
        }
        resultArrived_.notify_all();
    }

    // The result, blocking the calling thread until there is one (starting the block if needed).
    ResultType wait() {
        {
            std::lock_guard lock(mutex_);
            if (state_.result) return *state_.result;
        }
        initiate();
        std::unique_lock lock(mutex_);
        resultArrived_.wait(lock, [&] { return state_.result.has_value(); });
        return *state_.result;
    }

    // ----- subscription (each returns the future; a null queue means the future's own queue)

    Ptr onSuccess(platform::DispatchQueuePtr queue, SuccessBlock block) {
        auto handler = Handler<T>::make(orOwn(std::move(queue)), std::move(block));
        return subscribe(handler, &State::successHandlers, [&](const ResultType& result) {
            if (result.isSuccess()) deliverSuccess(*handler, result);
        });
    }
    Ptr onFailure(platform::DispatchQueuePtr queue, FailureBlock block) {
        auto handler = Handler<platform::Error>::make(orOwn(std::move(queue)), std::move(block));
        return subscribe(handler, &State::errorHandlers, [&](const ResultType& result) {
            if (result.isFailure()) handler->call(result.error(), true);
        });
    }
    Ptr onComplete(platform::DispatchQueuePtr queue, CompleteBlock block) {
        auto handler = Handler<ResultType>::make(orOwn(std::move(queue)), std::move(block));
        return subscribe(handler, &State::completeHandlers, [&](const ResultType& result) { handler->call(result, true); });
    }

    // Context variants: the context is held weakly and the block runs only while it lives.
    // block(context&, value) — block(context&) for a future of no value.
    template <class C, class F>
    Ptr onSuccess(const std::shared_ptr<C>& context, platform::DispatchQueuePtr queue, F block) {
        std::weak_ptr<C> weak = context;
        if constexpr (std::is_void_v<T>) {
            return onSuccess(std::move(queue), [weak, block = std::move(block)]() mutable {
                if (auto c = weak.lock()) block(*c);
            });
        } else {
            return onSuccess(std::move(queue), [weak, block = std::move(block)](const T& value) mutable {
                if (auto c = weak.lock()) block(*c, value);
            });
        }
    }
    template <class C, class F>
    Ptr onFailure(const std::shared_ptr<C>& context, platform::DispatchQueuePtr queue, F block) {
        std::weak_ptr<C> weak = context;
        return onFailure(std::move(queue), [weak, block = std::move(block)](const platform::Error& error) mutable {
            if (auto c = weak.lock()) block(*c, error);
        });
    }
    template <class C, class F>
    Ptr onComplete(const std::shared_ptr<C>& context, platform::DispatchQueuePtr queue, F block) {
        std::weak_ptr<C> weak = context;
        return onComplete(std::move(queue), [weak, block = std::move(block)](const ResultType& result) mutable {
            if (auto c = weak.lock()) block(*c, result);
        });
    }

    // ----- keeping and forwarding

    void retain(std::any value) override {
        retainer_.access([&](std::vector<std::any>& list) { list.push_back(std::move(value)); });
    }

    // ----- combinators
    //
    // map and flatMap return a derived future on this future's queue. It holds this future weakly
    // and the transform strongly; this future keeps it alive (retain). When the derived future is
    // started it subscribes to this one and runs the transform on the global default-QoS queue.
    // A failure passes through without calling the transform; a transform that throws fails the
    // derived future (a platform::Error unchanged).

    // Success of block(value).
    template <class F, class U = typename detail::TransformResult<T, F>::type>
        requires(!detail::IsResult<U>::value && !detail::IsFuturePtr<U>::value)
    std::shared_ptr<Future<U>> map(platform::DispatchQueuePtr queue, F block) {
        (void)queue;  // the transform always runs on the global queue; kept for the callers' sake
        return derive<U>([block = std::move(block)](const ResultType& result, const std::shared_ptr<Future<U>>& derived) mutable {
            auto call = [&]() { return detail::invokeWithValue<T>(block, result); };
            derived->complete(detail::resultOf<U>(call));
        });
    }
    // With a block that gives a Result<U>: the derived future completes with it. With a block that
    // gives a future of U: the derived future completes with that future's result, through a
    // completion handler (no thread waits for it).
    template <class F, class R = typename detail::TransformResult<T, F>::type>
        requires(detail::IsResult<R>::value || detail::IsFuturePtr<R>::value)
    auto flatMap(platform::DispatchQueuePtr queue, F block) {
        (void)queue;
        if constexpr (detail::IsResult<R>::value) {
            using U = typename R::ValueType;
            return derive<U>([block = std::move(block)](const ResultType& result, const std::shared_ptr<Future<U>>& derived) mutable {
                auto call = [&]() { return detail::invokeWithValue<T>(block, result); };
                derived->complete(detail::resultOf<U>(call));
            });
        } else {
            using U = typename detail::IsFuturePtr<R>::Value;
            return derive<U>([block = std::move(block)](const ResultType& result, const std::shared_ptr<Future<U>>& derived) mutable {
                auto inner = detail::invokeWithValue<T>(block, result);
                if (!inner) {
                    derived->complete(WTF("flatMap block gave no future", 0));
                    return;
                }
                // The derived future keeps the inner one alive until it has delivered.
                derived->retain(inner);
                std::weak_ptr<Future<U>> weakDerived = derived;
                inner->onComplete(platform::DispatchQueue::global(platform::QoS::default_),
                                  [weakDerived](const typename Future<U>::ResultType& innerResult) {
                                      if (auto d = weakDerived.lock()) d->complete(innerResult);
                                  });
            });
        }
    }

    // On success writes the value into object.*to (held weakly), on the queue.
    template <class O, class U = T>
        requires(!std::is_void_v<U>)
    Ptr assign(const std::shared_ptr<O>& on, std::type_identity_t<U> O::*to, platform::DispatchQueuePtr queue) {
        return onSuccess(on, std::move(queue), [to](O& object, const T& value) { object.*to = value; });
    }
    template <class O, class U = T>
        requires(!std::is_void_v<U>)
    Ptr assign(const std::shared_ptr<O>& on, std::optional<std::type_identity_t<U>> O::*to, platform::DispatchQueuePtr queue) {
        return onSuccess(on, std::move(queue), [to](O& object, const T& value) { object.*to = value; });
    }
    template <class O, class U = T>
        requires(!std::is_void_v<U>)
    Ptr append(const std::shared_ptr<O>& on, std::vector<std::type_identity_t<U>> O::*to, platform::DispatchQueuePtr queue) {
        return onSuccess(on, std::move(queue), [to](O& object, const T& value) { (object.*to).push_back(value); });
    }
    // On failure writes the error into object.*to (an error or an optional error).
    template <class O, class E>
        requires(std::is_same_v<E, platform::Error> || std::is_same_v<E, std::optional<platform::Error>>)
    Ptr assignFailure(const std::shared_ptr<O>& on, E O::*to, platform::DispatchQueuePtr queue) {
        return onFailure(on, std::move(queue), [to](O& object, const platform::Error& error) { object.*to = error; });
    }
    template <class O>
    Ptr appendFailure(const std::shared_ptr<O>& on, std::vector<platform::Error> O::*to, platform::DispatchQueuePtr queue) {
        return onFailure(on, std::move(queue),
                         [to](O& object, const platform::Error& error) { (object.*to).push_back(error); });
    }

    // Forwarders: the target is held strongly with retain, weakly without (then skipped once freed).
    // Completes the target with the same result.
    Ptr completing(const Ptr& future, platform::DispatchQueuePtr queue, bool retain) {
        if (retain) return onComplete(std::move(queue), [future](const ResultType& result) { future->complete(result); });
        std::weak_ptr<Future> weak = future;
        return onComplete(std::move(queue), [weak](const ResultType& result) {
            if (auto target = weak.lock()) target->complete(result);
        });
    }
    // On success passes the value to the signal's update.
    template <class U = T>
        requires(!std::is_void_v<U>)
    Ptr updating(const std::shared_ptr<Signal<U>>& signal, platform::DispatchQueuePtr queue, bool retain) {
        if (retain) return onSuccess(std::move(queue), [signal](const T& value) { signal->update(value); });
        std::weak_ptr<Signal<U>> weak = signal;
        return onSuccess(std::move(queue), [weak](const T& value) {
            if (auto target = weak.lock()) target->update(value);
        });
    }
    // On failure passes the error to the signal's update.
    Ptr updatingError(const std::shared_ptr<Signal<platform::Error>>& signal, platform::DispatchQueuePtr queue, bool retain) {
        if (retain) return onFailure(std::move(queue), [signal](const platform::Error& error) { signal->update(error); });
        std::weak_ptr<Signal<platform::Error>> weak = signal;
        return onFailure(std::move(queue), [weak](const platform::Error& error) {
            if (auto target = weak.lock()) target->update(error);
        });
    }

private:
    template <class U, class Step>
    std::shared_ptr<Future<U>> derive(Step step) {
        std::weak_ptr<Future> weakSource = this->weak_from_this();
        auto derived = Future<U>::make(queue_, [weakSource, step = std::move(step)](const std::shared_ptr<Future<U>>& derived) {
            auto source = weakSource.lock();
            if (!source) return;  // stays pending
            std::weak_ptr<Future<U>> weakDerived = derived;
            source->onComplete(platform::DispatchQueue::global(platform::QoS::default_),
                               [weakDerived, step](const ResultType& result) mutable {
                                   auto d = weakDerived.lock();
                                   if (!d) return;
                                   if (result.isFailure())
                                       d->complete(result.error());
                                   else
                                       step(result, d);
                               });
        });
        retain(derived);
        return derived;
    }

public:

    // Appends the future's error, on failure, to the flow (a pool or an error pool), held weakly.
    // Starts a pending future, like every subscription.
    Ptr failing(const std::shared_ptr<ErrorFlow>& into) {
        std::weak_ptr<ErrorFlow> weak = into;
        return onFailure(nullptr, [weak](const platform::Error& error) {
            if (auto flow = weak.lock()) flow->append(error);
        });
    }

    // A new future (new id) with the same queue and block, pending and not started, so its work
    // runs again when it is started, whether or not this one has completed (a retry clones a
    // failed future); this one keeps its result. A future without work of its own (a ready
    // future, a promise) is cloned with its result, if it has one: nothing else would complete it.
    Ptr clone() const {
        auto copy = make(queue_, block_);
        copy->hasWork_ = hasWork_;
        if (!hasWork_) {
            if (auto result = maybeResult()) copy->state_.result.emplace(std::move(*result));
        }
        return copy;
    }

private:
    friend class Pool;

    struct State {
        std::optional<ResultType> result;
        std::vector<std::shared_ptr<Handler<ResultType>>> completeHandlers;
        std::vector<std::shared_ptr<Handler<T>>> successHandlers;
        std::vector<std::shared_ptr<Handler<platform::Error>>> errorHandlers;
    };

    platform::DispatchQueuePtr orOwn(platform::DispatchQueuePtr queue) const { return queue ? std::move(queue) : queue_; }

    static void deliverSuccess(const Handler<T>& handler, const ResultType& result) {
        if constexpr (std::is_void_v<T>)
            handler.call(true);
        else
            handler.call(result.value(), true);
    }

    // Appends the handler and looks at the result in one critical section; a pending future is
    // started (unless start is false), a completed one delivers to the new handler at once.
    template <class H, class List, class Deliver>
    Ptr subscribe(const H& handler, List State::*list, Deliver&& deliver, bool start = true) {
        std::optional<ResultType> stored;
        {
            std::lock_guard lock(mutex_);
            (state_.*list).push_back(handler);
            stored = state_.result;
        }
        if (stored)
            deliver(*stored);
        else if (start)
            initiate();
        return this->shared_from_this();
    }

    // A complete-handler that does not start the future: pools use it to let go of a future once
    // it has completed, without running work nobody asked for.
    void observeCompletion(platform::DispatchQueuePtr queue, CompleteBlock block) {
        auto handler = Handler<ResultType>::make(orOwn(std::move(queue)), std::move(block));
        subscribe(handler, &State::completeHandlers, [&](const ResultType& result) { handler->call(result, true); }, false);
    }

    // Schedules, on the future's queue, one run of the block; the work item holds the future
    // weakly, and the started flag makes every later start do nothing. The flag is set under its
    // lock; the block runs after the lock is released.
    void initiate() {
        if (isInitiated_.read()) return;
        queue_->async([weak = this->weak_from_this()] {
            auto self = weak.lock();
            if (!self) return;
            bool first = self->isInitiated_.access([](bool& started) {
                if (started) return false;
                started = true;
                return true;
            });
            if (first) self->block_(self);
        });
    }

    const FutureID id_{platform::UUID()};
    const platform::DispatchQueuePtr queue_;
    const Block block_;
    // False for ready futures and promises, whose block does nothing: set once, before the future
    // is handed out.
    bool hasWork_ = true;

    mutable std::mutex mutex_;
    std::condition_variable resultArrived_;
    State state_;
    LockedVar<std::vector<std::any>> retainer_;
    LockedVar<bool> isInitiated_{false};
};

}  // namespace Vodu
}  // namespace divodizara

template <>
struct std::hash<divodizara::FutureID> {
    std::size_t operator()(const divodizara::FutureID& value) const { return value.id.hash(); }
};
