/*
 * Wraps a POSIX file descriptor and turns failed system calls into file errors that carry the
 * path. The methods share fd_, which close() sets to -1; operations test it first, so a closed
 * handle reports EBADF instead of using a number the system may have given to another file. Reads,
 * writes and seeks move the descriptor's one offset, so each starts where the last one stopped.
 */
#include "platform/core/FileHandle.h"

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

FileHandle::FileHandle(int fileDescriptor, std::string path, bool closeOnDealloc)
    : fd_(fileDescriptor), path_(std::move(path)), closeOnDealloc_(closeOnDealloc) {}

FileHandle::~FileHandle() {
    // After close() there is nothing left to do here. An error from this call is lost, so a caller
    // who needs to know must call close().
    if (fd_ >= 0 && closeOnDealloc_) ::close(fd_);
}

Error FileHandle::failure(int errnum, bool reading) const {
    return Error::file(errnum, path_, reading ? Error::FileAccess::reading : Error::FileAccess::writing);
}

Result<FileHandlePtr> FileHandle::open(const URL& url, int flags, bool reading) {
    if (!url.isFileURL()) return Error::file(EINVAL, url.absoluteString(), reading ? Error::FileAccess::reading : Error::FileAccess::writing);
    const std::string path = url.path();
    int fd;
    do {
        // O_CLOEXEC keeps the descriptor from being inherited by programs started with exec. An
        // open interrupted by a signal is repeated.
        fd = ::open(path.c_str(), flags | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return Error::file(errno, path, reading ? Error::FileAccess::reading : Error::FileAccess::writing);
    return std::make_shared<FileHandle>(fd, path, true);
}

Result<FileHandlePtr> FileHandle::forReadingFrom(const URL& url) { return open(url, O_RDONLY, true); }
// Without O_CREAT or O_TRUNC a missing file is an error, and existing content stays until it is
// overwritten from the start.
Result<FileHandlePtr> FileHandle::forWritingTo(const URL& url) { return open(url, O_WRONLY, false); }
Result<FileHandlePtr> FileHandle::forUpdating(const URL& url) { return open(url, O_RDWR, false); }

Result<void> FileHandle::close() {
    if (fd_ < 0) return failure(EBADF, false);
    const int fd = fd_;
    // Set before the system call, so the handle counts as closed even when that call fails.
    fd_ = -1;
    // The descriptor is released even when close reports an error (Linux semantics); EINTR is not
    // retried for that reason.
    if (::close(fd) != 0 && errno != EINTR) return failure(errno, false);
    return {};
}

Result<std::uint64_t> FileHandle::seekToEnd() {
    if (fd_ < 0) return failure(EBADF, true);
    const off_t end = ::lseek(fd_, 0, SEEK_END);
    if (end < 0) return failure(errno, true);
    return static_cast<std::uint64_t>(end);
}

Result<void> FileHandle::seek(std::uint64_t toOffset) {
    if (fd_ < 0) return failure(EBADF, true);
    // off_t is signed, so a larger value could not be passed on as the same offset.
    if (toOffset > static_cast<std::uint64_t>(INT64_MAX)) return failure(EINVAL, true);
    if (::lseek(fd_, static_cast<off_t>(toOffset), SEEK_SET) < 0) return failure(errno, true);
    return {};
}

Result<std::uint64_t> FileHandle::offset() const {
    if (fd_ < 0) return failure(EBADF, true);
    const off_t here = ::lseek(fd_, 0, SEEK_CUR);
    if (here < 0) return failure(errno, true);
    return static_cast<std::uint64_t>(here);
}

Result<void> FileHandle::write(const Data& data) {
    if (fd_ < 0) return failure(EBADF, false);
    const std::uint8_t* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failure(errno, false);
        }
        // The system may take fewer bytes than asked, so the rest goes out in the next round. If a
        // later round fails, the bytes already written stay in the file.
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return {};
}

Result<Data> FileHandle::read(std::size_t upToCount) {
    if (fd_ < 0) return failure(EBADF, true);
    std::vector<std::uint8_t> bytes(upToCount);
    std::size_t got = 0;
    while (got < upToCount) {
        const ssize_t n = ::read(fd_, bytes.data() + got, upToCount - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failure(errno, true);
        }
        // Zero means the end of the file; the buffer is then cut to the bytes received.
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return Data(std::move(bytes));
}

Result<Data> FileHandle::readToEnd() {
    Data all;
    for (;;) {
        // The count is not zero, so an empty chunk can only mean the end of the file. A failure
        // drops the chunks gathered so far, though the offset has moved past them.
        auto chunk = read(64 * 1024);
        if (chunk.isFailure()) return chunk.error();
        if (chunk.value().isEmpty()) return all;
        all.append(chunk.value());
    }
}

Result<void> FileHandle::synchronize() {
    if (fd_ < 0) return failure(EBADF, false);
    if (::fsync(fd_) != 0) return failure(errno, false);
    return {};
}

}  // namespace platform
