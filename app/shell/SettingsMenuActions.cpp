/*
 * Runs the application's menu commands and builds the menus that offer them. One static table ties
 * each command to its title key, symbol, shortcut and member function; the menu builders pick rows
 * from it, and addCommand() turns a row into an entry that calls back into this object. Contact
 * with the desktop, such as alerts, sounds, links and the settings window, goes mostly through the
 * hooks in desktop_, which the constructor completes with defaults.
 */
#include "app/shell/SettingsMenuActions.h"

#include "app/shell/AboutView.h"
#include "app/shell/AppDelegate.h"
#include "app/uicommon/AppLanguage.h"
#include "app/shell/AppUpdater.h"
#include "app/base/Config.h"
#include "app/base/Log.h"
#include "app/shell/MainWndController.h"
#include "app/viewmodel/RebuildIndexCommand.h"
#include "app/uicommon/NamedSound.h"
#include "app/uicommon/SupportMail.h"

#include "Divodizara/system/BundleInfo.h"
#include "Pavane/foundation/Localization.h"

#include "platform/core/Bundle.h"
#include "platform/core/URL.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/reactive/Cancellable.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/SymbolIcons.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QToolButton>

#include <memory>

namespace lumbra {

// Each hook tested here gets a default when the caller left it out, so the commands can call them
// without checking; an empty std::function would throw when called.
SettingsMenuActions::SettingsMenuActions(Desktop desktop, Config& config) : desktop_(std::move(desktop)), config_(config) {
    if (!desktop_.openSettings) desktop_.openSettings = [](int) { Log::ui().notice("Settings window is not available"); };
    if (!desktop_.showWhatsNew) desktop_.showWhatsNew = [] { Log::whatsnew().notice("Release notes window is not available"); };
    if (!desktop_.runAlert) desktop_.runAlert = [](platform::Alert& alert) { return alert.runModal(); };
    if (!desktop_.playSound) desktop_.playSound = &SettingsMenuActions::playNamedSound;
    if (!desktop_.presentMenu) desktop_.presentMenu = [](platform::Menu& menu) { menu.popUp(QCursor::pos()); };
    if (!desktop_.openURL) desktop_.openURL = [](const platform::URL& url) { return lumbra::openURL(url); };
    // A null command means there is no index to rebuild, and confirmRebuildIndex() then does
    // nothing.
    if (!desktop_.rebuildIndex) desktop_.rebuildIndex = [] { return static_cast<RebuildIndexCommand*>(nullptr); };
    if (!desktop_.diagnosticFacts) desktop_.diagnosticFacts = &processDiagnosticFacts;
}

// ---- Commands

void SettingsMenuActions::openSettings() { desktop_.openSettings(0); }

void SettingsMenuActions::openAbout() { openAboutWindow(); }

void SettingsMenuActions::checkForUpdates() {
    AppUpdater& updater = AppUpdater::shared();
    // The result window must not sit behind the floating main window.
    if (AppDelegate* delegate = sharedAppDelegate()) delegate->mainWnddd().hideMainWnd("checkForUpdates()");
    // Runs even when there is no delegate and so no panel to hide.
    updater.checkForUpdates();
}

void SettingsMenuActions::sendSupport() { showSupportAlert(desktop_.openURL, desktop_.runAlert, desktop_.diagnosticFacts); }

void SettingsMenuActions::requestFeature() { sendFeatureRequest(desktop_.openURL); }

void SettingsMenuActions::showWhatsNew() { desktop_.showWhatsNew(); }

void SettingsMenuActions::openWebsite() {
    // An address that does not parse opens nothing.
    if (auto url = platform::URL::fromString(websiteURL)) desktop_.openURL(*url);
}

void SettingsMenuActions::quitApp() { platform::Application::shared().terminate(); }

// ---- Rebuild index

void SettingsMenuActions::confirmRebuildIndex() {
    if (RebuildIndexCommand* command = desktop_.rebuildIndex()) confirmRebuildIndex(*command);
}

// Has three ways out: a rebuild already running only gives a sound, a stored "don't ask again"
// starts at once, and otherwise the alert decides. The running check comes first so that the
// stored choice cannot start a second rebuild on top of the first.
void SettingsMenuActions::confirmRebuildIndex(RebuildIndexCommand& command) {
    if (command.rebuildInProgress()) {
        playSound("Basso");
        return;
    }
    if (config_.skipReindexConfirm.value()) {
        command.rebuildRecentsIndex();
        return;
    }
    platform::Alert alert;
    alert.setMessageText(pavane::localizedQString("alert_rebuild_title"));
    alert.setInformativeText(pavane::localizedQString("alert_rebuild_body"));
    alert.setAlertStyle(platform::AlertStyle::warning);
    // Must be the first button added: the answer is compared with firstButtonReturn below, so
    // swapping the two would make Cancel start the rebuild.
    alert.addButton(pavane::localizedQString("alert_rebuild_confirm"));
    alert.setCancelButton(alert.addButton(pavane::localizedQString("common_cancel")));
    alert.setShowsSuppressionButton(true);
    alert.setSuppressionButtonTitle(pavane::localizedQString("common_dont_ask_again"));
    // Played before the alert because the default runAlert is modal and returns only with the
    // answer.
    playSound("Funk");
    const int response = runAlert(alert);
    if (response != platform::Alert::firstButtonReturn) return;
    // Stored only after a confirmed answer. Ticking the box and then cancelling leaves the setting
    // alone; otherwise the next request would rebuild without asking.
    if (alert.suppressionButtonChecked()) config_.skipReindexConfirm.setValue(true);
    command.rebuildRecentsIndex();
}

// ---- Menus

const std::vector<SettingsMenuActions::CommandRow>& SettingsMenuActions::commandTable() {
    // In the order the language switch looks titles up.
    static const std::vector<CommandRow> table = {
        {Command::whatsNew, "menu_whats_new", "sparkles", "", &SettingsMenuActions::showWhatsNew, true},
        {Command::website, "menu_website", "globe", "", &SettingsMenuActions::openWebsite, true},
        {Command::requestFeature, "menu_request_feature", "paperplane.fill", "", &SettingsMenuActions::requestFeature, true},
        {Command::rateApp, "menu_rate_app", "", "", nullptr, true},
        {Command::checkUpdates, "menu_check_updates", "arrow.down.circle", "", &SettingsMenuActions::checkForUpdates, true},
        {Command::rebuildIndex, "menu_rebuild_index", "arrow.trianglehead.2.clockwise", "r",
         static_cast<void (SettingsMenuActions::*)()>(&SettingsMenuActions::confirmRebuildIndex), true},
        {Command::support, "main_window_support", "lifepreserver", "", &SettingsMenuActions::sendSupport, true},
        {Command::gearSettings, "main_window_settings", "gearshape", "", &SettingsMenuActions::openSettings, true},
        {Command::settings, "settings_from_menubar", "gearshape", ",", &SettingsMenuActions::openSettings, true},
        {Command::about, "menu_line_about", "", "", &SettingsMenuActions::openAbout, false},
        {Command::quit, "settings_general_quit", "power", "q", &SettingsMenuActions::quitApp, false},
    };
    // The row order shows up in menuTitleKeys() only; the order within a menu is that of the
    // addCommand() calls in its builder.
    return table;
}

// The reference stays valid for the rest of the run because the table is a function-local static
// that nothing changes.
const SettingsMenuActions::CommandRow& SettingsMenuActions::row(Command command) {
    for (const auto& r : commandTable())
        if (r.command == command) return r;
    return commandTable().front();  // every command has its row
}

void SettingsMenuActions::addCommand(platform::Menu& menu, Command command, bool withSymbol, bool withShortcut) {
    const CommandRow& r = row(command);
    // A row without a function adds no entry. rateApp is such a row, yet its title key still
    // appears in menuTitleKeys().
    if (!r.action) return;
    // The about title takes the application's name as an argument; the other titles are plain
    // lookups.
    const QString title = command == Command::about
                              ? pavane::localizedQString(r.titleKey, std::nullopt, {divodizara::appName(platform::Bundle::main())})
                              : pavane::localizedQString(r.titleKey);
    const QString symbol = withSymbol ? QString::fromUtf8(r.symbol) : QString();
    platform::KeyEquivalent shortcut;
    // A shortcut is attached only if the caller wants one and the row names a key, as quit does
    // with "q".
    if (withShortcut && *r.shortcut) shortcut = platform::KeyEquivalent{QString::fromUtf8(r.shortcut)};
    auto action = r.action;
    // The entry keeps a raw `this`, so this object must outlive each menu it fills.
    menu.addItem(title, [this, action] { (this->*action)(); }, symbol, shortcut);
}

// Ends with a separator on purpose: each caller adds its own last group after it, the help submenu
// in makeMainMenu() and quit in makeAppMenu().
void SettingsMenuActions::addAppCommands(platform::Menu& menu) {
    menu.removeAllItems();
    addCommand(menu, Command::about, false, true);
    addCommand(menu, Command::checkUpdates, false, true);
    menu.addSeparatorItem();
    addCommand(menu, Command::settings, false, true);
    addCommand(menu, Command::rebuildIndex, false, true);
    menu.addSeparatorItem();
}

void SettingsMenuActions::makeMainMenu(platform::Menu& menu) {
    addAppCommands(menu);
    makeHelpMenu(*menu.addSubmenu(QString()));
    // Handed over last, when the entries and the help submenu are in place.
    AppLanguage::addMainMenu(&menu);
}

void SettingsMenuActions::makeAppMenu(platform::Menu& menu) {
    addAppCommands(menu);
    addCommand(menu, Command::quit, false, true);
}

// Sets the title as well as the entries, so callers can pass an untitled menu. Clearing first lets
// the same menu be filled again without doubling its entries.
void SettingsMenuActions::makeHelpMenu(platform::Menu& help) {
    help.removeAllItems();
    help.setTitle(pavane::localizedQString("menu_help"));
    addCommand(help, Command::whatsNew, true, true);
    help.addSeparatorItem();
    addCommand(help, Command::website, true, true);
    help.addSeparatorItem();
    addCommand(help, Command::requestFeature, true, true);
    addCommand(help, Command::support, true, true);
}

// Shows symbols but no shortcuts, the reverse of the application menu. Its settings entry uses the
// gearSettings row, which has its own title key but runs the same openSettings() as the settings
// row.
void SettingsMenuActions::makeGearMenu(platform::Menu& menu) {
    menu.removeAllItems();
    addCommand(menu, Command::gearSettings, true, false);
    menu.addSeparatorItem();
    addCommand(menu, Command::support, true, false);
    addCommand(menu, Command::checkUpdates, true, false);
    addCommand(menu, Command::requestFeature, true, false);
    menu.addSeparatorItem();
    addCommand(menu, Command::quit, true, false);
}

void SettingsMenuActions::showSettingsGearMenu() {
    platform::Window* key = platform::Application::shared().keyWindow();
    // The menu lives on the stack, so a presentMenu hook must be done with it when it returns.
    // With no key window it simply has no parent.
    platform::Menu menu(QString(), key);
    makeGearMenu(menu);
    desktop_.presentMenu(menu);
}

// ---- Desktop

void SettingsMenuActions::playSound(const std::string& name) { desktop_.playSound(name); }

int SettingsMenuActions::runAlert(platform::Alert& alert) { return desktop_.runAlert(alert); }

void SettingsMenuActions::playNamedSound(const std::string& name) { lumbra::playNamedSound(name); }

// Collects the keys of the rows marked retitled, in table order: 9 of the 11, without about and
// quit. Built once, which holds across language changes because it stores keys and not translated
// texts.
const std::vector<std::string>& SettingsMenuActions::menuTitleKeys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> list;
        for (const auto& row : commandTable())
            if (row.retitled) list.emplace_back(row.titleKey);
        return list;
    }();
    return keys;
}

}  // namespace lumbra
