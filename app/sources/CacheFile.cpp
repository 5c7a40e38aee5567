/*
 * Plain file access behind the JSON list caches: callers build a path from the folder, read the
 * whole text and hand new text back for an atomic replace. A failed read or write is logged under
 * the caller's title and returned as an empty optional or false, so a caller can carry on without
 * its cache.
 */
#include "app/sources/CacheFile.h"

#include "Divodizara/core/Logger.h"

#include "platform/core/Data.h"
#include "platform/core/FileOps.h"
#include "platform/core/PlatformPaths.h"

#include <sys/stat.h>

namespace lumbra::cachefile {

std::string folder() {
    // The path is returned even when the folder could not be made.
    auto dir = platform::PlatformPaths::applicationSupport() + "/Lumbra";
    (void)platform::FileOps::createDirectories(dir, 0700);
    return dir;
}

std::optional<std::string> read(const std::string& path, const char* title) {
    struct stat st {};
    // A failing stat of whatever cause ends here without a log line.
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    // Checked before the read, so an oversized file is not loaded into memory; exactly 67,108,864
    // bytes still passes.
    if (std::size_t(st.st_size) > maxBytes) {
        setAsideCorrupt(path, title, "larger than 64 MiB");
        return std::nullopt;
    }
    auto text = platform::FileOps::readFile(path);
    if (!text) {
        // Unlike an oversized file, one that cannot be read stays where it is.
        divodizara::BasicLogger::log(title, text.error());
        return std::nullopt;
    }
    return std::move(text).value();
}

void setAsideCorrupt(const std::string& path, const char* title, const std::string& why) {
    auto aside = platform::FileOps::moveAsideCorrupt(path);
    divodizara::BasicLogger::log(title, "unreadable cache file (" + why + "), kept as " +
                                            (aside ? aside.value() : std::string("nothing: the move failed")));
}

bool write(const std::string& path, const std::string& text, const char* title) {
    auto written = platform::FileOps::writeFileAtomically(path, text, 0600);
    if (!written) {
        divodizara::BasicLogger::log(title, written.error());
        return false;
    }
    return true;
}

std::vector<std::string> keepUTF8(std::vector<std::string> paths, const char* title) {
    const auto before = paths.size();
    std::erase_if(paths, [](const std::string& p) { return !platform::isValidUTF8(p); });
    if (paths.size() != before)
        divodizara::BasicLogger::log(title, "left out " + std::to_string(before - paths.size()) +
                                                " path(s) that are not UTF-8");
    return paths;
}

}  // namespace lumbra::cachefile
