#pragma once

// Blocking bridges from synchronous code: run a closure as a pool future and block the calling
// thread (only that thread) until it has finished. Each call has its own pool on the global
// user-initiated queue, freed when the call returns. The closure must not need the calling thread
// (for example the main thread when called from it).

#include "Divodizara/flow/Future.h"
#include "Divodizara/flow/Pool.h"

#include <utility>

namespace divodizara {

// The closure's value; its failure (a failed Result it returns, or what it throws) is thrown as a
// platform::Error.
template <class F>
auto getSyncResultFrom(F closure) -> Vodu::detail::OutcomeValueT<F> {
    auto pool = Vodu::Pool::make(platform::DispatchQueue::global(platform::QoS::userInitiated));
    auto result = pool->future(std::move(closure))->wait();
    if (result.isFailure()) throw result.error();
    if constexpr (!std::is_void_v<Vodu::detail::OutcomeValueT<F>>) return std::move(result).value();
}

// The closure's outcome as a result; never throws.
template <class F>
auto getSyncResultFromR(F closure) -> platform::Result<Vodu::detail::OutcomeValueT<F>> {
    auto pool = Vodu::Pool::make(platform::DispatchQueue::global(platform::QoS::userInitiated));
    return pool->future(std::move(closure))->wait();
}

}  // namespace divodizara
