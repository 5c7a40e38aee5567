/*
 * Answers metadata lookups from a dictionary in memory, and resource lookups from the first
 * candidate folder that exists on disk. The main bundle works out its candidates on each call,
 * while other bundles use the list they were given. path() checks the parts of the name, asks
 * resourcePath() for the root and then looks for the file; the URL methods wrap those results. The
 * only state that changes after construction is the set of candidate lists already logged, which
 * has a mutex because const lookups write to it.
 */
#include "platform/core/Bundle.h"

#include "platform/core/Logger.h"
#include "platform/core/URL.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <mutex>
#include <set>

// Set by platform/core/CMakeLists.txt for this file only.
#ifndef LUMBRA_VERSION
#define LUMBRA_VERSION "0.0.0"
#endif
#ifndef LUMBRA_BUILD_NUMBER
#define LUMBRA_BUILD_NUMBER "0"
#endif
#ifndef LUMBRA_SOURCE_DIR
#define LUMBRA_SOURCE_DIR ""
#endif
#ifndef LUMBRA_FEED_URL
#define LUMBRA_FEED_URL ""
#endif

namespace platform {

namespace {

constexpr const char* kIdentifier = "com.qendro.Lumbra";

bool isDirectory(const std::string& path) {
    struct stat st {};
    // stat() follows symbolic links, so a link to a folder counts as a folder.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The running program's folder. It cannot change while the process runs, and the resource folder
// is looked up for every text and image, so it is read once.
const std::string& executableDirectory() {
    static const std::string directory = [] {
        char buf[PATH_MAX];
        // readlink() adds no terminating null, so the path is built from the returned count. On
        // failure the result is empty, and the candidate next to the executable is left out.
        ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n <= 0) return std::string();
        std::string path(buf, static_cast<size_t>(n));
        size_t slash = path.rfind('/');
        return slash == std::string::npos ? std::string() : path.substr(0, slash);
    }();
    return directory;
}

// A relative path that cannot climb out of the folder it is joined to.
bool isContainedRelativePath(const std::string& path, bool allowSlash) {
    // Empty passes because the extension and subdirectory are optional; path() refuses an empty
    // resource name itself.
    if (path.empty()) return true;
    if (path.front() == '/') return false;
    if (!allowSlash && path.find('/') != std::string::npos) return false;
    // stat() gets a C string and would stop at an embedded null, so it would test a different path
    // from the one returned.
    if (path.find('\0') != std::string::npos) return false;
    size_t pos = 0;
    // Whole components are compared: "a/../b" fails at its second part, while "..a" passes. With
    // <=, the empty part after a trailing slash is visited too, and it is accepted.
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        std::string part = path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        if (part == "." || part == "..") return false;
        if (slash == std::string::npos) break;
        pos = slash + 1;
    }
    return true;
}

Bundle::InfoDictionary mainInfo() {
    Bundle::InfoDictionary info{
        {"CFBundleIdentifier", std::string(kIdentifier)},
        {"CFBundleName", std::string("Lumbra")},
        {"CFBundleShortVersionString", std::string(LUMBRA_VERSION)},
        {"CFBundleVersion", std::string(LUMBRA_BUILD_NUMBER)},
    };
    // Without a configured feed the entry is absent and the update check uses its own default.
    if (std::string feed = LUMBRA_FEED_URL; !feed.empty()) info["SUFeedURL"] = feed;
    return info;
}

}  // namespace

// Held through a pointer, so const methods can lock the mutex and add to the set.
struct Bundle::State {
    std::mutex mutex;
    std::set<std::string> reportedMissing;  // candidate lists already logged as missing
};

Bundle::Bundle(std::optional<InfoDictionary> info, std::vector<std::string> resourceFolderCandidates)
    : info_(std::move(info)), candidates_(std::move(resourceFolderCandidates)), state_(std::make_unique<State>()) {}

// candidates_ stays empty here, since resourceFolderCandidates() builds the main bundle's list
// itself.
Bundle::Bundle(MainTag) : info_(mainInfo()), isMain_(true), state_(std::make_unique<State>()) {}

// Defined here, where State is complete, because unique_ptr needs the full type to delete it.
Bundle::~Bundle() = default;

const Bundle& Bundle::main() {
    static const Bundle* bundle = new Bundle(MainTag{});  // never destroyed: used until exit
    return *bundle;
}

std::optional<Bundle::InfoValue> Bundle::infoValue(const std::string& key) const {
    if (!info_) return std::nullopt;
    auto it = info_->find(key);
    if (it == info_->end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> Bundle::infoString(const std::string& key) const {
    auto value = infoValue(key);
    if (!value) return std::nullopt;
    // get_if gives null when the variant holds a number or a bool, so those are not turned into
    // text.
    if (const auto* text = std::get_if<std::string>(&*value)) return *text;
    return std::nullopt;
}

std::vector<std::string> Bundle::resourceFolderCandidates() const {
    if (!isMain_) return candidates_;
    std::vector<std::string> out;
    // A variable set to the empty string counts as unset.
    if (const char* env = std::getenv("LUMBRA_RESOURCES"); env && *env) out.emplace_back(env);
    // <prefix>/bin/lumbra looks in <prefix>/share/lumbra.
    if (std::string exeDir = executableDirectory(); !exeDir.empty()) {
        size_t slash = exeDir.rfind('/');
        // "/usr/bin" gives "/usr/share/lumbra". For "/bin" the only slash is at 0, so the prefix
        // is empty and the result is "/share/lumbra".
        out.push_back((slash == std::string::npos || slash == 0 ? std::string() : exeDir.substr(0, slash)) + "/share/lumbra");
    }
    if (std::string source = LUMBRA_SOURCE_DIR; !source.empty()) out.push_back(source + "/app/resources");
    return out;
}

std::optional<std::string> Bundle::resourcePath() const {
    std::vector<std::string> candidates = resourceFolderCandidates();
    for (const auto& candidate : candidates)
        if (isDirectory(candidate)) return candidate;

    // The joined candidates are the key, so a changed LUMBRA_RESOURCES that also leads nowhere is
    // logged once more under its new list.
    std::string key;
    for (const auto& c : candidates) key += c + '\n';
    bool first;
    {
        std::lock_guard lock(state_->mutex);
        // insert() reports true only to the caller that added the key, so of several threads
        // failing together just one logs. The lock is released before the logging starts.
        first = state_->reportedMissing.insert(key).second;
    }
    if (first) {
        std::string looked;
        for (const auto& c : candidates) looked += (looked.empty() ? "" : ", ") + c;
        Logger(kIdentifier, "bundle").error("[Bundle ERROR] resource folder not found; looked in: %{public}s",
                                            {looked.empty() ? std::string("(nowhere)") : looked});
    }
    return std::nullopt;
}

std::optional<std::string> Bundle::path(const std::string& forResource, const std::string& withExtension,
                                        const std::string& subdirectory) const {
    // The parts are checked before the disk is touched, so a refused name does not cause a
    // missing-folder error to be logged.
    if (forResource.empty() || !isContainedRelativePath(forResource, false) ||
        !isContainedRelativePath(withExtension, false) || !isContainedRelativePath(subdirectory, true))
        return std::nullopt;
    auto root = resourcePath();
    if (!root) return std::nullopt;
    std::string path = *root;
    if (!subdirectory.empty()) path += "/" + subdirectory;
    path += "/" + forResource;
    if (!withExtension.empty()) path += "." + withExtension;
    // A folder with this name is accepted as well, since only existence is tested.
    if (!exists(path)) return std::nullopt;
    return path;
}

std::optional<URL> Bundle::resourceURL() const {
    auto path = resourcePath();
    if (!path) return std::nullopt;
    return URL::fileURLWithPath(*path, true);
}

std::optional<URL> Bundle::url(const std::string& forResource, const std::string& withExtension,
                               const std::string& subdirectory) const {
    auto found = path(forResource, withExtension, subdirectory);
    if (!found) return std::nullopt;
    return URL::fileURLWithPath(*found);
}

}  // namespace platform
