#include "Divodizara/flow/Pool.h"

namespace divodizara::Vodu {

Pool::Pool(Passkey, platform::DispatchQueuePtr queue) : errorPool_(ErrorPool::make()), queue_(std::move(queue)) {}
Pool::~Pool() = default;

std::shared_ptr<Pool> Pool::make(platform::DispatchQueuePtr queue) {
    return std::make_shared<Pool>(Passkey{}, std::move(queue));
}

void Pool::discard(const FutureID& id) {
    // The future is released after the lock: its destruction may run closures' destructors that
    // reach this pool again.
    std::shared_ptr<FutureRef> released;
    dic_.access([&](auto& dic) {
        auto it = dic.find(id);
        if (it == dic.end()) return;
        released = std::move(it->second);
        dic.erase(it);
    });
}

bool Pool::keeps(const FutureID& id) const { return dic_.contains(id); }

std::size_t Pool::keptCount() const {
    return dic_.read([](const auto& dic) { return dic.size(); });
}

void Pool::retain(std::any value) {
    container_.access([&](std::vector<std::any>& list) { list.push_back(std::move(value)); });
}

void Pool::append(const ErrorRef& error) { errorPool_->append(error); }

void Pool::forwardErrors(const std::shared_ptr<ErrorFlow>& to) { errorPool_->forwardErrors(to); }

bool Pool::hasRecentError() const { return errorPool_->recentError()->currentValue().has_value(); }

std::shared_ptr<Pool> PoolID::pool() const {
    // Made once and never destroyed: shared pools live until the process ends.
    static auto* registry = new LockedVar<std::unordered_map<PoolID, std::shared_ptr<Pool>>>();
    return registry->item(*this, [](const PoolID&) { return Pool::make(platform::DispatchQueue::global(platform::QoS::default_)); });
}

}  // namespace divodizara::Vodu
