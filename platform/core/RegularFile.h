#pragma once

// The one way a file that other programs put down is opened for reading (desktop entries, icons,
// thumbnails, recently-used lists, the files a tile shows): only a regular file, and never by an
// open that can wait. A FIFO without a writer holds open(2) until one comes, a terminal would
// become the process's own, and a link to a device reads without end; a name looked at a moment
// before may name any of them by the time it is opened. So the name is looked at first (a device
// is never opened at all), the open passes O_NONBLOCK and O_NOCTTY, and the opened file itself is
// checked again, whatever the name showed. Once it is known to be regular the flag is cleared
// (it means nothing for regular files, and readers that hand the descriptor on expect a plain
// one). How much is read is each reader's bound: FileOps::readFile(path, maxBytes) for bytes,
// platform::openForReading (FileQt.h) for Qt's readers.
//
//   struct stat st;
//   const int fd = platform::openRegularFile(path.c_str(), &st);
//   if (fd < 0) return failure(errno);  // ENOENT, EACCES..., EISDIR, or EINVAL: no regular file
//
// Header only, without dependencies, so the helper programs use it without linking the platform.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

// The descriptor (close-on-exec, blocking reads) of the regular file at `path`, a final link
// followed, with its status in `status` when given; -1 with errno set when it cannot be opened or
// is no regular file (EISDIR for a folder, EINVAL for anything else). Never waits for a writer.
inline int openRegularFile(const char* path, struct stat* status = nullptr) {
    struct stat st {};
    const auto refuse = [&st] {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return -1;
    };
    if (::stat(path, &st) != 0) return -1;
    if (!S_ISREG(st.st_mode)) return refuse();
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    const auto fail = [fd](int code) {
        ::close(fd);
        errno = code;
        return -1;
    };
    // Replaced between the look and the open: the opened file decides.
    if (::fstat(fd, &st) != 0) return fail(errno);
    if (!S_ISREG(st.st_mode)) return fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return fail(errno);
    if (status) *status = st;
    return fd;
}

}  // namespace platform
