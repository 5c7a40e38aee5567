#pragma once

// The commands of the four list pages of the settings window (watch list; ignored folders,
// extensions and files): add through an open panel, remove the selection, reset to the defaults,
// and add one dropped item. Each writes Config (and the file at once, SettingsNotice::commit; a
// drop's write runs off the main thread, started at once: SettingsNotice::commitInBackground) and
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
// Services: the notice that writes the store, the signals service, the open panel, the
// confirmations, the bookmarks, the access check and the lists' encoding come from the
// SettingsServices it is given (none: the process's, the desktop's and Config's). Main thread.

#include "app/base/Config.h"
#include "app/settings/SettingsServices.h"

#include "Divodizara/system/Dialogs.h"
#include "platform/core/URL.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lumbra {

class PreferenceViewModel;

enum class SettingsList { watchList, ignoredDirs, ignoredExtensions, ignoredFiles };

class SettingsListCommands {
public:
    SettingsListCommands(Config& config, PreferenceViewModel& model, SettingsServices services = {});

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
    std::string storedText(SettingsList list) const;
    // Stores a list's text; storeURLs also writes the file at once.
    void storeText(SettingsList list, const std::string& text);
    void storeURLs(SettingsList list, const std::string& text);
    // A drop's entry appended to a URL list without repeats and stored; the file is written off
    // the main thread, started at once. False when the list could not be encoded (nothing stored).
    bool appendURL(SettingsList list, const platform::URL& entry);
    std::vector<platform::URL> storedURLs(SettingsList list) const;
    void sendURLs(SettingsList list, bool add, std::vector<platform::URL> urls);
    void sendExtensions(bool add, std::vector<std::string> exts);

    Config& config_;
    PreferenceViewModel& model_;
    SettingsServices services_;
};

}  // namespace lumbra
