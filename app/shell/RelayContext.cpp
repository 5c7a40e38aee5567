/*
 * Gives Main the main executor and Global one on the shared user-interactive queue; each stays
 * until setExecutor() replaces it.
 */
#include "app/shell/RelayContext.h"

#include "platform/dispatch/Dispatch.h"

namespace lumbra {

RelayContext::Main::Main() : executor_(platform::Executor::main()) {}
RelayContext::Main::~Main() = default;

RelayContext::Global::Global()
    : executor_(platform::Executor::queue(platform::DispatchQueue::global(platform::QoS::userInteractive))) {}
RelayContext::Global::~Global() = default;

}  // namespace lumbra
