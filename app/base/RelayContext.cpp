/*
 * Binds each context to its executor: Main to the main queue, Global to the global queue of
 * user-interactive quality.
 */
#include "app/base/RelayContext.h"

#include "platform/dispatch/Dispatch.h"

namespace lumbra {

RelayContext::Main::Main() : RelayContextBase(platform::Executor::main()) {}
RelayContext::Main::~Main() = default;

RelayContext::Global::Global()
    : RelayContextBase(platform::Executor::queue(platform::DispatchQueue::global(platform::QoS::userInteractive))) {}
RelayContext::Global::~Global() = default;

}  // namespace lumbra
