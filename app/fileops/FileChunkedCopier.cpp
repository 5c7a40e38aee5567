#include "app/fileops/FileChunkedCopier.h"

#include "app/fileops/DropProgressTracker.h"
#include "app/fileops/ItemIdentity.h"
#include "app/fileops/TemporaryCopies.h"
#include "app/fileops/PathText.h"

#include "platform/core/FileOps.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

namespace lumbra {

namespace {

using platform::URL;

using pathtext::lastComponent;
using pathtext::parentOf;
using pathtext::trimmed;

// Whether `folder` is the item `root` or lies inside it, judged by file identity on the resolved
// path: a target reached through a symbolic link or another mount of the same folder counts too.
bool isSameOrInside(const std::string& folder, const struct stat& root) {
    char* resolved = ::realpath(folder.c_str(), nullptr);
    if (!resolved) return false;
    std::string at = resolved;
    std::free(resolved);
    for (;;) {
        struct stat st {};
        if (::stat(at.c_str(), &st) == 0 && st.st_dev == root.st_dev && st.st_ino == root.st_ino) return true;
        if (at == "/") return false;
        at = parentOf(at);
    }
}

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

std::string identityOf(const std::string& path) {
    auto attributes = platform::FileOps::attributes(path, platform::FileOps::FollowLinks::no);
    return attributes ? attributes.value().identity : std::string();
}

// Whether a failure to set an attribute is the target refusing to keep it at all: no support for
// "user." attributes, no room for them, a name or value too large for it. Any other failure (an
// I/O error, a refusal by a security module) is a failure of the copy, not a loss to tell of.
bool targetRefuses(int code) {
    return code == ENOTSUP || code == ENOSPC || code == EDQUOT || code == E2BIG || code == ERANGE;
}

// The attributes a copy did not get: the names the target refused, or the failure that ended it.
struct AttributesKept {
    std::vector<std::string> refused;
    int failure = 0;
};

// Copies the "user." extended attributes (the download origin and the like); others belong to
// the system or the security modules and are not ours to copy. `to` must still be writable: the
// kernel asks write permission of the file for "user." attributes, so a read-only copy gets its
// mode only after them. `refuse` is the test seam, answering an errno to fail with or 0.
AttributesKept copyUserXattrs(int from, int to, const std::function<int()>& refuse) {
    AttributesKept kept;
    std::vector<char> names(4096);
    ssize_t length = ::flistxattr(from, names.data(), names.size());
    if (length < 0 && errno == ERANGE) {
        length = ::flistxattr(from, nullptr, 0);
        if (length <= 0) return kept;
        names.resize(static_cast<std::size_t>(length));
        length = ::flistxattr(from, names.data(), names.size());
    }
    if (length <= 0) return kept;
    for (ssize_t at = 0; at < length;) {
        const char* name = names.data() + at;
        at += static_cast<ssize_t>(std::strlen(name)) + 1;
        if (std::strncmp(name, "user.", 5) != 0) continue;
        const ssize_t size = ::fgetxattr(from, name, nullptr, 0);
        if (size < 0) continue;
        std::vector<char> value(static_cast<std::size_t>(size) + 1);
        const ssize_t got = ::fgetxattr(from, name, value.data(), value.size());
        if (got < 0) continue;
        int e = refuse();
        if (!e && ::fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0) != 0) e = errno;
        if (!e) continue;
        if (!targetRefuses(e)) {
            kept.failure = e;
            return kept;
        }
        kept.refused.emplace_back(name);
    }
    return kept;
}

// A failure told in words of its own (the system's text for the code would only confuse).
platform::Error failure(int code, const std::string& text) {
    return platform::Error(std::string(platform::ErrorDomain::posix), code, text);
}

platform::Error stepError(int code, const std::string& what, const std::string& item, const std::string& folder) {
    return platform::Error::posix(code, what + " \"" + lastComponent(item) + "\" into \"" + lastComponent(folder) + "\"");
}

// A moved item whose original stays: said from where it stays, not where its copy went.
platform::Error notRemovedError(int code, const std::string& source, const std::string& why = {}) {
    return failure(code, "Could not remove the original of \"" + lastComponent(source) + "\" from \"" +
                             lastComponent(parentOf(source)) + "\" (" + (why.empty() ? std::strerror(code) : why) +
                             "); it stayed whole, beside its copy");
}

// Whether this process holds the capability in its effective set (root usually does; a service
// or a container may not).
bool hasEffectiveCapability(int capability) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    return (data[capability / 32].effective & (1u << (capability % 32))) != 0;
}

}  // namespace

// One thing a run copied: where it came from, what it was when its copy started, and the copy.
struct FileChunkedCopier::Entry {
    std::string from;
    std::string to;
    int parent = -1;  // the enclosing folder's entry in the item's list; -1 for the item itself
    struct stat source {};
    dev_t copyDevice = 0;
    ino_t copyInode = 0;
};

struct FileChunkedCopier::Run {
    std::string folder;
    std::string item;  // the top-level source being copied
    URL itemURL;       // ... as the caller named it
    bool sameVolume = false;
    std::int64_t done = 0;
    std::int64_t total = 0;
    int error = 0;
    // The source (the item or an entry of it) that could not be read, when that is what failed.
    std::string unreadable;
    RunResult* result = nullptr;
    DropProgressTracker* tracker = nullptr;
    // What the current item's copy made, parents before their children.
    std::vector<Entry> entries;
    int parent = -1;
    // Set when a source was not the same at the end of its copy as at its start.
    bool changed = false;
    // A drop's copy is made under a temporary name (`temporaryTop`); the test seams are told the
    // path it is to get (`shownTop`), as a drop made its copy there directly.
    std::string temporaryTop;
    std::string shownTop;
    std::string seamPath(const std::string& to) const {
        if (temporaryTop.empty() || to.compare(0, temporaryTop.size(), temporaryTop) != 0 ||
            (to.size() > temporaryTop.size() && to[temporaryTop.size()] != '/'))
            return to;
        return shownTop + to.substr(temporaryTop.size());
    }
    // The "user." attributes the target refused for the current item's copy.
    std::vector<std::string> attributesLost;

    // Returns 0, or the errno of a failure that is not the target refusing an attribute.
    int keepAttributes(int from, int to, const std::function<int()>& refuse) {
        auto kept = copyUserXattrs(from, to, refuse);
        for (auto& name : kept.refused)
            if (std::find(attributesLost.begin(), attributesLost.end(), name) == attributesLost.end())
                attributesLost.push_back(std::move(name));
        return kept.failure;
    }

    // A source that another program removed or moved away since the walk saw it: named, never
    // recorded. The item itself is named as the caller named it.
    void vanish(const std::string& path) {
        result->vanished.push_back(path == item ? itemURL : URL::fileURLWithPath(path, false));
    }

    // A source that could not be looked at, opened or read: one that is not there any more has
    // vanished and the run goes on (true); any other failure stops the run, told as the source's,
    // and the source stays where it is.
    bool sourceFailed(int code, const std::string& path) {
        if (FileChunkedCopier::isNotThere(code)) {
            vanish(path);
            return true;
        }
        error = code;
        unreadable = path;
        return false;
    }

    void progress() {
        if (total > 0) tracker->update(std::min(0.999, double(done) / double(total)));
    }
    int record(const std::string& from, const std::string& to, const struct stat& source, const struct stat& copy) {
        entries.push_back({from, to, parent, source, copy.st_dev, copy.st_ino});
        return static_cast<int>(entries.size()) - 1;
    }
};

FileChunkedCopier& FileChunkedCopier::shared() {
    static auto* copier = new FileChunkedCopier();
    return *copier;
}

void FileChunkedCopier::cancel() {
    std::lock_guard guard(lock_);
    cancelled_ = true;
}

bool FileChunkedCopier::isCancelled() {
    std::lock_guard guard(lock_);
    return cancelled_;
}

int FileChunkedCopier::fault(Step step, const std::string& path) const {
    return hooks_.fault ? hooks_.fault(step, path) : 0;
}

int FileChunkedCopier::lookAt(const std::string& path, const Hooks& hooks) {
    if (const int e = hooks.fault ? hooks.fault(Step::look, path) : 0) return e;
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? 0 : errno;
}

bool FileChunkedCopier::isSameVolume(const std::string& a, const std::string& b) const {
    if (hooks_.sameVolume) return hooks_.sameVolume(a, b);
    struct stat sa {}, sb {};
    if (::lstat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev;
}

std::int64_t FileChunkedCopier::size(const URL& url) {
    const std::string path = url.path();
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return 0;
    if (S_ISREG(st.st_mode)) return st.st_size;
    if (!S_ISDIR(st.st_mode)) return 0;
    std::int64_t sum = 0;
    std::vector<std::string> stack{path};
    while (!stack.empty()) {
        const std::string dir = std::move(stack.back());
        stack.pop_back();
        DIR* d = ::opendir(dir.c_str());
        if (!d) continue;
        while (const dirent* e = ::readdir(d)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            const std::string child = dir + "/" + e->d_name;
            struct stat cs {};
            if (::lstat(child.c_str(), &cs) != 0) continue;
            if (S_ISREG(cs.st_mode)) sum += cs.st_size;
            else if (S_ISDIR(cs.st_mode)) stack.push_back(child);
        }
        ::closedir(d);
    }
    return sum;
}

std::string FileChunkedCopier::candidateName(const std::string& name, int n) {
    if (n == 0) return name;
    const auto dot = name.rfind('.');
    const bool hasExt = dot != std::string::npos && dot > 0 && dot + 1 < name.size();
    if (!hasExt) return name + "-" + std::to_string(n);
    return name.substr(0, dot) + "-" + std::to_string(n) + name.substr(dot);
}

URL FileChunkedCopier::freeDestinationURL(const URL& source, const URL& folder) {
    const std::string name = lastComponent(source.path());
    const std::string dir = trimmed(folder.path());
    for (int n = 0;; ++n) {
        const std::string candidate = dir + "/" + candidateName(name, n);
        struct stat st {};
        if (::lstat(candidate.c_str(), &st) != 0) {
            struct stat src {};
            const bool directory = ::lstat(source.path().c_str(), &src) == 0 && S_ISDIR(src.st_mode);
            return URL::fileURLWithPath(candidate, directory);
        }
    }
}

bool FileChunkedCopier::copyFile(Run& run, const std::string& from, const std::string& to, int mode) {
    if (int e = fault(Step::createFile, run.seamPath(to))) {
        run.error = e;
        return false;
    }
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) {
        run.error = errno;
        return false;
    }
    // Non-blocking: a FIFO put in the file's place since it was looked at must not hang the run.
    const int readFault = fault(Step::read, from);
    const int in = readFault ? -1 : ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    auto fail = [&](int code) {
        run.error = code;
        if (in >= 0) ::close(in);
        ::close(out);
        ::unlink(to.c_str());
        return false;
    };
    // A failure on the source's side: said as such, not as the target's.
    auto failReading = [&](int code) {
        run.unreadable = from;
        return fail(code);
    };
    if (in < 0) {
        const int e = readFault ? readFault : errno;
        ::close(out);
        ::unlink(to.c_str());
        return run.sourceFailed(e, from);
    }
    // What is copied is what the file is now: its size and times are held against the end.
    struct stat start {};
    if (::fstat(in, &start) != 0) return failReading(errno);
    if (!S_ISREG(start.st_mode)) return fail(EINVAL);
    if (isCancelled()) return fail(ECANCELED);

    std::int64_t copied = 0;
    bool cloned = false;
    if (run.sameVolume && !fault(Step::clone, run.seamPath(to))) cloned = ::ioctl(out, FICLONE, in) == 0;
    if (cloned) {
        copied = start.st_size;
        run.done += start.st_size;
        run.progress();
    } else {
        std::unique_ptr<char[]> buffer(new char[chunkSize]);
        for (;;) {
            const ssize_t got = ::read(in, buffer.get(), chunkSize);
            if (got < 0) {
                if (errno == EINTR) continue;
                return failReading(errno);
            }
            if (got == 0) break;
            if (int e = fault(Step::write, run.seamPath(to))) return fail(e);
            for (ssize_t written = 0; written < got;) {
                const ssize_t w = ::write(out, buffer.get() + written, static_cast<std::size_t>(got - written));
                if (w < 0) {
                    if (errno == EINTR) continue;
                    return fail(errno);
                }
                written += w;
            }
            copied += got;
            run.done += got;
            run.progress();
            if (isCancelled()) return fail(ECANCELED);
        }
    }
    // Written to, grown or shrunk while it was read: the copy is not the file, so a move keeps it.
    struct stat end {};
    if (::fstat(in, &end) != 0 || copied != start.st_size || end.st_size != start.st_size ||
        !sameTime(end.st_mtim, start.st_mtim) || !sameTime(end.st_ctim, start.st_ctim))
        run.changed = true;
    // The copy keeps what a move would: the "user." attributes, set first (the kernel asks write
    // permission for them, so a read-only mode would refuse them), the permission bits (never
    // setuid/setgid: a copy made by this user must not carry another's privileges) and the
    // modification time. Birth time cannot be set on Linux.
    if (const int e = run.keepAttributes(in, out, [&] { return fault(Step::attribute, run.seamPath(to)); })) return fail(e);
    (void)::fchmod(out, static_cast<mode_t>(mode & 0777));
    const timespec times[2] = {start.st_atim, start.st_mtim};
    (void)::futimens(out, times);
    struct stat made {};
    if (::fstat(out, &made) != 0) return fail(errno);
    ::close(in);
    if (::close(out) != 0) {
        run.error = errno;
        ::unlink(to.c_str());
        return false;
    }
    run.record(from, to, start, made);
    return true;
}

// Copies one item; `to` must not exist (it is created exclusively). On failure run.error is set and
// whatever this call created is left for the caller to remove.
bool FileChunkedCopier::copyTree(Run& run, const std::string& from, const std::string& to) {
    if (isCancelled()) {
        run.error = ECANCELED;
        return false;
    }
    struct stat st {};
    const int lookFault = fault(Step::look, from);
    if (lookFault || ::lstat(from.c_str(), &st) != 0) return run.sourceFailed(lookFault ? lookFault : errno, from);
    if (S_ISLNK(st.st_mode)) {
        std::string target(static_cast<std::size_t>(std::max<off_t>(st.st_size, 255)) + 1, '\0');
        const ssize_t n = ::readlink(from.c_str(), target.data(), target.size());
        if (n < 0) return run.sourceFailed(errno, from);
        target.resize(static_cast<std::size_t>(n));
        if (int e = fault(Step::createFile, run.seamPath(to))) {
            run.error = e;
            return false;
        }
        if (::symlink(target.c_str(), to.c_str()) != 0) {
            run.error = errno;
            return false;
        }
        struct stat made {};
        if (::lstat(to.c_str(), &made) != 0) {
            run.error = errno;
            return false;
        }
        run.record(from, to, st, made);
        return true;
    }
    if (S_ISREG(st.st_mode)) return copyFile(run, from, to, static_cast<int>(st.st_mode));
    if (!S_ISDIR(st.st_mode)) {
        // Reading a FIFO would wait for a writer forever; sockets and devices are no content.
        run.result->skipped.emplace_back(from == run.item ? run.itemURL : URL::fileURLWithPath(from, false),
                                         "a FIFO, socket or device is not copied");
        return true;
    }
    if (int e = fault(Step::createFolder, run.seamPath(to))) {
        run.error = e;
        return false;
    }
    // Opened before its copy is made, so a folder removed since the walk saw it leaves nothing.
    const int readFault = fault(Step::read, from);
    const int fd = readFault ? -1 : ::open(from.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return run.sourceFailed(readFault ? readFault : errno, from);
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        run.error = errno;
        ::close(fd);
        return false;
    }
    if (::mkdir(to.c_str(), 0700) != 0) {
        run.error = errno;
        ::closedir(dir);
        return false;
    }
    struct stat made {};
    if (::lstat(to.c_str(), &made) != 0) {
        run.error = errno;
        ::closedir(dir);
        return false;
    }
    const int self = run.record(from, to, st, made);
    // A folder's tags and comment ("user.xdg.tags", "user.xdg.comment") go with it too, set while
    // its copy is still open to this user; its own mode comes last.
    if (const int out = ::open(to.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); out >= 0) {
        const int e = run.keepAttributes(fd, out, [&] { return fault(Step::attribute, run.seamPath(to)); });
        ::close(out);
        if (e) {
            run.error = e;
            ::closedir(dir);
            return false;
        }
    }
    struct stat listed {};
    if (::fstat(fd, &listed) != 0 || listed.st_dev != st.st_dev || listed.st_ino != st.st_ino) run.changed = true;
    std::vector<std::string> children;
    while (const dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        children.emplace_back(e->d_name);
    }
    ::closedir(dir);
    const int outer = run.parent;
    run.parent = self;
    for (const auto& child : children)
        if (!copyTree(run, from + "/" + child, to + "/" + child)) {
            run.parent = outer;
            return false;
        }
    run.parent = outer;
    (void)::chmod(to.c_str(), st.st_mode & 0777);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    (void)::utimensat(AT_FDCWD, to.c_str(), times, AT_SYMLINK_NOFOLLOW);
    return true;
}

namespace {

// Whether the item is still the one an entry recorded. A folder is held to its identity only: its
// times move as entries come and go. A file's change time moves when another of its names goes, so
// it counts only for a file with one name.
bool stillSource(const struct stat& now, const struct stat& then) {
    if (now.st_dev != then.st_dev || now.st_ino != then.st_ino || (now.st_mode & S_IFMT) != (then.st_mode & S_IFMT))
        return false;
    if (S_ISDIR(then.st_mode)) return true;
    if (now.st_size != then.st_size || !sameTime(now.st_mtim, then.st_mtim)) return false;
    return then.st_nlink > 1 || sameTime(now.st_ctim, then.st_ctim);
}

std::string nameOf(const std::string& path) { return lastComponent(path); }

}  // namespace

std::optional<FileChunkedCopier::Mismatch> FileChunkedCopier::firstChanged(const std::vector<Entry>& entries,
                                                                          bool copies) const {
    std::vector<std::size_t> children(entries.size(), 0);
    for (const auto& e : entries)
        if (e.parent >= 0) ++children[static_cast<std::size_t>(e.parent)];
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        const std::string& path = copies ? e.to : e.from;
        struct stat now {};
        const int lookFault = copies ? fault(Step::look, path) : 0;
        if (lookFault || ::lstat(path.c_str(), &now) != 0) {
            const int code = lookFault ? lookFault : errno;
            if (isNotThere(code)) return Mismatch{"\"" + nameOf(path) + "\" is gone"};
            return Mismatch{"\"" + nameOf(path) + "\" cannot be read (" + std::strerror(code) + ")", code, path};
        }
        const bool same = copies ? now.st_dev == e.copyDevice && now.st_ino == e.copyInode : stillSource(now, e.source);
        if (!same) return Mismatch{"\"" + nameOf(path) + "\" changed"};
        if (copies || !S_ISDIR(now.st_mode)) continue;
        // Items that appeared in a folder after it was listed were never copied.
        DIR* dir = ::opendir(path.c_str());
        if (!dir) return Mismatch{"\"" + nameOf(path) + "\" cannot be read"};
        std::size_t count = 0;
        std::string uncopyable;
        while (const dirent* d = ::readdir(dir)) {
            if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
            ++count;
            unsigned char type = d->d_type;
            if (type == DT_UNKNOWN) {
                struct stat child {};
                if (::fstatat(::dirfd(dir), d->d_name, &child, AT_SYMLINK_NOFOLLOW) == 0)
                    type = S_ISDIR(child.st_mode) ? DT_DIR : S_ISREG(child.st_mode) ? DT_REG : S_ISLNK(child.st_mode) ? DT_LNK : DT_FIFO;
            }
            if (uncopyable.empty() && type != DT_DIR && type != DT_REG && type != DT_LNK && type != DT_UNKNOWN)
                uncopyable = d->d_name;
        }
        ::closedir(dir);
        // Removing the folder would take with it what no copy holds: a FIFO, socket or device is
        // never copied, so its folder stays.
        if (!uncopyable.empty())
            return Mismatch{"\"" + nameOf(path) + "\" holds \"" + uncopyable +
                            "\", which cannot be copied (a FIFO, socket or device)"};
        if (count > children[i]) return Mismatch{"\"" + nameOf(path) + "\" gained items during the move"};
    }
    return std::nullopt;
}

std::optional<std::pair<int, std::string>> FileChunkedCopier::firstUnremovable(const std::vector<Entry>& entries) {
    if (entries.empty()) return std::nullopt;
    const uid_t me = ::geteuid();
    std::optional<bool> owner;  // CAP_FOWNER, asked once
    std::string checked;        // the last folder found to allow removals
    const Entry& item = entries.front();
    const std::string home = parentOf(item.from);
    // The item's own folder decides whether the item itself can go: an append-only folder lets
    // nothing out (and still grants write permission), an immutable one nothing at all. Every
    // other folder involved is an entry, checked below.
    if (const int fd = ::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC); fd >= 0) {
        int flags = 0;
        const bool locked = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL));
        ::close(fd);
        if (locked)
            return std::pair(EPERM, "\"" + nameOf(home) + "\" is immutable or append-only, so \"" + nameOf(item.from) +
                                        "\" cannot be taken out of it");
    }
    for (const Entry& e : entries) {
        // Removing through a mount point would empty another drive (or another view of one) and
        // still leave the mount point: an entry on another device than its item, or the root of
        // a mount (a bind mount of the same drive, or the item mounted where it is), stays.
        if (S_ISDIR(e.source.st_mode)) {
            struct statx sx {};
            bool mountRoot = e.source.st_dev != item.source.st_dev;
            if (&e == &item) {
                struct stat in {};
                mountRoot = ::stat(home.c_str(), &in) == 0 && in.st_dev != e.source.st_dev;
            }
            if (!mountRoot && ::statx(AT_FDCWD, e.from.c_str(), AT_SYMLINK_NOFOLLOW, 0, &sx) == 0 &&
                (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT))
                mountRoot = (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
            if (mountRoot)
                return std::pair(EBUSY, "\"" + nameOf(e.from) + "\" is a mount point; nothing is removed through it");
        } else if (e.source.st_dev != item.source.st_dev) {
            return std::pair(EBUSY, "\"" + nameOf(e.from) + "\" lies on another drive mounted inside \"" +
                                        nameOf(item.from) + "\"; nothing is removed through it");
        }
        const std::string folder = parentOf(e.from);
        const std::string name = "\"" + nameOf(e.from) + "\"";
        if (folder != checked) {
            // Write and search permission as this process has them (effective ids and
            // capabilities); a read-only drive or an immutable folder answers here too.
            if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
                const int code = errno;
                return std::pair(code, "\"" + nameOf(folder) + "\" does not let " + name + " be removed: " + std::strerror(code));
            }
            checked = folder;
        }
        struct stat in {};
        if (::stat(folder.c_str(), &in) != 0) {
            const int code = errno;
            return std::pair(code, "\"" + nameOf(folder) + "\" cannot be read");
        }
        // A sticky folder (as /tmp) lets only the owner of an entry or of the folder remove it.
        if ((in.st_mode & S_ISVTX) && me != in.st_uid && me != e.source.st_uid) {
            if (!owner) owner = hasEffectiveCapability(CAP_FOWNER);
            if (!*owner) return std::pair(EPERM, name + " belongs to another user in the sticky folder \"" + nameOf(folder) + "\"");
        }
        // An immutable or append-only entry cannot go, whoever asks.
        if (S_ISREG(e.source.st_mode) || S_ISDIR(e.source.st_mode)) {
            const int fd = ::open(e.from.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | (S_ISDIR(e.source.st_mode) ? O_DIRECTORY : 0));
            int flags = 0;
            if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL))) {
                ::close(fd);
                return std::pair(EPERM, name + " is immutable or append-only");
            }
            if (fd >= 0) ::close(fd);
        }
    }
    return std::nullopt;
}

int FileChunkedCopier::removeEntries(const std::vector<Entry>& entries, bool copies, std::size_t* removed) const {
    int first = 0;
    if (removed) *removed = 0;
    // The folder of the entries last removed, kept open while its entries follow one another.
    int dir = -1;
    int dirOf = -2;
    const auto closeDir = [&] {
        if (dir >= 0) ::close(dir);
        dir = -1;
    };
    for (std::size_t k = entries.size(); k-- > 0;) {
        const Entry& e = entries[k];
        const std::string& path = copies ? e.to : e.from;
        // Through the folder itself, checked to be the recorded one, so a folder swapped for a link
        // since cannot redirect the removal. Held as a path only: a removal asks write and search
        // permission of the folder, not that it can be listed (0311).
        if (dirOf != e.parent || dir < 0) {
            closeDir();
            dirOf = e.parent;
            dir = ::open(parentOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        }
        if (dir < 0) {
            if (!first) first = errno;
            continue;
        }
        int e2 = 0;
        struct stat folder {}, now {};
        if (e.parent >= 0) {
            const Entry& p = entries[static_cast<std::size_t>(e.parent)];
            const bool same = ::fstat(dir, &folder) == 0 &&
                              (copies ? folder.st_dev == p.copyDevice && folder.st_ino == p.copyInode
                                      : folder.st_dev == p.source.st_dev && folder.st_ino == p.source.st_ino);
            if (!same) e2 = ESTALE;
        }
        const std::string name = nameOf(path);
        if (!e2 && ::fstatat(dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) e2 = errno;
        if (!e2) {
            const bool same = copies ? now.st_dev == e.copyDevice && now.st_ino == e.copyInode : stillSource(now, e.source);
            if (!same) e2 = ESTALE;
        }
        if (!e2 && !copies) e2 = fault(Step::removeEntry, path);
        if (!e2 && ::unlinkat(dir, name.c_str(), S_ISDIR(now.st_mode) ? AT_REMOVEDIR : 0) != 0) e2 = errno;
        if (e2 && !first) first = e2;
        if (!e2 && removed) ++*removed;
    }
    closeDir();
    return first;
}

FileChunkedCopier::RunResult FileChunkedCopier::perform(const std::vector<URL>& sources, const URL& folderURL, bool move,
                                                        std::int64_t totalBytes,
                                                        const std::optional<std::vector<std::int64_t>>& sizes) {
    return run(sources, folderURL, move, totalBytes, sizes, std::nullopt);
}

FileChunkedCopier::RunResult FileChunkedCopier::moveTo(const URL& source, const std::string& destination) {
    const std::string to = trimmed(destination);
    return run({source}, URL::fileURLWithPath(parentOf(to), true), true, 0, std::nullopt, lastComponent(to));
}

FileChunkedCopier::RunResult FileChunkedCopier::run(const std::vector<URL>& sources, const URL& folderURL, bool move,
                                                    std::int64_t totalBytes,
                                                    const std::optional<std::vector<std::int64_t>>& sizes,
                                                    const std::optional<std::string>& exactName) {
    {
        std::lock_guard guard(lock_);
        cancelled_ = false;
    }
    RunResult result;
    Run run;
    run.folder = trimmed(folderURL.path());
    run.total = totalBytes;
    run.result = &result;
    run.tracker = &progress_;
    // Moved by copying: their sources are removed only once every item is copied, flushed and found
    // in place.
    struct CopiedMove {
        std::size_t operation;
        std::vector<Entry> entries;
        bool changed = false;
        ItemIdentity firstSeen;
        std::string name;
    };
    std::vector<CopiedMove> copiedMoves;
    const auto stop = [&](int code, const URL& item, const std::string& what) {
        result.error = stepError(code, what, trimmed(item.path()), run.folder);
        result.failedItem = item;
        if (run.unreadable.empty()) return;
        // The source failed, not the target: said so, naming the entry of a folder that failed.
        const std::string path = trimmed(item.path());
        const std::string which = run.unreadable == path
                                      ? std::string("it")
                                      : "\"" + run.unreadable.substr(parentOf(path).size() + (parentOf(path) == "/" ? 0 : 1)) + "\"";
        result.error = failure(code, what + " \"" + lastComponent(path) + "\" into \"" + lastComponent(run.folder) +
                                         "\": " + which + " cannot be read (" + std::strerror(code) + ")");
        result.unreadable = URL::fileURLWithPath(run.unreadable, false);
    };
    // Whether a move's copy is still whole where it was made (a target folder deleted during the
    // run leaves copies that exist nowhere), checked before any original goes; else the run's error
    // says why. One out of sight (its folder's search permission taken meanwhile, an I/O error)
    // cannot be checked either: `result.unreadable` then names it. `shownTop` is the copy's top as
    // the user knows it (a copy made under a temporary name is told under the name it was to get).
    const auto copyIsInPlace = [&](const std::vector<Entry>& entries, const FileOperation& op,
                                   const std::string& shownTop) {
        const URL& item = op.sourceURL;
        const auto problem = firstChanged(entries, true);
        if (problem && problem->unreadable) {
            const std::string& top = entries.front().to;
            const std::string base = parentOf(shownTop);
            const std::string path = shownTop + problem->path.substr(top.size());
            const std::string which =
                path == shownTop ? std::string() : "\"" + path.substr(base.size() + (base == "/" ? 0 : 1)) + "\": ";
            result.error = failure(problem->unreadable, "The copy of \"" + item.lastPathComponent() + "\" in \"" +
                                                            lastComponent(run.folder) + "\" cannot be read (" + which +
                                                            std::strerror(problem->unreadable) + "); every original was kept");
            result.failedItem = item;
            result.unreadable = URL::fileURLWithPath(path, false);
            return false;
        }
        if (problem || op.destinationIdentity.empty()) {
            result.error = failure(ENOENT, "The copy of \"" + item.lastPathComponent() + "\" in \"" +
                                               lastComponent(run.folder) + "\" is gone or was replaced (" +
                                               (problem ? problem->why : std::string("it is gone")) +
                                               "); every original was kept");
            result.failedItem = item;
            return false;
        }
        return true;
    };
    // Flushes the copies before any source goes, so a crash cannot lose both: 0, or the errno of a
    // flush that failed (a stick pulled, an I/O error). `tops` are the copies' top paths.
    const auto flushCopies = [&](const std::vector<std::string>& tops) {
        if (const int e = fault(Step::flush, run.folder)) return e;
        int fd = ::open(run.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int folderError = fd < 0 ? errno : 0;
        // A target folder this user may search but not list (0311) cannot be opened; any copy in
        // it lies on the same file system and serves as well.
        for (std::size_t k = 0; fd < 0 && k < tops.size(); ++k)
            fd = ::open(tops[k].c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return folderError ? folderError : EIO;
        int flushed = 0;
        if (::syncfs(fd) != 0) flushed = errno ? errno : EIO;
        ::close(fd);
        return flushed;
    };
    const auto notFlushed = [&](int code, const URL& item, std::size_t more) {
        result.error = failure(code, "Could not write the copy of \"" + item.lastPathComponent() + "\"" +
                                         (more ? " and " + std::to_string(more) + " more" : std::string()) + " into \"" +
                                         lastComponent(run.folder) + "\" to the disk (" + std::strerror(code) +
                                         "); every original was kept");
        result.failedItem = item;
    };
    // Takes away a copy made under a temporary name that is not to be placed; when part of it
    // stays (the fault that stopped the move still holds), the run's error says where.
    const auto removeTemporary = [&](const std::vector<Entry>& entries) {
        const int e = removeEntries(entries, true);
        if (!e || !result.error || entries.empty() || isNotThere(lookAt(entries.front().to))) return;
        result.error = failure(result.error->code(), result.error->localizedDescription() +
                                                         "; its unfinished copy could not be removed (" + std::strerror(e) +
                                                         ") and is left at " + entries.front().to);
    };

    // Whether the original at `source` is still the item first seen there (`first`): the same
    // object of the same type, in place. A name that holds another item now, one that is gone and
    // one out of sight all say no, so a copy whose original this says no of is never thrown away.
    const auto originalInPlace = [&](const std::string& source, const ItemIdentity& first) {
        if (fault(Step::look, source)) return false;
        return ItemIdentity::at(source).sameItem(first);
    };
    // Keeps a copy that may be all that is left of its item (its original gone, replaced or out of
    // sight): one under its temporary name is put at the name it was to get in the run's folder, or
    // a free "-n" name beside it; one that cannot be placed stays where it is (its record makes a
    // later sweep place it). The run's error, or a new one, says where it is. `whole` when the copy
    // was made to its end.
    const auto keepCopy = [&](const std::string& copy, const URL& item, const std::string& name, bool whole) {
        if (isNotThere(lookAt(copy))) return;
        std::string at = copy;
        int failed = 0;
        if (lastComponent(copy).rfind(TemporaryCopies::prefix, 0) == 0) {
            const std::string placed = TemporaryCopies::placeBeside(copy, run.folder, name, &failed);
            if (!failed) at = placed;
        }
        result.keptCopies.emplace_back(item, URL::fileURLWithPath(at, false));
        const std::string said = "the original of \"" + item.lastPathComponent() +
                                 "\" is no longer the item that was copied, so its copy" +
                                 (whole ? std::string() : std::string(", which may be incomplete,")) + " was kept at " + at;
        if (result.error) {
            result.error = failure(result.error->code(), result.error->localizedDescription() + "; " + said);
        } else {
            result.error = failure(failed ? failed : EAGAIN, "Could not " + std::string(move ? "move" : "copy") + " \"" +
                                                                 item.lastPathComponent() + "\": " + said);
            result.failedItem = item;
        }
    };
    // Takes away a copy that is not to be placed while its original is the item it was made of, in
    // place; else keeps it (above).
    const auto discardCopy = [&](const std::vector<Entry>& entries, const URL& item, const ItemIdentity& first,
                                 const std::string& name, bool whole) {
        if (entries.empty()) return;
        if (originalInPlace(trimmed(item.path()), first)) removeTemporary(entries);
        else keepCopy(entries.front().to, item, name, whole);
    };

    // Every copy is made under a temporary name claimed beside it and put under its own name only
    // once it is whole and on the disk, so a run killed part-way (or the power lost) never leaves a
    // truncated file or half a folder under a name a person would open. What earlier runs left
    // there (killed at their copy or flush, or unable to take their copy away) goes first.
    const TemporaryCopies temporaries;
    result.recovered = temporaries.sweep(run.folder).recovered;
    // The first of an item's candidate names that nothing holds now.
    const auto freeName = [&](const std::string& name) {
        for (int n = 0; n < 100000; ++n) {
            const std::string candidate = run.folder + "/" + candidateName(name, n);
            struct stat taken {};
            if (::lstat(candidate.c_str(), &taken) != 0) return candidate;
        }
        return run.folder + "/" + name;
    };
    // A drop's copies, made whole under their temporary names, waiting for their own names.
    struct Pending {
        URL sourceURL;
        ItemIdentity firstSeen;
        bool folder = false;
        std::string name;
        std::string identity;
        TemporaryCopies::Claim claim;
        std::vector<Entry> entries;
        bool changed = false;
        std::string attributesLost;
    };
    std::vector<Pending> pending;

    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (isCancelled()) {
            result.cancelled = true;
            break;
        }
        const URL& sourceURL = sources[i];
        const std::string source = trimmed(sourceURL.path());
        run.item = source;
        run.itemURL = sourceURL;
        run.error = 0;
        run.unreadable.clear();
        struct stat st {};
        const int lookFault = fault(Step::look, source);
        if (lookFault || ::lstat(source.c_str(), &st) != 0) {
            if (run.sourceFailed(lookFault ? lookFault : errno, source)) continue;
            stop(run.error, sourceURL, move ? "Could not move" : "Could not copy");
            break;
        }
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) {
            result.skipped.emplace_back(sourceURL, "a FIFO, socket or device is not copied");
            continue;
        }
        if (S_ISDIR(st.st_mode) && isSameOrInside(run.folder, st)) {
            result.skipped.emplace_back(sourceURL, "a folder cannot go into itself");
            continue;
        }
        const std::string name = exactName ? *exactName : lastComponent(source);
        // What the item is, as first seen: only that object at its name is its original later.
        ItemIdentity firstSeen = ItemIdentity::at(source);
        if (!firstSeen) firstSeen = ItemIdentity::of(st);
        const int lastCandidate = exactName ? 0 : 100000;
        run.sameVolume = isSameVolume(source, run.folder);
        const std::int64_t itemSize = sizes && i < sizes->size() ? (*sizes)[i] : -1;

        if (move && run.sameVolume) {
            int e = 0;
            for (int n = 0; n <= lastCandidate; ++n) {
                const std::string dest = run.folder + "/" + candidateName(name, n);
                e = fault(Step::rename, dest);
                if (!e) {
                    auto moved = platform::FileOps::moveNoReplace(source, dest);
                    e = moved ? 0 : moved.error().code();
                }
                if (e == EEXIST) continue;
                if (e == 0) {
                    result.operations.push_back({sourceURL, URL::fileURLWithPath(dest, S_ISDIR(st.st_mode)),
                                                 FileOperationType::move, identityOf(dest)});
                    run.done += itemSize >= 0 ? itemSize : size(URL::fileURLWithPath(dest, false));
                    run.progress();
                }
                break;
            }
            if (e == 0) continue;
            // The kernel refuses a folder into its own subtree with EINVAL; copying it instead
            // would nest it into itself until the names grow too long.
            if (e == EINVAL) {
                result.skipped.emplace_back(sourceURL, "a folder cannot go into itself");
                continue;
            }
            // Only another file system, or a source folder that refuses the rename (read-only,
            // sticky), is worth a copy; any other failure is the move's.
            if (e != EXDEV && e != EACCES && e != EPERM) {
                stop(e, sourceURL, "Could not move");
                break;
            }
        }

        bool copied = false;
        std::string dest;
        // What a copy that stopped part-way made.
        std::vector<Entry> unfinished;
        // Held while the item is handled: its record goes once nothing is left under the name.
        TemporaryCopies::Claim claim;
        for (int n = 0; n < 100000; ++n) {
            // The copy's own name is reached through a temporary one beside it, renamed at the end.
            claim = temporaries.claim(run.folder, {source, firstSeen, name});
            dest = claim.path();
            const bool shown = !exactName && hooks_.fault;
            run.temporaryTop = shown ? dest : std::string();
            run.shownTop = shown ? freeName(name) : std::string();
            run.error = 0;
            run.unreadable.clear();
            run.entries.clear();
            run.parent = -1;
            run.changed = false;
            run.attributesLost.clear();
            const std::int64_t before = run.done;
            if (copyTree(run, source, dest)) {
                copied = true;
                break;
            }
            run.done = before;
            // The temporary name taken between its claim and the create: nothing of ours is there,
            // claim another. (A name taken inside a folder's fresh copy is another matter: that
            // copy is ours, and stays recorded for a sweep to take away.)
            if (run.error == EEXIST) {
                struct stat taken {};
                if (::lstat(dest.c_str(), &taken) == 0) {
                    if (run.entries.empty()) claim.forget();
                    continue;
                }
            }
            unfinished = std::move(run.entries);
            break;
        }
        if (!copied) {
            if (run.error == ECANCELED) {
                result.cancelled = true;
            } else {
                stop(run.error, sourceURL, move ? "Could not move" : "Could not copy");
            }
            // What was made of it before it stopped goes, unless it is all that is left of the item.
            discardCopy(unfinished, sourceURL, firstSeen, name, false);
            break;
        }
        // Removed, moved away or replaced by a FIFO since the first look: it is named (vanished or
        // skipped) and nothing of it was made, so there is nothing to record or undo.
        if (run.entries.empty()) continue;
        std::string identity = identityOf(dest);
        if (!exactName) {
            // Placed with the others once the run's copies are made (below); the claim is held
            // till then, so no sweep takes the whole copy for a leftover.
            std::string lost;
            for (const auto& n : run.attributesLost) lost += (lost.empty() ? "" : ", ") + n;
            pending.push_back({sourceURL, firstSeen, S_ISDIR(st.st_mode), name, identity, std::move(claim),
                               std::move(run.entries), run.changed, std::move(lost)});
            continue;
        }
        // Nothing is put at the exact name before the copy is checked and on the disk, so a
        // check or a flush that fails (its folder's search permission taken for a moment, an
        // I/O error) leaves nothing there that a second try would take for another item. Once
        // it is in place, only its source's removal is left, which never looks at the copy.
        std::string exact = run.folder + "/" + *exactName;
        const FileOperation op{sourceURL, URL::fileURLWithPath(exact, S_ISDIR(st.st_mode)), FileOperationType::move,
                               identity};
        // Changed while it was copied. Only an original that is still the item first seen, in
        // place, holds it: then the copy, which may match neither version, goes. One that another
        // program removed, moved away or replaced by another item (its removal alone moves its
        // change time) leaves the copy as all that is left of it, so the copy is placed and told
        // as such, below; one that cannot be looked at may be gone too, so the copy is placed and
        // the original kept beside it.
        if (run.changed && originalInPlace(source, firstSeen)) {
            (void)removeEntries(run.entries, true);
            result.changed.emplace_back(sourceURL, "\"" + lastComponent(source) + "\" changed while it was copied; it "
                                                       "stayed where it was and its copy was removed");
            continue;
        }
        if (!copyIsInPlace(run.entries, op, exact)) {
            discardCopy(run.entries, sourceURL, firstSeen, *exactName, !run.changed);
            break;
        }
        if (const int e = flushCopies({dest})) {
            notFlushed(e, sourceURL, 0);
            discardCopy(run.entries, sourceURL, firstSeen, *exactName, !run.changed);
            break;
        }
        const int placeFault = fault(Step::rename, exact);
        auto placed = placeFault ? platform::Result<void>(platform::Error::posix(placeFault, "Could not place the copy"))
                                 : platform::FileOps::moveNoReplace(dest, exact);
        // The exact name taken meanwhile: while the original is the item, in place, the copy goes
        // and the item stays where it is. Else the copy is all that is left of it, and takes a free
        // name beside the one it was to get.
        if (!placed && placed.error().code() == EEXIST && !originalInPlace(source, firstSeen)) {
            int failed = 0;
            const std::string beside = TemporaryCopies::placeBeside(dest, run.folder, *exactName, &failed);
            if (!failed) {
                exact = beside;
                placed = platform::Result<void>::success();
            }
        }
        if (!placed) {
            stop(placed.error().code(), sourceURL, "Could not move");
            discardCopy(run.entries, sourceURL, firstSeen, *exactName, !run.changed);
            break;
        }
        for (auto& entry : run.entries) entry.to = exact + entry.to.substr(dest.size());
        dest = exact;
        result.operations.push_back({sourceURL, URL::fileURLWithPath(dest, S_ISDIR(st.st_mode)),
                                     move ? FileOperationType::move : FileOperationType::copy, identity});
        if (!run.attributesLost.empty()) {
            std::string names;
            for (const auto& n : run.attributesLost) names += (names.empty() ? "" : ", ") + n;
            result.attributesLost.emplace_back(sourceURL, names);
        }
        if (move) copiedMoves.push_back({result.operations.size() - 1, std::move(run.entries), run.changed, firstSeen, name});
        else if (run.changed) result.incomplete.push_back(sourceURL);
    }

    // A drop's copies take their names once every one of them is whole and on the disk (one flush
    // for all), in the order they were made; those made before the run stopped are placed too, as
    // they are whole. A copy is never put over anything: a name taken since the run began (also at
    // the last moment, by another program) gives it the next free "-n" name. What cannot be placed
    // stops there: it and the copies after it are taken away, their originals untouched.
    if (!pending.empty()) {
        const auto tell = [&](const Pending& p, int code) {
            if (result.error) return;
            if (isNotThere(lookAt(p.entries.front().to))) {
                // Removed by another program (or its folder with it) since it was made.
                result.error = failure(ENOENT, "The copy of \"" + p.sourceURL.lastPathComponent() + "\" in \"" +
                                                   lastComponent(run.folder) + "\" is gone or was replaced (\"" + p.name +
                                                   "\" is gone); every original was kept");
                result.failedItem = p.sourceURL;
            } else {
                stop(code, p.sourceURL, move ? "Could not move" : "Could not copy");
            }
        };
        std::size_t stopAt = pending.size();
        for (std::size_t k = 0; k < pending.size() && stopAt == pending.size(); ++k)
            if (isNotThere(lookAt(pending[k].entries.front().to))) {
                tell(pending[k], ENOENT);
                stopAt = k;
            }
        std::vector<std::string> tops;
        for (std::size_t k = 0; k < stopAt; ++k) tops.push_back(pending[k].entries.front().to);
        if (const int e = tops.empty() ? 0 : flushCopies(tops)) {
            if (!result.error) notFlushed(e, pending.front().sourceURL, stopAt - 1);
            stopAt = 0;
        }
        for (std::size_t k = 0; k < stopAt; ++k) {
            Pending& p = pending[k];
            const std::string temporary = p.entries.front().to;
            std::string placedAt;
            int e = EEXIST;
            for (int n = 0; n <= 100000 && e == EEXIST; ++n) {
                placedAt = run.folder + "/" + candidateName(p.name, n);
                auto placed = platform::FileOps::moveNoReplace(temporary, placedAt);
                e = placed ? 0 : placed.error().code();
            }
            if (e) {
                tell(p, e);
                stopAt = k;
                break;
            }
            for (auto& entry : p.entries) entry.to = placedAt + entry.to.substr(temporary.size());
            result.operations.push_back({p.sourceURL, URL::fileURLWithPath(placedAt, p.folder),
                                         move ? FileOperationType::move : FileOperationType::copy, p.identity});
            if (!p.attributesLost.empty()) result.attributesLost.emplace_back(p.sourceURL, p.attributesLost);
            if (move) copiedMoves.push_back({result.operations.size() - 1, std::move(p.entries), p.changed, p.firstSeen, p.name});
            else if (p.changed) result.incomplete.push_back(p.sourceURL);
        }
        // The first one not placed says where it stays when it cannot be taken away either. A copy
        // whose original is no longer the item it was made of is all that is left of it: kept.
        for (std::size_t k = stopAt; k < pending.size(); ++k) {
            const Pending& p = pending[k];
            if (!originalInPlace(trimmed(p.sourceURL.path()), p.firstSeen))
                keepCopy(p.entries.front().to, p.sourceURL, p.name, !p.changed);
            else if (k == stopAt)
                removeTemporary(p.entries);
            else
                (void)removeEntries(p.entries, true);
        }
        pending.clear();
    }

    if (copiedMoves.empty()) return result;
    const auto keepAll = [&] {
        // The run stopped: copies stay copies, every source stays where it was.
        for (auto& moved : copiedMoves) result.operations[moved.operation].type = FileOperationType::copy;
    };
    if (!result.complete()) {
        keepAll();
        return result;
    }
    // Checked before any source goes (a copy to an exact name was, before it was placed), and
    // flushed once more now that each has its name: the renames are on the disk before any
    // original goes, so a power loss never leaves a copy under its temporary name (which the next
    // start's sweep takes away) with its original gone.
    if (!exactName) {
        for (const auto& moved : copiedMoves) {
            if (copyIsInPlace(moved.entries, result.operations[moved.operation], moved.entries.front().to)) continue;
            // Out of sight, it may still be there: it stays recorded, so an undo can take it back.
            // Else nothing of it is at the destination to undo.
            keepAll();
            if (!result.unreadable)
                result.operations.erase(result.operations.begin() + static_cast<std::ptrdiff_t>(moved.operation));
            return result;
        }
    }
    std::vector<std::string> tops;
    for (const auto& moved : copiedMoves) tops.push_back(moved.entries.front().to);
    if (const int flushed = flushCopies(tops)) {
        keepAll();
        notFlushed(flushed, result.operations[copiedMoves.front().operation].sourceURL, copiedMoves.size() - 1);
        // A move to an exact name that cannot finish leaves nothing there: its caller tells that
        // the item is still where it was.
        if (exactName) {
            const CopiedMove& moved = copiedMoves.front();
            const URL item = result.operations[moved.operation].sourceURL;
            result.operations.erase(result.operations.begin() + static_cast<std::ptrdiff_t>(moved.operation));
            discardCopy(moved.entries, item, moved.firstSeen, moved.name, !moved.changed);
        }
        return result;
    }
    std::vector<std::size_t> dropped;  // operations whose copy was removed
    for (const auto& moved : copiedMoves) {
        auto& op = result.operations[moved.operation];
        const std::string source = trimmed(op.sourceURL.path());
        const std::string name = "\"" + lastComponent(source) + "\"";
        std::optional<platform::Error> kept;
        const int refusedByTest = fault(Step::removeSource, source);
        struct stat now {};
        int unseen = 0;
        if (!refusedByTest) {
            unseen = fault(Step::look, source);
            if (!unseen && ::lstat(source.c_str(), &now) != 0) unseen = errno;
        }
        if (refusedByTest) {
            kept = notRemovedError(refusedByTest, source);
        } else if (FileChunkedCopier::isNotThere(unseen) ||
                   (!unseen && !ItemIdentity::at(source).sameItem(moved.firstSeen))) {
            // Another program removed, moved away or replaced the original while it was copied
            // (what has its name now is another item, left alone): the copy is all that is here of
            // it, and stays a copy (its undo moves it back to the old name).
            op.type = FileOperationType::copy;
            result.originalGone.push_back(op.sourceURL);
            if (moved.changed) result.incomplete.push_back(op.sourceURL);
            continue;
        } else if (unseen) {
            // There, as far as anyone can tell, but out of sight now (its folder's search permission
            // taken meanwhile, an I/O error): nothing of it is removed, and its copy stays a copy.
            kept = notRemovedError(unseen, source);
            if (moved.changed) result.incomplete.push_back(op.sourceURL);
        } else if (moved.changed) {
            // The copy holds a mix of the old and the new content; the original, still there, is
            // the true one, so the copy goes and the item stays where it was.
            (void)removeEntries(moved.entries, true);
            result.changed.emplace_back(op.sourceURL, name + " changed while it was copied; it stayed where it was and its copy was removed");
            dropped.push_back(moved.operation);
            continue;
        } else if (auto problem = firstChanged(moved.entries, false)) {
            kept = failure(EAGAIN, name + " stayed where it was, beside its copy: " + problem->why);
        } else if (auto refused = firstUnremovable(moved.entries)) {
            // Checked for every entry before any goes, so a folder never ends up half removed.
            kept = notRemovedError(refused->first, source, refused->second);
        } else {
            std::size_t removed = 0;
            if (const int e = removeEntries(moved.entries, false, &removed)) {
                const std::string why = e == ESTALE      ? "part of it changed during the move"
                                        : e == ENOTEMPTY ? "it gained items during the move"
                                                         : std::strerror(e);
                if (removed == 0) {
                    kept = notRemovedError(e == ESTALE ? EAGAIN : e, source, why);
                } else {
                    // Checked and found removable, yet a removal failed on the way (a program wrote
                    // into the folder meanwhile): what went is in the whole copy, the rest stayed.
                    op.type = FileOperationType::copy;
                    result.partlyMoved.emplace_back(
                        op.sourceURL, failure(e, "Only part of the original of " + name + " could be removed from \"" +
                                                     lastComponent(parentOf(source)) + "\" (" + why +
                                                     "); what is left of it stayed there, and its copy is whole"));
                    continue;
                }
            }
        }
        if (kept) {
            op.type = FileOperationType::copy;
            result.notRemoved.emplace_back(op.sourceURL, *kept);
        }
    }
    std::sort(dropped.rbegin(), dropped.rend());
    for (std::size_t at : dropped) result.operations.erase(result.operations.begin() + static_cast<std::ptrdiff_t>(at));
    return result;
}

}  // namespace lumbra
