#pragma once

// Execution contexts of the application's objects. An object that derives from RelayContext::Main
// carries an executor on the main queue and a release pool: futures and channels bound to it
// (`channel.onUpdate(*this, ...)`) deliver on the main thread and end when the object is freed.
// RelayContext::Global is the same on the global user-interactive queue.
//
// The pool belongs to the base, so it drains after a subclass's own members are gone. A subclass
// whose bound handlers touch its members is freed on its executor's thread (main-queue contexts on
// the main thread), where no handler can be running meanwhile; handlers queued before the free are
// dropped. Objects owned by a std::shared_ptr may be freed anywhere (see ExecutionContext.h).

#include "platform/futures/ExecutionContext.h"
#include "platform/futures/Executor.h"
#include "platform/futures/ReleasePool.h"

#include <memory>

namespace lumbra {

// The common body of both contexts: an executor chosen at creation and a release pool.
template <class Self>
class RelayContextBase : public platform::ExecutionContext, public std::enable_shared_from_this<Self> {
public:
    RelayContextBase(const RelayContextBase&) = delete;
    RelayContextBase& operator=(const RelayContextBase&) = delete;

    platform::Executor executor() const override { return executor_; }
    // Set when the context is made; replace it only before handlers are bound.
    void setExecutor(platform::Executor executor) { executor_ = std::move(executor); }
    platform::ReleasePool& releasePool() const override { return releasePool_; }

protected:
    explicit RelayContextBase(platform::Executor executor) : executor_(std::move(executor)) {}
    ~RelayContextBase() override = default;

private:
    platform::Executor executor_;
    mutable platform::ReleasePool releasePool_;
};

class RelayContext {
public:
    RelayContext() = delete;

    class Main : public RelayContextBase<Main> {
    public:
        Main();
        ~Main() override;
    };

    class Global : public RelayContextBase<Global> {
    public:
        Global();
        ~Global() override;
    };
};

}  // namespace lumbra
