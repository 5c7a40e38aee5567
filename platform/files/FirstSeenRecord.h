#pragma once

// The metadata engine's record of when it first saw a path appear: Linux keeps no "date added to
// folder", so a live query notes the moment a file is moved in (or, on file systems without a
// birth time, created) and items read kMDItemDateAdded from here first.
//
// The record survives restarts: it is kept in "$XDG_STATE_HOME/com.qendro.Lumbra/first-seen-v1.json"
// (written atomically, mode 0600 in a 0700 folder, a few seconds after a change). It holds at most
// `capacity` paths (the oldest go first) and forgets entries older than two years when loading.
// A file that fails to parse (or nests deeper than maxJSONNesting) is set aside as
// "<name>.corrupt-<time>" and the record starts empty. A file that exists but cannot be read
// (EACCES, an I/O error) is logged once and never written over: the record runs in memory, and
// its changes are saved, joined with what the file holds, once the file reads again. Paths that
// are not UTF-8 are kept in the file in the escaped form of jsonTextFromBytes (JSONCoding.h).
//
// Threads: every member may be called from any thread. The record is an immutable snapshot that a
// change replaces: snapshot() and lookup() take the record's lock only to copy its pointer (and, at
// the first use and when the store path changed, to load the file), so crawls do not contend on it
// and the main thread (a record made for a path, MetadataItem::forPath) never waits for a change.
// record(), move() and forget() run one at a time: each makes the next record from the current
// one (a copy of the whole record, its entries applied, the oldest dropped past `capacity`) with
// that lock let go, and takes it only to swap the new record in. A live query's event queue
// changes the record once per batch of events, which a burst of files makes large.

#include "platform_files_export.h"

#include "platform/core/Date.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform {

class PLATFORM_FILES_EXPORT FirstSeenRecord {
public:
    using Map = std::unordered_map<std::string, Date>;
    static constexpr size_t capacity = 50000;

    static FirstSeenRecord& shared();

    // The record as it stands (loads it from disk on first use, and again when the store path
    // changed, as it does between tests with their own HOME).
    std::shared_ptr<const Map> snapshot();
    std::optional<Date> lookup(const std::string& path);

    // Notes that these paths appeared at the given dates (an existing entry is replaced).
    void record(const std::vector<std::pair<std::string, Date>>& entries);
    // A path renamed within its folder keeps its date under the new name; one without a date
    // takes the date of the file it replaced there away.
    void move(const std::string& from, const std::string& to);
    void forget(const std::vector<std::string>& paths);

    // Writes pending changes now (normally done a few seconds after the last change).
    void flush();

    // Tests: `seam` runs on the thread of every change after it took the record as it stands and
    // before it makes the next one, with the record's lock let go (nullptr: none). A call running
    // when it is replaced finishes with the old one.
    void setWriterSeamForTesting(std::function<void()> seam);

    static std::string storePath();

private:
    FirstSeenRecord() = default;
    struct State;
    State& state();
};

}  // namespace platform
