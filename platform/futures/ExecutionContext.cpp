/*
 * Forwards keep-alives and end-of-life blocks to the pool that releasePool() returns, so they last
 * until that pool drains.
 */
#include "platform/futures/ExecutionContext.h"

namespace platform {

ExecutionContext::~ExecutionContext() = default;

void ExecutionContext::keepAliveUntilDeinit(std::shared_ptr<const void> object) const {
    releasePool().insert(std::move(object));
}

void ExecutionContext::notifyDeinit(std::function<void()> block) const {
    releasePool().notifyDrain(std::move(block));
}

}  // namespace platform
