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

class RelayContext {
public:
    RelayContext() = delete;

    class Main : public platform::ExecutionContext, public std::enable_shared_from_this<Main> {
    public:
        Main();
        ~Main() override;
        Main(const Main&) = delete;
        Main& operator=(const Main&) = delete;

        platform::Executor executor() const override { return executor_; }
        // Set when the context is made; replace it only before handlers are bound.
        void setExecutor(platform::Executor executor) { executor_ = std::move(executor); }
        platform::ReleasePool& releasePool() const override { return releasePool_; }

    private:
        platform::Executor executor_;
        mutable platform::ReleasePool releasePool_;
    };

    class Global : public platform::ExecutionContext, public std::enable_shared_from_this<Global> {
    public:
        Global();
        ~Global() override;
        Global(const Global&) = delete;
        Global& operator=(const Global&) = delete;

        platform::Executor executor() const override { return executor_; }
        void setExecutor(platform::Executor executor) { executor_ = std::move(executor); }
        platform::ReleasePool& releasePool() const override { return releasePool_; }

    private:
        platform::Executor executor_;
        mutable platform::ReleasePool releasePool_;
    };
};

}  // namespace lumbra
