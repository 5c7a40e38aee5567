/*
 * Moves files and folders into a trash folder, each with an information file that records where it
 * came from and when. The folder is chosen on the item's own device: the home trash if that
 * matches, else one at the top of the item's mount. The information file is created first and
 * claims the name; the item then moves to the same name under "files", and a failed move takes the
 * information file away again. A batch repeats this for each path.
 */
#include "platform/files/Trash.h"

#include "platform/core/FileOps.h"
#include "platform/core/PlatformPaths.h"
#include "platform/core/URL.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>

namespace platform {

namespace {

// Expects no trailing slash: "/a/b" gives "/a", but "/a/b/" would give "/a/b".
std::string parentOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseName(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const auto slash = p.find_last_of('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// The mount point holding `path` (the highest ancestor on the same device).
std::string topDirectory(const std::string& path, dev_t device) {
    std::string current = parentOf(path);
    for (;;) {
        if (current == "/") return current;
        const std::string up = parentOf(current);
        struct stat st {};
        // Crossing to another device, or a parent that cannot be read, ends the climb. For
        // "/mnt/usb/docs/a.txt" on a stick mounted at "/mnt/usb", it goes from "/mnt/usb/docs" to
        // "/mnt/usb" and stops, as "/mnt" has another device number.
        if (::lstat(up.c_str(), &st) != 0 || st.st_dev != device) return current;
        current = up;
    }
}

Result<void> ensureFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) {
        struct stat st {};
        // mkdir also reports EEXIST for a plain file or a link; lstat does not follow links, so
        // only a real folder passes.
        if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
        return Error::posix(ENOTDIR, "trash folder is not a folder: " + path);
    }
    return Error::posix(errno, "cannot create trash folder " + path);
}

Result<std::string> prepare(const std::string& folder) {
    if (auto made = FileOps::createDirectories(folder, 0700); !made) return made.error();
    if (auto files = ensureFolder(folder + "/files"); !files) return files.error();
    if (auto info = ensureFolder(folder + "/info"); !info) return info.error();
    return folder;
}

// The escaping other trash readers expect in ".trashinfo": everything but unreserved characters and "/".
std::string percentEncode(const std::string& path) {
    static const URLAllowedCharacters safe("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.~/");
    return addingPercentEncoding(path, safe);
}

// Local time without a zone, such as "2024-05-01T13:45:00": 19 characters, well within the buffer.
std::string localDeletionDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &local);
    return buffer;
}

// The name an item gets in the trash: its own, or with ".n" before the extension when that is
// taken. "<name>.trashinfo" must fit in a file name too, so a long name is cut (at a character
// boundary, keeping a short extension); the information file keeps the full original path.
std::string trashName(const std::string& name, int n) {
    // sizeof counts the closing null, hence the - 1. With a NAME_MAX of 255 this leaves 245 bytes.
    constexpr std::size_t longest = NAME_MAX - (sizeof ".trashinfo" - 1);
    const auto dot = name.rfind('.');
    // A leading dot starts no extension: the second "notes.txt" becomes "notes.2.txt", the second
    // ".bashrc" becomes ".bashrc.2".
    const bool hasExt = dot != std::string::npos && dot > 0;
    const std::string stem = hasExt ? name.substr(0, dot) : name;
    const std::string ext = hasExt ? name.substr(dot) : std::string();
    const std::string counter = n == 1 ? std::string() : "." + std::to_string(n);
    if (stem.size() + counter.size() + ext.size() <= longest) return stem + counter + ext;
    const std::string keptExt = ext.size() <= 32 ? ext : std::string();
    std::string base = keptExt.empty() ? name : stem;
    // Here base is always longer than cut, so base[cut] is the first byte dropped. If it is a
    // UTF-8 continuation byte (10xxxxxx), the cut lies inside a character and moves back. A
    // 250-byte ASCII name ending in ".txt" keeps 241 bytes of its stem, 245 in all.
    std::size_t cut = longest - counter.size() - keptExt.size();
    while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
    base.resize(cut);
    return base + counter + keptExt;
}

}  // namespace

std::string Trash::trashInfo(const std::string& pathInInfo, const std::string& deletionDate) {
    return "[Trash Info]\nPath=" + percentEncode(pathInInfo) + "\nDeletionDate=" + deletionDate + "\n";
}

Result<std::string> Trash::trashFolderFor(const std::string& path) {
    struct stat item {};
    // lstat, so a link is judged by its own device and not by its target's.
    if (::lstat(path.c_str(), &item) != 0) return Error::posix(errno, "cannot trash " + path);
    const std::string home = PlatformPaths::trash();
    struct stat homeStat {};
    const std::string homeParent = parentOf(home);
    (void)FileOps::createDirectories(homeParent, 0700);
    // The parent is compared because the trash folder itself may not exist yet.
    if (::stat(homeParent.c_str(), &homeStat) == 0 && homeStat.st_dev == item.st_dev) return prepare(home);

    const std::string top = topDirectory(path, item.st_dev);
    const std::string uid = std::to_string(::getuid());
    const std::string shared = (top == "/" ? std::string() : top) + "/.Trash";
    struct stat sharedStat {};
    // The shared folder counts only as a real directory with the sticky bit, which stops users
    // from removing each other's entries. If it does not qualify or cannot be prepared, user 1000
    // gets "/mnt/usb/.Trash-1000" instead of "/mnt/usb/.Trash/1000".
    if (::lstat(shared.c_str(), &sharedStat) == 0 && S_ISDIR(sharedStat.st_mode) && (sharedStat.st_mode & S_ISVTX)) {
        if (auto folder = prepare(shared + "/" + uid)) return folder;
    }
    return prepare((top == "/" ? std::string() : top) + "/.Trash-" + uid);
}

Result<std::string> Trash::trashItem(const std::string& givenPath) {
    // With a trailing slash, lstat would follow a link to a folder, and parentOf would return the
    // item itself.
    std::string path = givenPath;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    auto folder = trashFolderFor(path);
    if (!folder) return folder.error();
    const std::string& trash = folder.value();
    // Paths in a mount's trash are relative to its top directory.
    std::string infoPath = path;
    if (trash != PlatformPaths::trash()) {
        struct stat item {};
        ::lstat(path.c_str(), &item);
        const std::string top = topDirectory(path, item.st_dev);
        // "/mnt/usb/docs/a.txt" is recorded as "docs/a.txt".
        if (top != "/" && path.starts_with(top + "/")) infoPath = path.substr(top.size() + 1);
    }
    const std::string name = baseName(path);
    const std::string info = trashInfo(infoPath, localDeletionDate());
    for (int n = 1; n < 10000; ++n) {
        const std::string candidate = trashName(name, n);
        const std::string infoFile = trash + "/info/" + candidate + ".trashinfo";
        // O_EXCL makes creation the claim: of two processes trashing the same name, one gets
        // EEXIST and tries the next number.
        const int fd = ::open(infoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return Error::posix(errno, "cannot write trash information for " + path);
        }
        // A short write counts as a failure. The contents are flushed before the move, so the
        // original path is on disk before the item leaves it.
        const bool written = ::write(fd, info.data(), info.size()) == static_cast<ssize_t>(info.size()) && ::fsync(fd) == 0;
        ::close(fd);
        if (!written) {
            ::unlink(infoFile.c_str());
            return Error::posix(EIO, "cannot write trash information for " + path);
        }
        const std::string target = trash + "/files/" + candidate;
        auto moved = FileOps::moveNoReplace(path, target);
        // Whatever the error, the information file goes, or the trash would list an item that
        // never arrived.
        if (!moved) {
            ::unlink(infoFile.c_str());
            // A leftover under this name without its information file: take the next name.
            if (moved.error().code() == EEXIST) continue;
            return moved.error();
        }
        return target;
    }
    return Error::posix(EEXIST, "no free name in the trash for " + path);
}

// A failure does not stop the rest, and both lists keep the input order and the paths as given.
Trash::BatchResult Trash::trashItems(const std::vector<std::string>& paths) {
    BatchResult result;
    for (const auto& path : paths) {
        auto trashed = trashItem(path);
        if (trashed) result.trashed.emplace_back(path, trashed.value());
        else result.failed.emplace_back(path, trashed.error());
    }
    return result;
}

}  // namespace platform
