/*
 * Moves text between strings and files by three routes: whole files through platform::FileOps,
 * lines through C standard I/O, and chunks through a platform file handle. setContent and the
 * appends pass text through withLineFeed, and getContent takes one line feed off again, so the one
 * setContent adds does not show when the file is read back. Both line readers keep state between
 * calls: FileStream a line read ahead, FileOld the bytes left after the last delimiter.
 */
#include "Divodizara/core/TextFiles.h"

#include "platform/core/FileOps.h"
#include "platform/core/UTF16.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace divodizara {

namespace {

// Whether the text's last character is a line feed: "\r\n" is a single character that is not.
bool endsWithLineFeed(std::string_view text) {
    // "a\n" gives true and "a\r\n" false, so setContent stores the latter as "a\r\n\n" and
    // getContent returns "a\r\n" again.
    return !text.empty() && text.back() == '\n' && !(text.size() >= 2 && text[text.size() - 2] == '\r');
}

std::string withLineFeed(std::string_view text) {
    std::string out(text);
    if (!endsWithLineFeed(text)) out += '\n';
    return out;
}

bool startsWith(const platform::Data& data, std::initializer_list<std::uint8_t> mark) {
    // This form of std::equal takes no end for the data, so shorter data has to be turned away
    // first.
    if (data.size() < mark.size()) return false;
    return std::equal(mark.begin(), mark.end(), data.bytes().begin());
}

// The text of the bytes: a byte-order mark chooses UTF-32 or UTF-16, otherwise UTF-8.
std::optional<std::string> detectText(const platform::Data& data) {
    // The UTF-32 marks go first: FF FE 00 00 also starts with the UTF-16 mark FF FE and would
    // match the test below.
    if (startsWith(data, {0xFF, 0xFE, 0x00, 0x00}) || startsWith(data, {0x00, 0x00, 0xFE, 0xFF}))
        return decodeText(data, StringEncoding::utf32);
    if (startsWith(data, {0xFF, 0xFE}) || startsWith(data, {0xFE, 0xFF})) return decodeText(data, StringEncoding::utf16);
    if (startsWith(data, {0xEF, 0xBB, 0xBF})) return data.subdata(3, data.size() - 3).utf8String();
    return data.utf8String();
}

// Writes the text (with a line feed as needed) at the end of an open file.
platform::Result<void> appendTo(platform::FileHandle& handle, std::string_view text) {
    if (auto end = handle.seekToEnd(); end.isFailure()) return end.error();
    return handle.write(platform::Data::fromString(withLineFeed(text)));
}

// The line's text up to its first zero byte, with invalid UTF-8 replaced.
std::string lineText(const char* bytes, std::size_t count) {
    const void* zero = std::memchr(bytes, 0, count);
    // A zero byte cuts off the line feed after it too: "ab\0cd\n" gives "ab".
    if (zero) count = static_cast<std::size_t>(static_cast<const char*>(zero) - bytes);
    const std::string_view raw(bytes, count);
    if (platform::Data::fromString(raw).utf8String()) return std::string(raw);
    return platform::toUTF8(platform::toUTF16(raw));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// File

bool File::exists() const { return platform::FileOps::attributes(url_.path()).isSuccess(); }

std::optional<std::string> File::getContent() const {
    auto data = platform::FileOps::readData(url_.path());
    if (data.isFailure()) return std::nullopt;
    auto text = detectText(data.value());
    if (text && endsWithLineFeed(*text)) text->pop_back();
    return text;
}

platform::Result<void> File::setContent(std::string_view text) const {
    return platform::FileOps::writeFileAtomically(url_.path(), withLineFeed(text));
}

void File::append(std::string_view text) const {
    auto handle = platform::FileHandle::forUpdating(url_);
    if (handle.isFailure()) return;
    (void)appendTo(*handle.value(), text);
    (void)handle.value()->close();
}

platform::Result<void> File::appendR(std::string_view text) const {
    if (!exists()) {
        // The new file holds "\n", so appending "a" to a missing file leaves "\na\n".
        if (auto created = File(url_).setContentR(""); created.isFailure()) return created;
    }
    auto handle = platform::FileHandle::forUpdating(url_);
    if (handle.isFailure()) return handle.error();
    auto written = appendTo(*handle.value(), text);
    // Closing comes before either result is checked, so the handle is closed after a failed write
    // too; the write's error then wins over the close's.
    auto closed = handle.value()->close();
    if (written.isFailure()) return written;
    return closed;
}

void File::delete_() const {
    if (exists()) (void)platform::FileOps::removeItem(url_.path());
}

// ---------------------------------------------------------------------------------------------
// FileStream

std::unique_ptr<FileStream> FileStream::make(const platform::URL& url) {
    std::FILE* file = std::fopen(url.path().c_str(), "re");
    if (!file) return nullptr;
    return std::unique_ptr<FileStream>(new FileStream(url, file));
}

FileStream::~FileStream() {
    std::fclose(filePointer_);
    std::free(lineByteArrayPointer_);
}

std::optional<std::string> FileStream::readLn() {
    // Only the first call reads twice, once for the line to return and once ahead. After the end
    // bytesRead_ stays -1, so later calls do not touch the stream.
    if (bytesRead_ == -2) bytesRead_ = ::getline(&lineByteArrayPointer_, &lineCap_, filePointer_);
    if (bytesRead_ < 1) return std::nullopt;
    // The text is copied out before the next getline, which reuses the same buffer and may move
    // it.
    std::string line = lineText(lineByteArrayPointer_, static_cast<std::size_t>(bytesRead_));
    bytesRead_ = ::getline(&lineByteArrayPointer_, &lineCap_, filePointer_);
    return line;
}

// ---------------------------------------------------------------------------------------------
// FileOld

FileOld::FileOld(const std::string& w) {
    (void)platform::FileOps::removeItem(w);
    int fd;
    // A signal can interrupt open, so EINTR is retried; any other failure leaves file_ null.
    do {
        fd = ::open(w.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) file_ = std::make_shared<platform::FileHandle>(fd, w, true);
    buffer_.reserve(chunkSize);
}

FileOld::FileOld(const platform::URL& r) {
    buffer_.reserve(chunkSize);
    auto handle = platform::FileHandle::forReadingFrom(r);
    if (handle.isFailure()) return;
    file_ = handle.value();
    // The offset of the end serves as the size. If it cannot be had, bytes_ stays 0 and so does
    // progress().
    if (auto end = file_->seekToEnd(); end.isSuccess()) bytes_ = end.value();
    (void)file_->seek(0);
}

std::int64_t FileOld::write(std::string_view text) {
    if (file_) (void)file_->write(platform::Data::fromString(text));
    return static_cast<std::int64_t>(text.size());
}

std::optional<std::string> FileOld::readln() {
    if (atEof_ || !file_) return std::nullopt;
    for (;;) {
        // Bytes already searched hold no delimiter, so each step searches only what it added.
        const std::size_t found = buffer_.find(delimiter, searched_);
        if (found != std::string::npos) {
            std::string line = buffer_.substr(0, found);
            // The line leaves the buffer before its UTF-8 check, so after an invalid line has
            // given nothing, the next call goes on with the line behind it.
            buffer_.erase(0, found + delimiter.size());
            searched_ = 0;
            if (!platform::Data::fromString(line).utf8String()) return std::nullopt;
            return line;
        }
        // Leaves the last delimiter.size() - 1 bytes to be searched again, as a delimiter could be
        // split between chunks. With "\n" that is none: 4096 bytes held give 4096 - 1 + 1 = 4096.
        searched_ = buffer_.size() >= delimiter.size() ? buffer_.size() - delimiter.size() + 1 : 0;
        auto chunk = file_->read(chunkSize);
        // A failed read ends the file just as an empty chunk does, and atEof_ makes that final.
        // "a\nb" gives "a", "b", then nothing; "a\n" gives no empty last line.
        if (chunk.isFailure() || chunk.value().isEmpty()) {
            atEof_ = true;
            if (buffer_.empty()) return std::nullopt;
            std::string rest = std::move(buffer_);
            buffer_.clear();
            searched_ = 0;
            if (!platform::Data::fromString(rest).utf8String()) return std::nullopt;
            return rest;
        }
        buffer_.append(reinterpret_cast<const char*>(chunk.value().data()), chunk.value().size());
    }
}

void FileOld::flush() {
    if (file_) (void)file_->synchronize();
}

float FileOld::progress() const {
    if (!file_ || bytes_ == 0) return 0.0f;
    auto offset = file_->offset();
    if (offset.isFailure()) return 0.0f;
    // The offset counts bytes fetched, not lines returned: once a 1,000-byte file is in the buffer
    // this is 1.0, even with lines still to come.
    return static_cast<float>(offset.value()) / static_cast<float>(bytes_);
}

}  // namespace divodizara
