#pragma once

// Where the user's home, cloud-storage folders and removable volumes are, in the form the model's
// path rules test against: the Linux meanings of the macOS places the rules were made for
// ("/Users/<login>", "/Library/CloudStorage/<provider>", "/Volumes/<disk>").
//
//   const auto& places = PlacePaths::current();
//   if (places.isCloudPath(path)) ...
//
// The table comes from platform::PlatformPaths, taken once and kept until HOME changes (the
// rules run for every item of a corpus pass, and the platform table reads the user database).
// refresh() takes it again (after PlatformPaths::setCloudRootNames). The watched folders are the
// recents watcher's, handed in with setWatchedFolders() when it starts and when the list changes.
// Any thread.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumbra {

class PlacePaths {
public:
    std::string home;                      // no trailing "/"
    std::vector<std::string> cloudRoots;   // no trailing "/"
    std::vector<std::string> volumeRoots;  // each ends with "/"
    std::vector<std::string> watchedFolders;  // as handed in

    // The table in force (shared, immutable).
    static std::shared_ptr<const PlacePaths> current();
    static void refresh();
    static void setWatchedFolders(std::vector<std::string> folders);

    // The cloud root the path equals or lies under, if any.
    std::optional<std::string_view> cloudRootOf(std::string_view path) const;
    bool isCloudPath(std::string_view path) const { return cloudRootOf(path).has_value(); }
    // The volume prefix ("/media/ann/") the path lies under with at least one component after it.
    std::optional<std::string_view> volumePrefixOf(std::string_view path) const;
    // Whether the path is the home folder or lies under it.
    bool isUnderHome(std::string_view path) const;
    // Where the part of the path that is the user's own begins: the length of the longest watched
    // folder or home that the path equals or lies under, else 0. What lies above it (a home under
    // "/srv/build") is how the machine is laid out, not what the user made.
    std::size_t userPartStart(std::string_view path) const;
};

// Whether `path` equals `root` or lies below it ("/a/b" is under "/a", "/ab" is not).
bool isSameOrUnder(std::string_view path, std::string_view root);
// The length of the longest of `roots` (a trailing "/" aside) that `path` equals or lies under,
// else 0; the root "/" holds nothing here.
std::size_t longestRootHolding(std::string_view path, const std::vector<std::string>& roots);

}  // namespace lumbra
