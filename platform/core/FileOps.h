#pragma once

#include "platform_core_export.h"
#include "platform/core/Data.h"
#include "platform/core/Date.h"
#include "platform/core/Result.h"

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// File operations on Linux paths (byte strings). Every failure of the system is a platform::Error
// of the POSIX domain whose code is the errno value and whose message names the operation and the
// path; the path is also under ErrorKey::filePath. Nothing here throws or logs.
namespace platform::FileOps {

enum class FileType { regular, directory, symbolicLink, other };

struct FileAttributes {
    std::uint64_t size = 0;
    FileType type = FileType::other;
    std::uint32_t mode = 0;  // permission bits (mode & 07777)
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
    std::uint64_t linkCount = 0;
    Date modificationDate;
    Date statusChangeDate;  // ctime
    Date accessDate;        // atime (unreliable under relatime)
    // Birth time; absent where the file system does not record it.
    std::optional<Date> creationDate;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // Device, inode and (when known) birth time packed into bytes: equal for the same file, and
    // different for a new file that reuses a freed inode where the file system has birth times.
    std::string identity;

    bool isDirectory() const { return type == FileType::directory; }
    bool isRegularFile() const { return type == FileType::regular; }
    bool isSymbolicLink() const { return type == FileType::symbolicLink; }
};

enum class FollowLinks { yes, no };

// statx of the path (following a final symbolic link unless told not to).
PLATFORM_CORE_EXPORT Result<FileAttributes> attributes(const std::string& path, FollowLinks follow = FollowLinks::yes);
// The identity bytes of the item at the path (see FileAttributes::identity).
PLATFORM_CORE_EXPORT Result<std::string> fileIdentity(const std::string& path);

// Extended attributes ("user.xdg.origin.url"...). A missing attribute, and a file system without
// extended attributes, read as absent rather than as a failure.
PLATFORM_CORE_EXPORT Result<std::optional<std::string>> readXattr(const std::string& path, const std::string& name);
PLATFORM_CORE_EXPORT Result<void> writeXattr(const std::string& path, const std::string& name, std::string_view value);
// Removing an attribute that is not there succeeds.
PLATFORM_CORE_EXPORT Result<void> removeXattr(const std::string& path, const std::string& name);

// Renames without ever replacing: fails with EEXIST when something is at `to`. Uses
// renameat2(RENAME_NOREPLACE); where the file system does not support it, a file is hard-linked to
// the new name and then unlinked (the link refuses an existing target just as atomically), and
// only where even that is impossible (folders, file systems without hard links) the target is
// checked and then renamed.
PLATFORM_CORE_EXPORT Result<void> moveNoReplace(const std::string& from, const std::string& to);

// Writes the whole file or nothing: the bytes go to a new temporary file in the same folder
// (created exclusively), are flushed to disk, and the temporary file is renamed over `path`;
// then the folder is flushed so the rename survives a crash. On any failure the temporary file is
// removed and whatever was at `path` stays untouched. The file gets exactly `mode`; a
// missing folder is created, with its missing parents, as 0700.
// When `path` is a symbolic link (a settings file kept with the user's dotfiles), the link is
// followed to its final target, which is replaced in its own folder: the link stays a link. A
// dangling link gets its target created. The temporary file is named ".<name>.tmp-XXXXXX".
PLATFORM_CORE_EXPORT Result<void> writeFileAtomically(const std::string& path, std::string_view bytes,
                                                      mode_t mode = 0600);
PLATFORM_CORE_EXPORT Result<void> writeFileAtomically(const std::string& path, const Data& data, mode_t mode = 0600);

// The whole regular file (a final link followed). It is opened as openRegularFile (RegularFile.h)
// opens it, so no read ever waits at the open: a FIFO, a socket, a device or a folder fails (EINVAL,
// EISDIR) without being opened. The reader of a file that other programs put down gives a bound.
PLATFORM_CORE_EXPORT Result<std::string> readFile(const std::string& path);
PLATFORM_CORE_EXPORT Result<Data> readData(const std::string& path);
// The whole file when it holds at most `maxBytes`; a larger one fails with EFBIG before its
// contents are read (and one that grows past the limit while being read fails the same way).
// This is the reader of files other programs put down; like every read it may take the disk's
// time, so such files are read off the main thread.
PLATFORM_CORE_EXPORT Result<std::string> readFile(const std::string& path, std::size_t maxBytes);
PLATFORM_CORE_EXPORT Result<Data> readData(const std::string& path, std::size_t maxBytes);

// Creates a new, empty file for writing (exclusively: never an existing file or link; close-on-exec;
// 0600 before the umask) named `pathTemplate` with its last six characters, which must be
// "XXXXXX", replaced by random letters and digits, and changes the template to the name made.
// This is mkostemp's contract made through open(2), so everything that follows the process's
// descriptors (the thread sanitizer among them) sees the file being made. The name is drawn from
// the kernel's random source, and drawn again while a file of that name exists.
PLATFORM_CORE_EXPORT Result<int> createUniqueFile(std::string& pathTemplate);

// Removes the temporary files writeFileAtomically left beside `path` when a process died in the
// middle of a write (".<name>.tmp-XXXXXX" in the same folder, regular files owned by this user,
// last changed more than `olderThanSeconds` ago on the system's wall clock, so a write still in
// progress in another process is left alone). Returns how many were removed; never fails.
PLATFORM_CORE_EXPORT std::size_t removeStaleTemporaries(const std::string& path, double olderThanSeconds = 60);

// Creates the folder and its missing parents with `mode` (umask applies). An existing folder is
// no failure; something else at the path (or on the way) fails with ENOTDIR or EEXIST.
PLATFORM_CORE_EXPORT Result<void> createDirectories(const std::string& path, mode_t mode = 0700);

// Removes the item at the path, a folder with everything in it, without following symbolic
// links. Nothing at the path fails with ENOENT (see isNoSuchFile), so callers can tell "already
// gone" from a real failure.
PLATFORM_CORE_EXPORT Result<void> removeItem(const std::string& path);

// Whether the error says that nothing is at the path (ENOENT).
PLATFORM_CORE_EXPORT bool isNoSuchFile(const Error& error);

// Keeps a file that could not be read as data beside it, renamed to "<name>.corrupt-<time>" with
// the clock's time in UTC as "yyyyMMdd-HHmmss" ("-2", "-3"... added if that name is taken), and
// returns the new path. Never replaces anything. A symbolic link is followed: its target is kept
// aside beside the target, so the link stays and the next atomic write through it makes a new one.
PLATFORM_CORE_EXPORT Result<std::string> moveAsideCorrupt(const std::string& path);

// Keeps a copy of a file that is still in use beside it, as "<name>.<label>-<time>" (the time as
// above, "-2"... when taken), written atomically with mode 0600; returns the copy's path.
PLATFORM_CORE_EXPORT Result<std::string> copyAside(const std::string& path, const std::string& label);

namespace detail {
// Tests: reads of exactly this path (readFile, readData) fail with `err` as an unreadable file
// would (EACCES, EIO), also for root, where permissions do not bite. err 0 ends it.
PLATFORM_CORE_EXPORT void failReadsForTesting(const std::string& path, int err);
// The final target of `path` when it is a symbolic link (relative links read from the link's
// folder, up to 40 links deep; ELOOP beyond), else `path` itself.
PLATFORM_CORE_EXPORT Result<std::string> resolveFinalLink(const std::string& path);
// The part of moveNoReplace used where renameat2 cannot refuse a target; exposed for its tests.
PLATFORM_CORE_EXPORT Result<void> moveNoReplaceWithoutRenameat2(const std::string& from, const std::string& to);
}  // namespace detail

}  // namespace platform::FileOps
