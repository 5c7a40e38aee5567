#include "app/model/PathKey.h"

namespace lumbra {

std::string pathKey(const platform::URL& url) {
    if (url.isFileURL()) return url.standardized().path();
    return url.path();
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

}  // namespace lumbra
