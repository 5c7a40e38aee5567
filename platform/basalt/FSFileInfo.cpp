#include "platform/basalt/FSFileInfo.h"

#include "platform/basalt/FSstr.h"

#include <sys/stat.h>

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

}  // namespace basalt
