#pragma once

// A bag of subscriptions that belong to one owner: keep it as a member and every subscription stored
// in it ends when the owner is freed.

#include "platform/reactive/Cancellable.h"
#include "platform_reactive_export.h"

#include <cstddef>
#include <mutex>
#include <vector>

namespace platform {

class PLATFORM_REACTIVE_EXPORT CancellableBag {
public:
    CancellableBag() = default;
    CancellableBag(const CancellableBag&) = delete;
    CancellableBag& operator=(const CancellableBag&) = delete;
    // Cancels every token.
    ~CancellableBag();

    void insert(AnyCancellable cancellable);
    // Cancels and removes every token; the bag can be used again.
    void clear();
    std::size_t size() const;
    bool empty() const { return size() == 0; }

private:
    mutable std::mutex mutex_;
    std::vector<AnyCancellable> items_;
};

}  // namespace platform
