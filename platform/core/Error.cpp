/*
 * Builds error values and their two texts, a sentence for the user and a single line for logs. The
 * methods that add a detail change a copy and leave the original alone, while copies share one
 * immutable underlying error. For a file failure, the errno value selects a Cocoa code and
 * sentence, and the POSIX error for the same errno is attached beneath it. The log line follows
 * that chain, so both levels appear in it.
 */
#include "platform/core/Error.h"

#include <cerrno>
#include <cstring>

namespace platform {

Error::Error(std::string domain, int code, std::string message, UserInfo userInfo,
             std::shared_ptr<const Error> underlying)
    : domain_(std::move(domain)),
      code_(code),
      message_(std::move(message)),
      userInfo_(std::move(userInfo)),
      underlying_(std::move(underlying)) {}

std::string Error::localizedDescription() const {
    if (!message_.empty()) return message_;
    return "The operation couldn\u2019t be completed. (" + domain_ + " error " + std::to_string(code_) + ".)";
}

std::optional<std::string> Error::failureReason() const { return userInfoValue(ErrorKey::failureReason); }

std::optional<std::string> Error::userInfoValue(std::string_view key) const {
    // The map's std::less<> comparator lets find take the string_view without building a
    // std::string.
    auto it = userInfo_.find(key);
    if (it == userInfo_.end()) return std::nullopt;
    return it->second;
}

Error Error::withUserInfo(std::string key, std::string value) const {
    Error copy = *this;
    // An entry already stored under this key is replaced in the copy.
    copy.userInfo_[std::move(key)] = std::move(value);
    return copy;
}

Error Error::withUnderlying(Error underlying) const {
    Error copy = *this;
    // Replaces any earlier underlying error. The new one keeps its own, so causes can be nested to
    // several levels.
    copy.underlying_ = std::make_shared<const Error>(std::move(underlying));
    return copy;
}

std::string Error::description() const {
    std::string text = "Error Domain=" + domain_ + " Code=" + std::to_string(code_) + " \"" +
                       localizedDescription() + "\"";
    if (userInfo_.empty() && !underlying_) return text;
    text += " UserInfo={";
    bool first = true;
    // The map is ordered by key, so the same user info prints in the same order each time.
    for (const auto& [key, value] : userInfo_) {
        if (!first) text += ", ";
        first = false;
        text += key + "=" + value;
    }
    if (underlying_) {
        if (!first) text += ", ";
        // Recurses down the chain and stops at the error that has no underlying one.
        text += "NSUnderlyingError={" + underlying_->description() + "}";
    }
    text += "}";
    return text;
}

namespace {

std::string systemMessage(int errnum) {
    // GNU strerror_r: thread-safe, returns the text (possibly not in buf).
    char buf[256];
    const char* text = strerror_r(errnum, buf, sizeof buf);
    // The text may lie in buf, so it is copied into a string before the function returns.
    return text ? std::string(text) : "Unknown error " + std::to_string(errnum);
}

// Gives the name shown in messages, ignoring trailing slashes: "/a/b/" gives "b", "/" stays "/",
// and a path without a slash comes back whole.
std::string lastComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos || path.size() == 1) return std::string(path);
    return std::string(path.substr(slash + 1));
}

}  // namespace

Error Error::posix(int errnum, std::string_view context) {
    std::string message = systemMessage(errnum);
    if (!context.empty()) message = std::string(context) + ": " + message;
    return Error(std::string(ErrorDomain::posix), errnum, std::move(message));
}

Error Error::file(int errnum, std::string_view path, FileAccess access) {
    const bool reading = access == FileAccess::reading;
    const std::string name = "\u201c" + lastComponent(path) + "\u201d";
    int code = reading ? CocoaError::fileReadUnknown : CocoaError::fileWriteUnknown;
    std::string message;
    switch (errnum) {
    case ENOENT:
    // ENOTDIR means that a part of the path used as a directory is not one, so nothing can exist
    // under that path; it is reported like ENOENT.
    case ENOTDIR:
        code = reading ? CocoaError::fileReadNoSuchFile : CocoaError::fileNoSuchFile;
        message = reading ? "The file " + name + " couldn\u2019t be opened because there is no such file."
                          : "The file " + name + " doesn\u2019t exist.";
        break;
    case EACCES:
    case EPERM:
        code = reading ? CocoaError::fileReadNoPermission : CocoaError::fileWriteNoPermission;
        message = reading ? "The file " + name + " couldn\u2019t be opened because you don\u2019t have permission to view it."
                          : "You don\u2019t have permission to save the file " + name + ".";
        break;
    // This case and the next two concern changes to the file system, so they give write codes even
    // when access is reading.
    case EEXIST:
        code = CocoaError::fileWriteFileExists;
        message = "The file " + name + " couldn\u2019t be saved because a file with the same name already exists.";
        break;
    case ENOSPC:
    // A used-up disk quota is reported like a full disk.
    case EDQUOT:
        code = CocoaError::fileWriteOutOfSpace;
        message = "The file " + name + " couldn\u2019t be saved because there isn\u2019t enough space.";
        break;
    case EROFS:
        code = CocoaError::fileWriteVolumeReadOnly;
        message = "The file " + name + " couldn\u2019t be saved because the volume is read only.";
        break;
    case ENAMETOOLONG:
        code = reading ? CocoaError::fileReadInvalidFileName : CocoaError::fileWriteInvalidFileName;
        message = "The file name " + name + " is invalid.";
        break;
    default:
        // The code stays at the 256 or 512 set before the switch. EBADF from a closed FileHandle
        // and EINVAL from a URL that is not a file URL end here.
        message = reading ? "The file " + name + " couldn\u2019t be opened." : "The file " + name + " couldn\u2019t be saved.";
        break;
    }
    UserInfo info;
    // The message names only the last component, so the full path is kept here.
    info.emplace(std::string(ErrorKey::filePath), std::string(path));
    return Error(std::string(ErrorDomain::cocoa), code, std::move(message), std::move(info),
                 std::make_shared<const Error>(posix(errnum)));
}

}  // namespace platform
