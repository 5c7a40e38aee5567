#include "app/model/PathKey.h"

namespace lumbra {

bool hasDotSegment(std::string_view path) {
    // Scans for "." rather than "/": a path has far fewer dots than slashes, and every list pass
    // asks this of each item.
    for (std::size_t dot = path.find('.'); dot != std::string_view::npos; dot = path.find('.', dot + 1)) {
        if (dot == 0 || path[dot - 1] != '/') continue;
        std::size_t end = dot + 1;
        if (end < path.size() && path[end] == '.') ++end;
        if (end == path.size() || path[end] == '/') return true;
    }
    return false;
}

std::string pathKey(const platform::URL& url) {
    std::string path = url.path();
    // File URLs keep their path without "//" and without a trailing "/", so only dot segments
    // can make the standardised path differ; most paths have none.
    if (!url.isFileURL() || !hasDotSegment(path)) return path;
    return url.standardized().path();
}

std::string pathKey(std::string_view path) {
    if (path.empty()) return std::string();
    // The directory flag does not change the key; passing it avoids a stat of the path.
    return platform::URL::fileURLWithPath(path.front() == '/' ? path : std::string("/").append(path), false)
        .standardized()
        .path();
}

std::string parentKey(std::string_view key) {
    if (key.empty() || key == "/") return std::string();
    auto slash = key.rfind('/');
    if (slash == std::string_view::npos) return std::string();
    if (slash == 0) return "/";
    return std::string(key.substr(0, slash));
}

std::string_view pathText(const platform::URL& url, std::string& own) {
    if (url.isFileURL()) return url.filePath();
    own = url.path();
    return own;
}

bool atOrBelowAny(std::string_view path, const std::unordered_set<std::string_view>& paths) {
    for (std::string_view at = path; !at.empty();) {
        if (paths.contains(at)) return true;
        const auto slash = at.rfind('/');
        if (slash == std::string_view::npos || slash == 0) return false;
        at = at.substr(0, slash);
    }
    return false;
}

}  // namespace lumbra
