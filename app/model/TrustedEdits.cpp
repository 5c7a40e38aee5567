#include "app/model/TrustedEdits.h"

#include "app/model/PlacePaths.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_set>

namespace lumbra {

namespace {

using Set = std::unordered_set<std::string_view>;

// Substrings of the lower-cased path, tested in order. The last four are the Linux places of the
// same kinds: CMake's build folders are a component below, the per-volume trash, the XDG data
// folder (the counterpart of Application Support) and Flatpak's per-app data.
constexpr std::array<std::string_view, 8> noisePathPatterns = {
    "/library/containers/", "/library/application support/", "/vendor/bundle/", "/.xcodeproj/",
    "/.xcworkspace/",       "/.trash-",                      "/.local/share/",  "/.var/app/"};

const Set& noisePathComponents() {
    static const Set set = {"deriveddata", ".build", "build", "dist", "out", "output", "node_modules", "pods",
                            "carthage", ".cocoapods", ".git", ".svn", ".hg", ".cache", "caches", "cache", "tmp",
                            "temp", ".tmp", ".temp", ".swiftpm", "swiftpm", "xcuserdata", "xcshareddata", ".idea",
                            ".vscode", ".vs", "crashreporter", "logs", ".terraform", ".terragrunt-cache",
                            "__pycache__", ".venv", "venv", ".env", "site-packages", "target", "cmakefiles"};
    return set;
}

const Set& noisePackageExtensions() {
    static const Set set = {"app", "pages", "numbers", "key", "rtfd", "xcodeproj", "xcworkspace",
                            "photoslibrary", "musiclibrary", "fcpbundle", "fcpxml", "workflow", "shortcut"};
    return set;
}

const Set& trustedContentExtensions() {
    static const Set set = {
        // text and markup
        "md", "markdown", "txt", "rtf", "rtfd", "text",
        // source code
        "swift", "m", "mm", "h", "c", "cpp", "cc", "cxx", "hpp", "hxx", "js", "ts", "jsx", "tsx", "mjs", "cjs",
        "html", "htm", "css", "scss", "sass", "less", "vue", "svelte", "py", "rb", "php", "go", "rs", "java", "kt",
        "kts", "cs", "fs", "scala", "clj", "cljs", "ex", "exs", "erl", "hs", "elm", "lua", "r", "jl", "dart",
        "groovy", "pl", "pm", "sh", "zsh", "bash", "fish", "ps1", "bat", "cmd", "sql", "graphql", "gql",
        // data and configuration
        "csv", "tsv", "toml", "ini", "env", "conf", "cfg", "xml",
        // documents
        "pdf", "pages", "numbers", "key", "docx", "xlsx", "pptx", "doc", "xls", "ppt", "odt", "ods", "odp",
        "sketch", "fig",
        // images
        "jpg", "jpeg", "png", "gif", "heic", "heif", "webp", "avif", "tiff", "tif", "bmp", "ico", "svg", "psd",
        "raw", "dng", "cr2", "cr3", "nef", "arw", "orf", "rw2", "raf",
        // video
        "mov", "mp4", "m4v", "avi", "mkv", "webm", "mpg", "mpeg", "wmv", "flv", "3gp", "mts", "m2ts",
        // audio
        "mp3", "m4a", "aac", "wav", "aiff", "aif", "aifc", "flac", "alac", "ogg", "opus", "wma", "caf", "mid",
        "midi"};
    return set;
}

const Set& artefactExtensions() {
    static const Set set = {"o", "a", "so", "dylib", "dll", "exe", "dsym", "xcresult", "swiftmodule",
                            "swiftinterface", "swiftdoc", "swiftsourceinfo", "modulemap", "pbxuser", "mode1v3",
                            "mode2v3", "perspectivev3", "nib", "storyboardc", "zip", "rar", "7z", "tar", "gz",
                            "tgz", "bz2", "xz", "dmg", "iso", "img", "sparseimage", "sparsebundle", "log", "tmp",
                            "temp", "cache", "crash", "ips", "lock", "resolved", "sqlite", "sqlite-shm",
                            "sqlite-wal", "realm"};
    return set;
}

const Set& lockAndManifestNames() {
    static const Set set = {"package-lock.json", "yarn.lock",       "pnpm-lock.yaml",    "package.resolved",
                            "podfile.lock",      "carthage.resolved", "composer.lock",   "cargo.lock",
                            "gemfile.lock",      "poetry.lock",     "pipfile.lock",      "manifest.lock",
                            ".package.resolved", "contents.xcworkspacedata"};
    return set;
}

constexpr std::array<std::string_view, 7> generatedFileSuffixes = {
    ".min.js", ".min.css", ".bundle.js", ".bundle.css", ".generated.swift", ".pb.swift", ".grpc.swift"};

const Set& configExtensions() {
    static const Set set = {"json", "yaml", "yml", "xml", "plist", "toml", "ini", "conf", "cfg"};
    return set;
}

// The platform's path-extension rule on one component: the text after the last dot, none when
// the component starts with its only dot or ends with a dot.
std::string_view extensionOf(std::string_view component) {
    auto dot = component.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == component.size()) return {};
    return component.substr(dot + 1);
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::optional<std::string> noiseReasonForPath(std::string_view path, std::size_t from) {
    const std::string lower = asciiLower(path.substr(std::min(from, path.size())));
    for (auto pattern : noisePathPatterns)
        if (lower.find(pattern) != std::string::npos) return "path(" + std::string(pattern) + ")";

    // Components, empty ones dropped; the last one is tested as a name too (a file called "Logs").
    std::string_view rest(lower);
    std::size_t count = 0;
    std::string_view previous;
    std::optional<std::string> packageReason;
    while (!rest.empty()) {
        auto slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty()) continue;
        if (noisePathComponents().contains(part)) return "component(" + std::string(part) + ")";
        // A package extension counts only on a component that has another after it.
        if (count > 0 && !packageReason) {
            auto ext = extensionOf(previous);
            if (!ext.empty() && noisePackageExtensions().contains(ext))
                packageReason = "insidePackage(." + std::string(ext) + ")";
        }
        previous = part;
        ++count;
    }
    return packageReason;
}

bool isGeneratedFileName(std::string_view name) {
    const std::string lower = asciiLower(name);
    if (lockAndManifestNames().contains(lower)) return true;
    for (auto suffix : generatedFileSuffixes)
        if (endsWith(lower, suffix)) return true;
    return false;
}

bool isArtefactExtension(std::string_view ext) { return artefactExtensions().contains(ext); }
bool isTrustedContentExtension(std::string_view ext) { return trustedContentExtensions().contains(ext); }
bool isConfigExtension(std::string_view ext) { return configExtensions().contains(ext); }
double editLead(std::string_view ext) { return isConfigExtension(ext) ? 5.0 : minimumEditLead; }

std::optional<std::string> editNoiseReason(std::string_view path) {
    return noiseReasonForPath(path, PlacePaths::current()->userPartStart(path));
}

bool isTrustedEditCandidate(const platform::URL& url) {
    const std::string path = url.path();
    if (editNoiseReason(path)) return false;
    const std::string ext = asciiLower(url.pathExtension());
    if (isArtefactExtension(ext)) return false;
    if (isGeneratedFileName(url.lastPathComponent())) return false;
    return isTrustedContentExtension(ext);
}

namespace {

// A file URL's path has no trailing "/" (but the root's), so its last component and extension are
// the text after the last "/" and that component's extension, as the URL gives them.
std::string_view fileNameOf(std::string_view path) {
    return path == "/" ? path : path.substr(path.rfind('/') + 1);
}

// The lower-cased extension of a file path in `buffer`; empty when it has none or one longer than
// any in the tables.
std::string_view lowerExtensionOf(std::string_view path, std::array<char, 16>& buffer) {
    const std::string_view ext = extensionOf(fileNameOf(path));
    if (ext.size() > buffer.size()) return {};
    for (std::size_t i = 0; i < ext.size(); ++i) {
        const char c = ext[i];
        buffer[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return std::string_view(buffer.data(), ext.size());
}

}  // namespace

bool isTrustedEditCandidateFilePath(std::string_view path) {
    if (editNoiseReason(path)) return false;
    std::array<char, 16> buffer;
    const std::string_view ext = lowerExtensionOf(path, buffer);
    if (isArtefactExtension(ext)) return false;
    if (isGeneratedFileName(fileNameOf(path))) return false;
    return isTrustedContentExtension(ext);
}

double editLeadForFilePath(std::string_view path) {
    std::array<char, 16> buffer;
    return editLead(lowerExtensionOf(path, buffer));
}

}  // namespace lumbra
