#pragma once

// Moves items to the freedesktop trash, never deleting anything: an item on the home's file system
// goes to $XDG_DATA_HOME/Trash, one on another file system to that mount's "$topdir/.Trash/$uid"
// (when the administrator made a sticky, non-link .Trash there) or "$topdir/.Trash-$uid". Each item
// gets its ".trashinfo" (original path, deletion date) written exclusively first, then is renamed
// into "files/" under the same unique name; when the rename fails the info file is removed again
// and the item stays where it was. A name too long to carry ".trashinfo" is cut in the trash
// (keeping its extension); the information file keeps the full original path.
//
//   auto trashed = platform::Trash::trashItem("/home/ann/notes.txt");  // the path in the trash
//   auto result = platform::Trash::trashItems(paths);                  // every item, in order
//
// Threads: any (blocking file-system calls). Cost: a stat per parent up to the mount point for
// items off the home's file system, one exclusive create and one rename per item.

#include "platform_files_export.h"

#include "platform/core/Error.h"
#include "platform/core/Result.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class PLATFORM_FILES_EXPORT Trash {
public:
    // The trash folder (holding "files/" and "info/") an item at `path` goes to; made when missing.
    static Result<std::string> trashFolderFor(const std::string& path);
    // Moves one item (a link itself, never its target); returns its path inside the trash.
    static Result<std::string> trashItem(const std::string& path);

    struct BatchResult {
        // Each trashed item's original path with its path in the trash, in the given order.
        std::vector<std::pair<std::string, std::string>> trashed;
        // The items that stayed, with why.
        std::vector<std::pair<std::string, Error>> failed;
    };
    // Tries every item; never stops at the first failure.
    static BatchResult trashItems(const std::vector<std::string>& paths);

    // The ".trashinfo" text for an item (Path percent-encoded, relative to the top directory for
    // a mount's trash).
    static std::string trashInfo(const std::string& pathInInfo, const std::string& deletionDate);
};

}  // namespace platform
