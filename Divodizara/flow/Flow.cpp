/*
 * Gives FlowRetainer and ErrorFlow their out-of-line destructor definitions.
 */
#include "Divodizara/flow/ErrorFlow.h"
#include "Divodizara/flow/Handler.h"

namespace divodizara {

FlowRetainer::~FlowRetainer() = default;
ErrorFlow::~ErrorFlow() = default;

}  // namespace divodizara
