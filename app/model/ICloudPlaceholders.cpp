/*
 * Recognises placeholder names by their text and turns a placeholder's URL into a download request
 * for the file it stands for. Each test ends in isICloudPlaceholderName, so the length and suffix
 * rule lives in one place. The request made here always fails, so a placeholder URL goes through
 * both attempts and ends with one logged error.
 */
#include "app/model/ICloudPlaceholders.h"

#include "Divodizara/core/Logger.h"

#include "platform/core/Error.h"
#include "platform/core/Result.h"

namespace lumbra {

namespace {

constexpr std::string_view kSuffix = ".icloud";

std::string_view lastComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The platform's request to download a cloud item. There is no such service on Linux.
platform::Result<void> requestDownload(const platform::URL&) {
    return platform::Error("NSCocoaErrorDomain", 3328, "Downloading cloud items is not supported on this system");
}

}  // namespace

bool isICloudPlaceholderName(std::string_view name) {
    // The shortest match has nine bytes, as in ".a.icloud"; testing the length first also keeps
    // the substr start from wrapping below zero.
    return name.size() > 8 && name.front() == '.' && name.substr(name.size() - kSuffix.size()) == kSuffix;
}

bool isICloudPlaceholder(std::string_view path) { return isICloudPlaceholderName(lastComponent(path)); }

std::optional<std::string> iCloudPlaceholderRealName(const platform::URL& url) {
    const auto name = url.lastPathComponent();
    if (!isICloudPlaceholderName(name)) return std::nullopt;
    // ".Report.pdf.icloud" has 18 bytes: 18 - 1 - 7 leaves the 10 of "Report.pdf".
    return name.substr(1, name.size() - 1 - kSuffix.size());
}

bool startICloudDownloadIfPlaceholder(const platform::URL& url) {
    if (!isICloudPlaceholderName(url.lastPathComponent())) return false;
    const auto realName = iCloudPlaceholderRealName(url);
    const auto target = realName ? url.deletingLastPathComponent().appendingPathComponent(*realName) : url;
    if (requestDownload(target)) {
        divodizara::BasicLogger::log("iCloud", "Download started for: " + target.lastPathComponent());
        return true;
    }
    // The first error is dropped; only this attempt's error is logged.
    auto second = requestDownload(url);
    if (second)
        divodizara::BasicLogger::log("iCloud", "Download started (via placeholder) for: " + url.lastPathComponent());
    else
        divodizara::BasicLogger::log("iCloud", second.error());
    return true;
}

}  // namespace lumbra
