#include "app/tiles/IconTheme.h"

#include "app/tiles/IconReader.h"

#include "platform/core/FileOps.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/ExitQuiesce.h"
#include "platform/ui/StandardIcons.h"

#include <QGuiApplication>


#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

namespace lumbra {

namespace {

// A theme's index (its "index.theme") as far as the look-up uses it.
struct ThemeIndex {
    enum class Type { fixed, scalable, threshold };
    struct Folder {
        std::string path;  // below the theme's folder, as "48x48/apps"
        int size = 0, scale = 1, minSize = 0, maxSize = 0, threshold = 2;
        Type type = Type::threshold;
    };
    std::vector<std::string> inherits;
    std::vector<Folder> folders;
};

// A theme index is a small file; anything far larger is no index.
constexpr std::size_t indexLimit = 1u << 20;
constexpr const char* extensions[] = {".png", ".svg", ".xpm"};
// Themes inherit themes; a chain this long is a loop the visited set has not caught yet, or junk.
constexpr int maxThemeDepth = 16;

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r") + 1 - first);
}

std::vector<std::string> commaList(const std::string& value) {
    std::vector<std::string> out;
    std::stringstream in(value);
    for (std::string part; std::getline(in, part, ',');)
        if (auto item = trimmed(part); !item.empty()) out.push_back(std::move(item));
    return out;
}

int number(const std::map<std::string, std::string>& keys, const char* key, int otherwise) {
    const auto it = keys.find(key);
    if (it == keys.end()) return otherwise;
    char* end = nullptr;
    const long value = std::strtol(it->second.c_str(), &end, 10);
    if (end == it->second.c_str() || value < 0 || value > 100000) return otherwise;
    return static_cast<int>(value);
}

// A folder the index names, kept only when it stays inside the theme's folder.
bool isInsideFolder(const std::string& path) {
    if (path.empty() || path.front() == '/' || path.find('\0') != std::string::npos) return false;
    std::stringstream in(path);
    for (std::string part; std::getline(in, part, '/');)
        if (part == ".." || part == ".") return false;
    return true;
}

ThemeIndex parseIndex(const QByteArray& bytes) {
    std::map<std::string, std::map<std::string, std::string>> sections;
    std::map<std::string, std::string>* section = nullptr;
    std::stringstream in(bytes.toStdString());
    for (std::string line; std::getline(in, line);) {
        line = trimmed(line);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            const auto close = line.find(']');
            section = close == std::string::npos ? nullptr : &sections[line.substr(1, close - 1)];
            continue;
        }
        const auto equals = line.find('=');
        if (!section || equals == std::string::npos) continue;
        std::string key = trimmed(line.substr(0, equals));
        if (key.find('[') != std::string::npos) continue;  // a translation
        (*section)[std::move(key)] = trimmed(line.substr(equals + 1));
    }
    ThemeIndex index;
    const auto& head = sections["Icon Theme"];
    if (const auto it = head.find("Inherits"); it != head.end()) index.inherits = commaList(it->second);
    std::vector<std::string> folders;
    for (const char* key : {"Directories", "ScaledDirectories"})
        if (const auto it = head.find(key); it != head.end())
            for (auto& folder : commaList(it->second)) folders.push_back(std::move(folder));
    std::set<std::string> seen;
    for (const auto& path : folders) {
        if (!isInsideFolder(path) || !seen.insert(path).second) continue;
        const auto it = sections.find(path);
        if (it == sections.end()) continue;
        const auto& keys = it->second;
        ThemeIndex::Folder folder;
        folder.path = path;
        folder.size = number(keys, "Size", 0);
        if (folder.size <= 0) continue;
        folder.scale = std::max(1, number(keys, "Scale", 1));
        folder.minSize = number(keys, "MinSize", folder.size);
        folder.maxSize = number(keys, "MaxSize", folder.size);
        folder.threshold = number(keys, "Threshold", 2);
        const auto type = keys.find("Type");
        const std::string kind = type == keys.end() ? std::string("Threshold") : type->second;
        folder.type = kind == "Fixed" ? ThemeIndex::Type::fixed
                      : kind == "Scalable" ? ThemeIndex::Type::scalable
                                           : ThemeIndex::Type::threshold;
        index.folders.push_back(std::move(folder));
    }
    return index;
}

// How far the folder's pictures are from `side` pixels: 0 when the folder holds that size.
int distance(const ThemeIndex::Folder& folder, int side) {
    int low = folder.size * folder.scale, high = low;
    if (folder.type == ThemeIndex::Type::scalable) {
        low = folder.minSize * folder.scale;
        high = folder.maxSize * folder.scale;
    } else if (folder.type == ThemeIndex::Type::threshold) {
        low = (folder.size - folder.threshold) * folder.scale;
        high = (folder.size + folder.threshold) * folder.scale;
    }
    if (side < low) return low - side;
    if (side > high) return side - high;
    return 0;
}

bool isFolder(const std::string& path) {
    const auto attributes = platform::FileOps::attributes(path);
    return attributes.isSuccess() && attributes.value().isDirectory();
}

// Only a look at the name: the reader checks the file it opens again.
bool isRegularFile(const std::string& path) {
    const auto attributes = platform::FileOps::attributes(path);
    return attributes.isSuccess() && attributes.value().isRegularFile();
}

std::vector<std::string> fileFolders(const QStringList& paths) {
    std::vector<std::string> out;
    for (const QString& path : paths) {
        // Qt's resource paths (":/icons") hold no files of the desktop.
        if (!path.startsWith(QLatin1Char('/'))) continue;
        std::string folder = path.toStdString();
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        out.push_back(std::move(folder));
    }
    return out;
}

// Parsed indexes, per theme name and search path list (the same name in another list is another
// theme). A theme that is not found is looked for again next time.
std::shared_ptr<const ThemeIndex> loadTheme(const std::string& name, const std::vector<std::string>& roots) {
    static std::mutex lock;
    static auto* themes = new std::map<std::string, std::shared_ptr<const ThemeIndex>>();
    std::string key = name;
    for (const auto& root : roots) key += '\n' + root;
    {
        std::lock_guard guard(lock);
        if (const auto it = themes->find(key); it != themes->end()) return it->second;
    }
    // The index of the first search path that has the theme, as the desktop reads it.
    for (const auto& root : roots) {
        const std::string path = root + "/" + name + "/index.theme";
        if (!isRegularFile(path)) continue;
        const auto bytes = IconReader::readFile(path, indexLimit);
        if (!bytes) continue;
        auto index = std::make_shared<const ThemeIndex>(parseIndex(*bytes));
        std::lock_guard guard(lock);
        return themes->try_emplace(key, std::move(index)).first->second;
    }
    return nullptr;
}

class Lookup {
public:
    Lookup(const std::string& name, int side, std::vector<std::string> roots)
        : name_(name), side_(side), roots_(std::move(roots)) {}

    std::optional<std::string> inTheme(const std::string& theme, int depth = 0) {
        if (depth > maxThemeDepth || !IconReader::isIconName(theme) || !visited_.insert(theme).second || platform::isExiting())
            return std::nullopt;
        const auto index = loadTheme(theme, roots_);
        if (!index) return std::nullopt;
        if (auto found = inFolders(theme, *index)) return found;
        for (const auto& parent : index->inherits)
            if (auto found = inTheme(parent, depth + 1)) return found;
        return std::nullopt;
    }

    // The name as a loose file in the given folders.
    std::optional<std::string> loose(const std::vector<std::string>& folders) const {
        for (const auto& folder : folders) {
            if (platform::isExiting()) return std::nullopt;
            for (const char* extension : extensions)
                if (const std::string file = folder + "/" + name_ + extension; isRegularFile(file)) return file;
        }
        return std::nullopt;
    }

private:
    std::optional<std::string> inFolders(const std::string& theme, const ThemeIndex& index) const {
        std::optional<std::string> closest;
        int closestDistance = std::numeric_limits<int>::max();
        for (const auto& folder : index.folders) {
            // Thousands of questions to the file system on a slow one: an exit does not wait for them.
            if (platform::isExiting()) return std::nullopt;
            const int away = distance(folder, side_);
            // A folder no nearer than the best found cannot give a better file.
            if (away >= closestDistance) continue;
            for (const auto& root : roots_) {
                const std::string path = root + "/" + theme + "/" + folder.path;
                if (!isFolder(path)) continue;
                for (const char* extension : extensions) {
                    std::string file = path + "/" + name_ + extension;
                    if (!isRegularFile(file)) continue;
                    if (away == 0) return file;
                    closest = std::move(file);
                    closestDistance = away;
                    break;
                }
                if (closestDistance == away) break;
            }
        }
        return closest;
    }

    const std::string& name_;
    const int side_;
    const std::vector<std::string> roots_;
    std::set<std::string> visited_;
};

std::mutex& settingsLock() {
    static std::mutex lock;
    return lock;
}
std::optional<IconTheme::Settings>& keptSettings() {
    static auto* kept = new std::optional<IconTheme::Settings>();
    return *kept;
}

// The freedesktop defaults, for a worker that runs before the main thread read Qt's settings.
IconTheme::Settings desktopDefaults() {
    IconTheme::Settings settings;
    const QString home = QString::fromLocal8Bit(qgetenv("HOME"));
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    settings.searchPaths << (dataHome.isEmpty() ? home + QStringLiteral("/.local/share") : QString::fromLocal8Bit(dataHome)) +
                                QStringLiteral("/icons");
    settings.searchPaths << home + QStringLiteral("/.icons");
    QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
    if (dataDirs.isEmpty()) dataDirs = "/usr/local/share:/usr/share";
    for (const QByteArray& dir : dataDirs.split(':'))
        if (!dir.isEmpty()) settings.searchPaths << QString::fromLocal8Bit(dir) + QStringLiteral("/icons");
    settings.fallbackTheme = QStringLiteral("hicolor");
    settings.fallbackPaths << QStringLiteral("/usr/share/pixmaps");
    return settings;
}

}  // namespace

IconTheme::Settings IconTheme::current() {
    if (platform::isMainThread() && qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // The desktop's theme, not the application's own that Qt's widgets draw from.
        const platform::StandardIcons::DesktopTheme desktop = platform::StandardIcons::desktopTheme();
        Settings now{desktop.theme, desktop.fallbackTheme, desktop.searchPaths, desktop.fallbackPaths};
        std::lock_guard guard(settingsLock());
        keptSettings() = now;
        return now;
    }
    std::lock_guard guard(settingsLock());
    if (keptSettings()) return *keptSettings();
    return desktopDefaults();
}

std::optional<std::string> IconTheme::lookup(const std::string& name, int side, const Settings& settings) {
    if (side <= 0 || !IconReader::isIconName(name)) return std::nullopt;
    Lookup lookup(name, side, fileFolders(settings.searchPaths));
    if (!settings.theme.isEmpty())
        if (auto found = lookup.inTheme(settings.theme.toStdString())) return found;
    if (!settings.fallbackTheme.isEmpty())
        if (auto found = lookup.inTheme(settings.fallbackTheme.toStdString())) return found;
    // Every theme ends in hicolor, named or not (visited once).
    if (auto found = lookup.inTheme("hicolor")) return found;
    if (auto found = lookup.loose(fileFolders(settings.searchPaths))) return found;
    return lookup.loose(fileFolders(settings.fallbackPaths));
}

}  // namespace lumbra
