/*
 * Decides by comparing strings, without looking at the disk, whether a path is a folder itself or
 * lies below it.
 */
#include "app/sources/PathScope.h"

namespace lumbra {

bool isInside(std::string_view path, std::string_view folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
    if (folder.empty()) return false;
    // The root keeps its slash, so the last test would wrongly demand a second one after it in
    // "/a".
    if (folder == "/") return !path.empty() && path.front() == '/';
    if (path.size() < folder.size() || path.substr(0, folder.size()) != folder) return false;
    return path.size() == folder.size() || path[folder.size()] == '/';
}

bool isInsideAny(std::string_view path, const std::vector<std::string>& folders) {
    for (const auto& f : folders)
        if (isInside(path, f)) return true;
    return false;
}

}  // namespace lumbra
