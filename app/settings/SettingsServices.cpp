/*
 * Chooses, for each thing the settings pages need from outside, between the replacement held in
 * the struct and the real one of the process. The choice is made anew at each call, so nothing is
 * cached and a member set later takes effect. A replacement takes over its whole action, including
 * the follow-up steps of the real one. Actions that fall back to the panel control do nothing
 * while there is none.
 */
#include "app/settings/SettingsServices.h"

#include "app/base/Config.h"
#include "app/base/ThemeViewModel.h"
#include "app/base/SettingsNotice.h"
#include "app/uicommon/AppLanguage.h"
#include "app/uicommon/NamedSound.h"
#include "app/uicommon/PanelControl.h"
#include "app/viewmodel/AccessViewModel.h"

#include "Divodizara/system/FolderAccess.h"
#include "Pavane/foundation/Localization.h"
#include "platform/basalt/Basalt.h"
#include "platform/files/Workspace.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace lumbra {

// The conditional calls shared() only when the pointer is null, so a given object keeps the shared
// one from being touched. The accessors below work the same way.
Config& SettingsServices::configRef() const { return config ? *config : Config::shared(); }
SettingsNotice& SettingsServices::noticeRef() const { return notice ? *notice : SettingsNotice::shared(); }
AppLanguage& SettingsServices::languageRef() const { return language ? *language : AppLanguage::shared(); }
basalt::SignalsService& SettingsServices::signalsRef() const { return signals ? *signals : basalt::Basalt::signals(); }
platform::Application& SettingsServices::applicationRef() const {
    return application ? *application : platform::Application::shared();
}
platform::Workspace& SettingsServices::workspaceRef() const { return workspace ? *workspace : platform::Workspace::shared(); }
platform::UserDefaults& SettingsServices::defaultsRef() const {
    return defaults ? *defaults : platform::UserDefaults::standard();
}
platform::Appearance& SettingsServices::appearanceRef() const {
    return appearance ? *appearance : platform::Appearance::shared();
}
ThemeViewModel& SettingsServices::themeRef() const { return theme ? *theme : ThemeViewModel::shared(); }
AccessViewModel& SettingsServices::accessRef() const { return access ? *access : AccessViewModel::shared(); }
QMenuBar* SettingsServices::makeMenuBar() const {
    // The given action's answer is final: if it returns nullptr, the panel control is not tried.
    if (menuBar) return menuBar();
    PanelControl* panel = PanelControl::current();
    return panel ? panel->makeMenuBar() : nullptr;
}

void SettingsServices::startManualRebuild() const {
    if (manualRebuild) manualRebuild();
    else if (PanelControl* panel = PanelControl::current()) panel->confirmRebuildIndex();
}

void SettingsServices::startAutoRebuild() const {
    if (autoRebuild) {
        autoRebuild();
        return;
    }
    // Now when no rebuild runs; otherwise one retry once it has ended.
    if (PanelControl* panel = PanelControl::current()) panel->requestAutomaticRebuild();
}

std::optional<std::vector<platform::URL>> SettingsServices::runOpenPanel(const std::string& title,
                                                                         const std::set<divodizara::MacOsDlgSettings>& choices,
                                                                         const std::string& button) const {
    if (openPanel) return openPanel(title, choices, button);
    return divodizara::MacOsDialogs::openMany(title, choices, std::nullopt, button);
}

void SettingsServices::askToConfirm(const ConfirmKeys& keys, std::function<void()> confirmed) const {
    // The replacement also decides whether and when `confirmed` runs; the key window is not looked
    // up for it.
    if (confirm) {
        confirm(keys, std::move(confirmed));
        return;
    }
    platform::Window* key = applicationRef().keyWindow();
    if (!key) return;  // no window to hang the question on: the command is dropped
    auto alert = std::make_unique<platform::Alert>(key);
    alert->setMessageText(pavane::localizedQString(keys.title));
    alert->setInformativeText(pavane::localizedQString(keys.text));
    alert->setAlertStyle(platform::AlertStyle::critical);
    // The order matters: the handler below runs the command on the first button's response, so the
    // confirming button must be added first. Swapping the two would run the command on a refusal.
    alert->addButton(pavane::localizedQString(keys.yes));
    alert->setCancelButton(alert->addButton(pavane::localizedQString(keys.no)));
    playNamedSound("Funk");
    // A sheet of the key window: the rest of the application stays usable while it is asked.
    platform::Alert::beginSheetModal(std::move(alert), key, [confirmed = std::move(confirmed)](int response) {
        // The answer can come after askToConfirm has returned, so the callback was moved into this
        // handler instead of being referenced. Any other response drops it without a call.
        if (response == platform::Alert::firstButtonReturn) confirmed();
    });
}

// The real append's result is discarded, so a caller cannot learn here whether the bookmark was
// stored; removeBookmark does the same.
void SettingsServices::appendBookmark(const platform::URL& url) const {
    if (bookmarkAppend) bookmarkAppend(url);
    else (void)divodizara::AccessBookmark::append(url);
}

bool SettingsServices::isFolderReadable(const platform::URL& folder) const {
    return folderReadable ? folderReadable(folder) : divodizara::isSandboxAccessible(folder);
}

void SettingsServices::removeBookmark(const platform::URL& url) const {
    if (bookmarkRemove) bookmarkRemove(url);
    else (void)divodizara::AccessBookmark::remove(url);
}

void SettingsServices::runDiskAccessCheck() const {
    if (checkDiskAccess) checkDiskAccess();
    else accessRef().checkDiskAccess();
}

void SettingsServices::grantFolderAccess(const platform::URL& folder) const {
    if (grantAccess) {
        // The replacement stands for both steps below: the unreadable folders are not updated
        // after it.
        grantAccess(folder);
        return;
    }
    AccessViewModel& access = accessRef();
    access.grantAccess(folder);
    // After the grant, not before: an update made earlier could not take the new access into
    // account.
    access.updateNoAccessFolders();
}

void SettingsServices::applyIconLocation(AppIconLocation location) const {
    if (setIconLocation) setIconLocation(location);
    else if (PanelControl* panel = PanelControl::current()) panel->setAppIconLocation(location);
}

std::optional<std::string> SettingsServices::encodeURLs(const std::vector<platform::URL>& urls) const {
    // An empty optional from the replacement is passed on as it is, not retried with Config's
    // encoding, because it tells the caller that the list cannot be stored.
    return urlListText ? urlListText(urls) : Config::encodeURLs(urls);
}

std::optional<std::string> SettingsServices::encodeStrings(const std::vector<std::string>& strings) const {
    return stringListText ? stringListText(strings) : Config::encodeStrings(strings);
}

}  // namespace lumbra
