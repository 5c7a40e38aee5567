/*
 * Copies or moves files, folders and links into one folder, one top-level item after another,
 * creating each destination exclusively and going on to a numbered name when one is taken. A move
 * within a volume is first tried as a rename; otherwise the item's tree is walked and each regular
 * file is cloned or copied in chunks. One Run carries the byte count, the error and the result
 * through that walk. Originals of copied moves are removed in a last pass, after the loop over the
 * items. Cancelling only raises a flag, which the work looks at between items, entries and chunks.
 */
#include "app/tiles/FileChunkedCopier.h"

#include "app/tiles/DropProgressTracker.h"

#include "platform/core/FileOps.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace lumbra {

namespace {

using platform::URL;

// "/a/b/" gives "b"; "/" alone gives an empty string.
std::string lastComponent(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const auto slash = p.find_last_of('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// Gives paths one form for joining and comparing: "/a/b//" becomes "/a/b", and "/" stays. A
// trailing slash would also make lstat follow a link to a folder instead of looking at the link.
std::string trimmed(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool isSameOrInside(const std::string& path, const std::string& root) {
    // The added slash keeps "/a/bc" from counting as inside "/a/b".
    return path == root || path.starts_with(root + "/");
}

// Looks at a link itself, not its target; empty when the attributes cannot be read.
std::string identityOf(const std::string& path) {
    auto attributes = platform::FileOps::attributes(path, platform::FileOps::FollowLinks::no);
    return attributes ? attributes.value().identity : std::string();
}

// Copies the "user." extended attributes (the download origin and the like); others belong to
// the system or the security modules and are not ours to copy.
void copyUserXattrs(int from, int to) {
    std::vector<char> names(4096);
    // The names come back as NUL-terminated strings packed one after another. ERANGE means that
    // 4096 bytes were too few, so the length is asked for and the list read again.
    ssize_t length = ::flistxattr(from, names.data(), names.size());
    if (length < 0 && errno == ERANGE) {
        length = ::flistxattr(from, nullptr, 0);
        if (length <= 0) return;
        names.resize(static_cast<std::size_t>(length));
        length = ::flistxattr(from, names.data(), names.size());
    }
    if (length <= 0) return;
    for (ssize_t at = 0; at < length;) {
        const char* name = names.data() + at;
        at += static_cast<ssize_t>(std::strlen(name)) + 1;
        if (std::strncmp(name, "user.", 5) != 0) continue;
        const ssize_t size = ::fgetxattr(from, name, nullptr, 0);
        if (size < 0) continue;
        // The spare byte keeps the size passed on from being 0, which would ask for the value's
        // length instead of reading it.
        std::vector<char> value(static_cast<std::size_t>(size) + 1);
        const ssize_t got = ::fgetxattr(from, name, value.data(), value.size());
        // A target that refuses an attribute does not fail the copy.
        if (got >= 0) (void)::fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0);
    }
}

platform::Error stepError(int code, const std::string& what, const std::string& item, const std::string& folder) {
    return platform::Error::posix(code, what + " \"" + lastComponent(item) + "\" into \"" + lastComponent(folder) + "\"");
}

}  // namespace

// State of one call of perform. It borrows that call's local result and the copier's tracker, so
// it must not outlive the call.
struct FileChunkedCopier::Run {
    std::string folder;
    std::string item;  // the top-level source being copied
    bool sameVolume = false;
    // Bytes handled so far over all the items; perform sets it back when an attempt at an item
    // fails.
    std::int64_t done = 0;
    std::int64_t total = 0;
    // An errno value, set by the step that failed and read by perform to choose between the next
    // name, a cancel and a failure.
    int error = 0;
    std::string failedStep = "copying";
    RunResult* result = nullptr;
    DropProgressTracker* tracker = nullptr;

    void progress() {
        // Held at 0.999, so the byte count alone never reports completion: 500 of 1000 gives 0.5,
        // 1000 of 1000 gives 0.999. With a total of 0 nothing is reported.
        if (total > 0) tracker->update(std::min(0.999, double(done) / double(total)));
    }
};

FileChunkedCopier& FileChunkedCopier::shared() {
    // Never deleted, so no destructor runs at process exit.
    static auto* copier = new FileChunkedCopier();
    return *copier;
}

// Does not wait for the copy to stop. The lock lets this be called from a thread other than the
// copying one.
void FileChunkedCopier::cancel() {
    std::lock_guard guard(lock_);
    cancelled_ = true;
}

bool FileChunkedCopier::isCancelled() {
    std::lock_guard guard(lock_);
    return cancelled_;
}

// A hook's non-zero answer stands for the errno of the step about to run; 0 lets the step go
// ahead. For a clone it only forces the chunked copy.
int FileChunkedCopier::fault(Step step, const std::string& path) const {
    return hooks_.fault ? hooks_.fault(step, path) : 0;
}

bool FileChunkedCopier::isSameVolume(const std::string& a, const std::string& b) const {
    if (hooks_.sameVolume) return hooks_.sameVolume(a, b);
    struct stat sa {}, sb {};
    // The source is looked at without following a link, since a rename moves the link itself; the
    // folder is followed to where it really lies. A failed look answers false, which only leads to
    // a copy instead of a rename.
    if (::lstat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev;
}

// Sums the lengths of regular files with a stack of folders instead of recursion. Links and
// special files count 0, as does what cannot be read, so the sum is an estimate for progress and
// not a promise.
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

// For n 0 the name is unchanged. For n 1, "photo.jpg" gives "photo-1.jpg", "a.tar.gz" gives
// "a.tar-1.gz" and ".bashrc", whose only dot comes first, gives ".bashrc-1".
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
        // lstat makes a dangling link count as taken. The answer holds only for this moment, as
        // nothing is reserved.
        if (::lstat(candidate.c_str(), &st) != 0) {
            struct stat src {};
            const bool directory = ::lstat(source.path().c_str(), &src) == 0 && S_ISDIR(src.st_mode);
            return URL::fileURLWithPath(candidate, directory);
        }
    }
}

// Copies one regular file and, unlike copyTree, removes its own partial destination on failure.
// The mode is applied only at the end.
bool FileChunkedCopier::copyFile(Run& run, const std::string& from, const std::string& to, int mode) {
    if (int e = fault(Step::createFile, to)) {
        run.error = e;
        return false;
    }
    // O_EXCL turns an existing entry, even a dangling link, into EEXIST, on which perform moves to
    // the next name. Mode 0600 keeps the content private until the real bits are set.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) {
        run.error = errno;
        return false;
    }
    // O_NOFOLLOW makes this fail if the file was replaced by a link after it was looked at.
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    // Takes the code by value, so the close and unlink calls cannot overwrite the errno being
    // reported.
    auto fail = [&](int code) {
        run.error = code;
        if (in >= 0) ::close(in);
        ::close(out);
        ::unlink(to.c_str());
        return false;
    };
    if (in < 0) return fail(errno);
    if (isCancelled()) return fail(ECANCELED);

    bool cloned = false;
    // FICLONE lets both files share their blocks on file systems that support it, such as Btrfs.
    // Any refusal falls through to the chunked copy below.
    if (run.sameVolume && !fault(Step::clone, to)) cloned = ::ioctl(out, FICLONE, in) == 0;
    if (cloned) {
        struct stat st {};
        if (::fstat(in, &st) == 0) run.done += st.st_size;
        run.progress();
    } else {
        std::unique_ptr<char[]> buffer(new char[chunkSize]);
        for (;;) {
            const ssize_t got = ::read(in, buffer.get(), chunkSize);
            if (got < 0) {
                if (errno == EINTR) continue;
                return fail(errno);
            }
            if (got == 0) break;
            if (int e = fault(Step::write, to)) return fail(e);
            // A write may take fewer bytes than asked: if 600 of 1000 go out, the next round sends
            // the other 400 from offset 600.
            for (ssize_t written = 0; written < got;) {
                const ssize_t w = ::write(out, buffer.get() + written, static_cast<std::size_t>(got - written));
                if (w < 0) {
                    if (errno == EINTR) continue;
                    return fail(errno);
                }
                written += w;
            }
            run.done += got;
            run.progress();
            // Checked after a whole chunk, so a cancel waits for at most the chunk in hand; the
            // partial file is then removed.
            if (isCancelled()) return fail(ECANCELED);
        }
    }
    // The copy keeps what a move would: permission bits (never setuid/setgid: a copy made by
    // this user must not carry another's privileges), the "user." attributes and the
    // modification time. Birth time cannot be set on Linux.
    (void)::fchmod(out, static_cast<mode_t>(mode & 0777));
    copyUserXattrs(in, out);
    struct stat st {};
    if (::fstat(in, &st) == 0) {
        // Set after the last write, which would otherwise move the modification time to now.
        const timespec times[2] = {st.st_atim, st.st_mtim};
        (void)::futimens(out, times);
    }
    ::close(in);
    // Some file systems report a delayed write error only on close, so a failure here still fails
    // the copy.
    if (::close(out) != 0) {
        run.error = errno;
        ::unlink(to.c_str());
        return false;
    }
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
    if (::lstat(from.c_str(), &st) != 0) {
        // Vanished while the walk ran: nothing to copy for it.
        run.result->skipped.emplace_back(URL::fileURLWithPath(from, false), "it vanished before it was copied");
        return true;
    }
    if (S_ISLNK(st.st_mode)) {
        // Some file systems report a link's size as 0, hence room for at least 255 bytes.
        std::string target(static_cast<std::size_t>(std::max<off_t>(st.st_size, 255)) + 1, '\0');
        const ssize_t n = ::readlink(from.c_str(), target.data(), target.size());
        if (n < 0) {
            run.error = errno;
            return false;
        }
        target.resize(static_cast<std::size_t>(n));
        if (int e = fault(Step::createFile, to)) {
            run.error = e;
            return false;
        }
        // The link's text is copied as it stands, so a relative target is resolved from the new
        // place.
        if (::symlink(target.c_str(), to.c_str()) != 0) {
            run.error = errno;
            return false;
        }
        return true;
    }
    if (S_ISREG(st.st_mode)) return copyFile(run, from, to, static_cast<int>(st.st_mode));
    if (!S_ISDIR(st.st_mode)) {
        // Reading a FIFO would wait for a writer forever; sockets and devices are no content.
        run.result->skipped.emplace_back(URL::fileURLWithPath(from, false), "it is not a file, folder or link");
        return true;
    }
    if (int e = fault(Step::createFolder, to)) {
        run.error = e;
        return false;
    }
    // Mode 0700 lets the children be created even when the source folder is read-only; its own
    // bits follow once they are in.
    if (::mkdir(to.c_str(), 0700) != 0) {
        run.error = errno;
        return false;
    }
    DIR* dir = ::opendir(from.c_str());
    if (!dir) {
        run.error = errno;
        return false;
    }
    // The names are gathered and the folder closed before going deeper, so a deep tree does not
    // hold a descriptor open for each level.
    std::vector<std::string> children;
    while (const dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        children.emplace_back(e->d_name);
    }
    ::closedir(dir);
    for (const auto& child : children)
        if (!copyTree(run, from + "/" + child, to + "/" + child)) return false;
    (void)::chmod(to.c_str(), st.st_mode & 0777);
    // Creating children changes a folder's modification time, so the times go on last.
    const timespec times[2] = {st.st_atim, st.st_mtim};
    (void)::utimensat(AT_FDCWD, to.c_str(), times, AT_SYMLINK_NOFOLLOW);
    return true;
}

// Skipped sources do not stop the run, but a failure or a cancel does, and the operations finished
// before it stay in the result. The sizes, when given, run parallel to the sources and feed only
// the progress.
FileChunkedCopier::RunResult FileChunkedCopier::perform(const std::vector<URL>& sources, const URL& folderURL, bool move,
                                                        std::int64_t totalBytes,
                                                        const std::optional<std::vector<std::int64_t>>& sizes) {
    {
        std::lock_guard guard(lock_);
        // A cancel left over from an earlier run must not stop this one.
        cancelled_ = false;
    }
    RunResult result;
    Run run;
    run.folder = trimmed(folderURL.path());
    run.total = totalBytes;
    run.result = &result;
    run.tracker = &progress_;
    // Moved by copying: removed only once every item is copied and flushed.
    std::vector<std::size_t> copiedMoves;

    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (isCancelled()) {
            result.cancelled = true;
            break;
        }
        const URL& sourceURL = sources[i];
        const std::string source = trimmed(sourceURL.path());
        struct stat st {};
        if (::lstat(source.c_str(), &st) != 0) {
            result.skipped.emplace_back(sourceURL, "it vanished before its turn");
            continue;
        }
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) {
            result.skipped.emplace_back(sourceURL, "it is not a file, folder or link");
            continue;
        }
        // Copying "/a" into "/a/b" would have the walk meet its own output.
        if (S_ISDIR(st.st_mode) && isSameOrInside(run.folder, source)) {
            result.skipped.emplace_back(sourceURL, "a folder cannot go into itself");
            continue;
        }
        const std::string name = lastComponent(source);
        run.item = source;
        run.sameVolume = isSameVolume(source, run.folder);
        // -1 stands for a size that was not given; a renamed item is then measured.
        const std::int64_t itemSize = sizes && i < sizes->size() ? (*sizes)[i] : -1;

        if (move && run.sameVolume) {
            bool renamed = false;
            for (int n = 0; n < 100000; ++n) {
                const std::string dest = run.folder + "/" + candidateName(name, n);
                int e = fault(Step::rename, dest);
                if (!e) {
                    auto moved = platform::FileOps::moveNoReplace(source, dest);
                    e = moved ? 0 : moved.error().code();
                }
                // Only a taken name leads to another try; any other error leaves the loop with the
                // item still to be copied.
                if (e == EEXIST) continue;
                if (e == 0) {
                    result.operations.push_back({sourceURL, URL::fileURLWithPath(dest, S_ISDIR(st.st_mode)),
                                                 FileOperationType::move, identityOf(dest)});
                    // Measured at the destination, because the source path is gone after the
                    // rename.
                    run.done += itemSize >= 0 ? itemSize : size(URL::fileURLWithPath(dest, false));
                    run.progress();
                    renamed = true;
                }
                break;
            }
            if (renamed) continue;
            // Refused (a read-only source folder): copied, and the source removed at the end.
        }

        bool copied = false;
        std::string dest;
        for (int n = 0; n < 100000; ++n) {
            dest = run.folder + "/" + candidateName(name, n);
            run.error = 0;
            const std::int64_t before = run.done;
            if (copyTree(run, source, dest)) {
                copied = true;
                break;
            }
            // Takes back the failed attempt's bytes: 300 done before and 200 copied in vain return
            // to 300, so the next try does not count them twice.
            run.done = before;
            // Taken between the check and the create: nothing of ours is there, take the next name.
            if (run.error == EEXIST) {
                struct stat taken {};
                if (::lstat(dest.c_str(), &taken) == 0) continue;
            }
            (void)platform::FileOps::removeItem(dest);
            break;
        }
        if (!copied) {
            // A cancel arrives here as an error code but is reported as a flag, without an error
            // or a failed item.
            if (run.error == ECANCELED) {
                result.cancelled = true;
            } else {
                result.error = stepError(run.error, move ? "Could not move" : "Could not copy", source, run.folder);
                result.failedItem = sourceURL;
            }
            break;
        }
        // Already recorded as a move although the original still exists; the last pass turns it
        // into a copy if the original stays.
        result.operations.push_back({sourceURL, URL::fileURLWithPath(dest, S_ISDIR(st.st_mode)),
                                     move ? FileOperationType::move : FileOperationType::copy, identityOf(dest)});
        // An index, not a pointer, because the operations vector may reallocate as it grows.
        if (move) copiedMoves.push_back(result.operations.size() - 1);
    }

    if (!copiedMoves.empty()) {
        const bool finished = result.complete();
        // Flush the copies before any source goes, so a crash cannot lose both.
        if (finished) {
            // The descriptor only tells syncfs which file system to flush, so one call covers all
            // the copies in this folder.
            const int fd = ::open(run.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd >= 0) {
                ::syncfs(fd);
                ::close(fd);
            }
        }
        for (std::size_t index : copiedMoves) {
            auto& op = result.operations[index];
            if (!finished) {
                // The run stopped: copies stay copies, every source stays where it was.
                op.type = FileOperationType::copy;
                continue;
            }
            const std::string source = trimmed(op.sourceURL.path());
            int e = fault(Step::removeSource, source);
            if (!e) {
                auto removed = platform::FileOps::removeItem(source);
                if (!removed) e = removed.error().code();
            }
            // An original that cannot be removed is listed with its reason, and the pass goes on
            // to the next one.
            if (e) {
                op.type = FileOperationType::copy;
                result.notRemoved.emplace_back(op.sourceURL, stepError(e, "Could not remove the original of", source, run.folder));
            }
        }
    }
    return result;
}

}  // namespace lumbra
