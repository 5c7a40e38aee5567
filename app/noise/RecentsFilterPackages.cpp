// The package filter and the project-folder and extracted-archive rules of the recents filter.

#include "app/noise/RecentsFilter.h"

#include "app/model/LBCollectionCache.h"
#include "app/model/BundlePathChecker.h"
#include "app/model/ExtensionTables.h"
#include "app/model/NoiseText.h"
#include "platform/dispatch/ExitQuiesce.h"

#include <dirent.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <unordered_map>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace lumbra {

using platform::URL;

std::vector<URL> RecentsFilter::filterPackages(const std::vector<URL>& urls, LBCollectionCache& tileCache) {
    std::vector<URL> out;
    out.reserve(urls.size());
    for (auto it = urls.begin(); it != urls.end(); ++it) {
        // A list filtered at the exit is not used: the rest is kept as it is, so the worker that
        // filters it ends at once instead of holding the close for seconds on a busy machine.
        if (platform::isExiting()) {
            out.insert(out.end(), it, urls.end());
            break;
        }
        const auto& url = *it;
        const auto p = url.path();
        if (BundlePathChecker::isInsideBundle(p)) continue;
        if (!BundlePathChecker::isPackageDirectory(p, tileCache)) {
            out.push_back(url);
            continue;
        }
        bool keepIt = true;
        switch (BundlePathChecker::packageKind(p)) {
        case PackageKind::documentPackage:
        case PackageKind::projectBundle: keepIt = true; break;
        case PackageKind::opaqueBundle: keepIt = false; break;
        case PackageKind::application: keepIt = !BundlePathChecker::isSystemOrLibraryPath(p); break;
        case PackageKind::otherPackage:
            keepIt = BundlePathChecker::isInUserFolder(p) || !BundlePathChecker::isSystemOrLibraryPath(p);
            break;
        }
        if (keepIt) out.push_back(url);
    }
    return out;
}

namespace {

// The parent of a path, normalised; "" once the walk has nowhere to go.
std::string upOne(const std::string& path) {
    auto parent = noise::parentPath(path);
    if (parent == path) return {};
    return BundlePathChecker::normalizedPath(parent);
}

}  // namespace

ProjectFolderCache& ProjectFolderCache::shared() {
    static auto* cache = new ProjectFolderCache;
    return *cache;
}

std::optional<bool> ProjectFolderCache::lookup(const std::string& folder) {
    std::lock_guard guard(lock_);
    if (auto it = entries_.find(folder); it != entries_.end()) return it->second;
    return std::nullopt;
}

void ProjectFolderCache::store(const std::string& folder, bool holdsProject) {
    std::lock_guard guard(lock_);
    entries_[folder] = holdsProject;
}

bool RecentsFilter::containsXcodeProject(const std::string& folder, ProjectFolderCache& cache) {
    if (auto known = cache.lookup(folder)) return *known;
    bool found = false;
    if (DIR* dir = folder.empty() ? nullptr : ::opendir(folder.c_str())) {
        const auto& projects = ExtensionTables::xcodeProjectExtensions();
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name(entry->d_name);
            if (name == "." || name == "..") continue;
            if (projects.count(noise::lowercased(noise::extensionOfName(name)))) {
                found = true;
                break;
            }
        }
        ::closedir(dir);
    }
    cache.store(folder, found);
    return found;
}

std::unordered_set<std::string> RecentsFilter::projectRoots(const std::vector<URL>& urls,
                                                            ProjectFolderCache& projectFolders) {
    std::unordered_set<std::string> roots;
    const auto& projects = ExtensionTables::xcodeProjectExtensions();
    for (const auto& url : urls) {
        const auto path = url.path();
        if (projects.count(noise::lowerExtension(path)))
            roots.insert(BundlePathChecker::normalizedPath(noise::parentPath(path)));
    }
    if (roots.empty()) return roots;

    std::map<std::string, int> counts;  // ordered: a folder before the folders inside it
    for (const auto& url : urls) {
        const auto path = url.path();
        if (noise::lowerExtension(path) != "swift") continue;
        auto folder = BundlePathChecker::normalizedPath(noise::parentPath(path));
        // The walk stops at "/", at "" and where a parent equals its folder, so a relative or
        // odd path never loops; at most six folders per file.
        for (int n = 0; n < 6 && !folder.empty() && folder != "/"; ++n) {
            ++counts[folder];
            folder = upOne(folder);
        }
    }
    for (const auto& [folder, count] : counts) {
        if (count < 3) continue;
        bool covered = false;
        for (const auto& root : roots)
            if (noise::isAtOrInside(folder, root)) {
                covered = true;
                break;
            }
        if (!covered && containsXcodeProject(folder, projectFolders)) roots.insert(folder);
    }
    return roots;
}

bool RecentsFilter::isInsideAnyRoot(const std::string& path, const std::unordered_set<std::string>& roots) {
    const auto n = BundlePathChecker::normalizedPath(path);
    // Walk the ancestors of the path instead of testing every root.
    // A root "/" would need the prefix "//", which no normalised path has.
    for (auto folder = noise::parentPath(n); !folder.empty() && folder != "/"; ) {
        if (roots.count(folder)) return true;
        auto parent = noise::parentPath(folder);
        if (parent == folder) break;
        folder = std::move(parent);
    }
    return false;
}

namespace {

bool isHorizontalSpace(UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; }
// The characters "\s" matches.
bool isSpace(UChar32 c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == 0x0B || u_isUWhiteSpace(c); }

// Code points with their byte offsets; an invalid byte is a code point of -1 (it matches nothing).
struct Decoded {
    std::vector<UChar32> chars;
    std::vector<int32_t> offsets;  // size chars + 1
};

Decoded decode(std::string_view text) {
    Decoded d;
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = int32_t(text.size());
    int32_t i = 0;
    while (i < length) {
        d.offsets.push_back(i);
        UChar32 c;
        U8_NEXT(s, i, length, c);
        d.chars.push_back(c);
    }
    d.offsets.push_back(length);
    return d;
}

}  // namespace

std::string RecentsFilter::strippingNumberSuffix(std::string_view text) {
    // "\s*[\(\-]\d+\)?$" anchored at the end: match it by hand from the end, on characters, so
    // bytes that are not UTF-8 neither match nor get converted.
    const auto d = decode(text);
    std::ptrdiff_t i = std::ptrdiff_t(d.chars.size());
    if (i > 0 && d.chars[i - 1] == ')') --i;
    const auto digitsEnd = i;
    while (i > 0 && d.chars[i - 1] >= 0 && u_isdigit(d.chars[i - 1])) --i;
    std::string out(text);
    if (i < digitsEnd && i > 0 && (d.chars[i - 1] == '(' || d.chars[i - 1] == '-')) {
        --i;
        while (i > 0 && d.chars[i - 1] >= 0 && isSpace(d.chars[i - 1])) --i;
        out = std::string(text.substr(0, std::size_t(d.offsets[i])));
    }
    // Trim spaces and tabs (not line breaks) at both ends.
    const auto t = decode(out);
    std::size_t a = 0, b = t.chars.size();
    while (a < b && t.chars[a] >= 0 && isHorizontalSpace(t.chars[a])) ++a;
    while (b > a && t.chars[b - 1] >= 0 && isHorizontalSpace(t.chars[b - 1])) --b;
    return out.substr(std::size_t(t.offsets[a]), std::size_t(t.offsets[b] - t.offsets[a]));
}

std::unordered_set<std::string> RecentsFilter::extractedArchiveFolders(const std::vector<URL>& urls,
                                                                       LBCollectionCache& cache) {
    std::unordered_map<std::string, std::unordered_set<std::string>> names;
    const auto& archives = ExtensionTables::extractableArchiveExtensions();
    for (const auto& url : urls) {
        const auto path = url.path();
        if (!archives.count(noise::lowerExtension(path))) continue;
        auto stem = noise::lowercased(noise::deletingExtension(noise::lastComponent(path)));
        auto& set = names[noise::parentPath(path)];
        set.insert(strippingNumberSuffix(stem));
        set.insert(std::move(stem));
    }
    std::unordered_set<std::string> result;
    if (names.empty()) return result;
    for (const auto& url : urls) {
        const auto path = url.path();
        auto it = names.find(noise::parentPath(path));
        if (it == names.end()) continue;
        const auto name = noise::lowercased(noise::lastComponent(path));
        if (!it->second.count(name) && !it->second.count(strippingNumberSuffix(name))) continue;
        if (cache.fileTypeInfo(url).isDirectory) result.insert(path);
    }
    return result;
}

}  // namespace lumbra
