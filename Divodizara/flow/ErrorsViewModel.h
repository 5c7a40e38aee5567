#pragma once

// ErrorsViewModel: the state behind the view of an error pool's most recent error. Made and used
// on the main thread.
//
// It subscribes to the error pool first and reads the pool's current error after that, then drops
// deliveries up to and including that very error (by identity). Reading first and subscribing
// second would skip an error appended in between; this way each later error is shown exactly once
// and none is skipped.

#include "divodizara_export.h"
#include "Divodizara/flow/ErrorPool.h"
#include "platform/reactive/ObservableObject.h"
#include "platform/reactive/Published.h"

#include <memory>
#include <string>

namespace divodizara {

class DIVODIZARA_EXPORT ErrorsViewModel final : public platform::ObservableObject,
                                                public std::enable_shared_from_this<ErrorsViewModel> {
    struct Passkey {};

public:
    ErrorsViewModel(Passkey, std::shared_ptr<ErrorPool> pool);
    ~ErrorsViewModel() override;
    // Shows the pool's current recent error at once, then each later one.
    static std::shared_ptr<ErrorsViewModel> make(std::shared_ptr<ErrorPool> pool);

    const std::shared_ptr<ErrorPool>& pool() const { return pool_; }

    // The error shown; null means nothing is shown.
    platform::Published<ErrorRef> recentError{this, nullptr};

    // The first 100 characters of the shown error's localised description (all of it when
    // shorter); empty when there is no error.
    std::string shortDescription() const;

private:
    void receive(const ErrorRef& error);

    const std::shared_ptr<ErrorPool> pool_;
    // The error read at creation: deliveries up to and including it are replays of what is
    // already shown.
    ErrorRef initial_;
    bool initialSeen_ = true;
};

}  // namespace divodizara
