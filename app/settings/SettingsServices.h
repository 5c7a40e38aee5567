#pragma once

// What the settings window and its pages reach outside themselves. The window is given one set
// (openSettingsWindow gives the process's) and hands it to every page and command it builds; a test
// builds a page or the window with its own.
//
//   SettingsServices services;                 // every member empty: the process's
//   services.autoRebuild = [&] { ++rebuilds; };
//   GeneralTab page(config, services);
//
// - A null member (an empty action) stands for the process's own (the real desktop, for the
//   dialogs and bookmarks). The accessors and runners below resolve it when first asked, not
//   before, so a page never makes a peer that it does not touch.
// - `config` is the store openSettingsWindow builds the view model on (and the language picker
//   writes); a page edits the store it is given with its constructor.
// - The members are borrowed: what they point to outlives every page and window given them.
// - `rebuildDebounce` is where the General page's automatic rebuild waits. The window owns one and
//   gives it to its pages, so the rebuild a page scheduled runs after the page is gone; a page given
//   none keeps its own, and its pending rebuild ends with it.
// Main thread. A plain value: copying it copies pointers and the actions.

#include "app/base/AppIconLocation.h"

#include "Divodizara/system/Dialogs.h"
#include "platform/core/URL.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QMenuBar;

namespace basalt {
class SignalsService;
}

namespace platform {
class Application;
class Appearance;
class UserDefaults;
class Workspace;
}  // namespace platform

namespace lumbra {

class AccessViewModel;
class AppLanguage;
class AutoRebuildDebounce;
class Config;
class SettingsNotice;
class ThemeViewModel;

// The texts of a confirmation: message, information, first (confirm) and second button keys.
struct ConfirmKeys {
    std::string title, text, yes, no;
};

struct SettingsServices {
    Config* config = nullptr;                      // none: Config::shared()
    SettingsNotice* notice = nullptr;              // none: SettingsNotice::shared()
    AppLanguage* language = nullptr;               // none: AppLanguage::shared()
    basalt::SignalsService* signals = nullptr;     // none: basalt::Basalt::signals()
    platform::Application* application = nullptr;  // none: platform::Application::shared()
    platform::Workspace* workspace = nullptr;      // none: platform::Workspace::shared()
    platform::UserDefaults* defaults = nullptr;    // none: platform::UserDefaults::standard()
    platform::Appearance* appearance = nullptr;    // none: platform::Appearance::shared()
    ThemeViewModel* theme = nullptr;               // none: ThemeViewModel::shared()
    AccessViewModel* access = nullptr;             // none: AccessViewModel::shared()
    // Makes the window's menu bar (the application's menus); none: the panel control's (no menu
    // bar while there is none).
    std::function<QMenuBar*()> menuBar;

    // What the General page's rebuild button and its automatic rebuild start; none: the panel
    // control's confirmed rebuild command of the menus and its automatic rebuild (nothing while
    // there is none).
    std::function<void()> manualRebuild;
    std::function<void()> autoRebuild;
    AutoRebuildDebounce* rebuildDebounce = nullptr;

    // The desktop the pages and list commands talk to; none: the real one (see the runners below).
    std::function<std::optional<std::vector<platform::URL>>(const std::string& title,
                                                            const std::set<divodizara::MacOsDlgSettings>& choices,
                                                            const std::string& button)>
        openPanel;
    std::function<void(const ConfirmKeys&, std::function<void()> confirmed)> confirm;
    std::function<void(const platform::URL&)> bookmarkAppend;
    std::function<void(const platform::URL&)> bookmarkRemove;
    std::function<void()> checkDiskAccess;
    std::function<void(const platform::URL&)> grantAccess;
    std::function<void(AppIconLocation)> setIconLocation;
    std::function<bool(const platform::URL&)> folderReadable;
    // The stored text of a list page's new list; none: Config's encoding. No text: the list cannot
    // be stored, and the command stores and sends nothing.
    std::function<std::optional<std::string>(const std::vector<platform::URL>&)> urlListText;
    std::function<std::optional<std::string>(const std::vector<std::string>&)> stringListText;

    // The service in use: the given one, else the process's.
    Config& configRef() const;
    SettingsNotice& noticeRef() const;
    AppLanguage& languageRef() const;
    basalt::SignalsService& signalsRef() const;
    platform::Application& applicationRef() const;
    platform::Workspace& workspaceRef() const;
    platform::UserDefaults& defaultsRef() const;
    platform::Appearance& appearanceRef() const;
    ThemeViewModel& themeRef() const;
    AccessViewModel& accessRef() const;
    // The window's menu bar, owned by the caller; nullptr without one to make.
    QMenuBar* makeMenuBar() const;
    // Run the given rebuild, else the panel control's.
    void startManualRebuild() const;
    void startAutoRebuild() const;

    // Run the given desktop action, else the real one:
    // - an open panel with its title, choices and confirm button; nothing when cancelled;
    std::optional<std::vector<platform::URL>> runOpenPanel(const std::string& title,
                                                           const std::set<divodizara::MacOsDlgSettings>& choices,
                                                           const std::string& button) const;
    // - a confirmation as a sheet of the application's key window; `confirmed` runs only on the
    //   first button; without a key window nothing is asked;
    void askToConfirm(const ConfirmKeys& keys, std::function<void()> confirmed) const;
    // - the folder-access bookmarks (AccessBookmark) and the access view model's disk-access check;
    void appendBookmark(const platform::URL& url) const;
    void removeBookmark(const platform::URL& url) const;
    void runDiskAccessCheck() const;
    // - a watch-list row's "give access": an open panel aimed at the folder, whose choice is
    //   bookmarked, then the access check again;
    void grantFolderAccess(const platform::URL& folder) const;
    // - whether a folder can be read: the host's access test;
    bool isFolderReadable(const platform::URL& folder) const;
    // - an icon tile's choice: the panel control's (nothing while there is none).
    void applyIconLocation(AppIconLocation location) const;

    // The stored text of a list: the given encoding, else Config's.
    std::optional<std::string> encodeURLs(const std::vector<platform::URL>& urls) const;
    std::optional<std::string> encodeStrings(const std::vector<std::string>& strings) const;
};

}  // namespace lumbra
