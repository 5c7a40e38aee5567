#pragma once

// Ad-hoc errors and the texts in which any error is described in logs and messages.
//
// WTF("message", code) is the one way the library makes an error of its own: domain "FTW", the
// given code, and the message as the localised description. Failures found by the library itself
// always use code 0; every other failure is passed on unchanged.

#include "divodizara_export.h"
#include "platform/core/Error.h"
#include "platform/core/Result.h"

#include <optional>
#include <string>
#include <string_view>

namespace divodizara {

// The domain of errors made by WTF.
inline constexpr std::string_view wtfErrorDomain = "FTW";
// The user-info key of the localised description, as NSError names it.
inline constexpr std::string_view localizedDescriptionKey = "NSLocalizedDescription";

// An error with domain "FTW", the code, and the message as its localised description (also kept as
// the only user-info entry, under "NSLocalizedDescription", as NSError keeps it).
DIVODIZARA_EXPORT platform::Error WTF(std::string message, int code = 0);

// Failure results for any success type.
template <class T>
platform::Result<T> wtf(std::string message, int code = 0) {
    return platform::Result<T>(WTF(std::move(message), code));
}
// A failure holding WTF("something not implemented", 0).
template <class T>
platform::Result<T> notImplemented() {
    return platform::Result<T>(WTF("something not implemented", 0));
}
// A failure holding WTF(text + " not implemented", 0).
template <class T>
platform::Result<T> notImplemented(std::string_view text) {
    return platform::Result<T>(WTF(std::string(text) + " not implemented", 0));
}

// Descriptions of any error.

// The error's code.
DIVODIZARA_EXPORT int code(const platform::Error& error);
// "<code> @ <domain> : <localised description>" (the domain part left out for an empty domain).
DIVODIZARA_EXPORT std::string descriptionTitle(const platform::Error& error);
// "[code: <code>] <description>", then " | " and each of the reason, domain and user-info parts
// that is present, in that order.
DIVODIZARA_EXPORT std::string detailedDescription(const platform::Error& error);
// "ERROR : <description>\nCODE   : <code>" with the domain part on the code line, then the
// reason part and the user-info part, each on a line of its own where present.
DIVODIZARA_EXPORT std::string detailedDescription_MultiLine(const platform::Error& error);
// "REASON: <failure reason>"; nothing when the error has no failure reason.
DIVODIZARA_EXPORT std::optional<std::string> __reason(const platform::Error& error);
// "UserInfo: " + the user info as a dictionary description (["key": "value", ...], keys in order,
// the underlying error under "NSUnderlyingError"), without the localised description and failure
// reason entries; nothing when no other entry remains.
DIVODIZARA_EXPORT std::optional<std::string> __userInfo(const platform::Error& error);

}  // namespace divodizara
