#pragma once

// The tile data cache's per-file metadata across restarts, in
// "$XDG_DATA_HOME/Lumbra/cold_meta_v1.json", so dates and folder flags are known at once after a
// start. At most 12,000 entries, only those whose newest counted date lies within the look-back.
//
// Bad input: a missing file is ignored; one that does not decode or is larger than 64 MiB is kept
// aside as "<name>.corrupt-<time>" and logged; a file of another version is ignored. A load at the
// exit stops its decoding and leaves the file as it is. Entries whose
// path is not UTF-8 are left out of a save (logged with their count). Writes are atomic, 0600 in a
// 0700 folder.
//
// Threads: any (the pipeline runs both in utility tasks); one lock around each operation.

#include "app/model/RecentFile.h"

#include "platform/core/Date.h"
#include "platform/core/JSONCoding.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumbra {

class LBCollectionCache;

class ColdMetaStore {
public:
    static constexpr const char* fileName = "cold_meta_v1.json";
    static constexpr size_t maxEntries = 12000;

    struct Payload {
        int version = 1;
        platform::Date savedAt;
        std::vector<RecentFile::PersistedMeta> entries;
        static auto jsonFields() {
            return platform::jsonFields(platform::jsonField("version", &Payload::version),
                                        platform::jsonField("savedAt", &Payload::savedAt),
                                        platform::jsonField("entries", &Payload::entries));
        }
    };

    // Where the file is; `folder` none: $XDG_DATA_HOME/Lumbra.
    static std::string fileURL(const std::function<std::string()>& folder = nullptr);
    static void save(double maxAgeDays, LBCollectionCache* cache = nullptr,
                     const std::function<std::string()>& folder = nullptr);
    // The payload's JSON text as encodeJSON gives it, made record by record (never a tree of every
    // record); none once `stopWhen` (none: platform::isExiting()) says true before a record, or
    // when a record cannot be encoded.
    static std::optional<std::string> encodeStopping(const Payload& payload,
                                                     const std::function<bool()>& stopWhen = nullptr);
    // Restores the entries whose file is still there (`exists`, lstat when none): a file removed
    // while the application was not running leaves the cache here, and the file at the next save.
    // Asks the disk once per entry: call it off the main thread.
    static void load(LBCollectionCache* cache = nullptr, const std::function<std::string()>& folder = nullptr,
                     const std::function<bool(const std::string&)>& exists = nullptr);
};

}  // namespace lumbra
