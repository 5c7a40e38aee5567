/*
 * Changes the four settings lists for their pages: adding through an open panel, removing and
 * resetting behind a confirmation, and taking dropped files. Add, remove and drop read the list
 * from Config, change it, encode it as text, store and commit that text, then send a signal; reset
 * stores the default text instead. A failed encoding ends a command before anything is stored or
 * sent. URL lists share helpers that switch on the list, while extensions, being plain strings,
 * have their own branches. Confirmations work on a copy of the command object, whose config and
 * model references must still be valid when the answer comes.
 */
#include "app/settings/SettingsListCommands.h"

#include "app/base/LBSignal.h"
#include "app/model/NoiseText.h"
#include "app/settings/PreferenceViewModel.h"
#include "app/base/SettingsNotice.h"

#include "Divodizara/core/Collections.h"
#include "Divodizara/core/Errors.h"
#include "Divodizara/core/Logger.h"
#include "Divodizara/core/URLHelpers.h"
#include "Pavane/foundation/Localization.h"
#include "platform/basalt/Basalt.h"
#include "platform/dispatch/Dispatch.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>

namespace lumbra {

namespace {

using divodizara::MacOsDlgSettings;

// U8_NEXT moves i past one code point and sets c negative on an ill-formed sequence, so the first
// bad byte ends the scan. An empty string passes; extensionEntry() rejects that case itself.
bool isUTF8(std::string_view s) {
    int32_t i = 0, n = static_cast<int32_t>(s.size());
    while (i < n) {
        UChar32 c;
        U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, n, c);
        if (c < 0) return false;
    }
    return true;
}

// Entries are compared as whole URLs, so the directory form has to be uniform: these two rebuild
// the URL from its path with the form the list uses, whatever form the panel or the drop
// delivered.
platform::URL asFolder(const platform::URL& url) { return platform::URL::fileURLWithPath(url.path(), true); }
platform::URL asFile(const platform::URL& url) { return platform::URL::fileURLWithPath(url.path(), false); }

// Extensions have no URL list, and their case falls through to ignoredFiles merely to give the
// function a result. appendURL() must therefore not be called for extensions; dropOne() handles
// them in a separate branch.
Config::URLList storedList(SettingsList list) {
    switch (list) {
        case SettingsList::watchList: return Config::URLList::watchList;
        case SettingsList::ignoredDirs: return Config::URLList::ignoredDirs;
        case SettingsList::ignoredFiles:
        case SettingsList::ignoredExtensions: break;
    }
    return Config::URLList::ignoredFiles;
}

}  // namespace

SettingsListCommands::SettingsListCommands(Config& config, PreferenceViewModel& model, SettingsServices services)
    : config_(config), model_(model), services_(std::move(services)) {}

const ConfirmKeys& SettingsListCommands::resetKeys(SettingsList list) {
    // The rows are indexed by the enum's numeric value: watch list, folders, extensions, files.
    // Reordering SettingsList without reordering this table and the one in deleteKeys() would ask
    // the wrong question, and a new list without a row would read past the end.
    static const ConfirmKeys keys[] = {
        {"settings_watch_list_reset_to_defoults_title", "settings_watch_list_reset_to_defoults_text",
         "settings_watch_list_reset_to_defoults_yes", "settings_watch_list_reset_to_defoults_no"},
        {"settings_ignore_folders_reset_to_defoult_title", "settings_ignore_folders_reset_to_defoult_text",
         "settings_ignore_folders_reset_to_defoult_yes", "settings_ignore_folders_reset_to_defoult_no"},
        {"settings_ignore_ext_reset_to_defoult_title", "settings_ignore_ext_reset_to_defoult_text",
         "settings_ignore_ext_reset_to_defoult_yes", "settings_ignore_ext_reset_to_defoult_no"},
        {"settings_ignore_files_reset_to_defoult_title", "settings_ignore_files_reset_to_defoult_text",
         "settings_ignore_files_reset_to_defoult_yes", "settings_ignore_files_reset_to_defoult_no"},
    };
    return keys[static_cast<int>(list)];
}

const ConfirmKeys& SettingsListCommands::deleteKeys(SettingsList list) {
    static const ConfirmKeys keys[] = {
        {"settings_watch_list_delete_title", "settings_watch_list_delete_text", "settings_watch_list_delete_yes",
         "settings_watch_list_delete_no"},
        {"settings_ignore_folders_delete_title", "settings_ignore_folders_delete_text", "settings_ignore_folders_delete_yes",
         "settings_ignore_folders_delete_no"},
        {"settings_ignore_ext_delete_title", "settings_ignore_ext_delete_text", "settings_ignore_ext_delete_yes",
         "settings_ignore_ext_delete_no"},
        {"settings_ignore_files_delete_title", "settings_ignore_files_delete_text", "settings_ignore_files_delete_yes",
         "settings_ignore_files_delete_no"},
    };
    return keys[static_cast<int>(list)];
}

// Turns one line of a dropped URI list into a URL on this machine, or nothing when the line does
// not parse, is not a file URL, names another host or has no path.
std::optional<platform::URL> SettingsListCommands::localFileURL(const std::string& line) {
    auto url = platform::URL::fromString(line);
    if (!url || !url->isFileURL()) return std::nullopt;
    // "file://host/..." names another machine's file.
    const std::string prefix = "file://";
    if (line.compare(0, prefix.size(), prefix) == 0) {
        const std::size_t hostEnd = line.find('/', prefix.size());
        const std::string host = line.substr(prefix.size(), hostEnd - prefix.size());
        if (!host.empty() && host != "localhost") return std::nullopt;
    }
    if (url->path().empty()) return std::nullopt;
    return url;
}

std::optional<std::string> SettingsListCommands::extensionEntry(const std::string& path) {
    std::string ext = noise::lowerExtension(path);
    // A file without an extension has nothing to add to the list. File names on Linux are
    // arbitrary bytes, so one that is not UTF-8 is turned away here, before it can spoil the
    // encoding of the whole list.
    if (ext.empty() || !isUTF8(ext)) return std::nullopt;
    return ext;
}

std::optional<std::string> SettingsListCommands::encodeURLs(const std::vector<platform::URL>& urls) const {
    return services_.encodeURLs(urls);
}

std::optional<std::string> SettingsListCommands::encodeStrings(const std::vector<std::string>& strings) const {
    return services_.encodeStrings(strings);
}

std::vector<platform::URL> SettingsListCommands::storedURLs(SettingsList list) const {
    switch (list) {
        case SettingsList::watchList: return config_.watchList();
        case SettingsList::ignoredDirs: return config_.ignoredDirs();
        case SettingsList::ignoredFiles: return config_.ignoredFiles();
        case SettingsList::ignoredExtensions: break;
    }
    return {};
}

// Sets the text in the store without committing it; the caller chooses between commit() and
// commitInBackground() afterwards. For extensions it does nothing, as their callers set
// ignoredExtensionsJSON directly.
void SettingsListCommands::storeText(SettingsList list, const std::string& text) {
    switch (list) {
        case SettingsList::watchList: config_.watchListJSON.setValue(text); break;
        case SettingsList::ignoredDirs: config_.ignoredDirsJSON.setValue(text); break;
        case SettingsList::ignoredFiles: config_.ignoredFilesJSON.setValue(text); break;
        case SettingsList::ignoredExtensions: break;
    }
}

std::string SettingsListCommands::storedText(SettingsList list) const {
    switch (list) {
        case SettingsList::watchList: return config_.watchListJSON.value();
        case SettingsList::ignoredDirs: return config_.ignoredDirsJSON.value();
        case SettingsList::ignoredFiles: return config_.ignoredFilesJSON.value();
        case SettingsList::ignoredExtensions: break;
    }
    return config_.ignoredExtensionsJSON.value();
}

void SettingsListCommands::storeURLs(SettingsList list, const std::string& text) {
    storeText(list, text);
    services_.noticeRef().commit(config_);
}

// Callers store first and send second, so a receiver that reads the settings on this signal finds
// the new list there. Extensions are ignored here and go through sendExtensions().
void SettingsListCommands::sendURLs(SettingsList list, bool add, std::vector<platform::URL> urls) {
    const SAct action = add ? SAct::add : SAct::remove;
    auto& signals = services_.signalsRef();
    switch (list) {
        case SettingsList::watchList: signals.send(LBSignal::Spotlight::WatchList{action, std::move(urls)}); break;
        case SettingsList::ignoredDirs: signals.send(LBSignal::Spotlight::IgnoreDirs{action, std::move(urls)}); break;
        case SettingsList::ignoredFiles: signals.send(LBSignal::Spotlight::IgnoreFiles{action, std::move(urls)}); break;
        case SettingsList::ignoredExtensions: break;
    }
}

void SettingsListCommands::sendExtensions(bool add, std::vector<std::string> exts) {
    services_.signalsRef().send(LBSignal::Spotlight::IgnoreExt{add ? SAct::add : SAct::remove, std::move(exts)});
}

// ---- Add

void SettingsListCommands::add(SettingsList list) {
    const bool folders = list == SettingsList::watchList || list == SettingsList::ignoredDirs;
    const std::string title = list == SettingsList::watchList ? "settings_watch_add_to_watch_list_dialog_wnd_title"
                              : list == SettingsList::ignoredDirs ? "settings_ignore_list_add_folders_dialog_wnd_title"
                              : list == SettingsList::ignoredFiles ? "settings_ignore_list_add_files_dialog_wnd_title"
                                                                   : "settings_ignore_list_add_extentions_dialog_wnd_title";
    const std::string button = list == SettingsList::watchList ? "settings_watch_add_to_watch_list_dialog_wnd_button"
                                                               : "settings_dialog_confirmations_button_ignore";
    auto chosen = services_.runOpenPanel(pavane::localized(title),
                                    {folders ? MacOsDlgSettings::canChooseDirs : MacOsDlgSettings::canChooseFiles},
                                    pavane::localized(button));
    // No value means that nothing was chosen, and the list stays as it is.
    if (!chosen) return;

    if (list == SettingsList::ignoredExtensions) {
        std::vector<std::string> entries;
        for (const auto& url : *chosen)
            if (auto ext = extensionEntry(url.path())) entries.push_back(*ext);
        auto stored = config_.ignoredExtensions();
        stored.insert(stored.end(), entries.begin(), entries.end());
        // Two chosen .txt files give "txt" twice, and it may be listed already. The stored list
        // keeps one of them, while the signal below carries the entries as gathered, repeats
        // included.
        stored = divodizara::distinct(stored);
        // The same plain order in which the model shows the extensions.
        std::sort(stored.begin(), stored.end());
        auto text = encodeStrings(stored);
        if (!text) return;
        config_.ignoredExtensionsJSON.setValue(*text);
        services_.noticeRef().commit(config_);
        sendExtensions(true, entries);
        return;
    }

    std::vector<platform::URL> entries;
    for (const auto& url : *chosen) entries.push_back(folders ? asFolder(url) : asFile(url));
    auto merged = storedURLs(list);
    merged.insert(merged.end(), entries.begin(), entries.end());
    // A folder chosen again merges into its existing entry, but it still gets its bookmark and is
    // part of the signal below.
    merged = divodizara::distinct(merged);
    auto text = encodeURLs(merged);
    if (!text) return;
    storeURLs(list, *text);
    if (list == SettingsList::watchList) {
        // Bookmarks come after the store, so a failed encoding leaves none behind, and before the
        // signal, so they are in place when receivers learn of the folders. The disk access check
        // runs once for the whole choice.
        for (const auto& url : entries) services_.appendBookmark(url);
        services_.runDiskAccessCheck();
    }
    sendURLs(list, true, entries);
}

// ---- Remove

void SettingsListCommands::remove(SettingsList list) {
    if (list == SettingsList::ignoredExtensions) {
        // Only entries still listed: a selection can outlive its entries.
        const auto listed = model_.ignoreExts.get();
        std::vector<std::string> selected;
        for (const auto& entry : model_.ignoreExtsSelection.get()) {
            std::string stripped = entry;
            // Drops the leading run of stars and dots: "*.txt" and ".txt" both become "txt". For
            // an entry made of nothing else, find_first_not_of() returns npos and the erase
            // empties it, which the next test skips.
            stripped.erase(0, stripped.find_first_not_of("*."));
            if (!stripped.empty() && std::find(listed.begin(), listed.end(), stripped) != listed.end())
                selected.push_back(stripped);
        }
        if (selected.empty()) return;
        // The copy of the command object keeps the callback independent of this one, which may be
        // gone by the time the user answers. The entries are captured by value too, so what gets
        // removed is what was selected when the question was asked, even if the selection changes
        // meanwhile.
        services_.askToConfirm(deleteKeys(list), [self = std::make_shared<SettingsListCommands>(*this), selected] {
            self->model_.ignoreExtsSelection.set({});
            // Read, change and store in a later turn: what was stored meanwhile stays.
            platform::DispatchQueue::main()->async([self, selected] {
                auto stored = self->config_.ignoredExtensions();
                // Matching by value rather than position keeps this correct when the list was
                // reordered or shortened since the question. An entry that has vanished is simply
                // not found, though the signal below still names it.
                std::erase_if(stored, [&](const std::string& e) {
                    return std::find(selected.begin(), selected.end(), e) != selected.end();
                });
                auto text = self->encodeStrings(stored);
                if (!text) return;
                self->config_.ignoredExtensionsJSON.setValue(*text);
                self->services_.noticeRef().commit(self->config_);
                self->sendExtensions(false, selected);
            });
        });
        return;
    }

    // A reference to the model's own member, not a copy, because the confirmation for the ignore
    // lists clears the selection through it.
    platform::Published<std::set<platform::URL>>& selection = list == SettingsList::watchList     ? model_.watchListSelection
                                                              : list == SettingsList::ignoredDirs ? model_.ignoreDirsSelection
                                                                                                  : model_.ignoreFilesSelection;
    const auto listed = list == SettingsList::watchList     ? model_.watchList.get()
                        : list == SettingsList::ignoredDirs ? model_.ignoreDirs.get()
                                                            : model_.ignoreFiles.get();
    std::vector<platform::URL> selected;
    // The model leaves stale entries in a selection when a list changes, so the selection is
    // narrowed to what is still listed. If nothing remains, no question is asked.
    for (const auto& url : selection.get())
        if (std::find(listed.begin(), listed.end(), url) != listed.end()) selected.push_back(url);
    if (selected.empty()) return;

    if (list == SettingsList::watchList) {
        // Unlike the ignore lists, the watch list is changed within the callback itself, and its
        // selection is left alone; entries removed here are filtered out of it at the next
        // removal. The list is read inside the callback, so folders added while the question was
        // open are kept.
        services_.askToConfirm(deleteKeys(list), [self = std::make_shared<SettingsListCommands>(*this), selected] {
            auto remaining = self->config_.watchList();
            std::erase_if(remaining, [&](const platform::URL& u) {
                return std::find(selected.begin(), selected.end(), u) != selected.end();
            });
            auto text = self->encodeURLs(remaining);
            if (!text) return;  // nothing stored: no bookmark change, no signal
            self->storeURLs(SettingsList::watchList, *text);
            for (const auto& url : selected) self->services_.removeBookmark(url);
            self->sendURLs(SettingsList::watchList, false, selected);
        });
        return;
    }
    // Capturing the selection by reference outlives this call because it refers to the model's
    // member; the model must exist until the question is answered. The queued step below no longer
    // touches it and captures the list and the entries by value.
    services_.askToConfirm(deleteKeys(list), [self = std::make_shared<SettingsListCommands>(*this), list, selected, &selection] {
        selection.set({});
        platform::DispatchQueue::main()->async([self, list, selected] {
            auto remaining = self->storedURLs(list);
            std::erase_if(remaining, [&](const platform::URL& u) {
                return std::find(selected.begin(), selected.end(), u) != selected.end();
            });
            auto text = self->encodeURLs(remaining);
            if (!text) return;
            self->storeURLs(list, *text);
            self->sendURLs(list, false, selected);
        });
    });
}

// ---- Reset

void SettingsListCommands::reset(SettingsList list) {
    services_.askToConfirm(resetKeys(list), [self = std::make_shared<SettingsListCommands>(*this), list] {
        switch (list) {
            case SettingsList::watchList: self->config_.watchListJSON.setValue(self->config_.watchListJSON.defaultValue()); break;
            case SettingsList::ignoredDirs: self->config_.ignoredDirsJSON.setValue(self->config_.ignoredDirsJSON.defaultValue()); break;
            case SettingsList::ignoredFiles: self->config_.ignoredFilesJSON.setValue(self->config_.ignoredFilesJSON.defaultValue()); break;
            case SettingsList::ignoredExtensions:
                self->config_.ignoredExtensionsJSON.setValue(self->config_.ignoredExtensionsJSON.defaultValue());
                break;
        }
        // One commit serves whichever list was reset, and it precedes the signals, which carry no
        // entries.
        self->services_.noticeRef().commit(self->config_);
        // The watch list's reset reloads through "add"; the ignore lists' through "remove".
        if (list == SettingsList::ignoredExtensions) self->sendExtensions(false, {});
        else self->sendURLs(list, list == SettingsList::watchList, {});
    });
}

// ---- Drops

bool SettingsListCommands::appendURL(SettingsList list, const platform::URL& entry) {
    // Adds one entry to a URL list at a cost that stays low for long lists, where possible by
    // extending the stored text instead of encoding everything again. Returns true when the entry
    // is in the list afterwards, including when it was there before, and false when encoding
    // failed and nothing was stored.
    const Config::URLList which = storedList(list);
    // Text and list are taken as a pair: the list is the one read from exactly this text, which
    // the splice below relies on.
    std::string text = storedText(list);
    const auto stored = config_.urlList(which, text);
    // The entry as the list reads it back, so that the list kept with the new text is the text's.
    const auto entryText = encodeURLs({entry});
    if (!entryText) return false;
    auto readBack = Config::readURLList(which, *entryText);
    // Appending to the text is right only if the entry reads back as exactly one element and the
    // list read from the text has no repeats. Otherwise a splice would leave text and list out of
    // step, or carry the repeats along.
    if (readBack.size() != 1 || Config::holdsRepeats(*stored)) {
        // Not the usual case: the whole list is encoded again, without its repeats.
        auto merged = *stored;
        merged.push_back(entry);
        const auto whole = encodeURLs(divodizara::distinct(merged));
        if (!whole) return false;
        storeText(list, *whole);
        services_.noticeRef().commitInBackground(config_);
        return true;
    }
    // The comparison uses the entry as read back, since the stored entries went through the same
    // reading. Nothing is written, yet the caller still sends its signal.
    if (std::find(stored->begin(), stored->end(), readBack.front()) != stored->end()) return true;  // listed already

    std::vector<platform::URL> merged;
    merged.reserve(stored->size() + 1);
    merged.insert(merged.end(), stored->begin(), stored->end());
    merged.push_back(std::move(readBack.front()));
    // The stored text is the JSON array of the stored list: the entry's element goes on its end
    // instead of thousands of entries being encoded again. The watch list (a hundred folders at
    // most) is encoded whole, so its text keeps every entry in the directory form it reads as.
    if (which == Config::URLList::watchList) text.clear();
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    // The splice needs a closing bracket to replace, hence the trimming of trailing blanks above,
    // and at least one stored element, since "[]" would turn into "[,". An entry text of two
    // characters would be an empty array with nothing to add. The watch list, its text cleared
    // above, fails the size test.
    const bool appendable = !stored->empty() && text.size() >= 2 && text.back() == ']' && entryText->size() > 2 &&
                            entryText->front() == '[' && entryText->back() == ']';
    if (appendable) {
        text.back() = ',';
        // Copies from position 1, leaving out the entry's opening bracket: ["a","b"] has become
        // ["a","b", and with ["c"] it ends as ["a","b","c"].
        text.append(*entryText, 1);
    } else if (stored->empty()) {
        text = *entryText;
    } else if (auto encoded = encodeURLs(merged)) {
        text = std::move(*encoded);
    } else {
        return false;
    }
    // The list goes in beside its text, so both must describe the same entries in the same order.
    config_.storeURLList(which, text, std::move(merged));
    services_.noticeRef().commitInBackground(config_);
    return true;
}

void SettingsListCommands::dropOne(SettingsList list, const platform::URL& url) {
    // Applies one dropped item according to what is on disk now. The watch list reports a
    // non-folder as an error; the other lists pass over an item of the wrong kind silently, so a
    // mixed drop adds just the fitting ones.
    const bool isDir = divodizara::isDirectory(url);
    switch (list) {
        case SettingsList::watchList: {
            if (!isDir) {
                services_.signalsRef().send(LBSignal::ErrorPush{divodizara::WTF("IS NOT DIRECTORY", 0), std::nullopt, std::nullopt});
                divodizara::BasicLogger::log("WatchList", "IS NOT DIRECTORY", false);
                return;
            }
            const platform::URL folder = asFolder(url);
            // False means that nothing was stored, so no bookmark, check or signal follows. A
            // folder already listed gives true and goes through all three again.
            if (!appendURL(list, folder)) return;
            services_.appendBookmark(folder);
            services_.runDiskAccessCheck();
            sendURLs(list, true, {folder});
            return;
        }
        case SettingsList::ignoredDirs:
        case SettingsList::ignoredFiles: {
            const bool wantDir = list == SettingsList::ignoredDirs;
            if (isDir != wantDir) return;
            const platform::URL entry = wantDir ? asFolder(url) : asFile(url);
            if (!appendURL(list, entry)) return;
            sendURLs(list, true, {entry});
            return;
        }
        case SettingsList::ignoredExtensions: {
            // A folder whose name has a dot, such as "photos.old", must not add "old" as an
            // extension.
            if (isDir) return;
            auto ext = extensionEntry(url.path());
            if (!ext) return;
            auto stored = config_.ignoredExtensions();
            stored.push_back(*ext);
            // Not sorted here, unlike in add(): the stored text keeps the order of dropping, and
            // the model sorts when it reads the list again.
            stored = divodizara::distinct(stored);
            auto text = encodeStrings(stored);
            if (!text) return;
            config_.ignoredExtensionsJSON.setValue(*text);
            services_.noticeRef().commitInBackground(config_);
            sendExtensions(true, {*ext});
            return;
        }
    }
}

void SettingsListCommands::drop(SettingsList list, const std::vector<std::string>& uriList, Config& config,
                                PreferenceViewModel& model, SettingsServices services) {
    // A line that is no local file URL is skipped by itself, and the rest of the drop goes on.
    for (const auto& line : uriList) {
        auto url = localFileURL(line);
        if (!url) continue;
        // Each item in its own turn, reading what the one before stored.
        platform::DispatchQueue::main()->async([list, url = *url, &config, &model, services] {
            // A fresh command object serves each item. The services are copied into the closure,
            // but config and model are held by reference and must outlive the queued turns.
            SettingsListCommands(config, model, services).dropOne(list, url);
        });
    }
}

}  // namespace lumbra
