#pragma once

// Remembers for one minute the names of items the user just dragged out of the application, so
// that a folder of that name appearing in a watched place is recognised as the user's own export
// and treated as already seen.
//
//   ExportAckRegistry::shared().acknowledge(urls, now);                // after a drag-out
//   if (ExportAckRegistry::shared().consumeFolderAck(name, now)) ...  // one use
//
// Keyed by the item's name as is. Threads: any; one short lock per call. Lifetime: shared() is
// made on first use, never freed; nothing is persisted.

#include "Divodizara/core/Locks.h"
#include "platform/core/Date.h"
#include "platform/core/URL.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace lumbra {

class ExportAckRegistry {
public:
    static constexpr double lifetime = 60.0;

    struct Entry {
        bool isDir = false;
        platform::Date expiresAt;
    };

    static ExportAckRegistry& shared();
    ExportAckRegistry() = default;

    // Registers each URL's name (the later registration of a name wins).
    void acknowledge(const std::vector<platform::URL>& urls, platform::Date now);
    // Whether a live acknowledgement of the name was made for a folder. Does not consume.
    bool isAcknowledged(const std::string& name, platform::Date now);
    // The same, removing the folder's acknowledgement when it answers true.
    bool consumeFolderAck(const std::string& name, platform::Date now);

    std::size_t count();

private:
    divodizara::LockedVar<std::unordered_map<std::string, Entry>> state_;
};

}  // namespace lumbra
