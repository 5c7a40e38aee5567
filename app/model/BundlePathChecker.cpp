#include "app/model/BundlePathChecker.h"

#include "app/model/LBCollectionCache.h"
#include "app/model/ExtensionTables.h"
#include "app/model/NoiseText.h"

#include "platform/core/PlatformPaths.h"
#include "platform/core/URL.h"

#include <sys/stat.h>

#include <vector>

namespace lumbra {

namespace {

struct BundleCacheState {
    std::mutex lock;
    std::unordered_map<std::string, bool> packageCache;
    std::unordered_map<std::string, bool> insideBundleCache;
};

BundleCacheState& cacheState() {
    static auto* state = new BundleCacheState;
    return *state;
}

bool isDirectoryOnDisk(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The package test itself (no cache).
bool isPackageOnDisk(const std::string& path) {
    const auto ext = noise::lowerExtension(path);
    if (ext.empty() || !ExtensionTables::packageDirectoryExtensions().count(ext)) return false;
    return isDirectoryOnDisk(path);
}

// Whether a folder above the absolute path (not the path itself) has a "." in its name, as every
// package's name has: most paths have none and need no walk (a list longer than the answer cache
// misses it on every pass). Standardising only drops components, so the raw path answers; a
// relative path is resolved against the working folder first, so it always takes the walk.
bool hasDottedAncestor(std::string_view path) {
    if (path.empty() || path.front() != '/') return true;
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path.substr(0, path.rfind('/')).find('.') != std::string_view::npos;
}

std::string standardized(std::string_view path) {
    if (path.empty()) return {};
    return platform::URL::fileURLWithPath(path, false).standardized().path();
}

}  // namespace

std::string BundlePathChecker::normalizedPath(std::string_view path) {
    auto n = standardized(path);
    while (n.size() >= 2 && n.back() == '/') n.pop_back();
    return n;
}

bool BundlePathChecker::isWorkspacePackage(const std::string& path) {
    auto& s = cacheState();
    {
        std::lock_guard guard(s.lock);
        if (auto it = s.packageCache.find(path); it != s.packageCache.end()) return it->second;
    }
    const bool answer = isPackageOnDisk(path);
    std::lock_guard guard(s.lock);
    if (s.packageCache.size() >= packageCacheLimit) s.packageCache = {};
    s.packageCache[path] = answer;
    return answer;
}

std::optional<std::string> BundlePathChecker::enclosingPackage(std::string_view path) {
    // A relative or empty path has no ancestors to examine.
    if (path.empty() || path.front() != '/') return std::nullopt;
    const auto full = standardized(path);
    // Components: "/" then each name.
    std::vector<std::string_view> components;
    components.emplace_back("/");
    std::string_view rest(full);
    std::size_t start = 1;
    while (start < rest.size()) {
        auto slash = rest.find('/', start);
        if (slash == std::string_view::npos) slash = rest.size();
        if (slash > start) components.push_back(rest.substr(start, slash - start));
        start = slash + 1;
    }
    if (components.size() < 2) return std::nullopt;
    const auto& known = ExtensionTables::knownPackageExtensions();
    // isWorkspacePackage answers no without a package folder's extension: only such a component is
    // asked (its answer cached), not every folder on the way down.
    const auto& packageFolders = ExtensionTables::packageDirectoryExtensions();
    std::string p;
    for (std::size_t i = 0; i + 1 < components.size(); ++i) {
        const auto c = components[i];
        if (c == "/") p = "/";
        else if (p == "/") p = "/" + std::string(c);
        else {
            p += '/';
            p += c;
        }
        const auto ext = noise::lowercased(noise::extensionOfName(c));
        if (ext.empty()) continue;
        if (known.count(ext)) return p;
        if (packageFolders.count(ext) && isWorkspacePackage(p)) return p;
    }
    return std::nullopt;
}

bool BundlePathChecker::isInsideBundle(const std::string& path) {
    auto& s = cacheState();
    {
        std::lock_guard guard(s.lock);
        if (auto it = s.insideBundleCache.find(path); it != s.insideBundleCache.end()) return it->second;
    }
    const bool answer = hasDottedAncestor(path) && enclosingPackage(normalizedPath(path)).has_value();
    std::lock_guard guard(s.lock);
    if (s.insideBundleCache.size() >= insideCacheLimit) s.insideBundleCache = {};
    s.insideBundleCache[path] = answer;
    return answer;
}

bool BundlePathChecker::isPackageDirectory(std::string_view path, LBCollectionCache& tileCache) {
    const auto n = normalizedPath(path);
    const auto ext = noise::lowerExtension(n);
    if (!ext.empty() && ExtensionTables::knownPackageExtensions().count(ext)) return true;
    // Only a folder with a package folder's extension can be one (isWorkspacePackage's own test,
    // asked first): every other item of a list, nearly all of them, needs no type look-up.
    if (ext.empty() || !ExtensionTables::packageDirectoryExtensions().count(ext)) return false;
    // The tile data cache's file type (stored, or read once and kept): a file is no package.
    if (!tileCache.fileTypeInfo(platform::URL::fileURLWithPath(n, false)).isDirectory) return false;
    return isWorkspacePackage(n);
}

PackageKind BundlePathChecker::packageKind(std::string_view path) {
    const auto ext = noise::lowerExtension(normalizedPath(path));
    if (ExtensionTables::documentPackageExtensions().count(ext)) return PackageKind::documentPackage;
    if (ExtensionTables::projectBundleExtensions().count(ext)) return PackageKind::projectBundle;
    if (ExtensionTables::opaqueBundleExtensions().count(ext)) return PackageKind::opaqueBundle;
    if (ext == "app") return PackageKind::application;
    return PackageKind::otherPackage;
}

namespace {

std::string trimmed(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// Built once, on first use, from the environment of that moment.
struct PackageFolders {
    std::vector<std::string> systemRoots = {"/System", "/Applications", "/Library", "/usr", "/private", "/opt"};
    // The home's "Library": the XDG data, config and cache homes.
    std::vector<std::string> libraries;
    std::vector<std::string> cloudRoots;
    // Desktop, documents, downloads, videos, music, pictures, then the cloud roots.
    std::vector<std::string> userFolders;

    PackageFolders() {
        using platform::PlatformPaths;
        for (auto p : {PlatformPaths::applicationSupport(), PlatformPaths::preferences(), PlatformPaths::caches()})
            if (!p.empty()) libraries.push_back(trimmed(p));
        for (auto p : PlatformPaths::cloudRoots()) cloudRoots.push_back(trimmed(p));
        for (auto p : {PlatformPaths::desktop(), PlatformPaths::documents(), PlatformPaths::downloads(),
                       PlatformPaths::videos(), PlatformPaths::music(), PlatformPaths::pictures()})
            if (!p.empty()) userFolders.push_back(trimmed(p));
        userFolders.insert(userFolders.end(), cloudRoots.begin(), cloudRoots.end());
    }

    static const PackageFolders& shared() {
        static const PackageFolders folders;
        return folders;
    }
};

}  // namespace

bool BundlePathChecker::isSystemOrLibraryPath(std::string_view path) {
    const auto n = normalizedPath(path);
    const auto& folders = PackageFolders::shared();
    for (const auto& root : folders.systemRoots)
        if (noise::isAtOrInside(n, root)) return true;
    bool inLibrary = false;
    for (const auto& library : folders.libraries) inLibrary = inLibrary || noise::isAtOrInside(n, library);
    if (!inLibrary) return false;
    // Cloud folders kept below a library folder are the user's own files.
    for (const auto& cloud : folders.cloudRoots)
        if (noise::isAtOrInside(n, cloud)) return false;
    return true;
}

bool BundlePathChecker::isInUserFolder(std::string_view path) {
    const auto n = normalizedPath(path);
    for (const auto& f : PackageFolders::shared().userFolders)
        if (noise::isAtOrInside(n, f)) return true;
    return false;
}

std::size_t BundlePathChecker::packageCacheSize() {
    std::lock_guard guard(cacheState().lock);
    return cacheState().packageCache.size();
}

std::size_t BundlePathChecker::insideBundleCacheSize() {
    std::lock_guard guard(cacheState().lock);
    return cacheState().insideBundleCache.size();
}

}  // namespace lumbra
