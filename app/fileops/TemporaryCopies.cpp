#include "app/fileops/TemporaryCopies.h"
#include "app/fileops/FileChunkedCopier.h"
#include "app/fileops/PathText.h"

#include "platform/core/FileOps.h"
#include "platform/core/PlatformPaths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace lumbra {

namespace leftovers {
namespace {

constexpr const char* unfinished = ".new";

using pathtext::parentOf;
using pathtext::trimmed;
// The last component as written: a recorded name with a trailing slash is no name of ours.
std::string nameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string token() {
    std::uint64_t value = 0;
    if (::getrandom(&value, sizeof value, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof value))
        value = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                (reinterpret_cast<std::uintptr_t>(&value) << 16);
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Empties the folder `fd` (closed here), a temporary copy of ours or a folder inside one: opened
// to this user first (a read-only folder of the copy keeps its entries otherwise), links removed,
// never followed, and nothing removed on another drive (nothing of ours is mounted inside it).
int emptyFolder(int fd, dev_t device) {
    (void)::fchmod(fd, 0700);
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int e = errno;
        ::close(fd);
        return e;
    }
    std::vector<std::string> names;
    while (const dirent* d = ::readdir(dir))
        if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0) names.emplace_back(d->d_name);
    int first = 0;
    for (const auto& name : names) {
        struct stat st {};
        int e = ::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
        if (!e && S_ISDIR(st.st_mode)) {
            if (st.st_dev != device) {
                e = EBUSY;
            } else {
                const int inner = ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                e = inner < 0 ? errno : emptyFolder(inner, device);
            }
        }
        if (!e && ::unlinkat(::dirfd(dir), name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0) e = errno;
        if (e == ENOENT) e = 0;
        if (e && !first) first = e;
    }
    ::closedir(dir);
    return first;
}

// Removes what is left at a claimed temporary name: 0 once nothing is there, else why it stays.
// Only what this user made there goes: another user's item at the name is no leftover of ours
// (-1: it stays, and the record, which names nothing of ours now, goes).
int removeLeftover(const std::string& path) {
    const int parent = ::open(parentOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // A folder that is not there now (a drive that is not mounted) may come back with it.
    if (parent < 0) return errno;
    const std::string name = nameOf(path);
    struct stat st {};
    int e = ::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
    if (e == ENOENT) {
        ::close(parent);
        return 0;
    }
    if (!e && st.st_uid != ::geteuid()) {
        ::close(parent);
        return -1;
    }
    if (!e && S_ISDIR(st.st_mode)) {
        const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        e = fd < 0 ? errno : emptyFolder(fd, st.st_dev);
    }
    if (!e && ::unlinkat(parent, name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT) e = errno;
    ::close(parent);
    return e;
}

// A record's fields: the temporary path, then (since records name their originals) the original's
// path, its identity and the name the copy is to get, each ended by a NUL, which no path holds. A
// record of an earlier version is the path alone, ended by a newline.
struct Record {
    std::string path;
    std::string original;
    ItemIdentity identity;
    std::string name;
    bool namesOriginal = false;
};

std::string recordText(const std::string& path, const TemporaryCopies::Original& original) {
    std::string text = path;
    text += '\0';
    text += original.path;
    text += '\0';
    text += original.identity.text();
    text += '\0';
    text += original.name;
    text += '\0';
    return text;
}

Record readRecord(int fd) {
    std::string text;
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || text.size() > (64u << 10)) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    Record record;
    if (text.find('\0') == std::string::npos) {
        if (!text.empty() && text.back() == '\n') text.pop_back();
        record.path = text;
        return record;
    }
    std::vector<std::string> fields;
    for (std::size_t at = 0; at < text.size();) {
        const auto end = text.find('\0', at);
        if (end == std::string::npos) break;
        fields.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    if (fields.empty()) return record;
    record.path = fields[0];
    if (fields.size() < 4) return record;
    record.original = fields[1];
    record.identity = ItemIdentity::fromText(fields[2]);
    record.name = fields[3];
    // A name of one component, and an original given in full: else nothing says where the item was.
    record.namesOriginal = !record.original.empty() && record.original[0] == '/' && !record.name.empty() &&
                           record.name.find('/') == std::string::npos && record.name != "." && record.name != "..";
    return record;
}

bool present(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Whether the leftover at `path` is this user's, so that it is ours to remove or to place: 0 when
// it is, -1 when something else is there (another user's), or the errno of the look (ENOENT:
// nothing is there).
int ownLeftover(const std::string& path) {
    // (The record's path is checked to end in its own temporary name before this is asked.)
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno;
    return st.st_uid == ::geteuid() ? 0 : -1;
}

}  // namespace
}  // namespace leftovers

TemporaryCopies::TemporaryCopies(std::string registry)
    : registry_(registry.empty() ? platform::PlatformPaths::applicationSupport() + "/Lumbra/Temporary copies"
                                 : leftovers::trimmed(std::move(registry))) {}

TemporaryCopies::Claim::Claim(Claim&& other) noexcept
    : path_(std::move(other.path_)), record_(std::move(other.record_)), fd_(std::exchange(other.fd_, -1)) {}

TemporaryCopies::Claim& TemporaryCopies::Claim::operator=(Claim&& other) noexcept {
    if (this != &other) {
        release();
        path_ = std::move(other.path_);
        record_ = std::move(other.record_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void TemporaryCopies::Claim::release() {
    if (fd_ < 0) return;
    struct stat st {};
    if (::lstat(path_.c_str(), &st) != 0 && errno == ENOENT) ::unlink(record_.c_str());
    // Closing lets the lock go: from here on a sweep may take away what stayed.
    ::close(fd_);
    fd_ = -1;
}

void TemporaryCopies::Claim::forget() {
    if (fd_ < 0) return;
    ::unlink(record_.c_str());
    ::close(fd_);
    fd_ = -1;
}

std::string TemporaryCopies::placeBeside(const std::string& copy, const std::string& folder, const std::string& name,
                                         int* error) {
    int e = EEXIST;
    std::string at;
    for (int n = 0; n <= 100000 && e == EEXIST; ++n) {
        at = leftovers::trimmed(folder) + "/" + FileChunkedCopier::candidateName(name, n);
        auto placed = platform::FileOps::moveNoReplace(copy, at);
        e = placed ? 0 : placed.error().code();
    }
    if (error) *error = e;
    return e ? std::string() : at;
}

TemporaryCopies::Claim TemporaryCopies::claim(const std::string& folder, const Original& original) const {
    Claim claim;
    const std::string pid = std::to_string(::getpid());
    for (int attempt = 0; attempt < 4; ++attempt) {
        const std::string id = pid + "-" + leftovers::token();
        claim.path_ = leftovers::trimmed(folder) + "/" + prefix + id;
        if (attempt == 0 && !platform::FileOps::createDirectories(registry_)) return claim;
        // Written and locked under an unfinished name, so a sweep never finds a record that names
        // no path yet or that no step holds; only then is it given its own name.
        const std::string record = registry_ + "/" + id;
        const std::string draft = record + leftovers::unfinished;
        const int fd = ::open(draft.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return claim;
        }
        const std::string line = leftovers::recordText(claim.path_, original);
        const bool written = ::flock(fd, LOCK_EX) == 0 &&
                             ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        // A sweep that came between the create and the lock took the draft for a claim that died:
        // this one starts again under a new name.
        if (written && ::rename(draft.c_str(), record.c_str()) == 0) {
            claim.record_ = record;
            claim.fd_ = fd;
            return claim;
        }
        ::unlink(draft.c_str());
        ::close(fd);
        if (!written) return claim;
    }
    return claim;
}

TemporaryCopies::Swept TemporaryCopies::sweep(const std::string& folder) const {
    Swept swept;
    DIR* dir = ::opendir(registry_.c_str());
    if (!dir) return swept;
    std::vector<std::string> records;
    while (const dirent* d = ::readdir(dir))
        if (d->d_name[0] != '.') records.emplace_back(d->d_name);
    ::closedir(dir);
    const std::string only = folder.empty() ? std::string() : leftovers::trimmed(folder);
    for (const auto& id : records) {
        const std::string record = registry_ + "/" + id;
        const int fd = ::open(record.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        // Held by a running step (in this process or another): its copy is no leftover.
        struct stat held {}, listed {};
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &held) != 0 || ::lstat(record.c_str(), &listed) != 0 ||
            held.st_ino != listed.st_ino || held.st_dev != listed.st_dev || !S_ISREG(held.st_mode)) {
            ::close(fd);
            continue;
        }
        // A claim that ended before it was recorded made nothing under its name.
        if (leftovers::endsWith(id, leftovers::unfinished)) {
            ::unlink(record.c_str());
            ::close(fd);
            continue;
        }
        const leftovers::Record read = leftovers::readRecord(fd);
        const std::string& path = read.path;
        // Only the name the record was made for, which no one else makes.
        const bool valid = !path.empty() && path[0] == '/' && leftovers::nameOf(path) == prefix + id;
        if (valid && !only.empty() && leftovers::parentOf(path) != only) {
            ::close(fd);
            continue;
        }
        // The leftover is a spare copy only while its original is still the item it was made of,
        // in place. Else it may be all that is left of the item: it is kept, under the name it was
        // to get when the record says which, where it is when it does not.
        const bool spare = read.namesOriginal && ItemIdentity::at(read.original).sameItem(read.identity);
        int e = 0;
        if (valid && spare) {
            e = leftovers::removeLeftover(path);
            if (e == 0) ++swept.removed;
        } else if (valid) {
            const int own = leftovers::ownLeftover(path);
            if (own == ENOENT) {
                // Nothing there: settled, unless its folder is not there now (a drive that is not
                // mounted), which may come back with it.
                e = leftovers::present(leftovers::parentOf(path)) ? 0 : ENOENT;
            } else if (own != 0) {
                // Another user's item (-1: the record names nothing of ours), or out of sight.
                e = own;
            } else if (read.namesOriginal) {
                const std::string at = placeBeside(path, leftovers::parentOf(path), read.name, &e);
                if (!e) swept.recovered.push_back({read.original, at});
            } else {
                swept.recovered.push_back({read.original, path});
            }
        }
        if (e > 0) {
            ++swept.kept;
        } else {
            ::unlink(record.c_str());
        }
        ::close(fd);
    }
    return swept;
}

}  // namespace lumbra
