// GIO first: its headers use names (signals) that Qt defines as macros.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "platform/files/Workspace.h"

#include <functional>

#include "platform/core/Error.h"
#include "platform/core/FileOps.h"
#include "platform/core/PlatformPaths.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <set>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace platform {

namespace {

// The largest desktop entry read: the longest shipped ones (every language's Name, Comment and
// Keywords) take a few hundred KiB.
constexpr std::size_t desktopEntryLimit = 1 << 20;

template <class T>
struct GUnref {
    void operator()(T* p) const { g_object_unref(p); }
};
template <class T>
using GPtr = std::unique_ptr<T, GUnref<T>>;

struct GFreeList {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};

Error fromGError(GError* error) {
    Error out(error ? g_quark_to_string(error->domain) : "GIO", error ? error->code : 0,
              error ? error->message : "The application could not be launched.");
    if (error) g_error_free(error);
    return out;
}

Error applicationNotFound(const URL& app) {
    return Error(std::string(ErrorDomain::cocoa), CocoaError::fileReadNoSuchFile,
                 "The application \u201c" + app.deletingPathExtension().lastPathComponent() +
                     "\u201d can\u2019t be opened because it can\u2019t be found.",
                 {{std::string(ErrorKey::filePath), app.path()}});
}

std::optional<URL> urlOf(GAppInfo* info) {
    if (!info || !G_IS_DESKTOP_APP_INFO(info)) return std::nullopt;
    const char* file = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(info));
    if (!file) return std::nullopt;
    return URL::fileURLWithPath(file, false);
}

// The GIO type under which applications for the URL are registered.
std::optional<std::string> handlerType(const Workspace& ws, const URL& url) {
    if (url.isFileURL()) return ws.contentType(url);
    const std::string scheme = url.scheme();
    if (scheme.empty()) return std::nullopt;
    return "x-scheme-handler/" + scheme;
}

// The URI GIO passes on for the URL: a file URL in GIO's own encoding, anything else as written.
std::string uriOf(const URL& url) {
    if (!url.isFileURL()) return url.absoluteString();
    GPtr<GFile> file(g_file_new_for_path(url.path().c_str()));
    char* uri = g_file_get_uri(file.get());
    std::string out = uri;
    g_free(uri);
    return out;
}

Result<void> launch(GAppInfo* info, const std::vector<URL>& urls) {
    std::vector<std::string> uris;
    for (const URL& url : urls) uris.push_back(uriOf(url));
    GList* list = nullptr;
    for (auto it = uris.rbegin(); it != uris.rend(); ++it) list = g_list_prepend(list, it->data());
    GError* error = nullptr;
    const gboolean ok = g_app_info_launch_uris(info, list, nullptr, &error);
    g_list_free(list);
    if (!ok) return fromGError(error);
    return {};
}

}  // namespace

Workspace& Workspace::shared() {
    static Workspace* workspace = new Workspace();
    return *workspace;
}

std::optional<std::string> Workspace::contentType(const URL& file) const {
    if (!file.isFileURL()) return std::nullopt;
    GPtr<GFile> gfile(g_file_new_for_path(file.path().c_str()));
    GPtr<GFileInfo> info(g_file_query_info(gfile.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                           G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    if (!info) return std::nullopt;
    const char* type = g_file_info_get_content_type(info.get());
    if (!type) return std::nullopt;
    // GIO's content types are MIME names on Linux.
    char* mime = g_content_type_get_mime_type(type);
    std::string out = mime ? mime : type;
    g_free(mime);
    return out;
}

namespace {

// Reads one key of an application's desktop entry in the desktop's languages (Key[ll_CC],
// Key[ll], ..., else Key), trimmed of blanks; empty when there is none. The entry is read as a key
// file rather than through GIO's application info, which refuses an entry whose program is
// missing: its name and icon need no program. Anything but a regular file of a desktop entry's
// size (a FIFO would block) is not read; a file that is no key file (malformed, not UTF-8) or has
// no "Desktop Entry" group gives nothing.
std::string entryValue(const URL& applicationURL, const char* key) {
    if (!applicationURL.isFileURL()) return {};
    const auto text = FileOps::readFile(applicationURL.path(), desktopEntryLimit);
    if (!text) return {};
    GKeyFile* entry = g_key_file_new();
    std::string value;
    if (g_key_file_load_from_data(entry, text.value().data(), text.value().size(), G_KEY_FILE_NONE, nullptr)) {
        if (char* found = g_key_file_get_locale_string(entry, G_KEY_FILE_DESKTOP_GROUP, key, nullptr, nullptr)) {
            value = found;
            g_free(found);
        }
    }
    g_key_file_free(entry);
    const auto first = value.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return value.substr(first, value.find_last_not_of(" \t") + 1 - first);
}

}  // namespace

namespace {

// A desktop entry's key file, when the file is a regular file of an entry's size and parses.
struct KeyFileFree {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileFree>;

KeyFile readEntry(const std::string& path) {
    const auto text = FileOps::readFile(path, desktopEntryLimit);
    if (!text) return nullptr;
    KeyFile entry(g_key_file_new());
    if (!g_key_file_load_from_data(entry.get(), text.value().data(), text.value().size(), G_KEY_FILE_NONE, nullptr) ||
        !g_key_file_has_group(entry.get(), G_KEY_FILE_DESKTOP_GROUP))
        return nullptr;
    return entry;
}

bool entryFlag(GKeyFile* entry, const char* key) {
    return g_key_file_get_boolean(entry, G_KEY_FILE_DESKTOP_GROUP, key, nullptr);
}

std::string entryString(GKeyFile* entry, const char* key) {
    char* value = g_key_file_get_string(entry, G_KEY_FILE_DESKTOP_GROUP, key, nullptr);
    std::string out = value ? value : "";
    g_free(value);
    return out;
}

// Whether the application lists the type, or a type it is a kind of ("text/x-csrc" is text).
bool opensType(GAppInfo* info, const std::string& type) {
    const char** types = g_app_info_get_supported_types(info);
    for (; types && *types; ++types)
        if (g_content_type_is_a(type.c_str(), *types)) return true;
    return false;
}

// What makes a desktop entry an application a person is offered: one, not hidden or kept out of
// menus, with a program to run.
bool isApplication(GKeyFile* entry) {
    return entryString(entry, G_KEY_FILE_DESKTOP_KEY_TYPE) == G_KEY_FILE_DESKTOP_TYPE_APPLICATION &&
           !entryFlag(entry, G_KEY_FILE_DESKTOP_KEY_HIDDEN) && !entryFlag(entry, G_KEY_FILE_DESKTOP_KEY_NO_DISPLAY) &&
           entryString(entry, G_KEY_FILE_DESKTOP_KEY_EXEC).find_first_not_of(" \t") != std::string::npos;
}

// The desktop entries under `folder` (subfolders too) with their desktop IDs: the path below the
// folder with '/' read as '-'.
void collectEntries(const std::string& folder, const std::string& prefix, int depth,
                    std::vector<std::pair<std::string, std::string>>& out) {
    if (depth > 8) return;  // a loop of links, or a tree no installer makes
    GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
    if (!dir) return;
    while (const char* name = g_dir_read_name(dir)) {
        const std::string path = folder + "/" + name;
        const std::string id = prefix + name;
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) collectEntries(path, id + "-", depth + 1, out);
        else if (id.size() > 8 && id.ends_with(".desktop")) out.emplace_back(id, path);
    }
    g_dir_close(dir);
}

// GIO reads the desktop entries and association lists it is asked about with a plain open(2) and
// reads each one whole: a FIFO under a desktop entry's name that a mimeinfo.cache or mimeapps.list
// names holds it (and the thread that asked) until a writer comes, a link to /dev/zero is read
// until memory runs out, a file of gigabytes is read whole. So GIO is asked only while every file of
// those it may read, in every folder it reads them from, is a regular file of its kind's size; a
// look costs one stat per entry. What is put down between this look and GIO's read is not seen.
constexpr std::size_t associationListLimit = 16u << 20;

bool isAssociationList(const std::string& name) {
    return name == "mimeinfo.cache" || name == "defaults.list" || name.ends_with("mimeapps.list");
}

// A missing file (a dangling link) GIO fails to open at once; anything else must be a regular file
// within the limit.
bool gioMayRead(const std::string& path, std::size_t limit) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR || errno == ELOOP;
    return S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= limit;
}

bool applicationsFolderIsReadable(const std::string& folder, int depth) {
    if (depth > 8) return true;  // GIO's own walk stops sooner
    GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
    if (!dir) return true;
    bool readable = true;
    while (const char* name = g_dir_read_name(dir)) {
        const std::string path = folder + "/" + name;
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            readable = applicationsFolderIsReadable(path, depth + 1);
        } else if (std::string_view(name).ends_with(".desktop")) {
            readable = gioMayRead(path, desktopEntryLimit);
        } else if (isAssociationList(name)) {
            readable = gioMayRead(path, associationListLimit);
        }
        if (!readable) break;
    }
    g_dir_close(dir);
    return readable;
}

// The desktop's association lists in the order they count: each configuration folder's (the
// person's first) with each desktop's own list before the common one, then each applications
// folder's.
std::vector<std::string> associationLists() {
    std::vector<std::string> names;
    if (const char* desktops = std::getenv("XDG_CURRENT_DESKTOP")) {
        std::string_view rest = desktops;
        while (!rest.empty()) {
            const auto colon = rest.find(':');
            std::string desktop(rest.substr(0, colon));
            for (char& c : desktop) c = static_cast<char>(g_ascii_tolower(c));
            if (!desktop.empty()) names.push_back(desktop + "-mimeapps.list");
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    names.push_back("mimeapps.list");
    std::vector<std::string> folders{PlatformPaths::preferences()};
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    std::string_view list = dirs && *dirs ? dirs : "/etc/xdg";
    while (!list.empty()) {
        const auto colon = list.find(':');
        if (list.substr(0, colon).starts_with("/")) folders.emplace_back(list.substr(0, colon));
        if (colon == std::string_view::npos) break;
        list.remove_prefix(colon + 1);
    }
    for (const std::string& folder : PlatformPaths::applicationFolders())
        if (folder.ends_with("/applications")) folders.push_back(folder);
    std::vector<std::string> out;
    for (const auto& folder : folders)
        for (const auto& name : names) out.push_back(folder + "/" + name);
    return out;
}

bool gioReadsOnlyRegularFiles() {
    for (const std::string& folder : PlatformPaths::applicationFolders())
        if (folder.ends_with("/applications") && !applicationsFolderIsReadable(folder, 0)) return false;
    for (const std::string& list : associationLists())
        if (!gioMayRead(list, associationListLimit)) return false;
    return true;
}

// The desktop IDs the association lists set as the type's default, in the order they count; read
// as every list here is read (a regular file within its limit).
std::vector<std::string> defaultIdsFor(const std::string& type) {
    std::vector<std::string> out;
    for (const std::string& path : associationLists()) {
        const auto text = FileOps::readFile(path, associationListLimit);
        if (!text) continue;
        GKeyFile* list = g_key_file_new();
        if (g_key_file_load_from_data(list, text.value().data(), text.value().size(), G_KEY_FILE_NONE, nullptr)) {
            gsize count = 0;
            if (char** ids = g_key_file_get_string_list(list, "Default Applications", type.c_str(), &count, nullptr)) {
                for (gsize i = 0; i < count; ++i) out.emplace_back(ids[i]);
                g_strfreev(ids);
            }
        }
        g_key_file_free(list);
    }
    return out;
}

}  // namespace

bool Workspace::isApplicationEntry(const std::string& path) {
    const KeyFile entry = readEntry(path);
    return entry && isApplication(entry.get());
}

std::vector<Workspace::InstalledApplication> Workspace::installedApplications() const {
    return listApplications(nullptr);
}

std::vector<Workspace::InstalledApplication> Workspace::listApplications(const std::string* forType) const {
    std::vector<InstalledApplication> out;
    std::set<std::string> seen;
    for (const std::string& folder : PlatformPaths::applicationFolders()) {
        if (!folder.ends_with("/applications")) continue;  // ~/Applications holds AppImages, not entries
        std::vector<std::pair<std::string, std::string>> entries;
        collectEntries(folder, "", 0, entries);
        std::sort(entries.begin(), entries.end());
        for (const auto& [id, path] : entries) {
            if (!seen.insert(id).second) continue;  // an earlier folder's entry of this ID stands
            KeyFile entry = readEntry(path);
            if (!entry || !isApplication(entry.get())) continue;
            // What GIO would start: the entry as a whole, its TryExec found. Read from the bytes
            // checked above, never from the path again.
            GPtr<GDesktopAppInfo> info(g_desktop_app_info_new_from_keyfile(entry.get()));
            if (!info) continue;
            if (forType && !opensType(G_APP_INFO(info.get()), *forType)) continue;
            const URL url = URL::fileURLWithPath(path, false);
            out.push_back({url, id, displayName(url), iconName(url)});
        }
    }
    // By name as the person reads it: GLib's collation for the locale, each key made once.
    std::vector<std::pair<std::string, InstalledApplication>> keyed;
    for (auto& app : out) {
        char* key = g_utf8_collate_key(app.name.c_str(), -1);
        keyed.emplace_back(key ? key : "", std::move(app));
        g_free(key);
    }
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second.id < b.second.id;
    });
    out.clear();
    for (auto& [key, app] : keyed) out.push_back(std::move(app));
    return out;
}

std::vector<Workspace::InstalledApplication> Workspace::ownApplicationsFor(const std::string& type) const {
    auto apps = listApplications(&type);
    // The desktop's default first: the first ID the lists set that is one of them.
    for (const std::string& id : defaultIdsFor(type)) {
        const auto it = std::find_if(apps.begin(), apps.end(), [&](const auto& app) { return app.id == id; });
        if (it == apps.end()) continue;
        std::rotate(apps.begin(), it, it + 1);
        break;
    }
    return apps;
}

std::vector<URL> Workspace::urlsForApplications(const URL& toOpen) const {
    auto type = handlerType(*this, toOpen);
    if (!type) return {};
    std::vector<URL> out;
    if (!gioReadsOnlyRegularFiles()) {
        for (const auto& app : ownApplicationsFor(*type)) out.push_back(app.url);
        return out;
    }
    auto add = [&](GAppInfo* info) {
        auto url = urlOf(info);
        if (!url) return;
        for (const URL& seen : out)
            if (seen == *url) return;
        out.push_back(*url);
    };
    GPtr<GAppInfo> preferred(g_app_info_get_default_for_type(type->c_str(), FALSE));
    add(preferred.get());
    std::unique_ptr<GList, GFreeList> all(g_app_info_get_all_for_type(type->c_str()));
    for (GList* it = all.get(); it; it = it->next) add(G_APP_INFO(it->data));
    return out;
}

std::optional<URL> Workspace::urlForApplication(const URL& toOpen) const {
    auto type = handlerType(*this, toOpen);
    if (!type) return std::nullopt;
    if (!gioReadsOnlyRegularFiles()) {
        const auto apps = ownApplicationsFor(*type);
        return apps.empty() ? std::nullopt : std::optional<URL>(apps.front().url);
    }
    GPtr<GAppInfo> preferred(g_app_info_get_default_for_type(type->c_str(), FALSE));
    return urlOf(preferred.get());
}

std::string Workspace::displayName(const URL& applicationURL) const {
    // No name for the desktop's languages (or no entry at all) gives the file name.
    std::string shown = entryValue(applicationURL, G_KEY_FILE_DESKTOP_KEY_NAME);
    if (shown.empty()) return applicationURL.deletingPathExtension().lastPathComponent();
    return shown;
}

std::string Workspace::iconName(const URL& applicationURL) const {
    std::string icon = entryValue(applicationURL, G_KEY_FILE_DESKTOP_KEY_ICON);
    if (icon.empty() || icon.front() == '/') return icon;
    // A theme name written with an image's extension ("notes.png") names the theme icon "notes",
    // as the desktop reads it.
    for (const char* extension : {".png", ".xpm", ".svg"})
        if (icon.size() > 4 && icon.ends_with(extension)) return icon.substr(0, icon.size() - 4);
    return icon;
}

Result<void> Workspace::open(const std::vector<URL>& urls, const URL& withApplicationAt) const {
    // Only a desktop entry that GIO accepts (valid, its program present) is started.
    // Made from the entry as read here (a regular file only, never by an open that waits), not by
    // GIO from the path.
    const KeyFile entry = withApplicationAt.isFileURL() ? readEntry(withApplicationAt.path()) : nullptr;
    GPtr<GDesktopAppInfo> info(entry ? g_desktop_app_info_new_from_keyfile(entry.get()) : nullptr);
    if (!info) return applicationNotFound(withApplicationAt);
    return launch(G_APP_INFO(info.get()), urls);
}

Result<void> Workspace::open(const URL& url) const {
    auto type = handlerType(*this, url);
    GPtr<GAppInfo> preferred;
    if (type && gioReadsOnlyRegularFiles()) {
        preferred.reset(g_app_info_get_default_for_type(type->c_str(), FALSE));
    } else if (type) {
        // The first application read here for the type (see urlsForApplications).
        const auto apps = ownApplicationsFor(*type);
        if (const KeyFile entry = apps.empty() ? nullptr : readEntry(apps.front().url.path()))
            preferred.reset(G_APP_INFO(g_desktop_app_info_new_from_keyfile(entry.get())));
    }
    if (!preferred)
        return Error(std::string(ErrorDomain::cocoa), CocoaError::fileReadUnknown,
                     "There is no application set to open \u201c" + url.lastPathComponent() + "\u201d.");
    return launch(preferred.get(), {url});
}

namespace {
// Calls a method of the file manager's freedesktop interface with the items' URIs; whether a file
// manager answered.
bool callFileManager(const char* method, const std::vector<URL>& urls, const std::function<std::string(const URL&)>& uri) {
    QStringList uris;
    for (const URL& url : urls) uris << QString::fromStdString(uri(url));
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1", method);
    call << uris << QString();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    const QDBusMessage reply = bus.call(call, QDBus::Block, 10000);
    return reply.type() == QDBusMessage::ReplyMessage;
}
}  // namespace

Result<void> Workspace::activateFileViewerSelecting(const std::vector<URL>& urls) const {
    if (urls.empty()) return {};
    if (callFileManager("ShowItems", urls, [](const URL& url) { return uriOf(url); })) return {};
    // No file manager on the bus: the folder that holds the first item.
    return open(urls.front().deletingLastPathComponent());
}

Result<void> Workspace::showItemProperties(const std::vector<URL>& urls) const {
    if (urls.empty()) return {};
    if (callFileManager("ShowItemProperties", urls, [](const URL& url) { return uriOf(url); })) return {};
    // No file manager that shows properties: show the items instead.
    return activateFileViewerSelecting(urls);
}

}  // namespace platform
