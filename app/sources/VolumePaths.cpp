/*
 * Compares strings to tell whether a path lies below one of the given roots and whether exactly
 * one component follows that root; the overloads without a list use the platform's volume roots.
 */
#include "app/sources/VolumePaths.h"

#include "platform/core/PlatformPaths.h"

#include <optional>

namespace lumbra {

namespace {
// The part after the root the path lies below, or nothing.
std::optional<std::string_view> belowRoot(std::string_view path, const std::vector<std::string>& roots) {
    for (const auto& root : roots) {
        if (root.empty()) continue;
        // The strict size test keeps the root itself out, and the first matching root in list
        // order decides.
        if (path.size() > root.size() && path.substr(0, root.size()) == root) return path.substr(root.size());
    }
    return std::nullopt;
}
}  // namespace

bool isInVolumesFolder(std::string_view path, const std::vector<std::string>& roots) {
    auto rest = belowRoot(path, roots);
    return rest && !rest->empty() && rest->front() != '/';
}

bool isInVolumesFolder(std::string_view path) { return isInVolumesFolder(path, platform::PlatformPaths::volumeRoots()); }

bool isVolumeRootPath(std::string_view path, const std::vector<std::string>& roots) {
    auto rest = belowRoot(path, roots);
    if (!rest) return false;
    while (!rest->empty() && rest->back() == '/') rest->remove_suffix(1);
    // With root "/mnt/", "/mnt/usb/" is trimmed to "usb" and passes; "/mnt/usb/a" keeps a slash
    // and fails.
    return !rest->empty() && rest->front() != '/' && rest->find('/') == std::string_view::npos;
}

bool isVolumeRootPath(std::string_view path) { return isVolumeRootPath(path, platform::PlatformPaths::volumeRoots()); }

}  // namespace lumbra
