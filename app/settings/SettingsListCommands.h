#pragma once

// The commands of the four list pages of the settings window (watch list; ignored folders,
// extensions and files): add through an open panel, remove the selection, reset to the defaults,
// and add one dropped item. Each writes Config (and the file at once, SettingsNotice::commit) and
// then announces the change with the list's LBSignal::Spotlight signal; the view model follows the
// stored text.
//
// Promises (where they differ from a plain reading of the pages):
// - Nothing stored, nothing sent: when the new list cannot be encoded the stored text stays, no
//   signal goes out and no bookmark changes (a signal would make the pipeline act on what was not
//   stored).
// - Remove acts on the selected entries that are still listed; with none, no confirmation is shown.
// - An ignore list's remove reads, changes and stores the list in a later main-queue turn than the
//   confirmation, so an entry stored in between (a drop) is kept.
// - Drops: only local file URLs; each in its own main-queue turn (one store and one signal per
//   item). Folders on the file pages, files on the folder pages and files without an extension (or
//   with one that is not UTF-8) on the extensions page are skipped; a watch-list drop that is not
//   an existing folder is reported ("IS NOT DIRECTORY").
// - Extensions are stored lower-cased (Unicode simple case mapping), without the dot.
// Services: the notice that writes the store, the signals service, the access check and the
// application whose key window carries the confirmations come from the SettingsServices it is
// given (none: the process's); the seams below, when set, replace the dialogs and bookmarks.
// Main thread.

#include "app/base/Config.h"
#include "app/settings/SettingsServices.h"

#include "Divodizara/system/Dialogs.h"
#include "platform/core/URL.h"
#include "platform/ui/Application.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lumbra {

class PreferenceViewModel;

enum class SettingsList { watchList, ignoredDirs, ignoredExtensions, ignoredFiles };

// The texts of a confirmation: message, information, first (confirm) and second button keys.
struct ConfirmKeys {
    std::string title, text, yes, no;
};

class SettingsListCommands {
public:
    // What the commands reach outside the store; tests replace them (reset restores the real ones).
    struct Seams {
        // The open panel: its title, choices and confirm button; nothing when cancelled.
        std::function<std::optional<std::vector<platform::URL>>(const std::string&, const std::set<divodizara::MacOsDlgSettings>&,
                                                                const std::string&)>
            openPanel;
        // Asks; calls `confirmed` only on the first button. Empty: confirm() below.
        std::function<void(const ConfirmKeys&, std::function<void()> confirmed)> confirm;
        std::function<void(const platform::URL&)> bookmarkAppend;
        std::function<void(const platform::URL&)> bookmarkRemove;
        // Empty: the services' AccessViewModel checks.
        std::function<void()> checkDiskAccess;
        // Makes every list encoding fail (the guard can't be reached otherwise: URLs always encode).
        bool failEncoding = false;
    };
    static Seams& seams();
    static void resetSeamsForTesting();

    SettingsListCommands(Config& config, PreferenceViewModel& model, SettingsServices services = {});

    // A confirmation as a sheet of the application's key window (the seam's, when set); calls
    // `confirmed` only on the first button. Without a key window it asks nothing.
    static void confirm(const ConfirmKeys& keys, std::function<void()> confirmed,
                        platform::Application& application = platform::Application::shared());

    void add(SettingsList list);
    void remove(SettingsList list);
    void reset(SettingsList list);
    // One usable dropped item, now.
    void dropOne(SettingsList list, const platform::URL& url);
    // The items of a drop (text/uri-list): the local file URLs, each handled in its own main-queue
    // turn. The commands object must outlive those turns (the page's does: it is the window's).
    static void drop(SettingsList list, const std::vector<std::string>& uriList, Config& config, PreferenceViewModel& model,
                     SettingsServices services = {});

    static const ConfirmKeys& resetKeys(SettingsList list);
    static const ConfirmKeys& deleteKeys(SettingsList list);

    // A local file URL from one line of a uri-list; nothing for other schemes and bad text.
    static std::optional<platform::URL> localFileURL(const std::string& line);
    // The extension an ignored-extensions entry takes from a path; nothing when it has none or it
    // is not UTF-8.
    static std::optional<std::string> extensionEntry(const std::string& path);

private:
    std::optional<std::string> encodeURLs(const std::vector<platform::URL>& urls) const;
    std::optional<std::string> encodeStrings(const std::vector<std::string>& strings) const;
    void storeURLs(SettingsList list, const std::vector<platform::URL>& urls, const std::string& text);
    std::vector<platform::URL> storedURLs(SettingsList list) const;
    void sendURLs(SettingsList list, bool add, std::vector<platform::URL> urls);
    void sendExtensions(bool add, std::vector<std::string> exts);

    void checkDiskAccess() const;

    Config& config_;
    PreferenceViewModel& model_;
    SettingsServices services_;
};

}  // namespace lumbra
