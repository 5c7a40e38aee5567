/*
 * Routes a sent value twice: first to the untyped subject, then to the channel registered under
 * its dynamic type, if there is one. channelFor creates channels and send looks them up, both
 * under one mutex. Owner bags have no lock and rely on the main-thread check in store.
 */
#include "app/base/LBBus.h"

#include <mutex>
#include <unordered_map>

namespace lumbra {

LBBus::Owner::Owner() : lifeToken_(std::make_shared<char>(0)) {}

LBBus::Owner::~Owner() {
    // Cancel first, then let the token go: a delivery already queued finds neither.
    bag_.reset();
    lifeToken_.reset();
}

namespace {

struct Channels {
    std::mutex mutex;
    std::unordered_map<std::type_index, std::shared_ptr<void>> byType;
};

Channels& channels() {
    // Never deleted, so a send during static destruction still finds a live mutex and map.
    static auto* value = new Channels();
    return *value;
}

}  // namespace

platform::PassthroughSubject<std::any>& LBBus::subject() {
    static auto* bus = new platform::PassthroughSubject<std::any>();
    return *bus;
}

std::shared_ptr<LBBus::Channel> LBBus::channelFor(std::type_index type, std::shared_ptr<Channel> (*make)()) {
    Channels& all = channels();
    std::lock_guard lock(all.mutex);
    auto& slot = all.byType[type];
    // A new type's slot starts null, so make runs once per type, under the mutex; it must not call
    // channelFor.
    if (!slot) slot = make();
    return std::static_pointer_cast<Channel>(slot);
}

void LBBus::send(const std::any& value) {
    subject().send(value);
    std::shared_ptr<Channel> channel;
    {
        Channels& all = channels();
        std::lock_guard lock(all.mutex);
        if (auto it = all.byType.find(value.type()); it != all.byType.end())
            channel = std::static_pointer_cast<Channel>(it->second);
    }
    // Delivered after the mutex is released, so a subscriber may itself call send or typed.
    if (channel) channel->send(value);
}

void LBBus::store(platform::AnyCancellable token, Owner& owner) {
    platform::dispatchPreconditionMain("LBBus::store must be called on the main thread");
    if (!owner.bag_) owner.bag_ = std::make_unique<CancellableBag>();
    owner.bag_->items.push_back(std::move(token));
}

std::size_t LBBus::storedCount(const Owner& owner) { return owner.bag_ ? owner.bag_->items.size() : 0; }

}  // namespace lumbra
