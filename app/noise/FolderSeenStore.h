#pragma once

// Remembers when the user last looked at each folder (opened it, dropped files on it, dragged it
// out). A folder's contents count as new only when they are newer than that moment and than one
// day ago. Marking a folder seen resets its group badge. Stored in the user defaults under
// "folderSeen_v1" as path key → seconds since 1970.
//
//   FolderSeenStore::shared().markSeen({folderURL}, now);
//   bool isNew = FolderSeenStore::shared().isNewer(itemDate, pathKey(folder), now);
//   auto seen = store.state().read([&](const auto& m) { return FolderSeenStore::lastSeen(m, key); });
//
// lastSeen is a map operation that runs inside the caller's locked section. Keys whose path is not
// UTF-8 stay in memory but are not written (the defaults file would merge them). Threads: any;
// the defaults write happens outside the lock. Lifetime: shared() is made on first use with the
// standard user defaults, never freed.

#include "Divodizara/core/Locks.h"
#include "platform/core/Date.h"
#include "platform/core/URL.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {
class UserDefaults;
}

namespace lumbra {

class FolderSeenStore {
public:
    using Map = std::unordered_map<std::string, platform::Date>;

    static constexpr const char* storageKey = "folderSeen_v1";
    static constexpr double newnessFloor = 86400.0;
    static constexpr double seenRetention = 2592000.0;

    static FolderSeenStore& shared();
    explicit FolderSeenStore(platform::UserDefaults& defaults);

    divodizara::LockedVar<Map>& state() { return state_; }

    // Inside state().read/access: the folder's stored seen date.
    static std::optional<platform::Date> lastSeen(const Map& map, const std::string& key);
    // Marks every folder seen at `date`, resets their group badges and writes the store.
    void markSeen(const std::vector<platform::URL>& urls, platform::Date date);
    // Whether `date` is later than the folder's seen date and than one day before now.
    bool isNewer(platform::Date date, const std::string& key, platform::Date now);

private:
    void write();

    platform::UserDefaults& defaults_;
    divodizara::LockedVar<Map> state_;
};

}  // namespace lumbra
