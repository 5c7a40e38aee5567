// The temporary trees the copy engine's tests run on: a source and a destination folder in the
// test's own home, and what a test asks of a path afterwards.
#pragma once

#include "platform/core/FileOps.h"
#include "platform/core/URL.h"
#include "platform/testsupport/TempHome.h"

#include <sys/stat.h>

#include <string>

namespace lumbra::test {

inline bool present(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

inline std::string contentOf(const std::string& path) { return platform::test::readFile(path); }

struct EngineTree {
    std::string home = platform::test::tempHome();
    std::string src = home + "/src";
    std::string dst = home + "/dst";
    EngineTree() {
        (void)platform::FileOps::createDirectories(src);
        (void)platform::FileOps::createDirectories(dst);
    }
    platform::URL file(const std::string& name, const std::string& text = "data") {
        return platform::URL::fileURLWithPath(platform::test::writeFile(src + "/" + name, text), false);
    }
    platform::URL folder() const { return platform::URL::fileURLWithPath(dst, true); }
};

}  // namespace lumbra::test
