#pragma once

// The role of an object on whose behalf futures and channels deliver: it names the executor its
// callbacks run on and owns the release pool that keeps its subscriptions alive. When the object
// is freed its pool drains, which ends those subscriptions and runs the blocks registered with
// notifyDeinit().
//
// Handlers bound to a context (`onUpdate(context, fn)`, `onSuccess(context, fn)`, ...) receive the
// context as their first argument and hold it only weakly:
// - when the context is owned by a std::shared_ptr and derives from enable_shared_from_this, the
//   handler keeps it alive while it runs, so contexts may be freed on any thread;
// - otherwise (for example while the context is still being constructed) the handler checks the
//   context's release pool instead; such a context must then be freed on the thread its
//   executor runs on (a main-queue context on the main thread), so no callback can be running
//   while it is destroyed.
// Either way no callback runs once the context is gone, including deliveries already queued.

#include "platform_futures_export.h"
#include "platform/futures/Executor.h"
#include "platform/futures/ReleasePool.h"

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace platform {

class PLATFORM_FUTURES_EXPORT ExecutionContext {
public:
    virtual ~ExecutionContext();

    // Where callbacks bound to this context run. Read once, when a handler is bound.
    virtual Executor executor() const = 0;
    virtual ReleasePool& releasePool() const = 0;

    // Keeps `object` alive until this context is freed.
    void keepAliveUntilDeinit(std::shared_ptr<const void> object) const;
    // Runs `block` when this context is freed.
    void notifyDeinit(std::function<void()> block) const;
};

namespace detail {

// A weak reference to a context for bound handlers (see the header comment).
template <class C>
std::weak_ptr<C> weakContext(C& context) {
    static_assert(std::is_base_of_v<ExecutionContext, C>, "a bound handler needs an ExecutionContext");
    if constexpr (requires { context.weak_from_this(); }) {
        if (auto owner = context.weak_from_this().lock()) {
            return std::shared_ptr<C>(owner, &context);
        }
    }
    if (auto token = std::const_pointer_cast<void>(context.releasePool().lifeToken().lock())) {
        return std::shared_ptr<C>(token, &context);
    }
    return {};
}

}  // namespace detail

}  // namespace platform
