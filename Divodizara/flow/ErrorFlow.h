#pragma once

// ErrorFlow: everything that accepts the errors of background work (error pools and pools), and
// failing(result, flow), which routes a failed result into one.
//
// An error that enters a flow gets an identity: it travels as an ErrorRef, a shared pointer to the
// immutable error, and every flow that receives it again by forwarding sees the same pointer.
// That is how an error pool recognises an error it already holds (so forwarding in a circle stops)
// and how a view tells the error it shows from a new one that happens to be equal.

#include "divodizara_export.h"
#include "platform/core/Error.h"
#include "platform/core/Result.h"

#include <memory>
#include <utility>

namespace divodizara {

using ErrorRef = std::shared_ptr<const platform::Error>;

class DIVODIZARA_EXPORT ErrorFlow {
public:
    virtual ~ErrorFlow();

    // Records a new error (a new identity, even when an equal error was recorded before).
    void append(platform::Error error) { append(std::make_shared<const platform::Error>(std::move(error))); }
    // Records this very error; one that the flow already holds is ignored. Null is ignored.
    virtual void append(const ErrorRef& error) = 0;
    // From now on passes every error the flow records (and the most recent one it holds now) to
    // the target, which is held weakly.
    virtual void forwardErrors(const std::shared_ptr<ErrorFlow>& to) = 0;
};

// On failure appends the error to the target at once, on the calling thread; returns the result
// unchanged.
template <class T>
platform::Result<T> failing(platform::Result<T> result, ErrorFlow& into) {
    if (result.isFailure()) into.append(result.error());
    return result;
}
// The same with an optional target: without one the result is only returned.
template <class T>
platform::Result<T> failing(platform::Result<T> result, const std::shared_ptr<ErrorFlow>& into) {
    if (into && result.isFailure()) into->append(result.error());
    return result;
}

}  // namespace divodizara
