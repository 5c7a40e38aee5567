#include "platform/futures/ReleasePool.h"

#include <utility>

namespace platform {

ReleasePool::ReleasePool() : lifeToken_(std::make_shared<int>(0)) {}

ReleasePool::~ReleasePool() {
    // Callbacks bound to the owner stop from here on, even those already queued.
    std::shared_ptr<const void> token;
    {
        std::lock_guard lock(mutex_);
        token = std::move(lifeToken_);
    }
    token.reset();
    // A destructor run by the drain may hand the pool something new; drain until it stays empty.
    while (drainOnce()) {
    }
}

void ReleasePool::insert(std::shared_ptr<const void> object) {
    if (!object) return;
    std::lock_guard lock(mutex_);
    objects_.push_back(std::move(object));
}

void ReleasePool::notifyDrain(std::function<void()> block) {
    if (!block) return;
    std::lock_guard lock(mutex_);
    blocks_.push_back(std::move(block));
}

void ReleasePool::drain() { drainOnce(); }

bool ReleasePool::drainOnce() {
    std::vector<std::shared_ptr<const void>> objects;
    std::vector<std::function<void()>> blocks;
    {
        std::lock_guard lock(mutex_);
        objects.swap(objects_);
        blocks.swap(blocks_);
    }
    if (objects.empty() && blocks.empty()) return false;
    for (auto& block : blocks) block();
    blocks.clear();
    while (!objects.empty()) objects.pop_back();
    return true;
}

std::weak_ptr<const void> ReleasePool::lifeToken() const {
    std::lock_guard lock(mutex_);
    return lifeToken_;
}

}  // namespace platform
