/*
 * Records errors by pointer identity inside the locked state, then announces each newly added one
 * on the signal that also feeds forwarding targets.
 */
#include "Divodizara/flow/ErrorPool.h"

namespace divodizara {

ErrorPool::ErrorPool(Passkey) : recentError_(Vodu::Signal<ErrorRef>::make(platform::DispatchQueue::main())) {}
ErrorPool::~ErrorPool() = default;

std::shared_ptr<ErrorPool> ErrorPool::make() { return std::make_shared<ErrorPool>(Passkey{}); }

std::vector<ErrorRef> ErrorPool::errors() const {
    return errors_.read([](const Errors& errors) { return errors.list; });
}

void ErrorPool::clearRecent() { recentError_->clearBuffer(); }

void ErrorPool::append(const ErrorRef& error) {
    if (!error) return;
    bool added = errors_.access([&](Errors& errors) {
        // The list keeps each recorded error alive, so its address cannot be reused by a later
        // error and mistaken for a duplicate.
        if (!errors.identities.insert(error.get()).second) return false;
        errors.list.push_back(error);
        return true;
    });
    if (added) recentError_->update(error);
}

void ErrorPool::forwardErrors(const std::shared_ptr<ErrorFlow>& to) {
    // A strong capture would let a pool forwarding to itself keep itself alive.
    std::weak_ptr<ErrorFlow> weak = to;
    recentError_->onUpdate(nullptr, [weak](const ErrorRef& error) {
        if (auto target = weak.lock()) target->append(error);
    });
}

}  // namespace divodizara
