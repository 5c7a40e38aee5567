#pragma once

// Where volumes are mounted: the Linux meaning of every rule about "/Volumes/". Volumes appear
// below the volume roots of PlatformPaths (/media/$USER/, /run/media/$USER/, /mnt/); a volume's own
// folder is a root plus exactly one component ("/media/ann/USB STICK").
//
// Every caller that asks "is this on a volume" or "is this a volume's root" uses these two, so
// the answer is the same everywhere. Pure string tests: no disk access, any thread.

#include <string>
#include <string_view>
#include <vector>

namespace lumbra {

// The path lies on a volume: below one of the roots (the root folder itself does not count).
bool isInVolumesFolder(std::string_view path, const std::vector<std::string>& roots);
bool isInVolumesFolder(std::string_view path);

// The path names a volume's own folder: a root followed by exactly one component (a trailing "/"
// is allowed).
bool isVolumeRootPath(std::string_view path, const std::vector<std::string>& roots);
bool isVolumeRootPath(std::string_view path);

}  // namespace lumbra
