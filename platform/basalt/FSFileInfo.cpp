/*
 * Answers questions about one path from a metadata item fetched once at construction; when nothing
 * was found, item_ is null and the getters give an empty result. The size text is the exception:
 * it needs the item but calls stat again each time, so it follows links and shows the current
 * size.
 */
#include "platform/basalt/FSFileInfo.h"

#include "platform/basalt/FSstr.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>

namespace basalt {

FSFileInfo::FSFileInfo(std::string path) : path_(std::move(path)), item_(platform::MetadataItem::forPath(path_)) {}

std::map<std::string, platform::MetadataValue> FSFileInfo::getAttributes() const {
    if (!item_) return {};
    return item_->attributes();
}

std::optional<platform::Date> FSFileInfo::lastUseDate() const {
    if (!item_) return std::nullopt;
    return item_->lastUsedDate();
}

std::optional<platform::Date> FSFileInfo::modificationDate() const {
    if (!item_) return std::nullopt;
    return item_->contentModificationDate();
}

bool FSFileInfo::isDirectory() const { return item_ && item_->isDirectory(); }

bool FSFileInfo::isHidden() const {
    // Trailing slashes go first, so "/a/.git/" gives the name ".git". A lone "/" is kept and
    // yields an empty name, which is not hidden.
    std::string_view p(path_);
    while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
    const auto slash = p.rfind('/');
    const auto name = slash == std::string_view::npos ? p : p.substr(slash + 1);
    return !name.empty() && name.front() == '.';
}

bool FSstr::exist() const {
    struct stat st {};
    return !path_.empty() && ::stat(path_.c_str(), &st) == 0;
}

std::optional<std::string> FSFileInfo::fileSizeString() const {
    // The size of what the path names (a link's target), as the file manager shows it.
    struct stat st {};
    if (!item_ || ::stat(path_.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
    const double bytes = static_cast<double>(st.st_size);
    char text[48];
    // Units are chosen before rounding: 999,999 bytes print as 1000 KB and 1,000,000 as 1.0 MB.
    if (bytes < 1000.0 * 1000.0) std::snprintf(text, sizeof text, " — %.0f KB", std::ceil(bytes / 1000.0));
    else if (bytes < 1e9) std::snprintf(text, sizeof text, " — %.1f MB", bytes / 1e6);
    else std::snprintf(text, sizeof text, " — %.2f GB", bytes / 1e9);
    return std::string(text);
}

}  // namespace basalt
