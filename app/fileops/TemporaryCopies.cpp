#include "app/fileops/TemporaryCopies.h"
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

TemporaryCopies::Claim TemporaryCopies::claim(const std::string& folder) const {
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
        const std::string line = claim.path_ + "\n";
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
        char buffer[8192];
        const ssize_t got = ::read(fd, buffer, sizeof buffer - 1);
        std::string path = got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
        if (!path.empty() && path.back() == '\n') path.pop_back();
        // Only the name the record was made for, which no one else makes.
        const bool valid = !path.empty() && path[0] == '/' && leftovers::nameOf(path) == prefix + id;
        if (valid && !only.empty() && leftovers::parentOf(path) != only) {
            ::close(fd);
            continue;
        }
        const int e = valid ? leftovers::removeLeftover(path) : 0;
        if (e > 0) {
            ++swept.kept;
        } else {
            if (valid && e == 0) ++swept.removed;
            ::unlink(record.c_str());
        }
        ::close(fd);
    }
    return swept;
}

}  // namespace lumbra
