#pragma once

// Three small classes for text files, each bound to one file:
// - File: whole-file reading and writing, appending lines, deleting. Every text it writes ends
//   with a line feed.
// - FileStream: a forward-only line reader over a C standard-I/O stream (fopen/getline/fclose);
//   lines keep their line feed.
// - FileOld: a reader that takes the file 4096 bytes at a time and returns lines without their
//   delimiter, and a plain writer, over a platform file handle.
//
// None of them locks: an object is for one thread at a time; objects on different files are
// independent. FileStream and FileOld read files of any size without loading them whole.

#include "divodizara_export.h"
#include "Divodizara/core/StringEncoding.h"
#include "platform/core/Data.h"
#include "platform/core/FileHandle.h"
#include "platform/core/Result.h"
#include "platform/core/URL.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace divodizara {

class DIVODIZARA_EXPORT File {
public:
    // Touches no file.
    explicit File(platform::URL url) : url_(std::move(url)) {}

    const platform::URL& url() const { return url_; }
    // The encoding of what File writes: UTF-8.
    StringEncoding encoding() const { return StringEncoding::utf8; }

    // Whether an item exists at the URL's path (a symbolic link counts by what it points to).
    bool exists() const;
    // The whole file as text: UTF-16 and UTF-32 with a byte-order mark, otherwise UTF-8 (a UTF-8
    // mark is dropped). One final line feed is removed; a final "\r\n" is one character and stays.
    // Nothing when the file cannot be read or is not text in those encodings.
    std::optional<std::string> getContent() const;
    // Replaces the file as a whole (atomically, through a temporary file) with the text and a line
    // feed, unless its last character already is a line feed ("\r\n" is not: it gets one more).
    platform::Result<void> setContent(std::string_view text) const;
    platform::Result<void> setContentR(std::string_view text) const { return setContent(text); }
    // Appends the text, with a line feed unless it ends with one, to the existing file; nothing
    // happens (and nothing is reported) when the file cannot be opened, e.g. when it is missing.
    void append(std::string_view text) const;
    // The same, first creating a missing file with setContentR("") (so it starts with a line
    // feed). Every failure, a failed write included, is returned.
    platform::Result<void> appendR(std::string_view text) const;
    // Removes the item at the URL's path when there is one; a failure is ignored.
    void delete_() const;

private:
    platform::URL url_;
};

class DIVODIZARA_EXPORT FileStream {
public:
    // A stream over the file, or nullptr when it cannot be opened for reading (fopen "r").
    static std::unique_ptr<FileStream> make(const platform::URL& url);
    ~FileStream();
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    const platform::URL& url() const { return url_; }

    // The next line with its line feed (the last line of a file without a final line feed has
    // none), decoded as UTF-8 up to its first zero byte with invalid bytes replaced by U+FFFD; nothing
    // at the end. One line is read ahead.
    std::optional<std::string> readLn();

private:
    FileStream(platform::URL url, std::FILE* file) : url_(std::move(url)), filePointer_(file) {}

    const platform::URL url_;
    std::FILE* const filePointer_;
    char* lineByteArrayPointer_ = nullptr;
    std::size_t lineCap_ = 0;
    // -2 nothing read yet; >= 1 a line is held; -1 end of file or error.
    std::ptrdiff_t bytesRead_ = -2;
};

class DIVODIZARA_EXPORT FileOld {
public:
    // A writer (init(w:)): removes whatever is at the path, creates an empty file there and opens
    // it for writing. Without a handle (creation or opening failed) the object does nothing.
    explicit FileOld(const std::string& w);
    // A reader (init(r:)): opens the file for reading and notes its size.
    explicit FileOld(const platform::URL& r);
    FileOld(const FileOld&) = delete;
    FileOld& operator=(const FileOld&) = delete;
    ~FileOld() = default;  // the handle closes itself

    bool inited() const { return file_ != nullptr; }
    bool notInited() const { return file_ == nullptr; }

    // Writes the text's UTF-8 bytes at the handle's position (no line break added) and returns how
    // many bytes the text has, also without a handle.
    std::int64_t write(std::string_view text);
    // The next line without its "\n" delimiter (a "\r" before it stays); the bytes after the last
    // delimiter at the end of the file; nothing at the end, without a handle, or when the line is
    // not valid UTF-8.
    std::optional<std::string> readln();
    // Writes the file's data through to the storage device.
    void flush();
    // The file's size as found when the reader opened it (0 for writers and without a handle).
    std::int64_t size() const { return static_cast<std::int64_t>(bytes_); }
    // How far reading has come: the handle's offset divided by the size; 0 without a handle and
    // for a file of no bytes (where the division would give no number).
    float progress() const;

    static constexpr std::size_t chunkSize = 4096;
    static constexpr std::string_view delimiter = "\n";
    StringEncoding encoding() const { return StringEncoding::utf8; }

private:
    platform::FileHandlePtr file_;
    std::string buffer_;     // bytes read and not yet returned
    std::size_t searched_ = 0;  // the buffer's first bytes known to hold no delimiter
    bool atEof_ = false;
    std::uint64_t bytes_ = 0;
};

}  // namespace divodizara
