#pragma once

// A channel delivers any number of updates and then, perhaps, one completion (a success value or
// a platform::Error). A Producer is its write side. Both are handles to one shared state.
//
// Delivery
// - Each update goes to the update handlers present when it is sent, on each handler's executor.
//   A handler added later gets only later updates: nothing is replayed. Completion handlers, like
//   a future's, also run when added after completion.
// - Updates sent from one thread reach a handler on a serial executor (a serial queue, main,
//   immediate) in the order sent, and before the completion. Updates sent at the same time from
//   several threads have no order between them.
// - update(), succeed() and fail() after completion change nothing and return false.
//
// Lifetime
// - A channel lives while something holds it: its producer's owner, a channel derived from it
//   (map holds its source), or a bound subscription in a context's release pool.
// - onUpdate(executor, fn) keeps `fn` for the channel's whole life; hold the channel for as long
//   as the updates are wanted. A channel derived with map() and held by nobody is freed at once.
// - onUpdate(context, fn) runs `fn(context, update)` on the context's executor and puts the
//   subscription in the context's release pool: the pool keeps the channel (and through it its
//   sources) alive, and draining it (the context's death) removes the handler. Deliveries already
//   queued then do not run either.
// - A source holds the channels derived from it only weakly, so a long-lived channel (a setting's
//   channel) does not collect dead handlers when callers derive channels from it over and over.

#include "platform_futures_export.h"
#include "platform/futures/ExecutionContext.h"
#include "platform/futures/Executor.h"
#include "platform/futures/Future.h"
#include "platform/futures/FutureSupport.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

template <class Update, class Success>
class Channel;
template <class Update, class Success>
class Producer;

namespace detail {

template <class Update, class Success>
struct ChannelState {
    using UpdateFunction = std::function<void(const Update&)>;
    using CompletionFunction = std::function<void(const Result<Success>&)>;

    struct UpdateHandler {
        UpdateHandler(Executor e, UpdateFunction f) : executor(std::move(e)), function(std::move(f)) {}
        Executor executor;
        UpdateFunction function;
        // Cleared when the handler is removed, so deliveries already queued are dropped.
        std::atomic<bool> active{true};
    };
    struct CompletionHandler {
        uint64_t id;
        Executor executor;
        CompletionFunction function;
    };

    std::mutex mutex;
    std::optional<Result<Success>> completion;
    uint64_t nextId = 1;
    std::vector<std::pair<uint64_t, std::shared_ptr<UpdateHandler>>> updateHandlers;
    std::vector<CompletionHandler> completionHandlers;
    std::vector<std::shared_ptr<const void>> retained;

    // 0 when the channel has completed (the handler would never run and is dropped).
    uint64_t addUpdateHandler(const Executor& executor, UpdateFunction function) {
        auto handler = std::make_shared<UpdateHandler>(executor, std::move(function));
        std::lock_guard lock(mutex);
        if (completion) return 0;
        uint64_t id = nextId++;
        updateHandlers.emplace_back(id, std::move(handler));
        return id;
    }

    static void deliverCompletion(const std::shared_ptr<ChannelState>& state, const Executor& executor,
                                  CompletionFunction function) {
        executor.execute([state, function = std::move(function)] { function(*state->completion); });
    }

    static uint64_t addCompletionHandler(const std::shared_ptr<ChannelState>& state, const Executor& executor,
                                         CompletionFunction function) {
        uint64_t id = 0;
        {
            std::lock_guard lock(state->mutex);
            id = state->nextId++;
            if (!state->completion) {
                state->completionHandlers.push_back({id, executor, std::move(function)});
                return id;
            }
        }
        deliverCompletion(state, executor, std::move(function));
        return id;
    }

    void remove(std::initializer_list<uint64_t> ids) {
        // Destroyed outside the lock: a handler's captures may reach back into this channel.
        std::vector<std::shared_ptr<UpdateHandler>> removedUpdates;
        std::vector<CompletionHandler> removedCompletions;
        {
            std::lock_guard lock(mutex);
            for (uint64_t id : ids) {
                for (auto it = updateHandlers.begin(); it != updateHandlers.end(); ++it) {
                    if (it->first == id) {
                        it->second->active.store(false);
                        removedUpdates.push_back(std::move(it->second));
                        updateHandlers.erase(it);
                        break;
                    }
                }
                for (auto it = completionHandlers.begin(); it != completionHandlers.end(); ++it) {
                    if (it->id == id) {
                        removedCompletions.push_back(std::move(*it));
                        completionHandlers.erase(it);
                        break;
                    }
                }
            }
        }
    }

    bool update(Update value) {
        std::vector<std::shared_ptr<UpdateHandler>> targets;
        {
            std::lock_guard lock(mutex);
            if (completion) return false;
            targets.reserve(updateHandlers.size());
            for (auto& entry : updateHandlers) targets.push_back(entry.second);
        }
        if (targets.empty()) return true;
        auto shared = std::make_shared<const Update>(std::move(value));
        for (auto& handler : targets) {
            auto executor = handler->executor;
            executor.execute([handler = std::move(handler), shared] {
                if (handler->active.load()) handler->function(*shared);
            });
        }
        return true;
    }

    static bool complete(const std::shared_ptr<ChannelState>& state, Result<Success> result) {
        std::vector<CompletionHandler> pending;
        std::vector<std::pair<uint64_t, std::shared_ptr<UpdateHandler>>> finished;
        {
            std::lock_guard lock(state->mutex);
            if (state->completion) return false;
            state->completion.emplace(std::move(result));
            pending.swap(state->completionHandlers);
            finished.swap(state->updateHandlers);
        }
        for (auto& handler : pending) deliverCompletion(state, handler.executor, std::move(handler.function));
        return true;
    }

    void retain(std::shared_ptr<const void> object) {
        if (!object) return;
        std::lock_guard lock(mutex);
        retained.push_back(std::move(object));
    }
};

// Holds a channel and removes its handlers when destroyed: what a bound handler leaves in a release
// pool, and what a derived channel keeps of its source.
template <class Update, class Success>
class ChannelSubscription {
public:
    ChannelSubscription(std::shared_ptr<ChannelState<Update, Success>> state, uint64_t updateId, uint64_t completionId)
        : state_(std::move(state)), updateId_(updateId), completionId_(completionId) {}
    ~ChannelSubscription() { state_->remove({updateId_, completionId_}); }
    ChannelSubscription(const ChannelSubscription&) = delete;
    ChannelSubscription& operator=(const ChannelSubscription&) = delete;

private:
    std::shared_ptr<ChannelState<Update, Success>> state_;
    uint64_t updateId_;
    uint64_t completionId_;
};

}  // namespace detail

template <class Update, class Success = std::monostate>
class Channel {
public:
    using UpdateType = Update;
    using SuccessType = Success;

    // A channel that never updates nor completes (useful as a placeholder member).
    Channel() : state_(std::make_shared<detail::ChannelState<Update, Success>>()) {}

    bool isCompleted() const {
        std::lock_guard lock(state_->mutex);
        return state_->completion.has_value();
    }
    std::optional<Result<Success>> completion() const {
        std::lock_guard lock(state_->mutex);
        return state_->completion;
    }

    // Each later update, on `executor`, for as long as the channel lives.
    const Channel& onUpdate(const Executor& executor, std::function<void(const Update&)> handler) const {
        state_->addUpdateHandler(executor, std::move(handler));
        return *this;
    }
    // Each later update as `handler(context, update)` on the context's executor, until the context
    // is freed (its release pool holds the subscription).
    template <detail::BoundContext C, class F>
    const Channel& onUpdate(C& context, F handler) const {
        return onUpdate(context, context.executor(), std::move(handler));
    }
    // The same on another executor: bound to the context's life, delivered on `executor`.
    template <detail::BoundContext C, class F>
    const Channel& onUpdate(C& context, const Executor& executor, F handler) const {
        auto weak = detail::weakContext(context);
        if (weak.expired()) return *this;
        uint64_t id = state_->addUpdateHandler(executor,
                                               [weak, handler = std::move(handler)](const Update& update) mutable {
                                                   if (auto c = weak.lock()) handler(*c, update);
                                               });
        if (id != 0) {
            context.releasePool().insert(
                std::make_shared<detail::ChannelSubscription<Update, Success>>(state_, id, 0));
        }
        return *this;
    }

    const Channel& onComplete(const Executor& executor, std::function<void(const Result<Success>&)> handler) const {
        detail::ChannelState<Update, Success>::addCompletionHandler(state_, executor, std::move(handler));
        return *this;
    }
    const Channel& onSuccess(const Executor& executor, std::function<void(const Success&)> handler) const {
        return onComplete(executor, [handler = std::move(handler)](const Result<Success>& r) {
            if (detail::resultIsSuccess(r)) handler(detail::resultValue(r));
        });
    }
    const Channel& onFailure(const Executor& executor, std::function<void(const Error&)> handler) const {
        return onComplete(executor, [handler = std::move(handler)](const Result<Success>& r) {
            if (!detail::resultIsSuccess(r)) handler(detail::resultError(r));
        });
    }
    // The completion as `handler(context, result)` on the context's executor, while the context lives.
    template <detail::BoundContext C, class F>
    const Channel& onComplete(C& context, F handler) const {
        auto weak = detail::weakContext(context);
        if (weak.expired()) return *this;
        uint64_t id = detail::ChannelState<Update, Success>::addCompletionHandler(
            state_, context.executor(), [weak, handler = std::move(handler)](const Result<Success>& r) mutable {
                if (auto c = weak.lock()) handler(*c, r);
            });
        context.releasePool().insert(std::make_shared<detail::ChannelSubscription<Update, Success>>(state_, 0, id));
        return *this;
    }

    // A channel of `transform(update)`, computed on `executor` (use the immediate executor for a
    // pure transformation); the completion passes through on the same executor, after the updates.
    // The derived channel holds this one; this one holds it only weakly.
    template <class F>
    auto map(const Executor& executor, F transform) const;

    // Keeps `object` alive as long as the channel (a bridge keeps its upstream subscription here).
    void retain(std::shared_ptr<const void> object) const { state_->retain(std::move(object)); }
    // The shared state as an opaque owner: hand it to a release pool (keepAliveUntilDeinit) to
    // keep the channel, and so its plain onUpdate handlers, alive as long as the pool's owner.
    std::shared_ptr<const void> handle() const { return state_; }

protected:
    template <class, class>
    friend class Channel;
    template <class, class>
    friend class Producer;

    std::shared_ptr<detail::ChannelState<Update, Success>> state_;
};

template <class Update, class Success = std::monostate>
class Producer : public Channel<Update, Success> {
public:
    Producer() = default;

    // Sends an update to the handlers present now; false after completion.
    bool update(Update value) const { return this->state_->update(std::move(value)); }
    bool complete(Result<Success> result) const {
        return detail::ChannelState<Update, Success>::complete(this->state_, std::move(result));
    }
    bool succeed(Success value) const { return complete(detail::resultSuccess<Success>(std::move(value))); }
    bool succeed() const
        requires std::is_default_constructible_v<Success>
    {
        return succeed(Success{});
    }
    bool fail(Error error) const { return complete(detail::resultFailure<Success>(std::move(error))); }

    // The read side only, to hand out.
    Channel<Update, Success> channel() const { return *this; }
};

template <class Update, class Success>
template <class F>
auto Channel<Update, Success>::map(const Executor& executor, F transform) const {
    using Mapped = std::decay_t<std::invoke_result_t<F&, const Update&>>;
    using State = detail::ChannelState<Mapped, Success>;
    Producer<Mapped, Success> derived;
    std::weak_ptr<State> weak = derived.state_;
    uint64_t updateId =
        state_->addUpdateHandler(executor, [weak, transform = std::move(transform)](const Update& update) mutable {
            if (auto target = weak.lock()) target->update(transform(update));
        });
    uint64_t completionId = detail::ChannelState<Update, Success>::addCompletionHandler(
        state_, executor, [weak](const Result<Success>& r) {
            if (auto target = weak.lock()) State::complete(target, r);
        });
    derived.retain(std::make_shared<detail::ChannelSubscription<Update, Success>>(state_, updateId, completionId));
    return derived.channel();
}

}  // namespace platform
