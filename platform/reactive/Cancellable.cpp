#include "platform/reactive/Cancellable.h"

#include "platform/reactive/CancellableBag.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace platform {

namespace {

// The first cancel() takes the function and runs it, outside the lock (it may cancel other
// tokens, or this one again); every later or concurrent call finds the flag set and returns.
class FunctionCancellable final : public Cancellable {
public:
    explicit FunctionCancellable(std::function<void()> onCancel) : onCancel_(std::move(onCancel)) {}
    void cancel() override {
        if (cancelled_.exchange(true, std::memory_order_acq_rel)) return;
        std::function<void()> onCancel;
        {
            std::lock_guard lock(mutex_);
            onCancel = std::exchange(onCancel_, nullptr);
        }
        if (onCancel) onCancel();
    }

private:
    std::atomic<bool> cancelled_{false};
    std::mutex mutex_;
    std::function<void()> onCancel_;
};

}  // namespace

Cancellable::~Cancellable() = default;

CancellablePtr makeCancellable(std::function<void()> onCancel) {
    return std::make_shared<FunctionCancellable>(std::move(onCancel));
}

AnyCancellable::AnyCancellable(CancellablePtr cancellable) : cancellable_(std::move(cancellable)) {}

AnyCancellable::AnyCancellable(std::function<void()> onCancel)
    : cancellable_(onCancel ? makeCancellable(std::move(onCancel)) : nullptr) {}

AnyCancellable::AnyCancellable(AnyCancellable&& other) noexcept : cancellable_(std::move(other.cancellable_)) {}

AnyCancellable& AnyCancellable::operator=(AnyCancellable&& other) noexcept {
    if (this != &other) {
        auto previous = std::exchange(cancellable_, std::move(other.cancellable_));
        if (previous) previous->cancel();
    }
    return *this;
}

AnyCancellable::~AnyCancellable() { cancel(); }

void AnyCancellable::cancel() {
    if (auto cancellable = std::move(cancellable_)) cancellable->cancel();
}

void AnyCancellable::store(CancellableBag& bag) { bag.insert(std::move(*this)); }

CancellableBag::~CancellableBag() { clear(); }

void CancellableBag::insert(AnyCancellable cancellable) {
    if (!cancellable) return;
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(cancellable));
}

void CancellableBag::clear() {
    std::vector<AnyCancellable> items;
    {
        std::lock_guard lock(mutex_);
        items.swap(items_);
    }
    // Cancelled outside the lock: a cancelled chain may release objects that use this bag.
    items.clear();
}

std::size_t CancellableBag::size() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}

}  // namespace platform
