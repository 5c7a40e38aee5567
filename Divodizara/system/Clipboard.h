#pragma once

// The general pasteboard: texts, URLs, images and files. Every write replaces what was there;
// nothing is reported. Files go on the pasteboard so that a file manager's paste copies them.
// Use on the main thread.

#include "divodizara_export.h"
#include "platform/core/URL.h"

#include <optional>
#include <string>
#include <vector>

namespace divodizara {

class DIVODIZARA_EXPORT Clipboard {
public:
    Clipboard() = delete;

    // Nothing for no text; otherwise the text as plain text.
    static void set(const std::optional<std::string>& text);
    // Nothing for no URL; otherwise the URL as a URL (text/uri-list).
    static void set(const std::optional<platform::URL>& url);
    // The image in the file; nothing (the contents stay) when there is no URL or no image there.
    static void setImageFrom(const std::optional<platform::URL>& url);
    static void clear();
    // The file, when it exists; otherwise the contents stay.
    static void copyFileContent(const std::optional<platform::URL>& withUrl);
    static void copyFileContent(const std::optional<std::string>& withPath);
    // The files that exist, in the given order; when none does, the contents stay.
    static void copyFilesContent(const std::vector<platform::URL>& urls);
};

}  // namespace divodizara
