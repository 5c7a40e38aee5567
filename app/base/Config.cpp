/*
 * Keeps the application's settings as typed properties over one key-value store, with lists held
 * as JSON texts. Construction first checks the stored values, noting unreadable ones and copying
 * the settings file aside, and then runs a one-time migration of the default lists. Readers of the
 * main lists go through a small cache per list that is keyed by the JSON text, so a changed text
 * is decoded again on the next read. Work on the settings file itself happens only when the store
 * is backed by UserDefaults; with another store those calls fall back to a harmless answer.
 */
#include "app/base/Config.h"

#include "app/base/LabFeatures.h"

#include "Divodizara/core/Collections.h"
#include "Divodizara/core/JSON.h"
#include "app/base/Log.h"

#include "platform/basalt/ConfigUserDefaults.h"
#include "platform/core/FileOps.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/core/PlatformPaths.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/futures/Executor.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace lumbra {

namespace {

// Follows symbolic links, so a dangling link counts as absent, as does a path that cannot be
// reached.
bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

platform::URL folderURL(const std::string& path) { return platform::URL::fileURLWithPath(path); }

// The base must come without a trailing slash, or the result holds two.
std::string joinPath(const std::string& base, std::string_view relative) {
    return base + "/" + std::string(relative);
}

// Changes only the ASCII letters, so the bytes of other UTF-8 characters stay intact and the
// locale plays no part.
std::string asciiLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The length is tested first because the unsigned subtraction would wrap for a text shorter than
// the suffix. The match is case-sensitive.
bool endsWith(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Rebuilds each URL from its path with the directory flag set, whatever flag the decoded one had.
std::vector<platform::URL> asDirectories(std::vector<platform::URL> urls) {
    for (auto& url : urls) url = platform::URL::fileURLWithPath(url.path(), true);
    return urls;
}

std::vector<platform::URL> decodeDirectories(std::string_view text) { return asDirectories(Config::decodeURLs(text)); }

// Empty lines are dropped, so "a\n\nb" gives "a" and "b", and a final newline adds nothing. The
// loop ends because start moves past the end of the text after the last piece.
std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) out.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string defaultListText(std::optional<std::string> encoded) {
    // The writer cannot fail on texts and file URLs; an empty list is the safe answer if it ever did.
    return encoded.value_or("[]");
}

// An empty text stands for a combination that could not be written; checkStoredKeys() accepts an
// empty text as readable.
std::string defaultHotkeyText() {
    auto text = KeyCombo::defaultCombo().storedJSON();
    return text.isSuccess() ? text.value() : std::string();
}

}  // namespace

// Created on first use and not deleted, so code that still runs during process exit can go on
// using it.
Config& Config::shared() {
    static Config* config =
        new Config(std::make_shared<basalt::ConfigUserDefaults>(basalt::ServiceEnvironment::production));
    return *config;
}

// All the properties share one store. The defaults are worked out here at each construction, and
// the one for ignored folders looks at the disk, so it can differ between machines and between
// launches.
Config::Config(std::shared_ptr<basalt::ConfigBackend> store, const LabFeatures& labFeatures)
    : appIconLocation("appIconLocation", AppIconLocation::trayAndDock, store),
      appearance("appearance", Appearance::system, store),
      mainWndMode("mainWndMode", MainWndMode::large, store),
      ignoredFilesJSON("ignoredFilesJSON", "", store),
      recentAppsJSON("recentAppsJSON", "[]", store),
      recentAppsExcludedJSON("recentAppsExcludedJSON", "[]", store),
      ignoredExtensionsJSON("ignoredExtensionsJSON", defaultListText(encodeStrings(defaultIgnoredExtensions())), store),
      ignoredDirsJSON("ignoredDirsJSON", defaultListText(encodeURLs(defaultIgnoredDirs())), store),
      watchListJSON("watchListJSON", defaultListText(encodeURLs(defaultWatchList())), store),
      spotlightUrlFixerCacheJSON("spotlightUrlFixerCacheJSON", "", store),
      forceGroupJSON("forceGroupJSON", "[]", store),
      hotkeyOpenAppJson("hotkeyOpenApp", defaultHotkeyText(), store),
      spotlightDaysAnal("spotlightDaysAnal", 150.0, store),
      preludePassed("preludePassed", labFeatures.isVitrual, store),
      openMainWndOnStart("openMainWndOnStart", true, store),
      accessPromptSuppressed("accessPromptSuppressed", false, store),
      skipReindexConfirm("skipReindexConfirm", false, store),
      skipDeleteConfirm("skipDeleteConfirm", false, store),
      categoryGroupingEnabled("categoryGroupingEnabled", false, store),
      ignoreDefaultsMigrationV3("ignoreDefaultsMigrationV3", false, store),
      store_(store) {
    // Before the migration, which may rewrite a list: what the user wrote must be copied first.
    checkStoredKeys();
    // Needs the properties and store_ in place, since it reads and writes settings through them.
    runIgnoreDefaultsMigrationV3();
}

Config::~Config() = default;

// ---- Persistence and hand edits

namespace {

// Gives null for any store other than ConfigUserDefaults, such as one a test passes in. Callers
// treat null as "there is no settings file".
platform::UserDefaults* userDefaultsOf(basalt::ConfigBackend* store) {
    auto* backed = dynamic_cast<basalt::ConfigUserDefaults*>(store);
    return backed ? &backed->defaults() : nullptr;
}

template <class T>
bool decodes(const std::string& text) {
    return divodizara::decodeFromJson<T>(text).isSuccess();
}

}  // namespace

// Without a settings file there is nothing to write, so that counts as success.
bool Config::synchronize() {
    auto* defaults = userDefaultsOf(store_.get());
    return defaults ? defaults->synchronize() : true;
}

void Config::synchronizeInBackground(std::function<void(bool)> done) {
    if (auto* defaults = userDefaultsOf(store_.get())) {
        defaults->synchronizeInBackground(std::move(done));
        return;
    }
    // Queued and not called directly, so the callback does not run inside this call. An empty
    // callback is allowed.
    if (done) platform::DispatchQueue::main()->async([done = std::move(done)] { done(true); });
}

// An empty text means that the store has no file.
std::string Config::filePath() const {
    auto* defaults = userDefaultsOf(store_.get());
    return defaults ? defaults->filePath() : std::string();
}

// Both ends are allowed, so 0 passes while -1, NaN and infinity do not.
bool Config::isReadableDays(double days) { return std::isfinite(days) && days >= 0 && days <= maxSpotlightDays; }

// An unreadable number is replaced by the default, not clamped: 1e300 gives 150. The stored value
// itself is left alone.
double Config::spotlightDaysShown() const {
    double days = spotlightDaysAnal.value();
    return isReadableDays(days) ? days : spotlightDaysAnal.defaultValue();
}

// Looks at the raw store, where a missing key can be told from a value of the wrong kind. It
// changes no setting; it fills loadReport_, logs, and copies the file if needed.
void Config::checkStoredKeys() {
    using platform::DefaultsValue;
    auto* defaults = userDefaultsOf(store_.get());
    // Recorded before the checks, so it is reported even when every key turns out to be readable.
    if (defaults) loadReport_.corruptCopy = defaults->keptAsideAtLoad();

    auto stored = [&](const std::string& key) { return store_->value(key); };
    // The result points into the optional that is passed in, so the caller must keep that value
    // alive while using the text.
    auto text = [&](const std::optional<DefaultsValue>& v) { return v ? v->getIf<std::string>() : nullptr; };
    std::vector<std::string>& bad = loadReport_.unreadableKeys;

    // Texts: the wrong kind, or a non-empty text that does not decode as the key's list or record.
    struct TextKey {
        std::string key;
        // Null means that any text is accepted, and only the kind of the value is checked.
        bool (*decode)(const std::string&);
    };
    const TextKey textKeys[] = {
        {ignoredFilesJSON.key(), decodes<std::vector<platform::URL>>},
        {ignoredExtensionsJSON.key(), decodes<std::vector<std::string>>},
        {ignoredDirsJSON.key(), decodes<std::vector<platform::URL>>},
        {watchListJSON.key(), decodes<std::vector<platform::URL>>},
        {hotkeyOpenAppJson.key(), [](const std::string& t) { return KeyCombo::decode(t).isSuccess(); }},
        {"uiLanguage", nullptr},
    };
    for (const auto& [key, decode] : textKeys) {
        auto value = stored(key);
        // A missing key is not an error; the setting has its default.
        if (!value) continue;
        const std::string* t = text(value);
        // An empty text passes, as it is the default of some of these settings. A text such as
        // "[1" or a stored number is listed.
        if (!t || (decode && !t->empty() && !decode(*t))) bad.push_back(key);
    }
    // Booleans (a whole number counts, as the settings read it).
    for (const std::string& key : {skipReindexConfirm.key(), skipDeleteConfirm.key(), std::string("reduceTransparency")}) {
        auto value = stored(key);
        if (value && !value->getIf<bool>() && !value->getIf<int64_t>()) bad.push_back(key);
    }
    // Enumerations: a raw value of the right kind that names a case.
    if (auto v = stored(appearance.key()); v && !basalt::RawValueCoding<Appearance>::decode(*v)) bad.push_back(appearance.key());
    // A stored 3 is listed here, since the enumeration accepts raw values of 0 to 2 only.
    if (auto v = stored(appIconLocation.key()); v && !basalt::RawValueCoding<AppIconLocation>::decode(*v))
        bad.push_back(appIconLocation.key());
    if (auto v = stored(mainWndMode.key()); v && !basalt::RawValueCoding<MainWndMode>::decode(*v)) bad.push_back(mainWndMode.key());
    // The days: a finite number of 0 to 36,500 (NaN, infinities and 1e300 would trap every reader
    // that takes the whole number of days).
    if (auto v = stored(spotlightDaysAnal.key())) {
        auto days = basalt::ConfigValueCoding<double>::decode(*v);
        if (!days || !isReadableDays(*days)) bad.push_back(spotlightDaysAnal.key());
    }
    // With nothing unreadable there is no copy, so ordinary launches do not pile up files.
    if (bad.empty()) return;

    for (const auto& key : bad)
        Log::lifecycle().error("Settings: the stored value of %{public}s cannot be read; it is kept in a copy", key);
    if (!defaults) return;
    // A failed copy is only logged: unreadableCopy stays as it was and startup goes on.
    auto copy = platform::FileOps::copyAside(defaults->filePath(), "unreadable");
    if (copy) {
        loadReport_.unreadableCopy = copy.value();
        Log::lifecycle().error("Settings: kept a copy of the settings file as %{public}s", copy.value());
    } else {
        Log::lifecycle().error("Settings: cannot keep a copy of the settings file: %s", copy.error().localizedDescription());
    }
}

// ---- Decoded lists

template <class T, class Decode>
std::shared_ptr<const std::vector<T>> Config::decoded(Decoded<T>& cache, const std::string& text, Decode decode) {
    // Held while decoding, so two threads that ask for the same new text do not both do the work.
    // The returned list is constant and shared, so a reader can keep using it after the cache has
    // moved on to another one.
    std::lock_guard lock(cache.mutex);
    // The null test matters on first use: an empty setting would equal the cache's initial empty
    // text, and the caller would get a null pointer.
    if (!cache.list || cache.text != text) {
        cache.list = std::make_shared<const std::vector<T>>(decode(text));
        cache.text = text;
    }
    return cache.list;
}

// Each list is read under its own lock, so a setting that changes during the call may show in one
// list and not yet in another.
Config::Lists Config::lists() const {
    return Lists{
        decoded(ignoredFiles_, ignoredFilesJSON.value(), decodeURLs),
        decoded(ignoredExtensions_, ignoredExtensionsJSON.value(), decodeStrings),
        decoded(ignoredDirs_, ignoredDirsJSON.value(), decodeURLs),
        decoded(watchList_, watchListJSON.value(), decodeDirectories),
        decoded(forceGroup_, forceGroupJSON.value(), decodeDirectories),
    };
}

// Gives a pointer to a member, so one function can serve all three lists. The switch has no
// default branch, which lets the compiler warn when a new case is added.
basalt::ConfigProperty<std::string> Config::* Config::urlListText(URLList which) {
    switch (which) {
        case URLList::ignoredFiles: return &Config::ignoredFilesJSON;
        case URLList::ignoredDirs: return &Config::ignoredDirsJSON;
        case URLList::watchList: break;
    }
    return &Config::watchListJSON;
}

// Must pair each case with the same list as urlListText(), or a cache would be filled for another
// setting's text.
Config::Decoded<platform::URL> Config::* Config::urlListCache(URLList which) {
    switch (which) {
        case URLList::ignoredFiles: return &Config::ignoredFiles_;
        case URLList::ignoredDirs: return &Config::ignoredDirs_;
        case URLList::watchList: break;
    }
    return &Config::watchList_;
}

// Reads the setting once and passes that text on, so the list belongs to exactly one stored value.
std::shared_ptr<const std::vector<platform::URL>> Config::urlList(URLList which) const {
    return urlList(which, (this->*urlListText(which)).value());
}

// Entries of the watch list get the directory flag and the other lists are taken as decoded. The
// cached overload of urlList() makes the same choice, and the two must stay in step.
std::vector<platform::URL> Config::readURLList(URLList which, std::string_view text) {
    return which == URLList::watchList ? decodeDirectories(text) : decodeURLs(text);
}

// Sorts by hash so that only entries with equal hashes need a full comparison. With the hashes 7,
// 3, 7 the sorted order is 3, 7, 7 and one pair is compared.
bool Config::holdsRepeats(const std::vector<platform::URL>& list) {
    std::vector<std::pair<std::size_t, const platform::URL*>> keyed;
    keyed.reserve(list.size());
    // Points into the caller's list instead of copying the URLs; the pointers are used only within
    // this call.
    for (const auto& url : list) keyed.emplace_back(url.hash(), &url);
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Only entries whose hashes meet are compared.
    for (std::size_t i = 0; i < keyed.size();) {
        // The entries from i up to, but not including, end share one hash. Equal hashes do not
        // prove equal URLs, hence the comparison below.
        std::size_t end = i + 1;
        while (end < keyed.size() && keyed[end].first == keyed[i].first) ++end;
        for (std::size_t a = i; a < end; ++a)
            for (std::size_t b = a + 1; b < end; ++b)
                if (*keyed[a].second == *keyed[b].second) return true;
        i = end;
    }
    return false;
}

std::vector<platform::URL> Config::withoutRepeats(const std::vector<platform::URL>& list) {
    return holdsRepeats(list) ? divodizara::distinct(list) : list;
}

// The text need not be the stored one. It takes over the cache entry all the same, so the next
// read of a different stored text decodes again.
std::shared_ptr<const std::vector<platform::URL>> Config::urlList(URLList which, const std::string& text) const {
    switch (which) {
        case URLList::ignoredFiles: return decoded(ignoredFiles_, text, decodeURLs);
        case URLList::ignoredDirs: return decoded(ignoredDirs_, text, decodeURLs);
        case URLList::watchList: break;
    }
    return decoded(watchList_, text, decodeDirectories);
}

// The list must be what readURLList() gives for this text. That is not checked, and readers get
// this list for as long as the text stays the same.
void Config::storeURLList(URLList which, const std::string& text, std::vector<platform::URL> list) {
    {
        // Kept before the text is stored: a reader in between finds that its text differs and decodes.
        auto& cache = this->*urlListCache(which);
        // Released at the end of this block, before the setting is written, so code that reads the
        // list in response to the change can take the lock.
        std::lock_guard lock(cache.mutex);
        cache.list = std::make_shared<const std::vector<platform::URL>>(std::move(list));
        cache.text = text;
    }
    (this->*urlListText(which)).setValue(text);
}

std::vector<platform::URL> Config::ignoredFiles() const {
    return *decoded(ignoredFiles_, ignoredFilesJSON.value(), decodeURLs);
}

// Together with ignoredApps() this splits the ignored files in two: each entry lands in exactly
// one of them, by whether its path ends in ".app".
std::vector<platform::URL> Config::ignoredFilesWithoutApps() const {
    std::vector<platform::URL> out;
    // ignoredFiles() returns a fresh copy that lives until the loop ends, so moving entries out of
    // it leaves the cache untouched.
    for (auto& url : ignoredFiles())
        if (!endsWith(url.path(), ".app")) out.push_back(std::move(url));
    return out;
}

std::vector<platform::URL> Config::ignoredApps() const {
    std::vector<platform::URL> out;
    for (auto& url : ignoredFiles())
        if (endsWith(url.path(), ".app")) out.push_back(std::move(url));
    return out;
}

std::vector<std::string> Config::ignoredExtensions() const {
    return *decoded(ignoredExtensions_, ignoredExtensionsJSON.value(), decodeStrings);
}
std::vector<platform::URL> Config::ignoredDirs() const { return *decoded(ignoredDirs_, ignoredDirsJSON.value(), decodeURLs); }
std::vector<platform::URL> Config::watchList() const { return *decoded(watchList_, watchListJSON.value(), decodeDirectories); }
std::vector<platform::URL> Config::forceGroup() const { return *decoded(forceGroup_, forceGroupJSON.value(), decodeDirectories); }

namespace {
// Decodes every text that passes through the channel and does not use the cache. A text that
// cannot be decoded arrives as an empty list.
platform::Channel<std::vector<platform::URL>> urlChannel(const basalt::ConfigProperty<std::string>& property) {
    return property.channel().map(platform::Executor::immediate(),
                                  [](const std::string& text) { return Config::decodeURLs(text); });
}
}  // namespace

platform::Channel<std::vector<platform::URL>> Config::ignoredFilesChannel() const { return urlChannel(ignoredFilesJSON); }
platform::Channel<std::vector<std::string>> Config::ignoredExtensionsChannel() const {
    return ignoredExtensionsJSON.channel().map(platform::Executor::immediate(),
                                               [](const std::string& text) { return decodeStrings(text); });
}
platform::Channel<std::vector<platform::URL>> Config::ignoredDirsChannel() const { return urlChannel(ignoredDirsJSON); }
platform::Channel<std::vector<platform::URL>> Config::watchListChannel() const { return urlChannel(watchListJSON); }
platform::Channel<std::vector<platform::URL>> Config::forceGroupChannel() const { return urlChannel(forceGroupJSON); }

// Decoded at every call, without a cache. The default empty text is not valid JSON and so gives an
// empty list.
std::vector<std::string> Config::spotlightUrlFixerCache() const {
    return decodeStrings(spotlightUrlFixerCacheJSON.value());
}

void Config::setSpotlightUrlFixerCache(const std::vector<std::string>& paths) {
    // If encoding fails, the earlier stored list stays in place.
    if (auto text = encodeStrings(paths)) spotlightUrlFixerCacheJSON.setValue(*text);
}

// With a settings file the key itself is removed, and the result tells whether the change was
// synchronised. Other stores get an empty text instead, which reads back as an empty list.
bool Config::removeSpotlightUrlFixerCache() {
    auto* defaults = userDefaultsOf(store_.get());
    if (!defaults) {
        spotlightUrlFixerCacheJSON.setValue("");
        return true;
    }
    // With no stored key there is nothing to remove, so the synchronisation is skipped.
    if (!store_->value(spotlightUrlFixerCacheJSON.key())) return true;
    defaults->removeObject(spotlightUrlFixerCacheJSON.key());
    return defaults->synchronize();
}

void Config::setHotkeyOpenAppCombo(const KeyCombo& combo) {
    auto text = combo.storedJSON();
    // A combination that cannot be written leaves the stored one unchanged.
    if (text.isSuccess()) hotkeyOpenAppJson.setValue(text.value());
}

// ---- Tables and defaults

const std::vector<std::string>& Config::defaultIgnoredExtensions() {
    // Entries are lower case and have no leading dot. The list holds the six endings that
    // runIgnoreDefaultsMigrationV3() adds and none of those it drops; keep the two in step.
    static const auto* list = new std::vector<std::string>{
        "kicad_mod", "kicad_prl", "part", "sig", "fontindex", "crl", "inf", "bdmv", "bin", "asm64", "pak", "aep",
        "bak", "mpls", "cab", "clpi", "cfg", "cpl", "cur", "dll", "dmp", "drv", "ini", "lnk", "msi", "sys",
        "tmp", "localized", "asl", "aslquery", "savedsearch", "sfl", "sfl2", "lockfile", "download", "db",
        "db-wal", "db-shm", "db-journal", "sqlite-shm", "sqlite-wal", "log", "kext", "macho", "dylib", "bundle",
        "framework", "mds", "sbstore", "caches", "receipt", "cer", "lst", "cci", "nro", "elf", "eot", "woff",
        "woff2", "tbl", "ist", "fopbundle", "reapeaks", "icns", "musiclibrary", "musicdb", "rpp-bak",
        "crdownload", "opdownload", "dtapart", "ut", "bc", "btsearch", "incomplete", "pfl", "nfo"};
    return *list;
}

const std::vector<std::string>& Config::documentExtensions() {
    // One ending per line; the newline at the end of each string piece matters, or the last ending
    // would merge with the first of the next piece.
    static const auto* list = new std::vector<std::string>(splitLines(
        "docm\ndocx\ndoc\ndotx\ndotm\ndjvu\nxlsx\nxls\nxlsm\nxltx\nxltm\npptx\nppt\npps\nppsx\npptm\nkey\npages\n"
        "numbers\ntxt\nrtf\npdf\nodt\nods\nodp\ncsv\nhtml\nhtm\nmd\ntex\nepub\nmobi\nazw\nazw3\nibooks\nfb2\npsd\n"
        "ai\nindd\nxd\nsketch\nafdesign\nafphoto\nfig\nhype\ngdoc\ngsheet\ngslides\ngdraw\ngform\ngscript\npxd\n"));
    return *list;
}

const std::vector<std::string>& Config::archiveExtensions() {
    // This table may overlap the others: "cab" is also among the extensions ignored by default.
    static const auto* list = new std::vector<std::string>(splitLines(
        "zip\nrar\n7z\ntar\ngz\ntgz\nbz2\nxz\nlz\nlzma\nzipx\ncab\ngzip\ndmg\niso\nimg\nsparseimage\n"
        "sparsebundle\npkg\nxip\n"));
    return *list;
}

std::vector<platform::URL> Config::defaultIgnoredDirs() {
    using P = platform::PlatformPaths;
    const std::string music = P::music(), movies = P::videos(), pictures = P::pictures(),
                      documents = P::documents(), downloads = P::downloads();
    const std::vector<std::string> candidates = {
        joinPath(music, "Music"),
        joinPath(movies, "TV"),
        joinPath(movies, "CapCut"),
        joinPath(movies, "Resolve Project Backups"),
        joinPath(movies, "CacheClip"),
        joinPath(pictures, "Photo Booth Library"),
        joinPath(pictures, "Capto"),
        joinPath(documents, "ViberDownloads"),
        joinPath(documents, "Blackmagic Design"),
        adobeFolder().path(),
        joinPath(downloads, "Telegram Desktop"),
        P::trash(),
    };
    std::vector<platform::URL> out;
    // Only folders present at this moment are kept, in the order above, so the result can be
    // empty.
    for (const auto& path : candidates)
        if (exists(path)) out.push_back(folderURL(path));
    return out;
}

std::vector<platform::URL> Config::defaultWatchList() {
    using P = platform::PlatformPaths;
    const std::string home = P::home();
    // Unlike the ignored folders, these are listed whether or not they exist. The cloud-drive
    // folder is already included, so the migration has nothing to add to a default list.
    return {
        folderURL(P::desktop()),
        folderURL(P::documents()),
        folderURL(P::downloads()),
        folderURL(P::videos()),
        folderURL(P::music()),
        folderURL(P::pictures()),
        folderURL(joinPath(home, "Public")),
        folderURL(joinPath(home, "Recordings")),
        folderURL(joinPath(home, "Library/CloudStorage")),
        iCloudDriveFolder(),
    };
}

platform::URL Config::iCloudDriveFolder() {
    return folderURL(joinPath(platform::PlatformPaths::home(), "Library/Mobile Documents/com~apple~CloudDocs"));
}

platform::URL Config::adobeFolder() { return folderURL(joinPath(platform::PlatformPaths::documents(), "Adobe")); }

// Text that cannot be decoded gives an empty list, so a caller cannot tell it from a list that
// really is empty. checkStoredKeys() makes that distinction by testing the decoding itself.
std::vector<platform::URL> Config::decodeURLs(std::string_view text) {
    auto decoded = divodizara::decodeFromJson<std::vector<platform::URL>>(text);
    return decoded.isSuccess() ? std::move(decoded).value() : std::vector<platform::URL>{};
}

std::vector<std::string> Config::decodeStrings(std::string_view text) {
    auto decoded = divodizara::decodeFromJson<std::vector<std::string>>(text);
    return decoded.isSuccess() ? std::move(decoded).value() : std::vector<std::string>{};
}

// Returns nothing on failure, which lets callers keep the stored text instead of overwriting it
// with an empty one.
std::optional<std::string> Config::encodeURLs(const std::vector<platform::URL>& urls) {
    auto text = divodizara::asJSONString(urls);
    if (text.isFailure()) return std::nullopt;
    return text.value();
}

std::optional<std::string> Config::encodeStrings(const std::vector<std::string>& strings) {
    auto text = divodizara::asJSONString(strings);
    if (text.isFailure()) return std::nullopt;
    return text.value();
}

// ---- Migration

void Config::runIgnoreDefaultsMigrationV3() {
    // The mark is stored with the settings, so the steps below run once per store and later edits
    // by the user are not undone.
    if (ignoreDefaultsMigrationV3.value()) return;
    // Marked first, so a migration that fails half-way is not tried again at every launch.
    ignoreDefaultsMigrationV3.setValue(true);

    // Extensions: drop what is no longer ignored, add what now is.
    auto extensions = ignoredExtensions();
    // An empty list stays empty, so nothing is added back for a user who cleared it. Text that
    // cannot be decoded also reads as empty and is therefore not overwritten.
    if (!extensions.empty()) {
        static const std::set<std::string> removed = {"json", "yaml", "ts", "xml", "plist", "ds_store", "fseventsd",
                                                      "spotlight-v100", "trashes", "hotfiles.btree", "quarantine",
                                                      "vol", "mds_store"};
        // Entries are compared in lower case, so "JSON" is dropped too, but those that stay keep
        // their spelling.
        std::vector<std::string> migrated;
        for (const auto& ext : extensions)
            if (!removed.contains(asciiLower(ext))) migrated.push_back(ext);
        for (const char* added : {"log", "db-wal", "db-shm", "db-journal", "sqlite-shm", "sqlite-wal"})
            migrated.emplace_back(added);
        // The six endings were added without a check, so repeats are removed here: "JSON" and
        // "log" become "log" plus six endings, then six in all.
        migrated = divodizara::distinct(migrated);
        // Skips the write when nothing changed, so a setting still at its default does not become
        // a stored value.
        if (migrated != extensions) {
            if (auto text = encodeStrings(migrated)) ignoredExtensionsJSON.setValue(*text);
        }
    }

    // Watch list: a non-empty list gains the cloud-drive folder.
    const auto cloud = iCloudDriveFolder();
    // Decoded without the directory flag that watchList() would set. The test below compares
    // paths, not whole URLs.
    auto watched = decodeURLs(watchListJSON.value());
    if (!watched.empty() &&
        std::none_of(watched.begin(), watched.end(), [&](const platform::URL& u) { return u.path() == cloud.path(); })) {
        watched.push_back(cloud);
        if (auto text = encodeURLs(watched)) watchListJSON.setValue(*text);
    }

    // Ignored folders: a non-empty list gains the Adobe folder when it exists.
    const auto adobe = adobeFolder();
    // Checked on disk first, while the cloud-drive folder above is added without such a check.
    if (exists(adobe.path())) {
        auto dirs = ignoredDirs();
        if (!dirs.empty() &&
            std::none_of(dirs.begin(), dirs.end(), [&](const platform::URL& u) { return u.path() == adobe.path(); })) {
            dirs.push_back(adobe);
            if (auto text = encodeURLs(dirs)) ignoredDirsJSON.setValue(*text);
        }
    }
}

}  // namespace lumbra
