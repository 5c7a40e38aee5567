#pragma once

// Access to folders the user granted, kept across launches.
//
// Linux has no sandbox: the access flags ask access(2) whether the process may read or write a
// path now, and a "bookmark" is a record of the path and the file identity (device, inode, birth
// time) of the granted item. Resolving a bookmark gives the item's path again, stale when another
// item now stands at the path (the folder was re-created); starting and stopping access are
// bookkeeping only.
//
// The store is the file "Bookmarks.dict" in the application's own data folder
// ("$XDG_DATA_HOME/com.qendro.Lumbra/", the document folder of a sandboxed application being its
// container's, never the person's): a keyed archive whose root is a dictionary from each granted
// URL to its bookmark data. It is read anew and written whole (atomically) by every operation;
// operations on the store run one at a time. The person's Documents folder is watched, so the
// store never goes there: a "Bookmarks.dict" an earlier version left in it is moved into the data
// folder at the next operation, when it decodes as this store with every entry a bookmark record
// (its entries join the store's, an entry already stored wins); a file there that is not the store,
// or cannot be read, is left as it is. While the data folder cannot be written, the old file stays
// and is read in place of the missing store, so its grants keep working.
//
// What the store does on trouble:
// - A store that cannot be read or decoded is moved aside as "Bookmarks.dict.corrupt-<time>" and
//   logged; the store then starts empty, so grants can be saved again.
// - A grant whose volume is not mounted now is left out of this run's list but kept in the file;
//   only a grant that is gone for good (its path missing on a mounted file system, or data that
//   does not decode) is dropped from the file.
// - append, remove and clearAll change the in-memory list only after the file was written (or
//   deleted), and report a failed write, so a revoked folder does not come back at the next launch.

#include "divodizara_export.h"
#include "Divodizara/core/Logger.h"
#include "platform/core/Data.h"
#include "platform/core/Result.h"
#include "platform/core/URL.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace divodizara {

// True when the process may read (write) the path now: access(2) with R_OK (W_OK). Not cached.
DIVODIZARA_EXPORT bool isSandboxAccessible(const platform::URL& url);
DIVODIZARA_EXPORT bool isSandboxAccessibleWrite(const platform::URL& url);

class DIVODIZARA_EXPORT AccessBookmark : public AppLogger {
public:
    AccessBookmark(platform::URL url, platform::Data data) : url(std::move(url)), data(std::move(data)) {}

    platform::URL url;    // the granted URL; the entry's key in the file
    platform::Data data;  // its bookmark data

    // "AccessBookmark: " + the path of url.
    std::string description() const;

    // The URLs the process has access to through the store: the stored URLs that resolved at the
    // last load and every URL appended since (the same URL can appear twice). A snapshot, safe to
    // take on any thread.
    static std::vector<platform::URL> allBookmarks();

    // Reads the store, starts access to every grant that resolves, drops the grants that are gone
    // for good from the file and re-creates stale ones.
    static void loadAndResolve();
    // Stores a bookmark of the URL (replacing a stored entry with the same path) and adds the URL
    // to allBookmarks once the file is written. Failures are logged and returned.
    static platform::Result<void> append(const platform::URL& url);
    // Forgets every stored entry with the URL's path; once the file is written, stops access and
    // removes the path from allBookmarks.
    static platform::Result<void> remove(const platform::URL& url);
    // Deletes the file; once it is gone, stops all access and empties allBookmarks.
    static platform::Result<void> clearAll();

    // The steps, for tests and diagnostics. readStore gives the old store in Documents while the
    // store itself is missing and the old one could not be moved.
    static platform::URL storeURL();
    static platform::Result<std::vector<AccessBookmark>> readStore();
    static platform::Result<std::vector<AccessBookmark>> writeStore(const std::vector<AccessBookmark>& bookmarks);
    static platform::Result<std::vector<AccessBookmark>> createBookmark(const platform::URL& url,
                                                                         std::vector<AccessBookmark> in);
    struct Resolved {
        platform::URL url;
        bool isStale = false;
    };
    // Fails with the POSIX error ENOMEDIUM when the grant's volume is not mounted (a passing
    // reason: the grant is kept), with another error when it is gone.
    static platform::Result<Resolved> resolveBookmark(const platform::Data& data);
    // Whether a failure of resolveBookmark is a passing one.
    static bool isPassingFailure(const platform::Error& error);

    friend bool operator==(const AccessBookmark& a, const AccessBookmark& b) {
        return a.url == b.url && a.data == b.data;
    }
};

namespace detail {
// Test hooks. Forget the in-memory state (as a new launch would), without touching the file.
DIVODIZARA_EXPORT void resetAccessBookmarksForTesting();
// How many times access to the path has been started and not stopped.
DIVODIZARA_EXPORT int accessBookmarkAccessCount(const std::string& path);
// Replaces the volume roots (PlatformPaths::volumeRoots) the store checks; nothing restores them.
DIVODIZARA_EXPORT void setAccessBookmarkVolumeRootsForTesting(std::optional<std::vector<std::string>> roots);
// Replaces the write of the store file; nothing restores the real one.
using StoreWriter = std::function<platform::Result<void>(const std::string& path, const platform::Data& data)>;
DIVODIZARA_EXPORT void setAccessBookmarkWriterForTesting(StoreWriter writer);
}  // namespace detail

}  // namespace divodizara
