/*
 * Works out the user's directories as text from environment variables, the password database, the
 * user-dirs.dirs file and fixed fallbacks. The base directories go through xdgHome and the
 * personal folders through userDir, and both fall back to a place below home. These sources are
 * read again on each call, so a changed variable or file shows at once. The one state kept between
 * calls is the list of cloud folder names, guarded by a mutex. Directories are neither created nor
 * checked for existence.
 */
#include "platform/core/PlatformPaths.h"

#include "platform/core/FileOps.h"
#include "platform/core/PathSlashes.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace platform {

namespace {

// Removes trailing slashes (keeping "/") and collapses repeated ones.
std::string tidy(std::string_view path) {
    return detail::collapsingSlashes(path);
}

// Surplus slashes are collapsed afterwards, so either side may bring its own: "/home/u" and "/b"
// give "/home/u/b". An empty base gives a path below the root.
std::string join(const std::string& base, std::string_view relative) {
    std::string out = base;
    if (out.empty() || out.back() != '/') out += '/';
    out += relative;
    return tidy(out);
}

// An environment variable that must hold an absolute path to count (the XDG rule).
std::optional<std::string> absoluteEnv(const char* name) {
    const char* v = std::getenv(name);
    // The test of the first character also turns away an empty value, so empty and relative values
    // count as unset.
    if (!v || v[0] != '/') return std::nullopt;
    return tidy(v);
}

// Owns copies of the fields, because the pointers in struct passwd lead into a buffer that is gone
// once passwdEntry returns.
struct PasswdEntry {
    std::string name;
    std::string dir;
};

std::optional<PasswdEntry> passwdEntry() {
    // The system's size is only a hint and may be -1. On ERANGE the buffer doubles; starting from
    // 16384 bytes, the sixth and last attempt uses 524288.
    long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(hint > 0 ? static_cast<size_t>(hint) : 16384, '\0');
    for (int attempt = 0; attempt < 6; ++attempt) {
        struct passwd pw {};
        struct passwd* result = nullptr;
        int rc = ::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &result);
        if (rc == ERANGE) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // A zero rc with a null result means the user has no entry, which is not reported as an
        // error code.
        if (rc != 0 || !result) return std::nullopt;
        return PasswdEntry{pw.pw_name ? pw.pw_name : "", pw.pw_dir ? pw.pw_dir : ""};
    }
    return std::nullopt;
}

// The database comes before the environment. A variable holding a slash is passed over, since
// volumeRoots uses the name as one path component. The last resort is the numeric user id, so the
// result is not empty.
std::string userName() {
    if (auto entry = passwdEntry(); entry && !entry->name.empty()) return entry->name;
    for (const char* var : {"USER", "LOGNAME"}) {
        const char* v = std::getenv(var);
        if (v && *v && std::string_view(v).find('/') == std::string_view::npos) return v;
    }
    return std::to_string(::getuid());
}

std::string xdgHome(const char* variable, std::string_view fallbackBelowHome) {
    // A usable variable replaces the whole path, not just the home part. If XDG_CACHE_HOME is
    // unset and home is "/home/u", caches gives "/home/u/.cache".
    if (auto v = absoluteEnv(variable)) return *v;
    return join(PlatformPaths::home(), fallbackBelowHome);
}

// user-dirs.dirs is written by the desktop's own tool (and by hand): read as every file of another
// program is, a regular file only and never by an open that waits, within a bound far above the
// few lines it holds.
std::string readText(const std::string& path) {
    auto text = FileOps::readFile(path, 64u << 10);
    // A failed read gives empty text, which parses to no entries, so userDir takes its fallback
    // just as for a missing key.
    return text ? std::move(text.value()) : std::string();
}

// The key is the variable's name without "XDG_" and "_DIR", for example "DOWNLOAD" for
// XDG_DOWNLOAD_DIR.
std::string userDir(const char* key, std::string_view fallbackBelowHome) {
    std::string home = PlatformPaths::home();
    auto dirs = PlatformPaths::parseUserDirs(readText(PlatformPaths::preferences() + "/user-dirs.dirs"), home);
    if (auto it = dirs.find(key); it != dirs.end()) return it->second;
    return join(home, fallbackBelowHome);
}

// Checks the path part after "$HOME" or the whole absolute value: no control characters and no
// "." or ".." components.
bool acceptablePathText(std::string_view text) {
    // The unsigned type matters: as signed chars, UTF-8 bytes from 0x80 up would be negative and
    // be refused as control characters.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return false;
    size_t pos = 0;
    // The bound includes the end, so the empty part after a final slash is visited too. Whole
    // components are compared: "/a/../b" is refused while "/a/..b" passes.
    while (pos <= text.size()) {
        size_t slash = text.find('/', pos);
        std::string_view part = text.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos);
        if (part == "." || part == "..") return false;
        if (slash == std::string_view::npos) break;
        pos = slash + 1;
    }
    return true;
}

// Reads one line by cutting pieces off its front; an empty result makes parseUserDirs skip the
// line and go on. With home "/home/u", the line XDG_MUSIC_DIR="$HOME/Music" gives the key "MUSIC"
// and the path "/home/u/Music".
std::optional<std::pair<std::string, std::string>> parseUserDirLine(std::string_view line, const std::string& home) {
    auto skipSpace = [&] {
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    };
    skipSpace();
    if (!line.starts_with("XDG_")) return std::nullopt;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    std::string_view name = line.substr(0, eq);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    // The prefix and the suffix take 4 characters each. "XDG_DIR" passes both tests by sharing an
    // underscore but has only 7 characters, so without the size check the subtraction below would
    // wrap around.
    if (!name.ends_with("_DIR") || name.size() <= 8) return std::nullopt;
    std::string_view key = name.substr(4, name.size() - 8);
    for (char c : key)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return std::nullopt;

    line.remove_prefix(eq + 1);
    skipSpace();
    if (line.empty() || line.front() != '"') return std::nullopt;
    line.remove_prefix(1);
    std::string value;
    bool closed = false;
    while (!line.empty()) {
        char c = line.front();
        line.remove_prefix(1);
        // A backslash takes the next character as it is, so an escaped quote does not end the
        // value. A backslash at the end of the line makes the line invalid.
        if (c == '\\') {
            if (line.empty()) return std::nullopt;
            value += line.front();
            line.remove_prefix(1);
        } else if (c == '"') {
            closed = true;
            break;
        } else {
            value += c;
        }
    }
    if (!closed) return std::nullopt;
    // After the closing quote only blanks, carriage returns at the line's end or a comment may
    // follow; files with CRLF line ends are thus accepted.
    skipSpace();
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && line.front() != '#') return std::nullopt;

    std::string path;
    std::string_view v(value);
    if (v.starts_with("$HOME")) {
        std::string_view rest = v.substr(5);
        if (!rest.empty() && rest.front() != '/') return std::nullopt;  // "$HOMEX", "${HOME}"...
        // An empty home would turn "$HOME/Music" into "/Music", so such a line is refused. The
        // rest is checked before it is joined, and "$HOME" alone names the home directory itself.
        if (home.empty() || !acceptablePathText(rest)) return std::nullopt;
        path = tidy(home + std::string(rest));
    } else if (v.starts_with("/")) {
        if (!acceptablePathText(v)) return std::nullopt;
        path = tidy(value);
    } else {
        // Relative values are refused rather than resolved against some directory.
        return std::nullopt;
    }
    return std::make_pair(std::string(key), path);
}

struct CloudNames {
    std::mutex mutex;
    std::vector<std::string> names = PlatformPaths::defaultCloudRootNames();
};
CloudNames& cloudNames() {
    // Made on first use and never destroyed, so the list can still be read while the process
    // exits.
    static CloudNames* c = new CloudNames();
    return *c;
}

}  // namespace

// Leaves HOME out of account, unlike home; an empty string means there is no entry or no directory
// in it.
std::string PlatformPaths::userDatabaseHome() {
    auto entry = passwdEntry();
    return entry && !entry->dir.empty() ? tidy(entry->dir) : std::string();
}

// A usable HOME wins over the database, and "/" stands in when both give nothing, so callers never
// get an empty string.
std::string PlatformPaths::home() {
    if (auto v = absoluteEnv("HOME")) return *v;
    std::string db = userDatabaseHome();
    return db.empty() ? std::string("/") : db;
}

std::string PlatformPaths::usersParent() { return "/home/"; }

std::vector<std::string> PlatformPaths::volumeRoots() {
    std::string user = userName();
    // The closing slash makes a prefix comparison stop at a whole component: "/mnt/" does not
    // match "/mntx".
    return {"/media/" + user + "/", "/run/media/" + user + "/", "/mnt/"};
}

std::vector<std::string> PlatformPaths::applicationFolders() {
    std::vector<std::string> out;
    // Keeps the first of equal paths, so the user's own folders stay ahead of the system ones even
    // if XDG_DATA_DIRS names them again.
    auto add = [&](std::string path) {
        for (const auto& existing : out)
            if (existing == path) return;
        out.push_back(std::move(path));
    };
    add(join(applicationSupport(), "applications"));
    add(join(home(), "Applications"));
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    // An empty variable counts as unset and gives the default pair.
    std::string_view list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    while (!list.empty()) {
        size_t colon = list.find(':');
        // Without a colon the count is npos and the last entry is the whole rest. An empty entry,
        // as between two colons, fails the slash test and is skipped.
        std::string_view entry = list.substr(0, colon);
        if (entry.starts_with("/")) add(join(std::string(entry), "applications"));  // relative entries are invalid
        if (colon == std::string_view::npos) break;
        list.remove_prefix(colon + 1);
    }
    return out;
}

std::string PlatformPaths::trash() { return join(applicationSupport(), "Trash"); }
std::string PlatformPaths::applicationSupport() { return xdgHome("XDG_DATA_HOME", ".local/share"); }
std::string PlatformPaths::caches() { return xdgHome("XDG_CACHE_HOME", ".cache"); }
std::string PlatformPaths::preferences() { return xdgHome("XDG_CONFIG_HOME", ".config"); }

std::string PlatformPaths::temporaryDirectory() {
    // A relative TMPDIR is ignored, as for the XDG variables.
    if (auto v = absoluteEnv("TMPDIR")) return *v;
    return "/tmp";
}

std::string PlatformPaths::documents() { return userDir("DOCUMENTS", "Documents"); }
std::string PlatformPaths::downloads() { return userDir("DOWNLOAD", "Downloads"); }
std::string PlatformPaths::desktop() { return userDir("DESKTOP", "Desktop"); }
std::string PlatformPaths::pictures() { return userDir("PICTURES", "Pictures"); }
std::string PlatformPaths::music() { return userDir("MUSIC", "Music"); }
std::string PlatformPaths::videos() { return userDir("VIDEOS", "Videos"); }

std::map<std::string, std::string> PlatformPaths::parseUserDirs(std::string_view contents, const std::string& home) {
    std::map<std::string, std::string> out;
    size_t pos = 0;
    while (pos < contents.size()) {
        size_t end = contents.find('\n', pos);
        std::string_view line = contents.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        // A last line without a line feed moves pos to the end, which stops the loop after that
        // line is parsed.
        pos = end == std::string_view::npos ? contents.size() : end + 1;
        // Assignment lets a later line for the same key replace an earlier one; an invalid later
        // line leaves the earlier value in place.
        if (auto entry = parseUserDirLine(line, home)) out[entry->first] = entry->second;
    }
    return out;
}

std::vector<std::string> PlatformPaths::defaultCloudRootNames() {
    return {"Dropbox", "OneDrive", "Nextcloud", "ownCloud", "pCloudDrive", "Google Drive", "MEGA"};
}

// Replaces the whole list, the defaults included; an empty vector leaves no cloud roots.
void PlatformPaths::setCloudRootNames(std::vector<std::string> namesBelowHome) {
    auto& c = cloudNames();
    std::lock_guard lock(c.mutex);
    c.names = std::move(namesBelowHome);
}

std::vector<std::string> PlatformPaths::cloudRoots() {
    std::vector<std::string> names;
    {
        // The names are copied so that the lock is released before home is worked out, which may
        // query the password database.
        auto& c = cloudNames();
        std::lock_guard lock(c.mutex);
        names = c.names;
    }
    std::string base = home();
    std::vector<std::string> out;
    for (const auto& name : names) {
        // An empty name would join to the home directory itself and make all of it a cloud root.
        if (name.empty()) continue;
        // A name that starts with a slash is taken as an absolute path: "/srv/cloud/" becomes
        // "/srv/cloud", while "Dropbox" becomes "/home/u/Dropbox".
        out.push_back(name.front() == '/' ? tidy(name) : join(base, name));
    }
    return out;
}

}  // namespace platform
