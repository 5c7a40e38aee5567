#pragma once

// The application's settings store: every user setting and small piece of persistent state, one
// user-defaults value per key, each held by a settings property (platform/basalt). One instance,
// Config::shared(), made on first use and never freed; making it runs the one-time migration of
// the default lists.
//
// Lists are stored as JSON text: file URLs (ignored files and folders, watch list, forced groups)
// or strings (ignored extensions, remembered paths). Text that is not a JSON list of the expected
// kind reads as an empty list everywhere and is never repaired.
//
// Folder defaults are built from the user's home folder and the XDG user folders (Documents,
// Downloads, Desktop, Pictures, Music, Videos for Movies; the freedesktop trash for ".Trash"),
// afresh each time a Config is made, so the ignored-folder default lists the folders that exist
// at that moment. Every list text is written by the JSON writer, so any path gives valid JSON.

#include "app/base/AppIconLocation.h"
#include "app/base/Appearance.h"
#include "app/base/KeyCombo.h"
#include "app/base/LabFeatures.h"
#include "app/base/MainWndMode.h"
#include "app/base/RelayContext.h"

#include "platform/basalt/ConfigProperty.h"
#include "platform/basalt/ConfigPropertyEnum.h"
#include "platform/core/URL.h"
#include "platform/futures/Channel.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumbra {

class Config : public RelayContext::Main {
public:
    // Made on first use with the standard user defaults; never freed.
    static Config& shared();

    // A store over a given back end (tests use a temporary defaults file). Runs the migration.
    // `labFeatures` gives the default of "preludePassed".
    explicit Config(std::shared_ptr<basalt::ConfigBackend> store, const LabFeatures& labFeatures = LabFeatures::shared());
    ~Config() override;

    // ---- Settings, in the order they are made

    basalt::ConfigPropertyEnum<AppIconLocation> appIconLocation;   // "appIconLocation", trayAndDock
    basalt::ConfigPropertyEnum<Appearance> appearance;             // "appearance", system
    basalt::ConfigPropertyEnum<MainWndMode> mainWndMode;           // "mainWndMode", large
    basalt::ConfigProperty<std::string> ignoredFilesJSON;          // "", reads as an empty list
    basalt::ConfigProperty<std::string> recentAppsJSON;            // "[]"; kept, unused
    basalt::ConfigProperty<std::string> recentAppsExcludedJSON;    // "[]"; kept, unused
    basalt::ConfigProperty<std::string> ignoredExtensionsJSON;     // the default extensions
    basalt::ConfigProperty<std::string> ignoredDirsJSON;           // the default folders that exist
    basalt::ConfigProperty<std::string> watchListJSON;             // the default watch list
    basalt::ConfigProperty<std::string> spotlightUrlFixerCacheJSON;  // ""
    basalt::ConfigProperty<std::string> forceGroupJSON;            // "[]"; kept, unused
    basalt::ConfigProperty<std::string> hotkeyOpenAppJson;         // key "hotkeyOpenApp": Command-Shift-F
    basalt::ConfigProperty<double> spotlightDaysAnal;              // 150.0
    basalt::ConfigProperty<bool> preludePassed;                    // LabFeatures.isVitrual (false)
    basalt::ConfigProperty<bool> openMainWndOnStart;               // true; written false once shown
    basalt::ConfigProperty<bool> accessPromptSuppressed;           // false
    basalt::ConfigProperty<bool> skipReindexConfirm;               // false
    basalt::ConfigProperty<bool> skipDeleteConfirm;                // false
    basalt::ConfigProperty<bool> categoryGroupingEnabled;          // false
    basalt::ConfigProperty<bool> ignoreDefaultsMigrationV3;        // false until the migration ran

    // ---- Decoded lists
    //
    // Each list is decoded once per change of its text and kept as an immutable list that every
    // reader shares (the noise rules and the pipeline read them for every path). The getters below
    // hand out copies of it; lists() hands out the lists themselves. Any thread.

    // The lists at one moment, for a reader that keeps them (the pipeline): never changes.
    struct Lists {
        std::shared_ptr<const std::vector<platform::URL>> ignoredFiles;
        std::shared_ptr<const std::vector<std::string>> ignoredExtensions;
        std::shared_ptr<const std::vector<platform::URL>> ignoredDirs;
        std::shared_ptr<const std::vector<platform::URL>> watchList;
        std::shared_ptr<const std::vector<platform::URL>> forceGroup;
    };
    Lists lists() const;

    std::vector<platform::URL> ignoredFiles() const;
    // The ignored files whose path does not end in ".app" (exactly, case-sensitive), and those that do.
    std::vector<platform::URL> ignoredFilesWithoutApps() const;
    std::vector<platform::URL> ignoredApps() const;
    std::vector<std::string> ignoredExtensions() const;
    std::vector<platform::URL> ignoredDirs() const;
    // Rebuilt from their paths as directory URLs.
    std::vector<platform::URL> watchList() const;
    std::vector<platform::URL> forceGroup() const;

    // The URL lists by name, for a writer that appends to one (the settings pages' drops).
    enum class URLList { ignoredFiles, ignoredDirs, watchList };
    // The list as decoded now, shared rather than copied (the getters above give copies of it).
    std::shared_ptr<const std::vector<platform::URL>> urlList(URLList which) const;
    // The same for a text of the list the caller has read already (from the cache when it is the
    // text decoded last), so a long text is not read twice.
    std::shared_ptr<const std::vector<platform::URL>> urlList(URLList which, const std::string& text) const;
    // Stores `text` and keeps `list` as its decoded form, so the readers after the write (the
    // settings model, the pipeline) take the list instead of decoding thousands of entries again.
    // `list` must be what `text` reads back as: entries read from this store, or entries that came
    // back through the same encoding (watch-list entries as directories).
    void storeURLList(URLList which, const std::string& text, std::vector<platform::URL> list);
    // The list a text of `which` reads as (the watch list's entries as directories).
    static std::vector<platform::URL> readURLList(URLList which, std::string_view text);
    // Whether a list holds an entry twice, and the list without its repeats (the first of each
    // stays). One hash per entry and a sort of the hashes: a list of thousands without repeats,
    // the usual case, is checked without copying an entry.
    static bool holdsRepeats(const std::vector<platform::URL>& list);
    static std::vector<platform::URL> withoutRepeats(const std::vector<platform::URL>& list);

    // Each new stored text decoded (URLs as stored, not rebuilt as directories); hold the channel
    // while listening (or bind it to a context).
    platform::Channel<std::vector<platform::URL>> ignoredFilesChannel() const;
    platform::Channel<std::vector<std::string>> ignoredExtensionsChannel() const;
    platform::Channel<std::vector<platform::URL>> ignoredDirsChannel() const;
    platform::Channel<std::vector<platform::URL>> watchListChannel() const;
    platform::Channel<std::vector<platform::URL>> forceGroupChannel() const;

    // The Spotlight fixer's remembered paths as this key held them. The fixer keeps them in a
    // file of its own now (a settings write no longer carries thousands of paths); the key is only
    // read once to move an older store's list over, then removed. A list that cannot be encoded
    // is not stored.
    std::vector<std::string> spotlightUrlFixerCache() const;
    // Removes the key from the defaults (written at once when the store has a file); false when
    // that write failed.
    bool removeSpotlightUrlFixerCache();
    void setSpotlightUrlFixerCache(const std::vector<std::string>& paths);
    template <class F>
    void modifySpotlightUrlFixerCache(F&& change) {
        auto paths = spotlightUrlFixerCache();
        change(paths);
        setSpotlightUrlFixerCache(paths);
    }

    // Stores the shortcut as its JSON text; on an encoding failure the stored text stays.
    void setHotkeyOpenAppCombo(const KeyCombo& combo);

    // ---- Persistence and hand edits
    //
    // A settings command ends with synchronize(): the change is on disk when the command returns
    // (atomic write, 0600), so a crash right after it loses nothing. False when the write failed;
    // the change then stays pending and goes with the next write.
    bool synchronize();
    // The same write off the main thread, started at once; `done` gets its outcome on the main queue.
    void synchronizeInBackground(std::function<void(bool)> done);
    // The defaults file the store reads and writes (empty for a store without a file).
    std::string filePath() const;

    // What the store found when it was made: keys whose stored value this version cannot read (a
    // non-empty list or shortcut text that does not decode, a value of the wrong kind, an
    // enumeration out of range, a days value that is not a finite number of 0 to 36,500 days), the
    // copy of the file kept before anything could overwrite them ("defaults.json.unreadable-<time>",
    // 0600), and the copy the user defaults kept aside when the whole file was damaged. Each
    // unreadable key is logged once, when the store is made.
    struct LoadReport {
        std::vector<std::string> unreadableKeys;
        std::optional<std::string> unreadableCopy;
        std::optional<std::string> corruptCopy;
        bool empty() const { return unreadableKeys.empty() && !corruptCopy; }
    };
    const LoadReport& loadReport() const { return loadReport_; }

    // The days of the recents timeline as views show them: the stored value when it is a finite
    // number of 0 to 36,500 days, else the default 150.
    static constexpr double maxSpotlightDays = 36500.0;
    double spotlightDaysShown() const;
    static bool isReadableDays(double days);

    // ---- Tables and defaults

    // The 76 extensions ignored by default.
    static const std::vector<std::string>& defaultIgnoredExtensions();
    // Extensions of the documents and archives kind filters.
    static const std::vector<std::string>& documentExtensions();
    static const std::vector<std::string>& archiveExtensions();

    // Built now: the default ignored folders that exist, and the ten watch-list folders.
    static std::vector<platform::URL> defaultIgnoredDirs();
    static std::vector<platform::URL> defaultWatchList();
    // The cloud-drive folder the migration adds to the watch list, and the folder it adds to the
    // ignored folders when it exists.
    static platform::URL iCloudDriveFolder();
    static platform::URL adobeFolder();

    // List texts: decoding gives an empty list for anything but a JSON list of that kind; encoding
    // uses the JSON writer (nothing on failure).
    static std::vector<platform::URL> decodeURLs(std::string_view text);
    static std::vector<std::string> decodeStrings(std::string_view text);
    static std::optional<std::string> encodeURLs(const std::vector<platform::URL>& urls);
    static std::optional<std::string> encodeStrings(const std::vector<std::string>& strings);

private:
    void runIgnoreDefaultsMigrationV3();
    void checkStoredKeys();

    std::shared_ptr<basalt::ConfigBackend> store_;
    LoadReport loadReport_;

    // A list text and its decoded form, made again only when the text differs.
    template <class T>
    struct Decoded {
        std::mutex mutex;
        std::string text;
        std::shared_ptr<const std::vector<T>> list;
    };
    template <class T, class Decode>
    static std::shared_ptr<const std::vector<T>> decoded(Decoded<T>& cache, const std::string& text, Decode decode);
    // The text property and the decoded cache of a URL list, as member pointers.
    static basalt::ConfigProperty<std::string> Config::* urlListText(URLList which);
    static Decoded<platform::URL> Config::* urlListCache(URLList which);

    mutable Decoded<platform::URL> ignoredFiles_;
    mutable Decoded<std::string> ignoredExtensions_;
    mutable Decoded<platform::URL> ignoredDirs_;
    mutable Decoded<platform::URL> watchList_;
    mutable Decoded<platform::URL> forceGroup_;
};

}  // namespace lumbra
