/*
 * Judges a drop on resolved paths rather than on the spelling of the URLs. The target is resolved
 * and tested first, then the sources in order, and the first failure refuses the whole drop.
 * Sources that pass are handed back under the URLs they came with.
 */
#include "app/grid/DropValidation.h"

#include "Divodizara/system/FolderAccess.h"

#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace lumbra {

namespace {

std::optional<std::string> resolved(const std::string& path) {
    // Given a null buffer, realpath allocates the result itself, so it must be released with free,
    // not delete.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real) return std::nullopt;
    return std::string(real.get());
}

std::string parentOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    // "/x" would otherwise give an empty string instead of its folder "/".
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

bool isLocalAbsolute(const platform::URL& url) {
    const auto host = url.host();
    const bool local = !host || host->empty() || *host == "localhost";
    return url.isFileURL() && local && !url.path().empty() && url.path().front() == '/';
}

}  // namespace

DropCheck validateDropSources(const std::vector<platform::URL>& sources, const platform::URL& target, bool copy) {
    if (sources.empty() || !isLocalAbsolute(target)) return {};
    const auto targetReal = resolved(target.standardizedFileURL().path());
    if (!targetReal) return {};
    struct stat st {};
    if (::stat(targetReal->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    if (!divodizara::isSandboxAccessibleWrite(platform::URL::fileURLWithPath(*targetReal, true))) return {};

    std::vector<platform::URL> kept;
    for (const auto& source : sources) {
        if (!isLocalAbsolute(source)) return {};
        if (source.standardizedFileURL().path() == target.standardizedFileURL().path()) return {};
        const auto sourceReal = resolved(source.standardizedFileURL().path());
        if (!sourceReal) return {};
        if (*sourceReal == *targetReal) return {};
        // The added slash ends the prefix at a whole component: "/A/Pro/" begins "/A/Pro/sub" but
        // not "/A/Project".
        if (targetReal->rfind(*sourceReal + "/", 0) == 0) return {};
        // The item itself stays where it is named; only its folder is resolved, so a link dropped
        // beside itself is recognised too.
        const auto folderReal = resolved(parentOf(source.standardizedFileURL().path()));
        if (!copy && folderReal && *folderReal == *targetReal) continue;
        kept.push_back(source);
    }
    // An empty list would still count as accepted, because DropCheck tests only whether the
    // optional holds a value.
    if (kept.empty()) return {};
    return {std::move(kept)};
}

}  // namespace lumbra
