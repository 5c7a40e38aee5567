#pragma once

// File and folder names as the desktop's file manager shows them: a name in UTF-8 as it is; one
// that is not (a byte of another encoding, as in "caf\xe9") with U+FFFD for each byte that does not
// decode and GLib's translated " (invalid encoding)" after it. For showing only: anything that
// opens, moves or names the item to the system keeps the bytes.
//
// editableName() is the same text without the mark, for a field in which the name is edited: the
// mark is no part of the name, and each U+FFFD stands for exactly one byte of it, so an edit can
// be mapped back to the name's bytes (platform/files/EditedName.h).
//
//   label->setText(QString::fromStdString(platform::displayName(url.lastPathComponent())));
//   tooltip = platform::displayName(url.path());  // a whole path: the mark once, at its end
//
// Threads: any. Cost: one pass over the bytes.

#include "platform_files_export.h"

#include <string>
#include <string_view>

namespace platform {

// UTF-8 text for a name or a path given as the file system's bytes.
PLATFORM_FILES_EXPORT std::string displayName(std::string_view bytes);

// UTF-8 text for a name to edit: valid UTF-8 as it is, U+FFFD for each byte that does not decode,
// no mark. Unlike displayName() it never depends on the locale or G_FILENAME_ENCODING.
PLATFORM_FILES_EXPORT std::string editableName(std::string_view bytes);

}  // namespace platform
