#pragma once

// Sync placeholders: a file kept in a cloud drive but not downloaded is a hidden file named after
// it with a "." in front and ".icloud" behind (".Report.pdf.icloud" stands for "Report.pdf").
// A placeholder name starts with ".", ends with ".icloud" and is longer than 8 bytes.
//
// Pure name tests, any thread, no disk access (except startICloudDownloadIfPlaceholder).

#include "platform/core/URL.h"

#include <optional>
#include <string>
#include <string_view>

namespace lumbra {

// Whether a last path component is a placeholder name.
bool isICloudPlaceholderName(std::string_view name);
// Whether the path's last component (trailing "/" ignored) is a placeholder name.
bool isICloudPlaceholder(std::string_view path);
// The file's own name when the URL's last component is a placeholder name, else none.
std::optional<std::string> iCloudPlaceholderRealName(const platform::URL& url);

// For a placeholder, asks for the file to be downloaded and answers true (the caller then does not
// open it); false for any other URL. Linux has no such download service: the request fails as
// "not supported" and the failure is logged with the title "iCloud".
bool startICloudDownloadIfPlaceholder(const platform::URL& url);

}  // namespace lumbra
