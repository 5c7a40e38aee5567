#pragma once

// Where a handler of a future or a channel runs. A small value (a kind and at most one pointer),
// cheap to copy and safe to share between threads.
//
// - main():      the main dispatch queue (the Qt event loop); never inline, in the order posted.
// - primary():   the global pool of default quality of service; for background work.
// - immediate(): inline, on the thread that delivers (the one that completes, updates or, for a
//                handler added to a completed future, the one that adds it). Meant for short, pure
//                transformations such as decoding a value in map().
// - queue(q):    a given dispatch queue (serial queues keep the order of deliveries).
// - custom(f):   f receives each block and decides where to run it.

#include "platform_futures_export.h"
#include "platform/dispatch/Dispatch.h"

#include <functional>
#include <memory>

namespace platform {

class PLATFORM_FUTURES_EXPORT Executor {
public:
    enum class Kind { main, primary, immediate, queue, custom };
    using CustomFunction = std::function<void(DispatchBlock)>;

    static Executor main();
    static Executor primary();
    static Executor immediate();
    static Executor queue(DispatchQueuePtr queue);
    static Executor custom(CustomFunction function);

    // The primary executor, so a default-constructed executor never runs work on the caller's stack.
    Executor();

    // Runs (or schedules) the block according to the kind.
    void execute(DispatchBlock block) const;

    Kind kind() const { return kind_; }
    // The dispatch queue behind main, primary and queue executors; null for immediate and custom.
    DispatchQueuePtr dispatchQueue() const;

private:
    Executor(Kind kind, DispatchQueuePtr queue, std::shared_ptr<const CustomFunction> custom);

    Kind kind_;
    DispatchQueuePtr queue_;
    std::shared_ptr<const CustomFunction> custom_;
};

}  // namespace platform
