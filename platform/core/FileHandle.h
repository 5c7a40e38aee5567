#pragma once

// An open file in the manner of Foundation's FileHandle: a file descriptor with reads, writes and
// seeks that report failures as results (the file errors of Error::file). A handle is a reference
// type, shared through FileHandlePtr; it closes its descriptor when the last reference goes, unless
// it was closed before. One handle is not meant to be used from two threads at once.

#include "platform_core_export.h"
#include "platform/core/Data.h"
#include "platform/core/Result.h"
#include "platform/core/URL.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class FileHandle;
using FileHandlePtr = std::shared_ptr<FileHandle>;

class PLATFORM_CORE_EXPORT FileHandle {
public:
    // Open an existing file; none of them creates one. The handle starts at offset 0.
    static Result<FileHandlePtr> forReadingFrom(const URL& url);
    static Result<FileHandlePtr> forWritingTo(const URL& url);
    static Result<FileHandlePtr> forUpdating(const URL& url);  // reading and writing

    // Takes over an open descriptor (closed with the handle when closeOnDealloc is set).
    FileHandle(int fileDescriptor, std::string path, bool closeOnDealloc = true);
    ~FileHandle();
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    int fileDescriptor() const { return fd_; }
    const std::string& path() const { return path_; }
    bool isClosed() const { return fd_ < 0; }

    // Every operation on a closed handle fails (EBADF).
    Result<void> close();
    // The new offset, which is the file's size.
    Result<std::uint64_t> seekToEnd();
    Result<void> seek(std::uint64_t toOffset);
    Result<std::uint64_t> offset() const;
    // Writes all of the data at the current offset (partial writes are continued).
    Result<void> write(const Data& data);
    // Up to count bytes from the current offset; empty at the end of the file.
    Result<Data> read(std::size_t upToCount);
    Result<Data> readToEnd();
    // Flushes the file's data to the storage device (fsync).
    Result<void> synchronize();

private:
    static Result<FileHandlePtr> open(const URL& url, int flags, bool reading);
    Error failure(int errnum, bool reading) const;

    int fd_;
    std::string path_;
    bool closeOnDealloc_;
};

}  // namespace platform
