/*
 * Guards the process-wide hub with one mutex, so creation on first use and replacement cannot
 * overlap.
 */
#include "Divodizara/flow/Notifications.h"

#include <mutex>

namespace divodizara::Vodu {

namespace {
std::mutex& mainMutex() {
    static std::mutex mutex;
    return mutex;
}
std::shared_ptr<Notifications>& mainHub() {
    static std::shared_ptr<Notifications> hub;
    return hub;
}
}  // namespace

std::shared_ptr<Notifications> Notifications::main() {
    std::lock_guard lock(mainMutex());
    auto& hub = mainHub();
    // After setMain(nullptr) the next call makes a new hub.
    if (!hub) hub = std::make_shared<Notifications>();
    return hub;
}

void Notifications::setMain(std::shared_ptr<Notifications> hub) {
    // Declared before the lock because locals are destroyed in reverse order.
    std::shared_ptr<Notifications> previous;  // freed outside the lock
    std::lock_guard lock(mainMutex());
    previous = std::exchange(mainHub(), std::move(hub));
}

}  // namespace divodizara::Vodu
