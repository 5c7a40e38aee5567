#include "app/base/LBBus.h"

namespace lumbra {

LBBus::Owner::Owner() : lifeToken_(std::make_shared<char>(0)) {}

LBBus::Owner::~Owner() {
    // Cancel first, then let the token go: a delivery already queued finds neither.
    bag_.reset();
    lifeToken_.reset();
}

platform::PassthroughSubject<std::any>& LBBus::subject() {
    static auto* bus = new platform::PassthroughSubject<std::any>();
    return *bus;
}

void LBBus::send(const std::any& value) { subject().send(value); }

void LBBus::store(platform::AnyCancellable token, Owner& owner) {
    if (!owner.bag_) owner.bag_ = std::make_unique<CancellableBag>();
    owner.bag_->items.push_back(std::move(token));
}

std::size_t LBBus::storedCount(const Owner& owner) { return owner.bag_ ? owner.bag_->items.size() : 0; }

}  // namespace lumbra
