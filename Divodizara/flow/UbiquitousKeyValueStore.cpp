/*
 * Forwards each operation to one owned user-defaults object that is bound to this store's own
 * file, so values, locking and delayed writes live there and this class keeps no state beside it.
 */
#include "Divodizara/flow/UbiquitousKeyValueStore.h"

#include "platform/core/PlatformPaths.h"
#include "platform/foundation/UserDefaults.h"

namespace divodizara {

// The store reuses the user defaults' file format and its delayed, atomic writing; only the
// file differs.
std::shared_ptr<UbiquitousKeyValueStore> UbiquitousKeyValueStore::shared() {
    // Initialization of a function-local static runs once even when threads race here. The
    // heap-held pointer is never deleted, so the store can still be used while other statics are
    // being destroyed.
    static auto* store = new std::shared_ptr<UbiquitousKeyValueStore>(
        std::make_shared<UbiquitousKeyValueStore>(defaultFilePath()));
    return *store;
}

std::string UbiquitousKeyValueStore::defaultFilePath() {
    return platform::PlatformPaths::applicationSupport() + "/com.qendro.Lumbra/ubiquitous-store.json";
}

UbiquitousKeyValueStore::UbiquitousKeyValueStore(std::string filePath)
    : values_(std::make_unique<platform::UserDefaults>(std::move(filePath))) {}

// Defined here because the unique_ptr must see the complete UserDefaults type to delete it, and
// the header only forward-declares it.
UbiquitousKeyValueStore::~UbiquitousKeyValueStore() = default;

const std::string& UbiquitousKeyValueStore::filePath() const { return values_->filePath(); }

std::optional<std::string> UbiquitousKeyValueStore::stringForKey(const std::string& key) const {
    return values_->stringForKey(key);
}

void UbiquitousKeyValueStore::set(const std::string& value, const std::string& key) {
    values_->set(platform::DefaultsValue(value), key);
}

void UbiquitousKeyValueStore::removeObject(const std::string& key) { values_->removeObject(key); }

bool UbiquitousKeyValueStore::synchronize() { return values_->synchronize(); }

void UbiquitousKeyValueStore::drainQueueForTesting() { values_->drainQueueForTesting(); }

}  // namespace divodizara
