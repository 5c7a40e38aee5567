#pragma once

#include "platform_core_export.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The Linux meanings of the well-known macOS folders, in one table. Folder paths come without a
// trailing "/"; the prefixes used to classify paths (usersParent, volumeRoots) end with "/".
// Every call reads the environment and the files afresh, so a changed HOME or XDG variable takes
// effect at once.
class PLATFORM_CORE_EXPORT PlatformPaths {
public:
    // The user's home folder ("/Users/<name>"): $HOME when it holds an absolute path, else the
    // user database's entry for the real user id. There is no sandbox container on Linux, so
    // HOME names the real home; honouring it keeps test runs inside their temporary home.
    static std::string home();
    // The home folder from the user database alone (getpwuid_r); empty when there is none.
    static std::string userDatabaseHome();

    // "/Users/": the folder that holds the users' homes.
    static std::string usersParent();
    // "/Volumes/": where removable and other volumes are mounted: /media/$USER/, /run/media/$USER/
    // and /mnt/ (each ending in "/").
    static std::vector<std::string> volumeRoots();
    // "/Applications": the desktop-entry folders ($XDG_DATA_HOME/applications, then each of
    // $XDG_DATA_DIRS/applications) and ~/Applications, where AppImages are kept. No duplicates.
    static std::vector<std::string> applicationFolders();
    // "~/.Trash": the freedesktop trash of the home ($XDG_DATA_HOME/Trash).
    static std::string trash();

    // "Application Support": $XDG_DATA_HOME, default ~/.local/share.
    static std::string applicationSupport();
    // "Caches": $XDG_CACHE_HOME, default ~/.cache.
    static std::string caches();
    // "Preferences": $XDG_CONFIG_HOME, default ~/.config.
    static std::string preferences();
    // The temporary folder: $TMPDIR when absolute, else /tmp.
    static std::string temporaryDirectory();

    // The user folders from $XDG_CONFIG_HOME/user-dirs.dirs, else ~/Documents, ~/Downloads,
    // ~/Desktop, ~/Pictures, ~/Music and ~/Videos.
    static std::string documents();
    static std::string downloads();
    static std::string desktop();
    static std::string pictures();
    static std::string music();
    static std::string videos();

    // Parses the text of a user-dirs.dirs file. Only lines of the form
    //   XDG_<NAME>_DIR="$HOME/<relative>"   or   XDG_<NAME>_DIR="$HOME"   or   XDG_<NAME>_DIR="/<absolute>"
    // count (backslash escapes the next character inside the quotes, a trailing comment is
    // allowed). Values with "." or ".." components, control characters, other variables or text
    // outside the quotes are ignored. Keys are the <NAME> part ("DOCUMENTS"); a later line wins.
    static std::map<std::string, std::string> parseUserDirs(std::string_view contents, const std::string& home);

    // Folders of cloud-storage clients, below the home folder. The default names are the usual
    // sync folders of the clients that run on Linux: "Dropbox", "OneDrive", "Nextcloud",
    // "ownCloud", "pCloudDrive", "Google Drive", "MEGA". The list can be replaced for the process.
    static std::vector<std::string> defaultCloudRootNames();
    static void setCloudRootNames(std::vector<std::string> namesBelowHome);
    // The configured names made absolute against home() (a name starting with "/" is taken as it
    // stands), each without a trailing "/".
    static std::vector<std::string> cloudRoots();
};

}  // namespace platform
