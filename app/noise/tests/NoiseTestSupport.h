#pragma once

// Small helpers the noise tests share: lists of URLs from paths and back, and files and folders
// made in the test's home.

#include "platform/core/URL.h"
#include "platform/testsupport/TempHome.h"

#include <filesystem>
#include <string>
#include <vector>

namespace lumbra::test {

inline std::vector<std::string> paths(const std::vector<platform::URL>& urls) {
    std::vector<std::string> out;
    for (const auto& u : urls) out.push_back(u.path());
    return out;
}

inline std::vector<platform::URL> urls(const std::vector<std::string>& paths) {
    std::vector<platform::URL> out;
    for (const auto& p : paths) out.push_back(platform::URL::fileURLWithPath(p, false));
    return out;
}

inline std::string makeDir(const std::string& path) {
    std::filesystem::create_directories(path);
    return path;
}

inline std::string makeFile(const std::string& path) { return platform::test::writeFile(path, "x"); }

}  // namespace lumbra::test
