#pragma once

#include "platform_core_export.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Error domains as Foundation names them; callers compare domains with these.
namespace ErrorDomain {
inline constexpr std::string_view posix = "NSPOSIXErrorDomain";
inline constexpr std::string_view cocoa = "NSCocoaErrorDomain";
}  // namespace ErrorDomain

// Codes of the Cocoa domain that this system makes or tests for.
namespace CocoaError {
inline constexpr int fileNoSuchFile = 4;
inline constexpr int fileReadUnknown = 256;
inline constexpr int fileReadNoPermission = 257;
inline constexpr int fileReadInvalidFileName = 258;
inline constexpr int fileReadCorruptFile = 259;
inline constexpr int fileReadNoSuchFile = 260;
inline constexpr int fileWriteUnknown = 512;
inline constexpr int fileWriteNoPermission = 513;
inline constexpr int fileWriteInvalidFileName = 514;
inline constexpr int fileWriteFileExists = 516;
inline constexpr int fileWriteOutOfSpace = 640;
inline constexpr int fileWriteVolumeReadOnly = 642;
inline constexpr int userCancelled = 3072;
inline constexpr int featureUnsupported = 3328;
inline constexpr int propertyListReadCorrupt = 3840;  // text that is not JSON at all
inline constexpr int coderReadCorrupt = 4864;         // decoding: wrong type or corrupt value
inline constexpr int coderValueNotFound = 4865;       // decoding: missing key or null value
inline constexpr int coderInvalidValue = 4866;        // encoding: value JSON cannot hold (NaN)
}  // namespace CocoaError

// Well-known user-info keys.
namespace ErrorKey {
inline constexpr std::string_view filePath = "NSFilePath";
inline constexpr std::string_view failureReason = "NSLocalizedFailureReason";
inline constexpr std::string_view debugDescription = "NSDebugDescription";
inline constexpr std::string_view codingPath = "NSCodingPath";
}  // namespace ErrorKey

// An error value in the manner of NSError: a domain, a code, a localised description (the message
// shown to the user or written to logs), an optional underlying error and a small text-only user
// info. Two errors are equal when domain and code match; message and details do not count.
class PLATFORM_CORE_EXPORT Error {
public:
    using UserInfo = std::map<std::string, std::string, std::less<>>;

    Error() = default;  // empty domain, code 0
    Error(std::string domain, int code, std::string message = {}, UserInfo userInfo = {},
          std::shared_ptr<const Error> underlying = nullptr);

    const std::string& domain() const { return domain_; }
    int code() const { return code_; }
    // The message given at creation; without one, Foundation's generic sentence
    // "The operation couldn’t be completed. (<domain> error <code>.)".
    std::string localizedDescription() const;
    const std::string& message() const { return message_; }
    // The user-info entry under ErrorKey::failureReason, if any.
    std::optional<std::string> failureReason() const;
    const UserInfo& userInfo() const { return userInfo_; }
    std::optional<std::string> userInfoValue(std::string_view key) const;
    const std::shared_ptr<const Error>& underlying() const { return underlying_; }

    // Copies with one more detail.
    Error withUserInfo(std::string key, std::string value) const;
    Error withUnderlying(Error underlying) const;

    bool is(std::string_view domain, int code) const { return code_ == code && domain_ == domain; }

    // One line for logs, in NSError's manner:
    // Error Domain=D Code=C "message" UserInfo={key=value, NSUnderlyingError={Error Domain=...}}
    // The UserInfo part is left out when there is neither user info nor an underlying error.
    std::string description() const;

    // An error of the POSIX domain whose code is the errno value. The message is the system's text
    // for errnum ("No such file or directory"), prefixed by "<context>: " when a context is given.
    static Error posix(int errnum, std::string_view context = {});

    enum class FileAccess { reading, writing };
    // A file-system failure as Foundation's file APIs report it: a Cocoa-domain error whose code
    // depends on errnum and on whether the operation read or wrote (ENOENT: 260 reading, 4 writing
    // or removing; EACCES/EPERM: 257/513; EEXIST: 516; ENOSPC: 640; EROFS: 642; ENAMETOOLONG:
    // 258/514; anything else 256/512), the path under ErrorKey::filePath and the POSIX error as the
    // underlying error.
    static Error file(int errnum, std::string_view path, FileAccess access);

    friend bool operator==(const Error& a, const Error& b) { return a.code_ == b.code_ && a.domain_ == b.domain_; }

private:
    std::string domain_;
    int code_ = 0;
    std::string message_;
    UserInfo userInfo_;
    std::shared_ptr<const Error> underlying_;
};

}  // namespace platform
