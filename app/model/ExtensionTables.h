#pragma once

// Every fixed extension table of the noise and grouping rules. Members are lower case; look them
// up with a lower-cased extension. Built on first use (thread-safe), never changed.
// The documents and archives tables of the kind filters are Config::documentExtensions() and
// Config::archiveExtensions().

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace lumbra {

struct ExtensionTables {
    using Set = std::unordered_set<std::string>;
    static const std::vector<std::string>& imageExcludedSuffixes();  // 15, tested on the lower-cased path
    static const Set& mediaLibraryExtensions();        // 5
    static const Set& extractableArchiveExtensions();  // 9
    static const Set& documentPackageExtensions();     // 11
    static const Set& projectBundleExtensions();       // 9
    static const Set& opaqueBundleExtensions();        // 12
    static const Set& xcodeProjectExtensions();        // 2
    static const Set& knownPackageExtensions();        // 174
    // What a directory needs to be a package here (there is no system package registry on
    // Linux): the known package extensions and the document-package, project-bundle and
    // opaque-bundle tables together.
    static const Set& packageDirectoryExtensions();
};

}  // namespace lumbra
