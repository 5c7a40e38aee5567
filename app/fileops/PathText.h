#pragma once

// The parts of a path as text, for the file engine's own names: no look at the disk, no
// normalisation beyond trailing slashes.

#include <string>

namespace lumbra::pathtext {

// The path without trailing slashes ("/" stays "/").
inline std::string trimmed(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The folder the path names its item in: "." for a bare name, "/" for an item at the root.
inline std::string parentOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The item's own name: what follows the last slash, trailing slashes left out.
inline std::string lastComponent(const std::string& path) {
    const std::string p = trimmed(path);
    const auto slash = p.find_last_of('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

}  // namespace lumbra::pathtext
