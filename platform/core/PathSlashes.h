#pragma once

// Path text in the one spelling the platform layer keeps: repeated slashes collapsed and no
// trailing slash (except the root "/"). Shared by URL and the standard directories.

#include <string>
#include <string_view>

namespace platform::detail {

inline std::string collapsingSlashes(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out += c;
    }
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

}  // namespace platform::detail
