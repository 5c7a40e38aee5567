/*
 * Runs the application's commands and fills the menus that offer them. One static table ties each
 * command to its title key, symbol, shortcut and function; the menu builders pick commands from
 * it, and choosing an item calls that function directly. Settings, release notes, alerts, sounds
 * and the gear menu's pop-up first go through a process-wide set of replaceable callbacks and take
 * a built-in path when the callback is empty. Rebuilding the index is the one command here that
 * may ask for confirmation before it acts.
 */
#include "app/shell/AppCommands.h"

#include "app/shell/AboutView.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/AppLanguage.h"
#include "app/shell/AppUpdater.h"
#include "app/base/Config.h"
#include "app/base/Log.h"
#include "app/shell/MainWndController.h"
#include "app/shell/RebuildIndexCommand.h"
#include "app/shell/SupportMail.h"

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
#include <QHBoxLayout>
#include <QToolButton>

#include <memory>

namespace lumbra {

namespace {

// An empty member means the default behaviour, so each caller tests its member before calling it.
struct Seams {
    std::function<void(int)> settings;
    std::function<void()> whatsNew;
    std::function<int(platform::Alert&)> alert;
    std::function<void(const std::string&)> sound;
    std::function<void(platform::Menu&)> menu;
};

// Created on the first call, so a setter may run at any point in start-up. The returned reference
// is the one shared instance, and a replaced callback takes effect from the next command on.
Seams& seams() {
    static Seams value;
    return value;
}

// An installed player takes over completely: it receives every name, "Basso" included, and the
// bell is then not rung as well.
void playSound(const std::string& name) {
    if (seams().sound) {
        seams().sound(name);
        return;
    }
    // The desktop has no named sounds; its bell stands for the refusal, the others stay silent.
    if (name == "Basso") QApplication::beep();
}

}  // namespace

// ---- Commands

void AppCommands::openSettings() {
    // 0 is the tab index handed to the opener, so both settings commands land on the same tab.
    if (seams().settings) seams().settings(0);
    else Log::ui().notice("Settings window is not available");
}

void AppCommands::openAbout() { openAboutWindow(); }

void AppCommands::checkForUpdates() {
    AppUpdater& updater = AppUpdater::shared();
    // The result window must not sit behind the floating main window.
    if (AppDelegate* delegate = sharedAppDelegate()) delegate->mainWnddd().hideMainWnd("checkForUpdates()");
    updater.checkForUpdates();
}

void AppCommands::sendSupport() { showSupportAlert(); }

void AppCommands::requestFeature() { sendFeatureRequest(); }

void AppCommands::showWhatsNew() {
    if (seams().whatsNew) seams().whatsNew();
    else Log::whatsnew().notice("Release notes window is not available");
}

void AppCommands::openWebsite() {
    // An address that does not parse gives no URL, and the command then does nothing.
    if (auto url = platform::URL::fromString(websiteURL)) openURL(*url);
}

void AppCommands::quitApp() { platform::Application::shared().terminate(); }

// ---- Rebuild index

void AppCommands::confirmRebuildIndex() {
    if (AppDelegate* delegate = sharedAppDelegate()) confirmRebuildIndex(delegate->rebuildIndex());
}

void AppCommands::confirmRebuildIndex(RebuildIndexCommand& command) {
    // Tested before the saved preference, so a user who turned the question off still cannot start
    // a second rebuild over a running one.
    if (command.inProgress()) {
        playSound("Basso");
        return;
    }
    Config& config = Config::shared();
    // With the question turned off, the rebuild starts without the alert and without its "Funk"
    // sound.
    if (config.skipReindexConfirm.value()) {
        command.start();
        return;
    }
    platform::Alert alert;
    alert.setMessageText(pavane::localizedQString("alert_rebuild_title"));
    alert.setInformativeText(pavane::localizedQString("alert_rebuild_body"));
    alert.setAlertStyle(platform::AlertStyle::warning);
    // The order of the two buttons matters: this one is added first, so it answers with
    // firstButtonReturn, the value tested below. Swapping them would make Cancel start the
    // rebuild.
    alert.addButton(pavane::localizedQString("alert_rebuild_confirm"));
    alert.setCancelButton(alert.addButton(pavane::localizedQString("common_cancel")));
    alert.setShowsSuppressionButton(true);
    alert.setSuppressionButtonTitle(pavane::localizedQString("common_dont_ask_again"));
    playSound("Funk");
    const int response = seams().alert ? seams().alert(alert) : alert.runModal();
    // Returns before the checkbox is read: ticking "don't ask again" and then cancelling saves
    // nothing, and the question appears next time.
    if (response != platform::Alert::firstButtonReturn) return;
    if (alert.suppressionButtonChecked()) config.skipReindexConfirm.setValue(true);
    command.start();
}

// ---- Menus

const std::vector<AppCommands::CommandRow>& AppCommands::commandTable() {
    // In the order the language switch looks titles up.
    static const std::vector<CommandRow> table = {
        {Command::whatsNew, "menu_whats_new", "sparkles", "", &showWhatsNew, true},
        {Command::website, "menu_website", "globe", "", &openWebsite, true},
        {Command::requestFeature, "menu_request_feature", "paperplane.fill", "", &requestFeature, true},
        {Command::rateApp, "menu_rate_app", "", "", nullptr, true},
        {Command::checkUpdates, "menu_check_updates", "arrow.down.circle", "", &checkForUpdates, true},
        {Command::rebuildIndex, "menu_rebuild_index", "arrow.trianglehead.2.clockwise", "r",
         static_cast<void (*)()>(&confirmRebuildIndex), true},
        {Command::support, "main_window_support", "lifepreserver", "", &sendSupport, true},
        {Command::gearSettings, "main_window_settings", "gearshape", "", &openSettings, true},
        {Command::settings, "settings_from_menubar", "gearshape", ",", &openSettings, true},
        {Command::about, "menu_line_about", "", "", &openAbout, false},
        {Command::quit, "settings_general_quit", "power", "q", &quitApp, false},
    };
    // The table is built once and lives until exit, so references to its rows, such as those row()
    // returns, stay valid.
    return table;
}

const AppCommands::CommandRow& AppCommands::row(Command command) {
    for (const auto& r : commandTable())
        if (r.command == command) return r;
    return commandTable().front();  // every command has its row
}

void AppCommands::addCommand(platform::Menu& menu, Command command, bool withSymbol, bool withShortcut) {
    const CommandRow& r = row(command);
    // A row without an action adds no item at all. For example, rateApp has a null action, so
    // asking for it leaves the menu unchanged.
    if (!r.action) return;
    // The About title is the only one with a placeholder to fill, here with the application's name
    // from the main bundle.
    const QString title = command == Command::about
                              ? pavane::localizedQString(r.titleKey, std::nullopt, {divodizara::appName(platform::Bundle::main())})
                              : pavane::localizedQString(r.titleKey);
    const QString symbol = withSymbol ? QString::fromUtf8(r.symbol) : QString();
    platform::KeyEquivalent shortcut;
    // Looks at the first character, since "no shortcut" is an empty string and not a null pointer.
    // The settings row's "," becomes a key equivalent, while the website row's "" leaves the
    // default one.
    if (withShortcut && *r.shortcut) shortcut = platform::KeyEquivalent{QString::fromUtf8(r.shortcut)};
    // The function pointer is copied into the item's closure, which therefore refers to nothing
    // local to this call.
    auto action = r.action;
    menu.addItem(title, [action] { action(); }, symbol, shortcut);
}

void AppCommands::makeMainMenu(platform::Menu& menu) {
    // Emptying the menu first lets the same menu be filled again without doubled items.
    menu.removeAllItems();
    addCommand(menu, Command::about, false, true);
    addCommand(menu, Command::checkUpdates, false, true);
    menu.addSeparatorItem();
    addCommand(menu, Command::settings, false, true);
    addCommand(menu, Command::rebuildIndex, false, true);
    menu.addSeparatorItem();
    platform::Menu* help = menu.addSubmenu(pavane::localizedQString("menu_help"));
    // Symbols are switched on inside the help submenu only; the top-level items above pass false.
    addCommand(*help, Command::whatsNew, true, true);
    help->addSeparatorItem();
    addCommand(*help, Command::website, true, true);
    help->addSeparatorItem();
    addCommand(*help, Command::requestFeature, true, true);
    addCommand(*help, Command::support, true, true);
    // Comes last, when the menu already holds all its items and the help submenu.
    AppLanguage::addMainMenu(&menu);
}

void AppCommands::makeGearMenu(platform::Menu& menu) {
    menu.removeAllItems();
    // Uses gearSettings, not settings: both run openSettings, but their titles come from different
    // keys. Shortcuts are off throughout this menu, so Quit appears here without its "q".
    addCommand(menu, Command::gearSettings, true, false);
    menu.addSeparatorItem();
    addCommand(menu, Command::support, true, false);
    addCommand(menu, Command::checkUpdates, true, false);
    addCommand(menu, Command::requestFeature, true, false);
    menu.addSeparatorItem();
    addCommand(menu, Command::quit, true, false);
}

void AppCommands::showSettingsGearMenu() {
    platform::Window* key = platform::Application::shared().keyWindow();
    // The menu is a local object, destroyed when this function returns, so a presenter must not
    // keep the reference it is given.
    platform::Menu menu(QString(), key);
    makeGearMenu(menu);
    if (seams().menu) seams().menu(menu);
    else menu.popUp(QCursor::pos());
}

// ---- Seams

void AppCommands::playNamedSound(const std::string& name) { playSound(name); }

// Gives back the raw response, which callers compare with platform::Alert::firstButtonReturn as
// confirmRebuildIndex() does.
int AppCommands::runAlert(platform::Alert& alert) { return seams().alert ? seams().alert(alert) : alert.runModal(); }

// Each setter replaces the previous callback instead of adding to it, so only the latest one is
// called.
void AppCommands::setSettingsOpener(std::function<void(int)> opener) { seams().settings = std::move(opener); }
void AppCommands::setWhatsNewPresenter(std::function<void()> presenter) { seams().whatsNew = std::move(presenter); }
void AppCommands::setAlertRunner(std::function<int(platform::Alert&)> runner) { seams().alert = std::move(runner); }
void AppCommands::setSoundPlayer(std::function<void(const std::string&)> player) { seams().sound = std::move(player); }
void AppCommands::setMenuPresenter(std::function<void(platform::Menu&)> presenter) { seams().menu = std::move(presenter); }

// Assigning a fresh value empties all the callbacks at once, including any member added to the
// struct later.
void AppCommands::resetForTesting() { seams() = Seams{}; }

// ---- Gear button

SettingsBtn::SettingsBtn(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    // Without margins the button fills the whole widget, so the layout around it sees no extra
    // padding.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* button = new QToolButton(this);
    button->setAutoRaise(true);
    button->setIcon(platform::SymbolIcons::icon(QStringLiteral("slider.horizontal.3"), palette().color(QPalette::WindowText), 16));
    button->setIconSize(QSize(16, 16));
    // The button shows only an icon, so this name is what a screen reader can announce.
    button->setAccessibleName(pavane::localizedQString("settings_window_title"));
    layout->addWidget(button);
    // The lambda captures nothing, so it depends on no object's lifetime; the connection ends with
    // the button, which this widget owns.
    QObject::connect(button, &QToolButton::clicked, [] { AppCommands::showSettingsGearMenu(); });
}

}  // namespace lumbra
