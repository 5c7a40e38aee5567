#pragma once

// Whether a path is a package or lies inside one: applications, package documents, libraries,
// project bundles and the other folders that count as single files. Paths inside a package are
// never shown as items of their own.
//
//   if (auto pkg = BundlePathChecker::enclosingPackage(path)) path = *pkg;   // live pre-filter
//   BundlePathChecker::isInsideBundle(path);    // package filter
//
// Linux has no package registry, so the package test (isWorkspacePackage) is: an existing
// directory whose lower-cased extension is a known package extension or in the document-package,
// project-bundle or opaque-bundle tables. The tile data cache asks the same test.
//
// Threads: any. Two process-wide caches (package answers per path, emptied at 20,000 entries;
// inside-a-package answers per path as passed, emptied at 5,000) share one lock, held only for a
// lookup or an insert, never across a file-system call or with the tile cache's lock.
// Cost: known extensions answer without a query; other answers cost one stat per distinct path.

#include "app/model/LBCollectionCache.h"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace lumbra {

enum class PackageKind { documentPackage, projectBundle, opaqueBundle, application, otherPackage };

class BundlePathChecker {
public:
    static constexpr std::size_t packageCacheLimit = 20000;
    static constexpr std::size_t insideCacheLimit = 5000;

    // Standardised ("." and ".." resolved lexically), trailing "/" removed ("/" stays "/").
    static std::string normalizedPath(std::string_view path);
    // The outermost package above the path (the path itself is never examined).
    static std::optional<std::string> enclosingPackage(std::string_view path);
    static bool isInsideBundle(const std::string& path);
    static bool isWorkspacePackage(const std::string& path);
    // The file type of a path without a known package extension comes from `tileCache`.
    static bool isPackageDirectory(std::string_view path, LBCollectionCache& tileCache = LBCollectionCache::shared());

    static PackageKind packageKind(std::string_view path);
    static bool isSystemOrLibraryPath(std::string_view path);
    static bool isInUserFolder(std::string_view path);

    // Cache sizes, for tests.
    static std::size_t packageCacheSize();
    static std::size_t insideBundleCacheSize();
};

}  // namespace lumbra
