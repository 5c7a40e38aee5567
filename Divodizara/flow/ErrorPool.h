#pragma once

// ErrorPool: the collector of the errors of background work. It keeps every error appended to it,
// in order of arrival, and offers the most recent one as a signal on the main queue, so observers
// hear of each new error and a view can show the latest until the user dismisses it.
//
// Errors have identities (see ErrorFlow.h). An error pool records each identity once: appending an
// error it already holds does nothing. So forwarding that comes back around (a pool forwarding to
// itself, or two pools forwarding to each other) stops after one round instead of running forever.

#include "divodizara_export.h"
#include "Divodizara/flow/ErrorFlow.h"
#include "Divodizara/flow/Signal.h"
#include "Divodizara/core/Locks.h"

#include <memory>
#include <unordered_set>
#include <vector>

namespace divodizara {

class DIVODIZARA_EXPORT ErrorPool final : public ErrorFlow, public std::enable_shared_from_this<ErrorPool> {
    struct Passkey {};

public:
    explicit ErrorPool(Passkey);
    ~ErrorPool() override;
    // An empty error pool whose recent-error signal runs on the main queue, without a value.
    static std::shared_ptr<ErrorPool> make();

    // Every error appended, in order of arrival.
    std::vector<ErrorRef> errors() const;
    // The most recent error as the signal's current value; each appended error is sent on it.
    const std::shared_ptr<Vodu::Signal<ErrorRef>>& recentError() const { return recentError_; }

    // Empties the recent error without telling anyone; the list keeps everything.
    void clearRecent();

    using ErrorFlow::append;
    // Appends the error to the list (unless this very error is already there), then sends it.
    void append(const ErrorRef& error) override;
    // From now on passes every error sent on recentError (the one held now included) to the
    // target's append, on the main queue. The target is held weakly.
    void forwardErrors(const std::shared_ptr<ErrorFlow>& to) override;

private:
    struct Errors {
        std::vector<ErrorRef> list;
        std::unordered_set<const platform::Error*> identities;
    };
    LockedVar<Errors> errors_;
    const std::shared_ptr<Vodu::Signal<ErrorRef>> recentError_;
};

}  // namespace divodizara
