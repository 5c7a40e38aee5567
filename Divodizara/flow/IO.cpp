/*
 * Does the file, user-defaults and printing work behind the storage back ends. The factories'
 * closures call the io_detail helpers, and plainText builds its pair from the two file helpers.
 * Failures of the file helpers come back as results rather than exceptions, and no stored text is
 * kept here between calls.
 */
#include "Divodizara/flow/IO.h"

#include "Divodizara/core/Errors.h"
#include "platform/core/Data.h"
#include "platform/core/FileOps.h"
#include "platform/foundation/UserDefaults.h"

#include <sys/stat.h>

#include <cerrno>
#include <iostream>

namespace divodizara::Vodu {

namespace io_detail {

platform::Result<std::string> readText(const platform::URL& url) {
    const std::string path = url.path();
    auto bytes = platform::FileOps::readFile(path);
    if (bytes.isFailure()) {
        // Report as Foundation's text reader does (Cocoa file-read codes, path, POSIX cause).
        const auto& e = bytes.error();
        // Only errors of the POSIX domain are rebuilt with the path; one of another domain is
        // returned unchanged.
        if (e.domain() == platform::ErrorDomain::posix) return platform::Error::file(e.code(), path, platform::Error::FileAccess::reading);
        return e;
    }
    if (!platform::isValidUTF8(bytes.value())) {
        return platform::Error(std::string(platform::ErrorDomain::cocoa), 261,
                               "The file couldn’t be opened using text encoding Unicode (UTF-8).",
                               {{std::string(platform::ErrorKey::filePath), path}});
    }
    return std::move(bytes).value();
}

platform::Result<void> writeText(const platform::URL& url, const std::string& text) {
    const std::string path = url.path();
    // The atomic writer would make a missing folder; a back end never does.
    const auto slash = path.find_last_of('/');
    // Examples: "notes/a.json" gives "notes", "/a.json" gives "/", and "a.json" gives ".", the
    // current directory.
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return platform::Error::file(errno, path, platform::Error::FileAccess::writing);
    // stat also succeeds on a plain file and then sets no errno, so ENOTDIR is supplied by hand.
    if (!S_ISDIR(st.st_mode)) return platform::Error::file(ENOTDIR, path, platform::Error::FileAccess::writing);
    return platform::FileOps::writeFileAtomically(path, std::string_view(text));
}

const JSONOutputFormatting& storedJSONFormatting() {
    static const JSONOutputFormatting formatting{.prettyPrinted = true, .sortedKeys = true};
    return formatting;
}

std::optional<std::string> userDefaultsString(platform::UserDefaults& defaults, const std::string& key) {
    return defaults.stringForKey(key);
}

void setUserDefaultsString(platform::UserDefaults& defaults, const std::string& key, const std::string& text) {
    defaults.set(platform::DefaultsValue(text), key);
}

void printDetailed(const platform::Error& error) {
    std::cout << detailedDescription_MultiLine(error) << "\n" << std::flush;
}

}  // namespace io_detail

std::shared_ptr<platform::UserDefaults> standardUserDefaults() {
    // The empty deleter keeps the last shared pointer from deleting the defaults object, which
    // standard() hands out by reference only.
    return std::shared_ptr<platform::UserDefaults>(&platform::UserDefaults::standard(), [](platform::UserDefaults*) {});
}

IO<std::string> plainText(const platform::URL& url) {
    // Each closure captures its own copy of url, so the pair stays usable after the caller's URL
    // is gone.
    return IO<std::string>([url] { return io_detail::readText(url); },
                           [url](const std::string& text) { return io_detail::writeText(url, text); });
}

}  // namespace divodizara::Vodu
