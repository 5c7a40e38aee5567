/*
 * Implements file operations on URLs: tests, reading, writing, copying, moving, deleting, listing
 * and temporary folders, plus a few helpers for names and links. Operations that can fail return a
 * Result, with POSIX failures turned into file errors that carry the path, while the tests answer
 * with a plain bool. Copies are built under a hidden name beside the destination and moved into
 * place only when complete, so a half-made copy does not appear under the final name. Inside this
 * namespace functions such as mkdir share names with system calls, which is why the system ones
 * are written with a leading "::".
 */
#include "Divodizara/core/URLHelpers.h"

#include "Divodizara/core/Errors.h"
#include "Divodizara/core/JSON.h"
#include "platform/core/FileOps.h"
#include "platform/core/PlatformPaths.h"
#include "platform/core/UUID.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>

namespace divodizara {

using platform::Data;
using platform::Error;
using platform::Result;
using platform::URL;
namespace FileOps = platform::FileOps;

namespace {

using Access = Error::FileAccess;

// Cocoa codes for a URL whose scheme the file operations cannot serve.
constexpr int fileReadUnsupportedScheme = 262;
constexpr int fileReadUnknownStringEncoding = 264;
constexpr int fileWriteUnsupportedScheme = 518;

// The same message serves both directions; only the code differs, 262 for reading and 518 for
// writing.
Error unsupportedScheme(const URL& url, Access access) {
    const bool reading = access == Access::reading;
    return Error(std::string(platform::ErrorDomain::cocoa), reading ? fileReadUnsupportedScheme : fileWriteUnsupportedScheme,
                 "The specified URL type isn’t supported: " + url.absoluteString());
}

// A failure of the platform's file operations (POSIX domain) as the file manager reports it.
Error fileError(const Error& error, const std::string& path, Access access) {
    // Only POSIX errors are rebuilt with the path and the access kind; an error from another
    // domain passes through unchanged.
    if (error.domain() == platform::ErrorDomain::posix) return Error::file(error.code(), path, access);
    return error;
}

// stat() follows links, so a link to a folder counts as a folder and a link whose target is gone
// counts as absent.
bool statPath(const std::string& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0; }

bool isDirectoryPath(const std::string& path) {
    struct stat st {};
    return statPath(path, st) && S_ISDIR(st.st_mode);
}

// Nothing is at the path (the answer of lstat, which does not follow a final link).
bool nothingAt(const std::string& path) {
    // Other failures, such as a denied search permission, give false, because they do not show
    // that the path is empty.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) return false;
    return errno == ENOENT || errno == ENOTDIR;
}

// The names in a folder, sorted, without "." and "..".
Result<std::vector<std::string>> listNames(const std::string& path) {
    // The smart pointer closes the folder on every return path, including the error return after
    // the loop.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), &::closedir);
    if (!dir) return Error::file(errno, path, Access::reading);
    std::vector<std::string> names;
    // readdir() returns null both at the end and on failure, and only errno tells them apart. It
    // is cleared before each call so that a value left by earlier work is not mistaken for a read
    // failure.
    errno = 0;
    while (auto* entry = ::readdir(dir.get())) {
        std::string_view name(entry->d_name);
        if (name != "." && name != "..") names.emplace_back(name);
        errno = 0;
    }
    if (errno != 0) return Error::file(errno, path, Access::reading);
    // readdir() gives no useful order; sorting by bytes makes listings and recursive walks
    // repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

std::string childPath(const std::string& folder, const std::string& name) {
    // The root folder already ends in a slash, so "/" and "a" give "/a" rather than "//a".
    return folder == "/" ? "/" + name : folder + "/" + name;
}

mode_t currentUmask() {
    // umask() can only be read by setting it, which would race with other threads; the kernel
    // reports it in /proc.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // For a line "Umask:" followed by a tab and "0022", the text after the sixth character is
        // parsed as octal, with leading white space skipped, and gives 022.
        if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8) & 0777);
    }
    // Used when the file cannot be read or has no such line; 022 is the customary default.
    return 022;
}

// ----- copying

Result<void> writeAll(int fd, const char* bytes, std::size_t size, const std::string& path) {
    // write() may accept fewer bytes than asked: with 100 bytes to go and 60 taken, the pointer
    // moves by 60 and the loop tries the remaining 40. A call interrupted by a signal before
    // writing is simply repeated.
    while (size > 0) {
        ssize_t n = ::write(fd, bytes, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Error::file(errno, path, Access::writing);
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

void copyTimes(int fd, const std::string& path, const struct stat& st) {
    // Access time comes first and modification time second, as both calls expect. Their results
    // are not checked, so a copy whose times cannot be set still succeeds.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (fd >= 0)
        ::futimens(fd, times);
    else
        ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

Result<void> copyRegularFile(const std::string& from, const std::string& to, const struct stat& st) {
    // O_NOFOLLOW keeps to what copyItem() saw with lstat(): if the path has become a link since
    // then, the open fails instead of reading the link's target.
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) return Error::file(errno, from, Access::reading);
    // O_EXCL makes the open fail if the name exists. The file stays private to its owner (0600)
    // while it is being filled and gets the source's mode only at the end.
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) {
        // errno is saved first because close() may overwrite it.
        int err = errno;
        ::close(in);
        return Error::file(err, to, Access::writing);
    }
    Result<void> result;
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            result = Error::file(errno, from, Access::reading);
            break;
        }
        if (n == 0) break;
        result = writeAll(out, buffer, static_cast<std::size_t>(n), to);
        if (!result) break;
    }
    // fchmod() is not limited by the umask, unlike the mode given to open(), so the copy gets the
    // source's exact bits.
    if (result && ::fchmod(out, st.st_mode & 07777) != 0) result = Error::file(errno, to, Access::writing);
    // Times are set after the last write, since each write would move the modification time again.
    if (result) copyTimes(out, to, st);
    ::close(in);
    // close() can report a delayed write failure, so it is checked too, but it does not replace an
    // error found earlier.
    if (::close(out) != 0 && result) result = Error::file(errno, to, Access::writing);
    return result;
}

// Copies the item at `from` to `to`, where nothing may exist yet (every creation is exclusive).
Result<void> copyItem(const std::string& from, const std::string& to) {
    struct stat st {};
    // lstat() looks at the link itself, so a link is copied as a link with the same target text,
    // which need not exist.
    if (::lstat(from.c_str(), &st) != 0) return Error::file(errno, from, Access::reading);
    if (S_ISREG(st.st_mode)) return copyRegularFile(from, to, st);
    if (S_ISLNK(st.st_mode)) {
        // Some file systems report size 0 for a link, in which case room for 4096 bytes is taken.
        // readlink() adds no terminator and returns the length, so a 10-byte target uses an
        // 11-byte buffer that is then cut to 10.
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        ssize_t n = ::readlink(from.c_str(), target.data(), target.size());
        if (n < 0) return Error::file(errno, from, Access::reading);
        target.resize(static_cast<std::size_t>(n));
        if (::symlink(target.c_str(), to.c_str()) != 0) return Error::file(errno, to, Access::writing);
        return {};
    }
    if (S_ISDIR(st.st_mode)) {
        // The folder starts with full owner access so that its entries can be created even when
        // the source is read-only, for example 0555.
        if (::mkdir(to.c_str(), 0700) != 0) return Error::file(errno, to, Access::writing);
        auto names = listNames(from);
        if (!names) return names.error();
        for (const auto& name : names.value()) {
            auto copied = copyItem(childPath(from, name), childPath(to, name));
            // The first failure ends the whole walk and leaves a partial tree behind; copyPath()
            // removes it.
            if (!copied) return copied;
        }
        // Mode and times come after the entries: a read-only mode set earlier could block creating
        // them, and each new entry changes the folder's modification time.
        if (::chmod(to.c_str(), st.st_mode & 07777) != 0) return Error::file(errno, to, Access::writing);
        copyTimes(-1, to, st);
        return {};
    }
    return Error::file(ENOTSUP, from, Access::reading);  // devices, pipes and sockets are not copied
}

// A hidden name beside `path`, for a copy in the making or an item on its way out.
std::string siblingName(const std::string& path, std::string_view purpose) {
    const auto slash = path.rfind('/');
    // For "/a" the slash is at 0 and the folder is "/"; for "/x/a" it is "/x".
    const std::string folder = path.substr(0, slash == 0 ? 1 : slash);
    std::string name = path.substr(slash + 1);
    // A file name is commonly limited to 255 bytes. With the name cut to 100, the dots, the
    // purpose "copy", the dash and a 36-character UUID bring the total to 143.
    if (name.size() > 100) name.resize(100);
    return childPath(folder, "." + name + "." + std::string(purpose) + "-" + platform::UUID().uuidString());
}

int exchange(const std::string& a, const std::string& b) {
#ifdef SYS_renameat2
    // RENAME_EXCHANGE swaps the two paths in one step, so neither name is missing at any moment.
    // Both must exist.
    return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE));
#else
    // Reports the same error as a kernel without the call, which sends replaceWithCopy() to its
    // fallback.
    errno = ENOSYS;
    return -1;
#endif
}

// Puts the finished copy at `temp` in the place of whatever is at `to`. On failure the copy is
// removed and the destination is as it was.
Result<void> replaceWithCopy(const std::string& temp, const std::string& to) {
    // Every failure path goes through this helper, so the temporary copy is removed before the
    // error is returned.
    auto discard = [&](Error error) -> Result<void> {
        (void)FileOps::removeItem(temp);
        return error;
    };
    struct stat copySt {};
    struct stat destSt {};
    // Both sides are examined with lstat(), so a destination that is a link is itself replaced and
    // its target is left alone.
    if (::lstat(temp.c_str(), &copySt) != 0) return discard(Error::file(errno, temp, Access::writing));
    if (::lstat(to.c_str(), &destSt) != 0) {
        // A missing destination turns the replacement into a plain move; any other lstat() failure
        // stops here, since the kind of item there is unknown.
        if (errno != ENOENT) return discard(Error::file(errno, to, Access::writing));
        auto moved = FileOps::moveNoReplace(temp, to);
        return moved ? moved : discard(fileError(moved.error(), to, Access::writing));
    }
    if (!S_ISDIR(copySt.st_mode) && !S_ISDIR(destSt.st_mode)) {
        // rename() replaces a file in one step.
        if (::rename(temp.c_str(), to.c_str()) != 0) return discard(Error::file(errno, to, Access::writing));
        return {};
    }
    // A folder on either side: rename() cannot replace it. Swap the two, then remove the old one.
    if (exchange(temp, to) == 0) {
        (void)FileOps::removeItem(temp);  // the old destination; the copy is in place either way
        return {};
    }
    // EINVAL means the file system does not support the exchange and ENOSYS that the system call
    // is not there; only these two lead to the slower route below.
    if (errno != EINVAL && errno != ENOSYS) return discard(Error::file(errno, to, Access::writing));
    // Without RENAME_EXCHANGE: move the destination aside, put the copy in, and move it back if
    // that fails.
    const std::string aside = siblingName(to, "old");
    // The old item is renamed rather than deleted, so it can be put back. Between this rename and
    // the next one nothing is at the destination.
    if (::rename(to.c_str(), aside.c_str()) != 0) return discard(Error::file(errno, to, Access::writing));
    if (::rename(temp.c_str(), to.c_str()) != 0) {
        // The error that matters is the one from the failed rename, so it is saved before the
        // restoring rename can change errno.
        int err = errno;
        ::rename(aside.c_str(), to.c_str());
        return discard(Error::file(err, to, Access::writing));
    }
    (void)FileOps::removeItem(aside);
    return {};
}

Result<void> copyPath(const std::string& from, const std::string& to, bool replace) {
    // The slash is added so that only real descendants match: from "/a/b", the destination
    // "/a/b/c" is refused while "/a/bc" is allowed. The comparison is on text and resolves no
    // links.
    if (to == from || to.rfind(from + "/", 0) == 0)
        return Error::file(EINVAL, to, Access::writing);  // a folder cannot hold a copy of itself
    // Being in the destination's own folder, the copy can normally take its final name by a
    // rename, without moving data between file systems.
    const std::string temp = siblingName(to, "copy");
    if (auto copied = copyItem(from, temp); !copied) {
        (void)FileOps::removeItem(temp);
        return copied;
    }
    // replaceWithCopy() removes the temporary copy itself on failure; the path without replacement
    // has to do that here.
    if (replace) return replaceWithCopy(temp, to);
    auto moved = FileOps::moveNoReplace(temp, to);
    if (moved) return {};
    (void)FileOps::removeItem(temp);
    return fileError(moved.error(), to, Access::writing);
}

// ----- temporary folders

// Makes the folder (0700) or accepts an existing one only when it is a real folder of this user
// that nobody else can reach.
Result<void> ensurePrivateFolder(const std::string& path) {
    // An existing name is not an error yet: the checks below decide whether it can be used.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return Error::file(errno, path, Access::writing);
    // The folder is opened once and examined through the descriptor, so the owner and mode belong
    // to the very item opened, even if the path changes meanwhile. O_NOFOLLOW refuses a link as
    // the last component.
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // These codes are what a link or an item that is not a folder produces.
        if (errno == ELOOP || errno == ENOTDIR)
            return WTF("temporary folder " + path + " is not a folder of this user", 0);
        return Error::file(errno, path, Access::reading);
    }
    struct stat st {};
    const bool statted = ::fstat(fd, &st) == 0;
    const int err = errno;
    ::close(fd);
    if (!statted) return Error::file(err, path, Access::reading);
    if (st.st_uid != ::geteuid()) return WTF("temporary folder " + path + " belongs to another user", 0);
    // The mask 077 covers the group and other bits: 0755 leaves 055 and is refused, 0700 leaves 0
    // and is accepted.
    if ((st.st_mode & 077) != 0) return WTF("temporary folder " + path + " is open to other users", 0);
    return {};
}

Result<URL> uniqueFolderIn(const std::string& root) {
    const std::string path = childPath(root, platform::UUID().uuidString());
    // mkdir() fails on an existing name, so success means that this call created the folder.
    if (::mkdir(path.c_str(), 0700) != 0) return Error::file(errno, path, Access::writing);
    return URL::fileURLWithPath(path, true);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Tests

bool exists(const URL& url) {
    struct stat st {};
    return url.isFileURL() && statPath(url.path(), st);
}

bool isDirectory(const URL& url) { return url.isFileURL() && isDirectoryPath(url.path()); }

bool isDirExist(const URL& url) { return isDirectory(url); }

bool isFileExists(const URL& url) {
    // Anything present that is not a folder counts as a file here, including sockets and devices.
    if (isDirectory(url)) return false;
    return exists(url);
}

bool isDirContainsFiles(const URL& url) {
    if (!url.isFileURL()) return false;
    // Any entry counts, hidden files and subfolders included. A folder that cannot be listed gives
    // false.
    auto names = listNames(url.path());
    return names && !names.value().empty();
}

// As a plain negation this is also true for a missing or unreadable path, a plain file and a URL
// that is not a file URL.
bool isEmptyDirectory(const URL& url) { return !isDirContainsFiles(url); }

// ---------------------------------------------------------------------------------------------
// Reading

Result<Data> readToData(const URL& url) {
    if (!url.isFileURL()) return unsupportedScheme(url, Access::reading);
    auto data = FileOps::readData(url.path());
    if (!data) return fileError(data.error(), url.path(), Access::reading);
    return data;
}

namespace {
// UTF-16 code units to UTF-8; nothing when a surrogate is unpaired.
std::optional<std::string> utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    // Every code unit takes two bytes, so an odd length cannot be valid. This also lets unit()
    // read i + 1 for each i the loop reaches.
    if (bytes.size() % 2 != 0) return std::nullopt;
    std::string out;
    out.reserve(bytes.size());
    auto unit = [&](std::size_t i) -> char32_t {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        // The bytes 20 AC give 0x20AC when read big-endian and 0xAC20 when read little-endian.
        return bigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        char32_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF) {
            // A high surrogate needs a second unit, that is bytes i + 2 and i + 3; a text that
            // ends before them is rejected.
            if (i + 3 >= bytes.size()) return std::nullopt;
            char32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            // Each surrogate carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            // Steps over the low surrogate; the loop's own step then moves past the high one.
            i += 2;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            // A low surrogate met here has no high one before it.
            return std::nullopt;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // Three bytes carry 4, 6 and 6 bits: 0x20AC becomes E2 82 AC.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // Four bytes carry 3, 6, 6 and 6 bits: 0x1F600 becomes F0 9F 98 80.
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}
}  // namespace

Result<std::string> readToString(const URL& url) {
    auto data = readToData(url);
    if (!data) return data.error();
    std::string_view bytes(reinterpret_cast<const char*>(data.value().data()), data.value().size());
    // Stays empty when no encoding fits. A byte order mark decides the encoding and is left out of
    // the text; without a mark the bytes are accepted only as UTF-8, so unmarked UTF-16 is not
    // detected as such.
    std::optional<std::string> text;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        bytes.remove_prefix(3);
        if (platform::isValidUTF8(bytes)) text = std::string(bytes);
    } else if (bytes.substr(0, 2) == "\xFF\xFE") {
        // FF FE marks little-endian UTF-16 and FE FF, below, big-endian; the flag passed on says
        // which.
        text = utf16ToUtf8(bytes.substr(2), false);
    } else if (bytes.substr(0, 2) == "\xFE\xFF") {
        text = utf16ToUtf8(bytes.substr(2), true);
    } else if (platform::isValidUTF8(bytes)) {
        text = std::string(bytes);
    }
    if (!text)
        return Error(std::string(platform::ErrorDomain::cocoa), fileReadUnknownStringEncoding,
                     "The file couldn’t be opened because the text encoding of its contents can’t be determined.",
                     {{std::string(platform::ErrorKey::filePath), url.path()}});
    return *text;
}

Result<platform::FileHandlePtr> fileHande(const URL& url) { return platform::FileHandle::forUpdating(url); }

// ---------------------------------------------------------------------------------------------
// Writing

Result<URL> write(const URL& url, std::string_view content) {
    if (!url.isFileURL()) return unsupportedScheme(url, Access::writing);
    // The text is converted before the file system is touched, so content that cannot be converted
    // leaves an existing file as it was.
    auto data = detail::utf8Data(content);
    if (!data) return data.error();
    const std::string path = url.path();
    const auto slash = path.rfind('/');
    // A file directly under the root, such as "/a", would otherwise yield an empty folder name.
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    // The atomic writer would make a missing folder; a plain file write must not.
    if (!isDirectoryPath(folder)) return Error::file(ENOENT, path, Access::writing);
    struct stat st {};
    // An existing regular file keeps its permission bits. A new one gets what a plain open would
    // give: 0666 with umask 022 becomes 0644.
    const mode_t mode = statPath(path, st) && S_ISREG(st.st_mode) ? (st.st_mode & 07777) : (0666 & ~currentUmask());
    auto written = FileOps::writeFileAtomically(path, data.value(), mode);
    if (!written) return fileError(written.error(), path, Access::writing);
    return url;
}

Result<URL> write(const URL& url, const Data& data) {
    if (!url.isFileURL()) return unsupportedScheme(url, Access::writing);
    // The arguments are in the opposite order here, which selects the overload taking the data
    // first, not this function.
    auto written = divodizara::write(data, url);
    if (!written) return written.error();
    return url;
}

Result<void> append(const URL& url, std::string_view content) {
    // The conversion result is held back while the file is opened and positioned, but a conversion
    // error takes precedence over an error from either step. Nothing is written unless the
    // conversion succeeded.
    auto data = detail::utf8Data(content);
    auto handle = platform::FileHandle::forUpdating(url);
    if (!handle) return data ? handle.error() : data.error();
    auto atEnd = seekToEnd_r(handle.value());
    if (!atEnd) return data ? atEnd.error() : data.error();
    if (!data) return data.error();
    auto written = write_r(handle.value(), data.value());
    if (!written) return written.error();
    // Closing explicitly lets a failure at that point reach the caller instead of being lost.
    auto closed = close_r(handle.value());
    if (!closed) return closed.error();
    return {};
}

// ---------------------------------------------------------------------------------------------
// File operations

Result<URL> mkdir(const URL& url) {
    if (!url.isFileURL()) return unsupportedScheme(url, Access::writing);
    auto made = FileOps::createDirectories(url.path(), 0777);
    if (!made) return fileError(made.error(), url.path(), Access::writing);
    return url;
}

Result<URL> makeSureDirExist(const URL& url) {
    // An existing folder, or a link to one, is returned without any attempt to create it.
    if (isDirectory(url)) return url;
    return mkdir(url);
}

Result<void> moveFile(const URL& from, const URL& to) {
    if (!from.isFileURL()) return unsupportedScheme(from, Access::writing);
    if (!to.isFileURL()) return unsupportedScheme(to, Access::writing);
    auto moved = FileOps::moveNoReplace(from.path(), to.path());
    if (moved) return {};
    // EXDEV means that the two paths are on different file systems, where a rename cannot work.
    // For the other failures a missing item is reported against the source path and the rest
    // against the destination.
    if (!moved.error().is(platform::ErrorDomain::posix, EXDEV))
        return fileError(moved.error(), moved.error().is(platform::ErrorDomain::posix, ENOENT) ? from.path() : to.path(),
                         Access::writing);
    // Another file system: copy, then remove the original.
    if (auto copied = copyPath(from.path(), to.path(), false); !copied) return copied;
    // The original is removed only once the full copy is in place. If the removal fails, both
    // exist and the error is returned.
    auto removed = FileOps::removeItem(from.path());
    if (!removed) return fileError(removed.error(), from.path(), Access::writing);
    return {};
}

Result<void> copy(const URL& from, const URL& to, bool replace) {
    // exists() follows links and is false for a URL that is not a file URL, so a link without a
    // target and an unsupported scheme both end here. A link whose target exists passes, and is
    // then copied as a link.
    if (!exists(from)) return WTF("copy URL source doesn't exists", 0);
    if (!to.isFileURL()) return unsupportedScheme(to, Access::writing);
    return copyPath(from.path(), to.path(), replace);
}

Result<void> rm(const URL& url) {
    if (!url.isFileURL()) return unsupportedScheme(url, Access::writing);
    const std::string path = url.path();
    // Removal is tried first and the path examined only after a failure, so an item that another
    // process deletes in between still counts as success.
    auto removed = FileOps::removeItem(path);
    if (removed) return {};
    // Already gone (or never there) is what the caller wanted; anything else is a real failure.
    if (nothingAt(path)) return {};
    return fileError(removed.error(), path, Access::writing);
}

// ---------------------------------------------------------------------------------------------
// Listings

Result<std::vector<std::string>> files(const URL& url) {
    if (!url.isFileURL()) return unsupportedScheme(url, Access::reading);
    return listNames(url.path());
}

namespace {

void collect(const std::string& folder, const URL& folderURL, std::vector<URL>& out) {
    auto names = listNames(folder);
    if (!names) return;  // unreadable folders are passed over
    for (const auto& name : names.value()) {
        if (name == ".DS_Store") continue;
        const std::string path = childPath(folder, name);
        struct stat st {};
        // lstat() does not follow links, so a link to a folder is listed but not entered, and
        // links that form a loop cannot cause endless recursion. An item whose lstat() fails is
        // listed as a non-folder.
        const bool isDir = ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        URL item = folderURL.appendingPathComponent(name, isDir);
        // A folder is added before its contents, so the result runs depth first: "a", then "a/x",
        // then "b".
        out.push_back(item);
        if (isDir) collect(path, item, out);
    }
}

bool isPackageName(std::string_view name) {
    static const std::set<std::string, std::less<>> extensions = {"app", "bundle", "framework", "plugin", "rtfd"};
    const auto dot = name.rfind('.');
    // The name must have something before its last dot, so ".app" is no package while "Tool.app"
    // is. Only the last extension counts, and the comparison is case-sensitive.
    return dot != std::string_view::npos && dot > 0 && extensions.count(name.substr(dot + 1)) > 0;
}

Result<void> collectOfType(const std::string& folder, const URL& folderURL, const std::set<std::string>& types,
                           std::vector<URL>& out) {
    auto names = listNames(folder);
    if (!names) return {};  // no error handler: an unreadable folder is passed over
    for (const auto& name : names.value()) {
        if (name.front() == '.') continue;  // hidden
        const std::string path = childPath(folder, name);
        struct stat st {};
        // Unlike an unreadable folder, an entry that cannot be examined, for instance because it
        // vanished after the listing, ends the walk with an error.
        if (::lstat(path.c_str(), &st) != 0) return Error::file(errno, path, Access::reading);
        if (S_ISDIR(st.st_mode)) {
            // Packages are treated as closed items: neither the folder itself nor anything inside
            // it is reported.
            if (isPackageName(name)) continue;
            if (auto inner = collectOfType(path, folderURL.appendingPathComponent(name, true), types, out); !inner)
                return inner;
            continue;
        }
        // Links, pipes, sockets and devices are left out, even when their extension matches.
        if (!S_ISREG(st.st_mode)) continue;
        URL item = folderURL.appendingPathComponent(name, false);
        if (types.count(item.pathExtension())) out.push_back(item);
    }
    return {};
}

}  // namespace

std::vector<URL> getFiles(const URL& url) {
    std::vector<URL> out;
    // This test follows links, so a link to a folder is accepted as the starting point, although
    // links met further down are not entered.
    if (!isDirectory(url)) return out;
    collect(url.path(), URL::fileURLWithPath(url.path(), true), out);
    return out;
}

Result<std::vector<URL>> files(const URL& url, const std::set<std::string>& ofType) {
    std::vector<URL> out;
    // Something that is not a folder gives an empty list rather than an error.
    if (!isDirectory(url)) return out;
    auto collected = collectOfType(url.path(), URL::fileURLWithPath(url.path(), true), ofType, out);
    if (!collected) return collected.error();
    return out;
}

std::vector<URL> getSubDirectories(const URL& url) {
    std::vector<URL> out;
    if (!isDirectory(url)) return out;
    auto names = listNames(url.path());
    if (!names) return out;
    for (const auto& name : names.value()) {
        if (name.front() == '.') continue;
        const std::string path = childPath(url.path(), name);
        // Only one level is looked at. This test follows links, so a link to a folder is included
        // here, unlike in the recursive walk of getFiles().
        if (isDirectoryPath(path)) out.push_back(URL::fileURLWithPath(path, true));
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Temporary folders

URL tempDir() { return URL::fileURLWithPath(platform::PlatformPaths::temporaryDirectory(), true); }

Result<URL> tmp(TmpDir kind, std::string_view prefix) {
    // A slash would place the folder somewhere else in the tree, and a zero byte would cut the
    // path short in the system calls.
    if (prefix.find('/') != std::string_view::npos || prefix.find('\0') != std::string_view::npos)
        return WTF("temporary folder prefix must be one path component: " + std::string(prefix), 0);
    const bool system = kind == TmpDir::systemRoot || kind == TmpDir::systemUnique;
    const std::string base = system ? std::string("/tmp") : platform::PlatformPaths::temporaryDirectory();
    // The user id keeps the folders of different users apart: prefix "app" for user 1000 under the
    // system root gives "/tmp/app-1000".
    const std::string root = childPath(base, std::string(prefix) + "-" + std::to_string(::geteuid()));
    // The shared root is made or checked on every call, also for the unique kinds, whose new
    // folder is created inside it.
    if (auto ready = ensurePrivateFolder(root); !ready) return ready.error();
    if (kind == TmpDir::userUnique || kind == TmpDir::systemUnique) return uniqueFolderIn(root);
    return URL::fileURLWithPath(root, true);
}

Result<URL> randomTempDirectory() { return uniqueFolderIn(platform::PlatformPaths::temporaryDirectory()); }

// ---------------------------------------------------------------------------------------------
// Names and links

std::string lastPathComponentOSLocalized(const URL& url) { return url.lastPathComponent(); }

std::string lastPathComponentOSLocalized(std::string_view path) {
    if (path.empty()) return {};
    // A trailing slash marks the path as a folder when the URL is made.
    return URL::fileURLWithPath(path, path.back() == '/').lastPathComponent();
}

std::string urlHost(const URL& url) {
    const std::string text = url.absoluteString();
    // Marks where the returned prefix ends. It stays 0 for text with neither a scheme nor a
    // leading "//", which gives an empty result.
    std::size_t end = 0;
    const auto delimiter = text.find_first_of(":/?#");
    // A colon counts as the end of a scheme only if it comes before any slash, question mark or
    // hash and is not the first character.
    if (delimiter != std::string::npos && delimiter > 0 && text[delimiter] == ':') end = delimiter + 1;
    if (text.compare(end, 2, "//") == 0) {
        const auto authorityEnd = text.find_first_of("/?#", end + 2);
        end = authorityEnd == std::string::npos ? text.size() : authorityEnd;
    }
    return text.substr(0, end);
}

URL generageEmailUrl(std::string_view email, std::string_view subject, std::string_view body) {
    // Subject and body keep only these characters, so an "&", "=" or "#" inside them is escaped
    // and cannot be read as part of the link's structure.
    static const platform::URLAllowedCharacters unreserved(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~");
    // An address may hold these unescaped; none of them ends the address part of a mail link.
    static const platform::URLAllowedCharacters address(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~!$'()*+,;:@");
    std::string text = "mailto:" + platform::addingPercentEncoding(email, address);
    // The first field present is introduced by "?" and a following one by "&", so a body without a
    // subject still starts with "?".
    char separator = '?';
    if (!subject.empty()) {
        text += separator + std::string("subject=") + platform::addingPercentEncoding(subject, unreserved);
        separator = '&';
    }
    if (!body.empty()) text += separator + std::string("body=") + platform::addingPercentEncoding(body, unreserved);
    if (auto url = URL::fromString(text)) return *url;
    // If the full link is not accepted, the address is tried unescaped and without subject or
    // body, then an empty mail link, and finally a default URL, so the caller always gets a value.
    if (auto url = URL::fromString("mailto:" + std::string(email))) return *url;
    return URL::fromString("mailto:").value_or(URL());
}

}  // namespace divodizara
