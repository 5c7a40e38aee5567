/*
 * Builds one map from absolute file path to latest recorded use out of two desktop sources, and
 * answers lookups from it. A refresh takes the sources' modification stamps, stops if they match
 * those stored with the current map, and otherwise parses both sources into a new map. That map
 * replaces the old one whole under the mutex, together with its stamps. Lookups hold the mutex
 * just long enough to take a reference to the current map, then search it unlocked. The first
 * lookup triggers a load; after that, new dates appear only once refreshIfChanged() is called.
 */
#include "platform/files/RecentlyUsedIndex.h"

#include "platform/core/FileOps.h"
#include "platform/core/PlatformPaths.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QXmlStreamReader>

#include <dirent.h>
#include <sys/stat.h>

#include <cmath>
#include <sstream>
#include <mutex>

namespace platform {

namespace {

// A missing source is the default value, so two stamps of an absent file compare equal and cause
// no new read, while one that appears or vanishes does. Nanoseconds tell apart two writes within
// the same second where the file system records them.
struct Stamp {
    bool exists = false;
    long long sec = 0;
    long nsec = 0;
    bool operator==(const Stamp&) const = default;
};

Stamp stampOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {true, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

// Order of arrival does not matter: emplace leaves an existing entry alone, and the date is then
// replaced only by a later one.
void keepLatest(RecentlyUsedIndex::Map& map, const std::string& path, Date d) {
    auto [it, inserted] = map.emplace(path, d);
    if (!inserted && it->second < d) it->second = d;
}

std::optional<std::string> localPathOfUri(const QString& uri) {
    const QUrl url(uri);
    if (!url.isLocalFile()) return std::nullopt;
    std::string p = url.toLocalFile().toStdString();
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    if (p.empty() || p.front() != '/') return std::nullopt;
    return p;
}

// The sources are other programs' files: read as the platform reads outside files (a regular file
// only, never by an open that waits on a FIFO) and only up to a bound. GTK's list keeps a few
// hundred bookmarks, a few hundred KiB; one much larger is no list to read whole.
constexpr std::size_t xbelLimit = 32u << 20;
constexpr std::size_t kdeEntryLimit = 64u << 10;

// KDE's entries: "URL[$e]=file:///home/ann/a.txt" or "URL=$HOME/a.txt".
std::optional<std::string> kdeEntryPath(const std::string& file, const std::string& home) {
    const auto text = FileOps::readFile(file, kdeEntryLimit);
    if (!text) return std::nullopt;
    std::istringstream in(text.value());
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("URL", 0) != 0) continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        // The whole key must match, so other keys that merely begin with "URL" are passed over.
        if (key != "URL" && key != "URL[$e]") continue;
        std::string value = line.substr(eq + 1);
        // Dropping the five characters of "$HOME" keeps the slash: with home "/home/ann",
        // "$HOME/a.txt" becomes "/home/ann/a.txt".
        if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
        else if (value.rfind("~/", 0) == 0) value = home + value.substr(1);
        if (!value.empty() && value.front() == '/') return value;
        // The first matching URL line decides: if it is not a local file the entry has no path,
        // and later lines are not tried.
        return localPathOfUri(QString::fromStdString(value));
    }
    return std::nullopt;
}

}  // namespace

// The mutex guards every other field. The map pointer is never null, and a published map is not
// modified, only replaced.
struct RecentlyUsedIndex::State {
    std::mutex mutex;
    std::string xbelPath, kdeDir;
    Stamp xbelStamp, kdeStamp;
    bool loaded = false;
    std::shared_ptr<const Map> map = std::make_shared<Map>();
};

RecentlyUsedIndex& RecentlyUsedIndex::shared() {
    // Deliberately never deleted, so it stays usable by code that runs during static destruction.
    static RecentlyUsedIndex* r = new RecentlyUsedIndex();
    return *r;
}

RecentlyUsedIndex::State& RecentlyUsedIndex::state() {
    static State* s = new State();
    return *s;
}

std::optional<Date> RecentlyUsedIndex::parseXbelDate(std::string_view text) {
    // The strict ISO 8601 reader: four-digit year, real calendar days, ranged fields, finite
    // result. GLib writes "Z"; a time without a zone is read as UTC, as it always was here.
    std::optional<Date> date = Date::fromISO8601(text);
    // "2024-01-15T10:20:30" is 19 characters, so looking for a zone from index 19 skips the
    // hyphens of the date itself.
    if (!date && text.size() >= 19 && text.size() < 64 && text.find_first_of("Z+", 19) == std::string_view::npos &&
        text.find('-', 19) == std::string_view::npos)
        date = Date::fromISO8601(std::string(text) + "Z");
    // The epoch itself (and anything before it) stands for "never" in these files.
    if (!date || !std::isfinite(date->timeIntervalSince1970()) || date->timeIntervalSince1970() < 1.0) return std::nullopt;
    return date;
}

RecentlyUsedIndex::Map RecentlyUsedIndex::parseXbel(std::string_view xml) {
    Map map;
    QXmlStreamReader reader(QByteArray(xml.data(), qsizetype(xml.size())));
    std::optional<std::string> current;
    std::optional<Date> best;
    auto consider = [&](QStringView value) {
        if (auto d = parseXbelDate(value.toString().toStdString()); d && (!best || *best < *d)) best = d;
    };
    // Malformed XML also ends this loop; bookmarks closed before the error are kept.
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const auto name = reader.name();
            const auto attrs = reader.attributes();
            if (name == QLatin1String("bookmark")) {
                // For a bookmark that is not a local file this is empty, so its application dates
                // are ignored and nothing is stored at its end tag.
                current = localPathOfUri(attrs.value(QLatin1String("href")).toString());
                best.reset();
                consider(attrs.value(QLatin1String("modified")));
                consider(attrs.value(QLatin1String("visited")));
            } else if (current && name == QLatin1String("application")) {
                consider(attrs.value(QLatin1String("modified")));
            }
        } else if (token == QXmlStreamReader::EndElement && reader.name() == QLatin1String("bookmark")) {
            if (current && best) keepLatest(map, *current, *best);
            current.reset();
        }
    }
    return map;
}

void RecentlyUsedIndex::refreshIfChanged() {
    auto& s = state();
    const std::string data = PlatformPaths::applicationSupport();
    const std::string xbel = data + "/recently-used.xbel";
    const std::string kde = data + "/RecentDocuments";
    // Stamped before reading: a source that changes during the read is stored with its older
    // stamp, so the next refresh sees a difference and reads again.
    const Stamp xs = stampOf(xbel), ks = stampOf(kde);
    {
        std::lock_guard lock(s.mutex);
        if (s.loaded && s.xbelPath == xbel && s.kdeDir == kde && s.xbelStamp == xs && s.kdeStamp == ks) return;
    }
    // Filled without the lock, so lookups go on using the previous map meanwhile.
    auto map = std::make_shared<Map>();
    if (xs.exists)
        if (const auto text = FileOps::readFile(xbel, xbelLimit)) *map = parseXbel(text.value());
    if (ks.exists) {
        const std::string home = PlatformPaths::home();
        if (DIR* dir = ::opendir(kde.c_str())) {
            while (dirent* e = ::readdir(dir)) {
                const std::string name = e->d_name;
                // Nine characters is the shortest name with something before the eight of
                // ".desktop".
                if (name.size() < 9 || name.compare(name.size() - 8, 8, ".desktop") != 0) continue;
                const std::string file = kde + "/" + name;
                struct stat st {};
                if (::stat(file.c_str(), &st) != 0) continue;
                if (auto p = kdeEntryPath(file, home))
                    keepLatest(*map, *p, Date::fromTimeIntervalSince1970(double(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec * 1e-9));
            }
            ::closedir(dir);
        }
    }
    std::lock_guard lock(s.mutex);
    s.loaded = true;
    s.xbelPath = xbel;
    s.kdeDir = kde;
    s.xbelStamp = xs;
    s.kdeStamp = ks;
    s.map = std::move(map);
}

std::optional<Date> RecentlyUsedIndex::lastUsed(const std::string& path) {
    auto& s = state();
    bool loaded;
    {
        std::lock_guard lock(s.mutex);
        loaded = s.loaded;
    }
    // Called with the mutex released, because refreshIfChanged() locks it too and it is not
    // recursive.
    if (!loaded) refreshIfChanged();  // first use reads the sources once
    std::shared_ptr<const Map> map;
    {
        std::lock_guard lock(s.mutex);
        // The copied pointer keeps this map alive even if a refresh replaces it during the search.
        map = s.map;
    }
    if (auto it = map->find(path); it != map->end()) return it->second;
    return std::nullopt;
}

}  // namespace platform
