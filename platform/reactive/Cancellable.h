#pragma once

// Cancellation tokens of the publisher library.
//
// A Cancellable is anything that can be told to stop: a subscription between two stages of a chain,
// or a whole chain ending in a sink. AnyCancellable owns one and cancels it when it is destroyed or
// replaced, so a subscription lives exactly as long as the token its owner keeps.

#include "platform_reactive_export.h"

#include <functional>
#include <memory>

namespace platform {

class PLATFORM_REACTIVE_EXPORT Cancellable {
public:
    virtual ~Cancellable();
    // Stops delivery. Idempotent and safe from any thread, also from inside a delivery.
    virtual void cancel() = 0;
};
using CancellablePtr = std::shared_ptr<Cancellable>;

// A Cancellable whose first cancel() (from any thread, any number at once) runs `onCancel`, once.
PLATFORM_REACTIVE_EXPORT CancellablePtr makeCancellable(std::function<void()> onCancel);

class CancellableBag;

// Owns a subscription and cancels it on destruction. Move-only; assigning a new token cancels the
// one held before.
class PLATFORM_REACTIVE_EXPORT AnyCancellable {
public:
    AnyCancellable() = default;
    explicit AnyCancellable(CancellablePtr cancellable);
    explicit AnyCancellable(std::function<void()> onCancel);
    AnyCancellable(AnyCancellable&& other) noexcept;
    AnyCancellable& operator=(AnyCancellable&& other) noexcept;
    AnyCancellable(const AnyCancellable&) = delete;
    AnyCancellable& operator=(const AnyCancellable&) = delete;
    ~AnyCancellable();

    // Cancels the subscription and lets go of it, so whatever the chain captured is released once
    // the upstream side has dropped it too.
    void cancel();
    // Whether this token still holds a subscription (not cancelled, not moved from).
    explicit operator bool() const { return static_cast<bool>(cancellable_); }

    // Moves the token into `bag` (`cancellable.store(in: &bag)`); this token is empty afterwards.
    void store(CancellableBag& bag);

private:
    CancellablePtr cancellable_;
};

}  // namespace platform
