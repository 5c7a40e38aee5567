#pragma once

// Keeps objects alive and runs blocks until it is drained or destroyed. An owner (an execution
// context such as a view model) puts its subscriptions and keep-alives here, so they end exactly
// when the owner is freed. Thread-safe. A drained pool is empty and can be used again.

#include "platform_futures_export.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

class PLATFORM_FUTURES_EXPORT ReleasePool {
public:
    ReleasePool();
    // Drains: runs the registered blocks, then releases the objects.
    ~ReleasePool();
    ReleasePool(const ReleasePool&) = delete;
    ReleasePool& operator=(const ReleasePool&) = delete;

    // Keeps `object` alive until the next drain (null is ignored).
    void insert(std::shared_ptr<const void> object);
    // Runs `block` at the next drain (an empty block is ignored).
    void notifyDrain(std::function<void()> block);
    // Runs the blocks registered so far, in registration order, then releases the objects held,
    // newest first. Nothing runs under the pool's lock, so blocks and destructors may use the
    // pool again; what they add stays for the next drain (or is drained too when the pool is
    // being destroyed).
    void drain();

    // Alive exactly as long as the pool: handlers bound to an owner by reference check it before
    // they run (see ExecutionContext).
    std::weak_ptr<const void> lifeToken() const;

private:
    bool drainOnce();

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<const void>> objects_;
    std::vector<std::function<void()>> blocks_;
    std::shared_ptr<const void> lifeToken_;
};

}  // namespace platform
