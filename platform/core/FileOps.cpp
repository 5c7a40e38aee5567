/*
 * Reads, writes, moves and removes files by path through Linux system calls, and turns errno
 * values into Error values that carry the path. An atomic write resolves a final link, creates a
 * missing folder, fills a uniquely named temporary file beside the target, syncs it and renames it
 * over the target; the cleanup recognises leftovers by the same name pattern. Moving a corrupt
 * file aside goes through the no-replace move, copying aside through the whole-file read and the
 * atomic write. The one piece of shared state is a mutex-guarded read failure that tests set. Code
 * here must take errno before another call can change it.
 */
#include "platform/core/FileOps.h"
#include "platform/core/RegularFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <random>

namespace platform::FileOps {

namespace {

Error failure(int err, std::string_view operation, const std::string& path) {
    return Error::posix(err, std::string(operation) + " " + path).withUserInfo(std::string(ErrorKey::filePath), path);
}

Error moveFailure(int err, const std::string& from, const std::string& to) {
    return Error::posix(err, "rename " + from + " -> " + to).withUserInfo(std::string(ErrorKey::filePath), from);
}

// Nanoseconds count forward from the second, also before 1970: -1 s and 500000000 ns give -0.5.
Date dateOf(std::int64_t seconds, std::uint32_t nanoseconds) {
    return Date::fromTimeIntervalSince1970(static_cast<double>(seconds) + nanoseconds / 1e9);
}

// Writes the lowest byte first whatever the machine's own byte order: 0x0102 in two bytes becomes
// 02 01.
void appendLE(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

FileType typeOf(unsigned mode) {
    switch (mode & S_IFMT) {
    case S_IFREG: return FileType::regular;
    case S_IFDIR: return FileType::directory;
    case S_IFLNK: return FileType::symbolicLink;
    default: return FileType::other;
    }
}

struct BirthTime {
    std::int64_t seconds;
    std::uint32_t nanoseconds;
};

// Gives 16 bytes without a birth time and 28 with one. The fixed widths keep the fields from
// running into each other, so two identities can be compared as plain strings. The device and
// inode must be filled in before this is called.
void fillIdentity(FileAttributes& a, std::optional<BirthTime> birth) {
    a.identity.clear();
    appendLE(a.identity, a.device, 8);
    appendLE(a.identity, a.inode, 8);
    if (birth) {
        appendLE(a.identity, static_cast<std::uint64_t>(birth->seconds), 8);
        appendLE(a.identity, birth->nanoseconds, 4);
    }
}

// For kernels or sandboxes without statx: the same facts without a birth time.
Result<FileAttributes> attributesByStat(const std::string& path, FollowLinks follow) {
    struct stat st {};
    int rc = follow == FollowLinks::yes ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (rc != 0) return failure(errno, "stat", path);
    FileAttributes a;
    a.size = static_cast<std::uint64_t>(st.st_size);
    a.type = typeOf(st.st_mode);
    a.mode = st.st_mode & 07777;
    a.uid = st.st_uid;
    a.gid = st.st_gid;
    a.linkCount = st.st_nlink;
    a.modificationDate = dateOf(st.st_mtim.tv_sec, static_cast<std::uint32_t>(st.st_mtim.tv_nsec));
    a.statusChangeDate = dateOf(st.st_ctim.tv_sec, static_cast<std::uint32_t>(st.st_ctim.tv_nsec));
    a.accessDate = dateOf(st.st_atim.tv_sec, static_cast<std::uint32_t>(st.st_atim.tv_nsec));
    a.device = st.st_dev;
    a.inode = st.st_ino;
    // No birth time is known here, so creationDate stays absent and the identity is the short
    // form.
    fillIdentity(a, std::nullopt);
    return a;
}

// Uses stat, so a link to a folder counts as a folder. A failure of any kind, such as a missing
// path or no permission, reads as false.
bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Works on the text alone: "a" gives ".", "/a" gives "/", and "/a/b" gives "/a". A trailing slash
// would make "/a/b/" its own parent "/a/b", so callers deal with that first.
std::string parentOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// write may take fewer bytes than offered, so the loop goes on from where it stopped: 10 bytes
// with 4 taken leaves 6. An interrupted call wrote nothing and is repeated from the same place.
// Empty input makes no call and succeeds.
Result<void> writeAll(int fd, std::string_view bytes, const std::string& path) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failure(errno, "write", path);
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return {};
}

std::string timeStamp(Date date) {
    // floor keeps times before 1970 in the right second: -0.5 becomes -1, which prints as
    // 19691231-235959, while a bare cast would give 0.
    std::time_t t = static_cast<std::time_t>(std::floor(date.timeIntervalSince1970()));
    struct tm parts {};
    ::gmtime_r(&t, &parts);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &parts);
    return buf;
}

}  // namespace

Result<FileAttributes> attributes(const std::string& path, FollowLinks follow) {
    struct statx stx {};
    int flags = AT_STATX_SYNC_AS_STAT | (follow == FollowLinks::no ? AT_SYMLINK_NOFOLLOW : 0);
    if (::statx(AT_FDCWD, path.c_str(), flags, STATX_BASIC_STATS | STATX_BTIME, &stx) != 0) {
        int err = errno;
        // These two codes mean that statx itself is missing or barred, not that the path is bad,
        // so plain stat gets a try. Other codes describe the path and are reported.
        if (err == ENOSYS || err == EPERM) return attributesByStat(path, follow);
        return failure(err, "statx", path);
    }
    FileAttributes a;
    a.size = stx.stx_size;
    a.type = typeOf(stx.stx_mode);
    a.mode = stx.stx_mode & 07777;
    a.uid = stx.stx_uid;
    a.gid = stx.stx_gid;
    a.linkCount = stx.stx_nlink;
    a.modificationDate = dateOf(stx.stx_mtime.tv_sec, stx.stx_mtime.tv_nsec);
    a.statusChangeDate = dateOf(stx.stx_ctime.tv_sec, stx.stx_ctime.tv_nsec);
    a.accessDate = dateOf(stx.stx_atime.tv_sec, stx.stx_atime.tv_nsec);
    std::optional<BirthTime> birth;
    // The kernel sets this bit only when it really filled in the birth time; without the check, a
    // zeroed field would pass for a date in 1970.
    if (stx.stx_mask & STATX_BTIME) {
        birth = BirthTime{stx.stx_btime.tv_sec, stx.stx_btime.tv_nsec};
        a.creationDate = dateOf(birth->seconds, birth->nanoseconds);
    }
    // statx gives the device in two halves. Joining them yields the same number that stat reports,
    // so both ways of reading attributes agree on the device.
    a.device = makedev(stx.stx_dev_major, stx.stx_dev_minor);
    a.inode = stx.stx_ino;
    fillIdentity(a, birth);
    return a;
}

Result<std::string> fileIdentity(const std::string& path) {
    return attributes(path).map([](const FileAttributes& a) { return a.identity; });
}

Result<std::optional<std::string>> readXattr(const std::string& path, const std::string& name) {
    // The value can change size between the two calls; ERANGE means "ask again".
    for (int attempt = 0; attempt < 8; ++attempt) {
        ssize_t size = ::getxattr(path.c_str(), name.c_str(), nullptr, 0);
        if (size < 0) {
            int err = errno;
            if (err == ENODATA || err == ENOTSUP) return std::optional<std::string>();
            return failure(err, "getxattr " + name, path);
        }
        std::string value(static_cast<size_t>(size), '\0');
        // A second call with a zero-length buffer would ask for the size again instead of copying,
        // so an empty value is returned here. It is present but empty, which differs from the
        // absent result.
        if (size == 0) return std::optional<std::string>(value);
        ssize_t got = ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
        if (got < 0) {
            int err = errno;
            // The value grew after its size was asked. The next round asks for the new size, and
            // after eight such rounds the read fails with ERANGE.
            if (err == ERANGE) continue;
            if (err == ENODATA || err == ENOTSUP) return std::optional<std::string>();
            return failure(err, "getxattr " + name, path);
        }
        // The value may have shrunk between the calls; got is the true length, and the rest of the
        // buffer is only filler.
        value.resize(static_cast<size_t>(got));
        return std::optional<std::string>(std::move(value));
    }
    return failure(ERANGE, "getxattr " + name, path);
}

Result<void> writeXattr(const std::string& path, const std::string& name, std::string_view value) {
    // Flags of 0 create the attribute or replace its present value.
    if (::setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) != 0)
        return failure(errno, "setxattr " + name, path);
    return {};
}

Result<void> removeXattr(const std::string& path, const std::string& name) {
    if (::removexattr(path.c_str(), name.c_str()) != 0) {
        int err = errno;
        if (err == ENODATA) return {};
        return failure(err, "removexattr " + name, path);
    }
    return {};
}

namespace detail {
Result<void> moveNoReplaceWithoutRenameat2(const std::string& from, const std::string& to) {
    struct stat st {};
    // lstat looks at the item itself, so a symbolic link is moved as a link, even when it points
    // to a folder.
    if (::lstat(from.c_str(), &st) != 0) return failure(errno, "rename", from);
    if (!S_ISDIR(st.st_mode)) {
        // For a moment both names exist for the same file. Contents are never copied, and link
        // refuses with EEXIST if the new name is taken.
        if (::link(from.c_str(), to.c_str()) == 0) {
            if (::unlink(from.c_str()) != 0) {
                int err = errno;
                ::unlink(to.c_str());  // leave things as they were
                return failure(err, "rename", from);
            }
            return {};
        }
        int err = errno;
        // These codes say that a hard link is impossible here, so the check and rename below take
        // over. Others, EEXIST among them, are the answer to the caller.
        if (err != EPERM && err != ENOTSUP && err != EMLINK) return moveFailure(err, from, to);
    }
    // Folders, and file systems without hard links: check, then rename. Another process could
    // create the target in between; nothing better is available there.
    if (::lstat(to.c_str(), &st) == 0) return moveFailure(EEXIST, from, to);
    // Only ENOENT shows that the target name is free. After another error, such as a folder that
    // may not be searched, renaming could replace something unseen.
    if (errno != ENOENT) return failure(errno, "rename", to);
    if (::rename(from.c_str(), to.c_str()) != 0) return moveFailure(errno, from, to);
    return {};
}
}  // namespace detail

Result<void> moveNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    int err = errno;
    // The flag or the call is not supported. Moving a folder into itself gives EINVAL as well, and
    // then the rename in the fallback reports the same code again.
    if (err == EINVAL || err == ENOSYS || err == ENOTSUP) return detail::moveNoReplaceWithoutRenameat2(from, to);
    return moveFailure(err, from, to);
}

namespace detail {
Result<std::string> resolveFinalLink(const std::string& start) {
    std::string path = start;
    // Up to 40 links are followed, and the extra round examines what the fortieth led to. If that
    // is still a link, the loop ends in ELOOP.
    for (int hops = 0; hops <= 40; ++hops) {
        struct stat st {};
        // Anything that is not a link ends the search, and so does a path that cannot be examined.
        // A missing file therefore comes back as its own path, which lets a dangling link yield
        // the place where its target belongs.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0) return failure(errno, "readlink", path);
        // readlink cuts long targets without an error, so a completely filled buffer may hold only
        // part of one.
        if (static_cast<size_t>(n) >= target.size()) return failure(ENAMETOOLONG, "readlink", path);
        target.resize(static_cast<size_t>(n));
        if (target.empty()) return failure(ENOENT, "readlink", path);
        // A relative target starts at the folder of the link: "/home/u/conf" pointing to
        // "dot/conf" becomes "/home/u/dot/conf".
        path = target.front() == '/' ? target : parentOf(path) + "/" + target;
    }
    return failure(ELOOP, "resolve", start);
}
}  // namespace detail

Result<void> writeFileAtomically(const std::string& requested, std::string_view bytes, mode_t mode) {
    // Such a path names no file, so it is refused before anything is created.
    if (requested.empty() || requested.back() == '/') return failure(EISDIR, "write", requested);
    auto resolved = detail::resolveFinalLink(requested);
    if (!resolved) return resolved.error();
    const std::string& path = resolved.value();
    const std::string folder = parentOf(path);
    if (!isDirectory(folder)) {
        if (auto made = createDirectories(folder, 0700); !made) return made.error();
    }

    // A hidden temporary name in the same folder, so the rename stays on one file system. The
    // name part is shortened so the temporary name fits where the final name fits.
    std::string name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    // The dot, 200 bytes, ".tmp-" and six random characters make 212 bytes, under the usual limit
    // of 255 for a name. removeStaleTemporaries must cut at the same length or it will not
    // recognise the files.
    if (name.size() > 200) name.resize(200);
    std::string temp = folder + "/." + name + ".tmp-XXXXXX";
    auto created = createUniqueFile(temp);
    if (!created) return failure(created.error().code(), "create temporary file for", path);
    int fd = created.value();

    // Used for failures between the creation of the temporary file and the rename. The error is
    // built as the argument, so errno is read before close and unlink can change it.
    auto discard = [&](Error error) -> Result<void> {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        return error;
    };
    // Unlike the mode given to open, fchmod ignores the umask, so the file gets exactly the
    // requested bits. It comes before the contents are written.
    if (::fchmod(fd, mode) != 0) return discard(failure(errno, "chmod", temp));
    if (auto written = writeAll(fd, bytes, temp); !written) return discard(written.error());
    // The contents must reach the disk before the rename does; otherwise a crash could leave the
    // final name on an empty or partial file.
    if (::fsync(fd) != 0) return discard(failure(errno, "fsync", temp));
    int closing = ::close(fd);
    // Linux gives up the descriptor even when close reports an error. Closing it again in discard
    // could hit a file that another thread has just opened under the same number.
    fd = -1;
    if (closing != 0) return discard(failure(errno, "close", temp));
    if (::rename(temp.c_str(), path.c_str()) != 0) return discard(failure(errno, "rename", path));

    // Make the rename itself durable. Some file systems cannot sync a folder (EINVAL); the file
    // is in place either way, so only a real I/O failure is reported.
    int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        int rc = ::fsync(dirFd);
        int err = errno;
        ::close(dirFd);
        if (rc != 0 && err == EIO) return failure(err, "fsync", folder);
    }
    return {};
}

Result<void> writeFileAtomically(const std::string& path, const Data& data, mode_t mode) {
    return writeFileAtomically(path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), mode);
}

Result<std::string> readFile(const std::string& path) { return readFile(path, SIZE_MAX); }

namespace {
struct ReadFailure {
    std::mutex mutex;
    std::string path;
    int err = 0;
};
// Lets ordinary reads skip the mutex while no failure is set.
std::atomic<bool> g_readFailureSet{false};
ReadFailure& readFailure() {
    // The object is never destroyed, so reads that run while the program exits can still use it.
    static auto* failure = new ReadFailure();
    return *failure;
}
int injectedReadFailure(const std::string& path) {
    if (!g_readFailureSet.load(std::memory_order_acquire)) return 0;
    auto& f = readFailure();
    std::lock_guard lock(f.mutex);
    // The texts must match exactly; another spelling of the same path reads normally.
    return f.path == path ? f.err : 0;
}
}  // namespace

void detail::failReadsForTesting(const std::string& path, int err) {
    auto& f = readFailure();
    std::lock_guard lock(f.mutex);
    f.path = err ? path : std::string();
    f.err = err;
    g_readFailureSet.store(err != 0, std::memory_order_release);
}

Result<std::string> readFile(const std::string& path, std::size_t maxBytes) {
    if (int err = injectedReadFailure(path)) return failure(err, "read", path);
    struct stat st {};
    int fd = openRegularFile(path.c_str(), &st);
    if (fd < 0) return failure(errno, "open", path);
    std::string out;
    // A size of 0 does not prove the file empty: files under /proc report 0 and still have
    // contents. The loop below therefore reads in either case, and the size serves for the early
    // refusal and the reservation.
    if (st.st_size > 0) {
        if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
            ::close(fd);
            return failure(EFBIG, "read", path);
        }
        out.reserve(static_cast<size_t>(st.st_size));
    }
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            return failure(err, "read", path);
        }
        if (n == 0) break;
        // out never exceeds maxBytes, so the subtraction cannot wrap. With a limit of 100000, a
        // first read of 65536 leaves 34464, and a second of 40000 fails.
        if (static_cast<size_t>(n) > maxBytes - out.size()) {
            ::close(fd);
            return failure(EFBIG, "read", path);
        }
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

Result<Data> readData(const std::string& path) { return readData(path, SIZE_MAX); }

Result<Data> readData(const std::string& path, std::size_t maxBytes) {
    return readFile(path, maxBytes).map([](const std::string& bytes) { return Data(bytes.data(), bytes.size()); });
}

Result<int> createUniqueFile(std::string& pathTemplate) {
    static constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr std::size_t randomLength = 6;
    // The length is tested first because the subtraction would wrap for a shorter text.
    if (pathTemplate.size() < randomLength ||
        pathTemplate.compare(pathTemplate.size() - randomLength, randomLength, "XXXXXX") != 0)
        return failure(EINVAL, "create unique file", pathTemplate);
    const std::size_t at = pathTemplate.size() - randomLength;
    // 62^6 names: a clash is rare, a run of them means something else is wrong.
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[randomLength];
        std::size_t done = 0;
        // getrandom may deliver fewer bytes than asked or be interrupted; the loop asks for what
        // is still lacking.
        while (done < randomLength) {
            const ssize_t n = ::getrandom(random + done, randomLength - done, 0);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else if (n < 0 && errno != EINTR) {
                // No kernel entropy call: the library's source rather than a failure.
                std::random_device device;
                for (; done < randomLength; ++done) random[done] = static_cast<unsigned char>(device());
            }
        }
        // Each byte picks one of 62 characters: 200 % 62 is 14, the letter O. The six places are
        // overwritten on each attempt, so the placeholder is needed only at the start.
        for (std::size_t i = 0; i < randomLength; ++i) pathTemplate[at + i] = letters[random[i] % letters.size()];
        // O_EXCL makes the check and the creation one step, and it refuses a link at that name,
        // even a dangling one.
        const int fd = ::open(pathTemplate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) return fd;
        if (errno != EEXIST) return failure(errno, "create", pathTemplate);
    }
    return failure(EEXIST, "create unique file", pathTemplate);
}

std::size_t removeStaleTemporaries(const std::string& path, double olderThanSeconds) {
    const std::string folder = parentOf(path);
    std::string name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    if (name.size() > 200) name.resize(200);  // as writeFileAtomically shortens it
    const std::string prefix = "." + name + ".tmp-";
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::size_t removed = 0;
    std::error_code ec;
    // The error_code forms do not throw. A folder that cannot be opened or read further ends the
    // loop, and the count so far is returned.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        // The exact length keeps similar names out: for "a.json" the prefix has 12 bytes, so an
        // entry must have 18.
        if (entry.size() != prefix.size() + 6 || entry.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string full = folder + "/" + entry;
        struct stat st {};
        if (::lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        // The nanosecond part may be negative: 100.1 s less 40.6 s is 60 - 0.5, or 59.5, which a
        // limit of 60 keeps. A file dated in the future has a negative age and is kept too.
        const double age = static_cast<double>(now.tv_sec - st.st_mtim.tv_sec) + (now.tv_nsec - st.st_mtim.tv_nsec) / 1e9;
        if (age <= olderThanSeconds) continue;
        if (::unlink(full.c_str()) == 0) ++removed;
    }
    return removed;
}

Result<void> createDirectories(const std::string& rawPath, mode_t mode) {
    std::string path = rawPath;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path.empty()) return failure(ENOENT, "mkdir", rawPath);
    // The deepest folder is tried first, and parents are made only after ENOENT. For "/a/b/c" with
    // just "/a" present, the recursion makes "/a/b" and the second mkdir makes "c".
    if (::mkdir(path.c_str(), mode) == 0) return {};
    int err = errno;
    if (err == EEXIST) {
        if (isDirectory(path)) return {};
        return failure(EEXIST, "mkdir", path);
    }
    if (err != ENOENT) return failure(err, "mkdir", path);
    std::string parent = parentOf(path);
    // Ends the recursion: the root and the current folder cannot be created, so the ENOENT stands.
    if (parent == path || parent == "." || parent == "/") return failure(err, "mkdir", path);
    if (auto made = createDirectories(parent, mode); !made) return made;
    if (::mkdir(path.c_str(), mode) != 0) {
        err = errno;
        if (err == EEXIST && isDirectory(path)) return {};  // made by someone else meanwhile
        return failure(err, "mkdir", path);
    }
    return {};
}

Result<void> removeItem(const std::string& path) {
    struct stat st {};
    // remove_all treats a missing path as success, so this check is what gives callers their
    // ENOENT.
    if (::lstat(path.c_str(), &st) != 0) return failure(errno, "remove", path);
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    if (ec) return failure(ec.value(), "remove", path);
    return {};
}

bool isNoSuchFile(const Error& error) { return error.is(ErrorDomain::posix, ENOENT); }

Result<std::string> moveAsideCorrupt(const std::string& requested) {
    auto resolved = detail::resolveFinalLink(requested);
    if (!resolved) return resolved.error();
    const std::string& path = resolved.value();
    const std::string base = path + ".corrupt-" + timeStamp(Date::now());
    for (int n = 1; n <= 100; ++n) {
        std::string target = n == 1 ? base : base + "-" + std::to_string(n);
        // The move itself refuses a taken name, so no separate check is needed. The names tried
        // are the base, then "-2", "-3" and so on up to "-100".
        auto moved = moveNoReplace(path, target);
        if (moved) return target;
        if (!moved.error().is(ErrorDomain::posix, EEXIST)) return moved.error();
    }
    return failure(EEXIST, "rename", base);
}

Result<std::string> copyAside(const std::string& path, const std::string& label) {
    auto bytes = readFile(path);
    if (!bytes) return bytes.error();
    const std::string base = path + "." + label + "-" + timeStamp(Date::now());
    for (int n = 1; n <= 100; ++n) {
        std::string target = n == 1 ? base : base + "-" + std::to_string(n);
        struct stat st;
        // The atomic write would replace an existing file, so a taken name is skipped beforehand.
        // lstat also notices a dangling link, which the write would otherwise follow.
        if (::lstat(target.c_str(), &st) == 0) continue;
        auto written = writeFileAtomically(target, bytes.value(), 0600);
        if (!written) return written.error();
        return target;
    }
    return failure(EEXIST, "copy", base);
}

}  // namespace platform::FileOps
