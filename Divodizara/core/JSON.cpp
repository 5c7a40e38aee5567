/*
 * Turns values, text and bytes into one another and does file steps, handing failures back as
 * results instead of throwing them itself. Text crosses into data and back through the two UTF-8
 * checks in detail, which the header's encode and decode templates also use. The handle functions
 * return the very handle they were given, so a chain keeps working on one open file and its moving
 * position, and the first failure is what the caller gets.
 */
#include "Divodizara/core/JSON.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace divodizara {

namespace detail {

platform::JSONEncodingOptions encodingOptions(const JSONOutputFormatting& formatting) {
    platform::JSONEncodingOptions options;
    options.prettyPrinted = formatting.prettyPrinted;
    options.sortedKeys = formatting.sortedKeys;
    options.withoutEscapingSlashes = formatting.withoutEscapingSlashes;
    return options;
}

platform::Result<platform::Data> utf8Data(std::string_view text) {
    if (!platform::isValidUTF8(text)) return WTF("can't convert string to data: " + std::string(text), 0);
    return platform::Data::fromString(text);
}

platform::Result<std::string> utf8Text(const platform::Data& data) {
    auto text = data.utf8String();
    if (!text) return WTF("can't convert Data to string", 0);
    return std::move(*text);
}

}  // namespace detail

// For example, ["a","b"] gives two strings, while [1] fails with the decoder's type mismatch.
platform::Result<std::vector<std::string>> asJSONArray(std::string_view text) {
    return decodeFromJson<std::vector<std::string>>(text);
}

platform::Result<std::string> asString(const platform::Data& data) { return detail::utf8Text(data); }

std::optional<std::string> string(const platform::Data& data, StringEncoding encoding) {
    return decodeText(data, encoding);
}

std::vector<std::uint8_t> bytes(const platform::Data& data) { return data.bytes(); }

platform::Result<platform::JSON> jsonObject(const platform::Data& data, const JSONReadingOptions& options) {
    auto parsed = platform::parseJSON(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    if (parsed.isFailure()) {
        // The serialisation reports the parser's own error (3840), not the decoder's wrapper.
        if (const auto& underlying = parsed.error().underlying()) return *underlying;
        return parsed.error();
    }
    // The parse has already succeeded here, so this check concerns only the kind of top-level
    // value: 42 is refused by default, [42] passes.
    if (!options.fragmentsAllowed && !parsed.value().is_object() && !parsed.value().is_array()) {
        return platform::Error(std::string(platform::ErrorDomain::cocoa), platform::CocoaError::propertyListReadCorrupt,
                               "The data couldn\u2019t be read because it isn\u2019t in the correct format.",
                               {{std::string(platform::ErrorKey::debugDescription),
                                 "JSON text did not start with array or object and option to allow fragments not set."}});
    }
    return std::move(parsed).value();
}

platform::Result<platform::Data> write(const platform::Data& data, const platform::URL& url) {
    using Access = platform::Error::FileAccess;
    // Refused before the path is used, so nothing on disk is touched for a URL of another scheme.
    if (!url.isFileURL()) return platform::Error::file(EINVAL, url.absoluteString(), Access::writing);
    const std::string path = url.path();
    int fd;
    // A signal can interrupt open before it yields a descriptor; only that case is retried, and
    // any other error ends the loop.
    do {
        // O_TRUNC empties an existing file at once, so a write that fails later doesn't bring the
        // old content back. The process's umask narrows 0666 for a new file.
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return platform::Error::file(errno, path, Access::writing);
    platform::FileHandle handle(fd, path, true);
    auto written = handle.write(data);
    if (written.isFailure()) return written.error();
    // Closed explicitly because some write errors surface only at close; success is reported only
    // after it.
    auto closed = handle.close();
    if (closed.isFailure()) return closed.error();
    return data;
}

platform::Result<platform::Data> archived(const platform::ArchiveValue& withRootObject, bool requiringSecureCoding) {
    return platform::KeyedArchiver::archivedData(withRootObject, requiringSecureCoding);
}

platform::Result<platform::FileHandlePtr> close_r(const platform::FileHandlePtr& handle) {
    auto closed = handle->close();
    if (closed.isFailure()) return closed.error();
    return handle;
}

platform::Result<platform::FileHandlePtr> seekToEnd_r(const platform::FileHandlePtr& handle) {
    auto end = handle->seekToEnd();
    if (end.isFailure()) return end.error();
    return handle;
}

platform::Result<platform::FileHandlePtr> write_r(const platform::FileHandlePtr& handle, const platform::Data& data) {
    auto written = handle->write(data);
    if (written.isFailure()) return written.error();
    return handle;
}

platform::Result<platform::FileHandlePtr> write_r(const platform::FileHandlePtr& handle, std::string_view string) {
    // Converted before the handle is used, so text that isn't UTF-8 fails with nothing written.
    auto data = detail::utf8Data(string);
    if (data.isFailure()) return data.error();
    return write_r(handle, data.value());
}

}  // namespace divodizara
