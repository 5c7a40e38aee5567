#pragma once

// File information of one item, as the application-core framework hands it out (FSstr(path).info,
// FSurl(url).info). A snapshot taken when it was made; cheap to copy.
//
// On Linux the attributes are the metadata engine's item for the path (MetadataItem::forPath), so
// getAttributes() answers with the Spotlight names ("kMDItemFSCreationDate", "kMDItemDateAdded",
// "kMDItemContentModificationDate", "kMDItemAttributeChangeDate", ...) and the same values a query
// would give. Symbolic links are not followed: the information is the link's own.
//
// Threads: any. Cost: one statx when made; getAttributes() may read extended attributes.

#include "platform_basalt_export.h"

#include "platform/core/Date.h"
#include "platform/files/MetadataItem.h"

#include <map>
#include <optional>
#include <string>

namespace basalt {

class PLATFORM_BASALT_EXPORT FSFileInfo {
public:
    explicit FSFileInfo(std::string path);

    const std::string& path() const { return path_; }
    // Whether something was at the path when the information was taken.
    bool exists() const { return item_ != nullptr; }

    // The item's metadata attributes by name; empty when nothing is at the path.
    std::map<std::string, platform::MetadataValue> getAttributes() const;
    // The last time the user opened the item (recently-used records), if known.
    std::optional<platform::Date> lastUseDate() const;
    // The content modification time; none when nothing is at the path.
    std::optional<platform::Date> modificationDate() const;
    // A folder (not a link to one).
    bool isDirectory() const;
    // The item's name starts with "." (the Linux meaning of hidden).
    bool isHidden() const;
    // The size of what the path names as a ready text after its own separator: " — 12 KB" (whole
    // kilobytes rounded up below a megabyte, then " — 1.5 MB", " — 2.25 GB"; decimal units, as
    // the desktop's file managers count); none for a folder or when nothing is at the path.
    std::optional<std::string> fileSizeString() const;

    // The underlying item, none when nothing was there.
    const platform::MetadataItemPtr& item() const { return item_; }

private:
    std::string path_;
    platform::MetadataItemPtr item_;
};

// The information FSurl(url).info gives: the same, made from a file URL.
using FSUrlFileInfo = FSFileInfo;

}  // namespace basalt
