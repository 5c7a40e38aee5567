#include "platform/basalt/SignalsService.h"

#include <mutex>
#include <unordered_map>

namespace basalt {

struct SignalsService::Impl {
    mutable std::mutex mutex;
    // One producer per signal type (a platform::Producer<T>); the subscribers' channels derive
    // from it.
    std::unordered_map<std::type_index, std::shared_ptr<void>> hubs;
    Hook hook;
};

SignalsService::SignalsService() : impl_(std::make_unique<Impl>()) {}
SignalsService::~SignalsService() = default;

void SignalsService::setHook(Hook hook) {
    Hook previous;
    {
        std::lock_guard lock(impl_->mutex);
        previous = std::exchange(impl_->hook, std::move(hook));
    }
    // `previous` is released here, outside the lock: its captures may reach back into the service.
}

SignalsService::Hook SignalsService::hook() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->hook;
}

std::shared_ptr<void> SignalsService::findHub(std::type_index type) const {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->hubs.find(type);
    return it == impl_->hubs.end() ? nullptr : it->second;
}

std::shared_ptr<void> SignalsService::hubFor(std::type_index type, const std::function<std::shared_ptr<void>()>& make) {
    std::lock_guard lock(impl_->mutex);
    auto& hub = impl_->hubs[type];
    if (!hub) hub = make();
    return hub;
}

}  // namespace basalt
