#include "Divodizara/system/FolderAccess.h"

#include "Divodizara/core/Errors.h"
#include "Divodizara/core/JSON.h"
#include "Divodizara/core/URLHelpers.h"
#include "platform/core/FileOps.h"
#include "platform/core/KeyedArchive.h"
#include "platform/core/PlatformPaths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>

namespace divodizara {

using platform::ArchiveClass;
using platform::ArchiveValue;
using platform::Data;
using platform::Error;
using platform::Result;
using platform::URL;

namespace {

constexpr std::string_view title = "AccessBookmark";

void logLine(std::string_view message) {
    BasicLogger::log(title, message, false);
}

// Serialises the operations on the store file (read-modify-write).
std::mutex& storeMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

// allBookmarks and the access bookkeeping: written under the store lock by the operations,
// read from any thread.
struct MemoryState {
    std::mutex mutex;
    std::vector<URL> all;
    std::map<std::string, int> accessCounts;
    std::optional<std::vector<std::string>> volumeRootsOverride;
    detail::StoreWriter writer;
};

MemoryState& memory() {
    static auto* state = new MemoryState;
    return *state;
}

void startAccessing(const URL& url) {
    std::lock_guard lock(memory().mutex);
    ++memory().accessCounts[url.path()];
}

void stopAccessing(const URL& url) {
    std::lock_guard lock(memory().mutex);
    auto it = memory().accessCounts.find(url.path());
    if (it == memory().accessCounts.end()) return;
    if (--it->second <= 0) memory().accessCounts.erase(it);
}

std::string pathList(const std::vector<std::string>& paths) {
    std::string out = "[";
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (i) out += ", ";
        out += "\"" + paths[i] + "\"";
    }
    return out + "]";
}

std::vector<std::string> volumeRoots() {
    {
        std::lock_guard lock(memory().mutex);
        if (memory().volumeRootsOverride) return *memory().volumeRootsOverride;
    }
    return platform::PlatformPaths::volumeRoots();
}

// The volume folder (root + first component) holding the path, when the path lies below one of
// the volume roots.
std::optional<std::string> volumeFolder(const std::string& path) {
    for (std::string root : volumeRoots()) {
        if (!root.ends_with('/')) root += '/';
        if (!path.starts_with(root) || path.size() == root.size()) continue;
        const std::size_t slash = path.find('/', root.size());
        return path.substr(0, slash);
    }
    return std::nullopt;
}

// A volume folder that is missing, or that is an empty mount point (same device as its parent).
bool isUnmounted(const std::string& folder) {
    struct stat own {}, parent {};
    if (::stat(folder.c_str(), &own) != 0) return true;
    const std::string parentPath = folder.substr(0, folder.rfind('/'));
    if (::stat(parentPath.empty() ? "/" : parentPath.c_str(), &parent) != 0) return false;
    return own.st_dev == parent.st_dev;
}

// Bookmark data: a keyed archive of {"path": text, "identity": bytes}.
Result<Data> makeBookmarkData(const std::string& path, const std::string& identity) {
    ArchiveValue::Dictionary record{{"identity", ArchiveValue(Data::fromString(identity))},
                                    {"path", ArchiveValue(path)}};
    return platform::KeyedArchiver::archivedData(ArchiveValue(std::move(record)), true);
}

struct BookmarkRecord {
    std::string path;
    std::string identity;
};

Result<BookmarkRecord> readBookmarkData(const Data& data) {
    platform::ArchiveLimits limits;
    limits.maxBytes = 64 * 1024;
    limits.maxDepth = 2;
    limits.maxValues = 8;
    auto root = platform::KeyedUnarchiver::unarchivedObject({ArchiveClass::dictionary, ArchiveClass::string, ArchiveClass::data},
                                                            data, limits);
    if (root.isFailure()) return root.error();
    const auto* dict = root.value().dictionaryValue();
    if (!dict) return WTF("bookmark data holds no record", 0);
    auto path = dict->find("path");
    auto identity = dict->find("identity");
    if (path == dict->end() || identity == dict->end() || !path->second.stringValue() || !identity->second.dataValue() ||
        !path->second.stringValue()->starts_with('/')) {
        return WTF("bookmark data holds no record", 0);
    }
    return BookmarkRecord{*path->second.stringValue(), identity->second.dataValue()->toString()};
}

Result<void> writeStoreFile(const std::string& path, const Data& data) {
    detail::StoreWriter writer;
    {
        std::lock_guard lock(memory().mutex);
        writer = memory().writer;
    }
    if (writer) return writer(path, data);
    return platform::FileOps::writeFileAtomically(path, data, 0600);
}

// The size is checked before reading: a file larger than an archive may be is refused without
// being read into memory first.
constexpr std::size_t maxStoreBytes = 8u << 20;

// The store's bytes as entries: a dictionary from file URL to data, nothing else. Only
// dictionaries, URLs and data may appear; the decoder bounds size and depth, so a crafted file
// fails here instead of taking the application down.
Result<std::vector<AccessBookmark>> decodeStore(const Data& bytes) {
    platform::ArchiveLimits limits;
    limits.maxBytes = maxStoreBytes;
    limits.maxDepth = 2;
    limits.maxValues = 100'000;
    auto root = platform::KeyedUnarchiver::unarchivedObject({ArchiveClass::dictionary, ArchiveClass::url, ArchiveClass::data},
                                                            bytes, limits);
    if (root.isFailure()) return root.error();
    const auto* dict = root.value().dictionaryValue();
    if (!dict) return WTF("not a dictionary from URL to bookmark data", 0);
    std::vector<AccessBookmark> out;
    out.reserve(dict->size());
    for (const auto& [key, value] : *dict) {
        auto url = URL::fromString(key);
        const Data* data = value.dataValue();
        if (!url || !url->isFileURL() || !data) return WTF("not a dictionary from URL to bookmark data", 0);
        out.emplace_back(*url, *data);
    }
    return out;
}

std::string legacyStorePath() {
    return URL::fileURLWithPath(platform::PlatformPaths::documents(), true).appendingPathComponent("Bookmarks.dict", false).path();
}

// The store Lumbra once kept in the person's Documents folder, when the file there is that store:
// a regular file that decodes as one and whose every entry is a bookmark record. Anything else of
// that name is the person's own (or cannot be told apart from it) and gives nothing.
std::optional<std::vector<AccessBookmark>> readLegacyStore(std::string* why = nullptr) {
    const std::string path = legacyStorePath();
    const auto leave = [&](std::string reason) -> std::optional<std::vector<AccessBookmark>> {
        if (why) *why = std::move(reason);
        return std::nullopt;
    };
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return leave({});
    if (!S_ISREG(st.st_mode)) return leave("it is not a regular file");
    auto bytes = platform::FileOps::readData(path, maxStoreBytes);
    if (bytes.isFailure()) return leave("it cannot be read: " + bytes.error().localizedDescription());
    auto entries = decodeStore(bytes.value());
    if (entries.isFailure()) return leave("it is not Lumbra's folder-access store");
    for (const auto& entry : entries.value()) {
        if (readBookmarkData(entry.data).isFailure()) return leave("it is not Lumbra's folder-access store");
    }
    return std::move(entries).value();
}

// Earlier versions kept the store in the person's Documents folder, which Lumbra watches, so the
// store showed as the person's newest file. Run under the store lock before every operation: a
// store found there is joined into the one in the data folder (an entry already there wins) and
// removed. Nothing else of the person's is touched. When the data folder cannot be written, the
// file stays where it is and readStore reads it from there, so no grant is lost.
void moveStoreOutOfDocuments() {
    const std::string legacy = legacyStorePath();
    const std::string store = AccessBookmark::storeURL().path();
    if (legacy == store) return;
    std::string why;
    auto old = readLegacyStore(&why);
    if (!old) {
        if (!why.empty()) logLine("Leaving " + legacy + " alone: " + why);
        return;
    }
    const auto fail = [&](const Error& error) {
        logLine("Could not move " + legacy + " to " + store + ": " + error.localizedDescription() +
                "; its grants are read from where it is");
    };
    auto current = AccessBookmark::readStore();
    if (current.isFailure()) return fail(current.error());
    std::vector<AccessBookmark> merged = std::move(current).value();
    for (auto& entry : *old) {
        const bool known = std::any_of(merged.begin(), merged.end(),
                                       [&](const AccessBookmark& b) { return b.url.path() == entry.url.path(); });
        if (!known) merged.push_back(std::move(entry));
    }
    if (auto written = AccessBookmark::writeStore(merged); written.isFailure()) return fail(written.error());
    if (auto removed = platform::FileOps::removeItem(legacy); removed.isFailure() && !platform::FileOps::isNoSuchFile(removed.error())) {
        logLine("Moved the grants of " + legacy + " to " + store + " but could not remove it: " +
                removed.error().localizedDescription());
        return;
    }
    logLine("Moved " + legacy + " to " + store + " (" + std::to_string(merged.size()) + " bookmarks)");
}

// The whole of append(url:), run under the store lock.
Result<void> appendLocked(const URL& url) {
    moveStoreOutOfDocuments();
    logLine("Appending bookmark for: " + url.path());
    auto read = AccessBookmark::readStore();
    if (read.isFailure()) {
        logLine("Failed to save bookmark: " + read.error().localizedDescription());
        return read.error();
    }
    auto created = AccessBookmark::createBookmark(url, std::move(read).value());
    if (created.isFailure()) {
        logLine("Failed to save bookmark: " + created.error().localizedDescription());
        return created.error();
    }
    auto written = AccessBookmark::writeStore(created.value());
    if (written.isFailure()) {
        logLine("Failed to save bookmark: " + written.error().localizedDescription());
        return written.error();
    }
    {
        std::lock_guard lock(memory().mutex);
        memory().all.push_back(url);
    }
    logLine("Successfully saved " + std::to_string(written.value().size()) + " bookmarks");
    return {};
}

// The store is unusable as it stands: keep it aside for inspection and start empty.
Result<std::vector<AccessBookmark>> setAsideUnreadableStore(const std::string& path, const Error& why) {
    auto moved = platform::FileOps::moveAsideCorrupt(path);
    if (moved.isFailure()) {
        logLine("Failed to load bookmarks: " + why.localizedDescription() + "; could not move it aside: " +
                moved.error().localizedDescription());
        return why;
    }
    logLine("Bookmarks.dict is unreadable (" + why.localizedDescription() + "); moved it aside to " + moved.value() +
            " and starting with no bookmarks");
    return std::vector<AccessBookmark>{};
}

}  // namespace

bool isSandboxAccessible(const URL& url) {
    return ::access(url.path().c_str(), R_OK) == 0;
}

bool isSandboxAccessibleWrite(const URL& url) {
    return ::access(url.path().c_str(), W_OK) == 0;
}

std::string AccessBookmark::description() const {
    return "AccessBookmark: " + url.path();
}

std::vector<URL> AccessBookmark::allBookmarks() {
    std::lock_guard lock(memory().mutex);
    return memory().all;
}

URL AccessBookmark::storeURL() {
    return URL::fileURLWithPath(platform::PlatformPaths::applicationSupport() + "/com.qendro.Lumbra/Bookmarks.dict", false);
}

Result<std::vector<AccessBookmark>> AccessBookmark::readStore() {
    const std::string path = storeURL().path();
    auto bytes = platform::FileOps::readData(path, maxStoreBytes);
    if (bytes.isFailure()) {
        if (platform::FileOps::isNoSuchFile(bytes.error())) {
            // Not moved out of Documents yet (the data folder refused the write): its grants hold.
            if (auto old = readLegacyStore()) return std::move(*old);
            return std::vector<AccessBookmark>{};
        }
        // Only an oversized file is set aside here. Any other read error (permissions, I/O, a
        // folder standing at the path) says nothing about the grants inside: the file stays as
        // it is and the caller reports the failure, so a passing error never loses them.
        if (bytes.error().is(platform::ErrorDomain::posix, EFBIG)) return setAsideUnreadableStore(path, bytes.error());
        return bytes.error();
    }
    auto entries = decodeStore(bytes.value());
    if (entries.isFailure()) return setAsideUnreadableStore(path, entries.error());
    return entries;
}

Result<std::vector<AccessBookmark>> AccessBookmark::writeStore(const std::vector<AccessBookmark>& bookmarks) {
    ArchiveValue::Dictionary root;
    for (const auto& bookmark : bookmarks) root[bookmark.url.absoluteString()] = ArchiveValue(bookmark.data);
    auto data = archived(ArchiveValue(std::move(root)), true);
    if (data.isFailure()) return data.error();
    auto written = writeStoreFile(storeURL().path(), data.value());
    if (written.isFailure()) return written.error();
    return bookmarks;
}

Result<std::vector<AccessBookmark>> AccessBookmark::createBookmark(const URL& url, std::vector<AccessBookmark> in) {
    // Every entry with the same path goes, so the file keeps one entry per path even when it was
    // edited by hand.
    std::erase_if(in, [&](const AccessBookmark& b) { return b.url.path() == url.path(); });
    auto identity = platform::FileOps::fileIdentity(url.path());
    if (identity.isFailure()) return identity.error();
    auto data = makeBookmarkData(url.path(), identity.value());
    if (data.isFailure()) return data.error();
    in.emplace_back(url, std::move(data).value());
    return in;
}

Result<AccessBookmark::Resolved> AccessBookmark::resolveBookmark(const Data& data) {
    auto fail = [](const Error& error) -> Result<Resolved> {
        logLine("resolveBookmark failed: " + error.localizedDescription());
        return error;
    };
    auto record = readBookmarkData(data);
    if (record.isFailure()) return fail(record.error());
    const std::string& path = record.value().path;
    auto identity = platform::FileOps::fileIdentity(path);
    if (identity.isFailure()) {
        const Error& error = identity.error();
        const bool missing = error.domain() == platform::ErrorDomain::posix && (error.code() == ENOENT || error.code() == ENOTDIR);
        if (missing) {
            if (auto volume = volumeFolder(path); volume && isUnmounted(*volume)) {
                return fail(Error::posix(ENOMEDIUM, "volume not mounted for " + path));
            }
            return fail(error);
        }
        // Permissions, I/O errors: nothing says the grant is gone.
        return fail(Error::posix(ENOMEDIUM, error.localizedDescription()).withUnderlying(error));
    }
    const bool stale = identity.value() != record.value().identity;
    const URL resolved = URL::fileURLWithPath(path);
    startAccessing(resolved);
    logLine(stale ? "Bookmark is stale but access granted: " + resolved.path() : "Access granted: " + resolved.path());
    return Resolved{resolved, stale};
}

bool AccessBookmark::isPassingFailure(const Error& error) {
    return error.domain() == platform::ErrorDomain::posix && error.code() == ENOMEDIUM;
}

void AccessBookmark::loadAndResolve() {
    std::lock_guard storeLock(storeMutex());
    moveStoreOutOfDocuments();
    logLine("Loading bookmarks from: " + storeURL().path());
    auto read = readStore();
    if (read.isFailure()) {
        logLine("Failed to load bookmarks: " + read.error().localizedDescription());
        return;
    }
    const auto& entries = read.value();
    logLine("Found " + std::to_string(entries.size()) + " bookmarks to resolve");

    std::vector<AccessBookmark> kept;  // everything but the grants that are gone for good
    std::vector<URL> resolvedNow;
    std::vector<URL> stale;
    std::vector<std::string> dropped;
    for (const auto& entry : entries) {
        auto resolved = resolveBookmark(entry.data);
        if (resolved.isSuccess()) {
            kept.push_back(entry);
            resolvedNow.push_back(entry.url);
            if (resolved.value().isStale) stale.push_back(resolved.value().url);
        } else if (isPassingFailure(resolved.error())) {
            kept.push_back(entry);
            logLine("Keeping bookmark for later: " + entry.url.path());
        } else {
            dropped.push_back(entry.url.path());
        }
    }
    {
        std::lock_guard lock(memory().mutex);
        memory().all = resolvedNow;
    }
    if (!dropped.empty()) {
        logLine("Dropping " + std::to_string(dropped.size()) + " unresolvable bookmark(s): " + pathList(dropped));
        auto written = writeStore(kept);
        if (written.isFailure()) logLine("Failed to drop bookmarks: " + written.error().localizedDescription());
    }
    for (const auto& url : stale) {
        logLine("Re-creating stale bookmark for: " + url.path());
        (void)appendLocked(url);
    }
    std::vector<std::string> paths;
    for (const auto& url : allBookmarks()) paths.push_back(url.path());
    logLine("All bookmarks loaded: " + pathList(paths));
}

Result<void> AccessBookmark::append(const URL& url) {
    std::lock_guard storeLock(storeMutex());
    return appendLocked(url);
}

Result<void> AccessBookmark::remove(const URL& url) {
    std::lock_guard storeLock(storeMutex());
    moveStoreOutOfDocuments();
    const std::string path = url.path();
    auto read = readStore();
    if (read.isFailure()) {
        logLine("remove: failed to rewrite Bookmarks.dict: " + read.error().localizedDescription());
        return read.error();
    }
    std::vector<AccessBookmark> remaining = std::move(read).value();
    std::erase_if(remaining, [&](const AccessBookmark& b) { return b.url.path() == path; });
    auto written = writeStore(remaining);
    if (written.isFailure()) {
        logLine("remove: failed to rewrite Bookmarks.dict: " + written.error().localizedDescription());
        return written.error();
    }
    std::optional<URL> accessed;
    {
        std::lock_guard lock(memory().mutex);
        auto& all = memory().all;
        for (const auto& u : all) {
            if (u.path() == path) {
                accessed = u;
                break;
            }
        }
        std::erase_if(all, [&](const URL& u) { return u.path() == path; });
    }
    if (accessed) stopAccessing(*accessed);
    logLine("remove: revoked " + url.lastPathComponent() + "; " + std::to_string(remaining.size()) + " bookmark(s) remain");
    return {};
}

Result<void> AccessBookmark::clearAll() {
    std::lock_guard storeLock(storeMutex());
    moveStoreOutOfDocuments();
    const std::string path = storeURL().path();
    const bool onDisk = exists(storeURL());
    if (onDisk) {
        auto removed = platform::FileOps::removeItem(path);
        if (removed.isFailure() && !platform::FileOps::isNoSuchFile(removed.error())) {
            logLine("clearAll: failed to delete Bookmarks.dict: " + removed.error().localizedDescription());
            return removed.error();
        }
    }
    std::vector<URL> all;
    {
        std::lock_guard lock(memory().mutex);
        all.swap(memory().all);
    }
    for (const auto& url : all) stopAccessing(url);
    logLine(onDisk ? "clearAll: revoked scopes and deleted Bookmarks.dict"
                   : "clearAll: revoked scopes (no Bookmarks.dict on disk)");
    return {};
}

namespace detail {

void resetAccessBookmarksForTesting() {
    std::lock_guard storeLock(storeMutex());
    std::lock_guard lock(memory().mutex);
    memory().all.clear();
    memory().accessCounts.clear();
}

int accessBookmarkAccessCount(const std::string& path) {
    std::lock_guard lock(memory().mutex);
    auto it = memory().accessCounts.find(path);
    return it == memory().accessCounts.end() ? 0 : it->second;
}

void setAccessBookmarkVolumeRootsForTesting(std::optional<std::vector<std::string>> roots) {
    std::lock_guard lock(memory().mutex);
    memory().volumeRootsOverride = std::move(roots);
}

void setAccessBookmarkWriterForTesting(StoreWriter writer) {
    std::lock_guard lock(memory().mutex);
    memory().writer = std::move(writer);
}

}  // namespace detail

}  // namespace divodizara
