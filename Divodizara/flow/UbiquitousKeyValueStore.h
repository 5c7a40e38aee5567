#pragma once

// The iCloud key-value store has no counterpart on Linux. This is a local stand-in with the same
// interface: a small JSON key-value file under the application-data folder
// ("$XDG_DATA_HOME/com.qendro.Lumbra/ubiquitous-store.json" for shared()). Nothing leaves the
// machine. set() changes the store at once and writes the file a moment later; synchronize()
// writes it now (atomically: temporary file, fsync, rename).
//
// Every member may be called from any thread.

#include "divodizara_export.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {
class UserDefaults;
}

namespace divodizara {

class DIVODIZARA_EXPORT UbiquitousKeyValueStore {
public:
    // The application's store: made on first use, never destroyed.
    static std::shared_ptr<UbiquitousKeyValueStore> shared();
    // The file shared() keeps its values in.
    static std::string defaultFilePath();

    explicit UbiquitousKeyValueStore(std::string filePath);
    // Writes pending changes.
    ~UbiquitousKeyValueStore();
    UbiquitousKeyValueStore(const UbiquitousKeyValueStore&) = delete;
    UbiquitousKeyValueStore& operator=(const UbiquitousKeyValueStore&) = delete;

    const std::string& filePath() const;

    // A stored text, or the text of a stored number; nothing for a missing key or another value.
    std::optional<std::string> stringForKey(const std::string& key) const;
    void set(const std::string& value, const std::string& key);
    void removeObject(const std::string& key);
    // Writes the file now; false when that failed (the change stays pending).
    bool synchronize();

    // Tests: waits for writes already handed to the store's queue.
    void drainQueueForTesting();

private:
    std::unique_ptr<platform::UserDefaults> values_;
};

}  // namespace divodizara
