#pragma once

// Vodu::Producer<T>: a refreshable source of one value for views. Each refresh runs the producing
// work as a future in the pool; a success is stored on `signal`, a failure goes to the pool's
// error pool, `inProgress` counts the refreshes still running, and every finished refresh is
// announced with objectWillChange on the main queue.
//
// Two orderings hold that observers may rely on:
// - the announcement of a refresh is sent after its value has been stored, so a view reading
//   value() on the announcement sees the new value;
// - the counts reach `inProgress` in the order the changes were made: the count is changed and
//   sent in one locked step (sending only schedules deliveries, so no subscriber runs under it).
//
// A producer freed while refreshes run lets them finish in the pool; their handlers then do
// nothing. Producers are owned by shared_ptr; make them with make().

#include "Divodizara/flow/ErrorPool.h"
#include "Divodizara/flow/Future.h"
#include "Divodizara/flow/Pool.h"
#include "Divodizara/flow/Signal.h"
#include "Divodizara/core/Errors.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/reactive/ObservableObject.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace divodizara::Vodu {

template <class T>
class Producer final : public platform::ObservableObject, public std::enable_shared_from_this<Producer<T>> {
    struct Passkey {};

public:
    using Ptr = std::shared_ptr<Producer>;
    using Block = std::function<platform::Result<T>()>;

    Producer(Passkey, std::shared_ptr<Pool> pool, std::optional<Block> block)
        : block_(std::move(block)),
          pool_(std::move(pool)),
          signal_(Signal<T>::make(pool_->queue())),
          inProgress_(Signal<int>::make(pool_->queue(), 0)) {}

    // On the shared pool of the id, without a block (refresh() then fails).
    static Ptr make(const PoolID& poolID) { return std::make_shared<Producer>(Passkey{}, poolID.pool(), std::nullopt); }
    static Ptr make(const PoolID& poolID, Block block) {
        return std::make_shared<Producer>(Passkey{}, poolID.pool(), std::move(block));
    }
    static Ptr make(std::shared_ptr<Pool> pool, Block block) {
        return std::make_shared<Producer>(Passkey{}, std::move(pool), std::move(block));
    }

    const std::shared_ptr<Pool>& pool() const { return pool_; }
    // The produced values.
    const std::shared_ptr<Signal<T>>& signal() const { return signal_; }
    // The number of refreshes still running.
    const std::shared_ptr<Signal<int>>& inProgress() const { return inProgress_; }
    // The latest successful result; empty until the first.
    std::optional<T> value() const { return signal_->currentValue(); }

    // Runs the closure as one refresh; the returned future carries its outcome.
    std::shared_ptr<Future<T>> refresh(Block block) {
        changeInProgress(+1);
        auto future = pool_->future(std::move(block));
        future->onSuccess(this->shared_from_this(), nullptr, [](Producer& self, const T& value) {
            self.signal_->update(value);
            self.changeInProgress(-1);
            self.announce();
        });
        future->onFailure(this->shared_from_this(), nullptr, [](Producer& self, const platform::Error& error) {
            self.pool_->errorPool()->append(error);
            self.changeInProgress(-1);
            self.announce();
        });
        return future;
    }
    // Runs the stored block as one refresh; without one, a failed future and nothing else.
    std::shared_ptr<Future<T>> refresh() {
        if (!block_) return Future<T>::failed(WTF("block not provided for Vodu.Producer", 0));
        return refresh(*block_);
    }
    // Runs block(context) as one refresh; the context is held weakly and a freed one fails the
    // refresh with "context is nil".
    template <class C, class F>
    std::shared_ptr<Future<T>> refresh(const std::shared_ptr<C>& context, F block) {
        std::weak_ptr<C> weak = context;
        return refresh(Block([weak, block = std::move(block)]() mutable -> platform::Result<T> {
            if (auto object = weak.lock()) return block(*object);
            return wtf<T>("context is nil", 0);
        }));
    }
    // Starts refresh() and drops its future.
    Ptr refreshing() {
        (void)refresh();
        return this->shared_from_this();
    }

private:
    void changeInProgress(int by) {
        std::lock_guard lock(countMutex_);
        inProgressCount_ += by;
        inProgress_->update(inProgressCount_);
    }
    // After the outcome has been stored: announces on the main queue while the producer lives.
    void announce() {
        platform::DispatchQueue::main()->async([weak = this->weak_from_this()] {
            if (auto self = weak.lock()) self->objectWillChange.send();
        });
    }

    const std::optional<Block> block_;
    std::mutex countMutex_;
    int inProgressCount_ = 0;
    const std::shared_ptr<Pool> pool_;
    const std::shared_ptr<Signal<T>> signal_;
    const std::shared_ptr<Signal<int>> inProgress_;
};

}  // namespace divodizara::Vodu
