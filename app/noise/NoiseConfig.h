#pragma once

// The per-pass snapshot of what the noise classifier reads besides a path: the user's ignore
// lists, the whitelisted applications, the home folder and the system folders the rules name.
// Take one per pass over a batch and hand it to every classification of that pass;
// `generation` tells the verdict cache whether its stored answers still hold.
//
//   const auto config = NoiseConfig::current(Config::shared());
//   for (const auto& path : paths) if (noiseVerdict(path, config).cls >= NoiseClass::derived) ...
//
// Cost: building one decodes three JSON lists, reads the XDG folders and hashes the sets; reading
// it is free. Any thread.

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace lumbra {

class AppWhitelist;
class Config;

struct NoiseConfig {
    std::unordered_set<std::string> ignoredDirs;
    std::vector<std::string> ignoredDirsSorted;  // longest first
    std::unordered_set<std::string> ignoredFiles;
    std::unordered_set<std::string> ignoredExtensions;  // lower-cased, without the dot
    // Whether the user's ignore lists name anything at all.
    bool hasIgnoreLists() const { return !ignoredDirs.empty() || !ignoredFiles.empty() || !ignoredExtensions.empty(); }
    std::unordered_set<std::string> whitelistedApps;
    std::string userHomePath;
    std::int64_t generation = 0;

    // The environment the rules name, resolved once per snapshot (each without a trailing "/").
    std::vector<std::string> applicationFolders;
    std::string trashPath;
    std::string applicationSupportPath;
    std::vector<std::string> cloudRoots;

    struct Lists {
        std::vector<std::string> ignoredDirs;
        std::vector<std::string> ignoredFiles;
        std::vector<std::string> ignoredExtensions;
    };

    // The snapshot of `config`'s lists, the whitelisted-application set and the current
    // environment. Never fails: a list that does not decode counts as empty.
    static NoiseConfig current(const Config& config);
    // The same from lists already decoded. Ignored paths that are empty or relative are dropped:
    // a hand-edited empty folder entry would otherwise hide every path.
    static NoiseConfig make(const Lists& lists, const AppWhitelist& whitelist);
    static NoiseConfig make(const Lists& lists, const std::vector<std::string>& whitelistedApps);
};

}  // namespace lumbra
