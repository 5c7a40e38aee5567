#pragma once

// Vodu::Pool: the owner of a group of asynchronous work. It fixes the queue its futures run on,
// keeps every future it makes (or is given) alive until that future has completed, keeps other
// objects alive for its own lifetime, and collects the errors of its work in an error pool.
//
// A future leaves the pool shortly after it completes (on the pool's queue), so a long-lived
// pool, such as a shared one, does not grow without bound; the completed future's deliveries
// still reach their handlers. A future that is never started stays until discard(id) or the
// pool's end.
//
// Vodu::PoolID names a process-wide shared pool: every id with the same text gives the same pool,
// made on first use (lookup and creation are one critical section) on the global default-QoS
// queue, and kept until the process ends.

#include "divodizara_export.h"
#include "Divodizara/flow/ErrorPool.h"
#include "Divodizara/flow/Future.h"
#include "Divodizara/flow/Signal.h"
#include "Divodizara/core/Locks.h"
#include "platform/core/JSONCoding.h"
#include "platform/dispatch/Dispatch.h"

#include <any>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace divodizara {

// The box in which a pool holds one future, of any value type.
class DIVODIZARA_EXPORT FutureRef {
public:
    std::any ref;
};

namespace Vodu {

class DIVODIZARA_EXPORT Pool final : public ErrorFlow, public FlowRetainer, public std::enable_shared_from_this<Pool> {
    struct Passkey {};

public:
    Pool(Passkey, platform::DispatchQueuePtr queue);
    ~Pool() override;
    // A pool whose futures run on `queue`, with an empty error pool. Makes no thread or timer.
    static std::shared_ptr<Pool> make(platform::DispatchQueuePtr queue);

    const std::shared_ptr<ErrorPool>& errorPool() const { return errorPool_; }
    const platform::DispatchQueuePtr& queue() const { return queue_; }

    // ----- making futures (none of them starts the future; each is kept by the pool)

    // With a closure that returns a Result<T>: a future on the pool's queue completed with what
    // the closure returns. With a closure that returns a plain value (or nothing): a future whose
    // block runs the closure as a task on the global default-QoS queue; an exception it throws
    // fails the future (a platform::Error unchanged).
    template <class F>
        requires std::is_invocable_v<F&>
    auto future(F closure) {
        using R = std::remove_cvref_t<std::invoke_result_t<F&>>;
        using T = detail::OutcomeValueT<F>;
        if constexpr (detail::IsResult<R>::value)
            return retain(Future<T>::make(queue_, std::move(closure)));
        else
            return retain(Future<T>::makeAsync(queue_, std::move(closure)));
    }
    // A future on the pool's queue whose block is `block` (it receives the future and completes
    // it, at once or later).
    template <class T>
    std::shared_ptr<Future<T>> promise(typename Future<T>::Block block) {
        return retain(Future<T>::make(queue_, std::move(block)));
    }

    // ----- keeping

    // Keeps the future under its id (replacing an entry with that id) until it completes, is
    // discarded, or the pool ends. Does not start it.
    template <class T>
    std::shared_ptr<Future<T>> retain(const std::shared_ptr<Future<T>>& future) {
        auto ref = std::make_shared<FutureRef>();
        ref->ref = future;
        auto id = future->id();
        std::shared_ptr<FutureRef> replaced;
        dic_.access([&](auto& dic) {
            auto& slot = dic[id];
            replaced = std::move(slot);
            slot = std::move(ref);
        });
        std::weak_ptr<Pool> weak = weak_from_this();
        future->observeCompletion(queue_, [weak, id](const typename Future<T>::ResultType&) {
            if (auto pool = weak.lock()) pool->discard(id);
        });
        return future;
    }
    // Lets go of the future kept under the id; an unknown id changes nothing.
    void discard(const FutureID& id);
    // Whether a future is kept under the id.
    bool keeps(const FutureID& id) const;
    // How many futures the pool keeps.
    std::size_t keptCount() const;

    // Keeps any value for the pool's lifetime.
    void retain(std::any value) override;

    // ----- joins (defined in Combine.h; the queue argument takes no part in the join)

    // A future of the tuple of the sources' values: succeeds when all have succeeded, fails with
    // the first failure to arrive. Starts the sources. The pool keeps the joining object.
    template <class A, class B>
    std::shared_ptr<Future<std::tuple<A, B>>> combine(const std::shared_ptr<Future<A>>& a, const std::shared_ptr<Future<B>>& b,
                                                      const platform::DispatchQueuePtr& queue);
    template <class A, class B, class C>
    std::shared_ptr<Future<std::tuple<A, B, C>>> combine(const std::shared_ptr<Future<A>>& a,
                                                         const std::shared_ptr<Future<B>>& b,
                                                         const std::shared_ptr<Future<C>>& c,
                                                         const platform::DispatchQueuePtr& queue);
    // A signal (on the global default-QoS queue) of the tuple of the sources' latest values, sent
    // whenever any source sends once each has sent.
    template <class A, class B>
    std::shared_ptr<Signal<std::tuple<A, B>>> combineLatest(const std::shared_ptr<Signal<A>>& a,
                                                            const std::shared_ptr<Signal<B>>& b,
                                                            const platform::DispatchQueuePtr& queue);
    template <class A, class B, class C>
    std::shared_ptr<Signal<std::tuple<A, B, C>>> combineLatest(const std::shared_ptr<Signal<A>>& a,
                                                               const std::shared_ptr<Signal<B>>& b,
                                                               const std::shared_ptr<Signal<C>>& c,
                                                               const platform::DispatchQueuePtr& queue);

    // ----- errors

    using ErrorFlow::append;
    void append(const ErrorRef& error) override;
    void forwardErrors(const std::shared_ptr<ErrorFlow>& to) override;
    // Whether the error pool holds a recent error.
    bool hasRecentError() const;

private:
    const std::shared_ptr<ErrorPool> errorPool_;
    LockedVar<std::unordered_map<FutureID, std::shared_ptr<FutureRef>>> dic_;
    LockedVar<std::vector<std::any>> container_;
    const platform::DispatchQueuePtr queue_;
};

// The name of a process-wide shared pool.
struct DIVODIZARA_EXPORT PoolID {
    std::string id;

    PoolID() = default;
    explicit PoolID(std::string id) : id(std::move(id)) {}

    // The shared pool of this id: made on the first request (on the global default-QoS queue) and
    // the same pool for every later one, also when threads ask for a new id at the same moment.
    std::shared_ptr<Pool> pool() const;

    friend bool operator==(const PoolID&, const PoolID&) = default;

    static auto jsonFields() { return platform::jsonFields(platform::jsonField("id", &PoolID::id)); }
};

// ----- operations of futures and signals that need a pool

template <class T>
template <class F>
typename Signal<T>::Ptr Signal<T>::performing(const std::shared_ptr<Pool>& in, F block) {
    std::weak_ptr<Pool> weak = in;
    return onUpdate(nullptr, [weak, block = std::move(block)](const T& value) {
        auto pool = weak.lock();
        if (!pool) return;
        pool->future([block, value]() mutable { return block(value); })->failing(pool);
    });
}

}  // namespace Vodu
}  // namespace divodizara

template <>
struct std::hash<divodizara::Vodu::PoolID> {
    std::size_t operator()(const divodizara::Vodu::PoolID& value) const { return std::hash<std::string>()(value.id); }
};
