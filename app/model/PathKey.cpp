#include "app/model/PathKey.h"

#include <algorithm>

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
    // Most paths are absolute, without "//", a trailing "/" or a dot segment: their key is the
    // text itself, without making a URL and splitting it into components (a folder removed with
    // its thousands of files asks this of each).
    if (path.front() == '/' && path.find("//") == std::string_view::npos && (path.size() == 1 || path.back() != '/') &&
        !hasDotSegment(path))
        return std::string(path);
    // The directory flag does not change the key; passing it avoids a stat of the path.
    return platform::URL::fileURLWithPath(path.front() == '/' ? path : std::string("/").append(path), false)
        .standardized()
        .path();
}

std::string_view pathKeyText(const platform::URL& url, std::string& own) {
    if (url.isFileURL())
        if (const std::string_view path = url.filePath(); !hasDotSegment(path)) return path;
    own = pathKey(url);
    return own;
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

namespace {

// Three-way comparison of `root` with `path` + "/", without making the latter.
int compareWithSlashed(std::string_view root, std::string_view path) {
    const size_t n = std::min(root.size(), path.size());
    if (const int c = root.substr(0, n).compare(path.substr(0, n)); c != 0) return c;
    if (root.size() <= path.size()) return -1;  // a prefix of the path: before path + "/"
    const unsigned char next = static_cast<unsigned char>(root[n]);
    if (next != '/') return next < '/' ? -1 : 1;
    return root.size() == n + 1 ? 0 : 1;
}

}  // namespace

RemovedPaths::RemovedPaths(const std::vector<std::string>& paths) {
    std::vector<std::string> slashed;
    slashed.reserve(paths.size());
    // "/" itself is never a folder above a path, as in atOrBelowAny: it covers only itself.
    for (const auto& path : paths) {
        if (path == "/") root_ = true;
        else if (!path.empty()) slashed.push_back(path + "/");
    }
    std::sort(slashed.begin(), slashed.end());
    for (auto& path : slashed)
        if (roots_.empty() || !path.starts_with(roots_.back())) roots_.push_back(std::move(path));
}

bool RemovedPaths::covers(std::string_view path) const {
    if (path == "/") return root_;
    // The last root not after path + "/": with no root inside another, only it can hold the path
    // (a root that held it and a later one not after it would have the later inside the former).
    const auto after = std::partition_point(roots_.begin(), roots_.end(),
                                            [&](const std::string& root) { return compareWithSlashed(root, path) <= 0; });
    if (after == roots_.begin()) return false;
    const std::string_view root(*(after - 1));
    const std::string_view folder = root.substr(0, root.size() - 1);
    return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

}  // namespace lumbra
