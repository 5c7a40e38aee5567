#pragma once

// The application's commands and the menus that carry them. Linux has no global menu bar: the
// main menu's command groups are the settings window's menu bar (ReplaceMenus) and the status menu
// (DockIconController), and the gear button pops up a short menu of the same commands, whose items
// target these actions. Every menu calls the one set of command implementations below. Main
// thread only.
//
// Rebuilding the index: confirmRebuildIndex() asks first (unless "skipReindexConfirm"), then starts
// the application delegate's RebuildIndexCommand.
//
// The application delegate owns the one set of commands (AppDelegate::commands()), made with the
// real desktop; tests make their own with a scripted one.

#include "app/base/Config.h"
#include "app/uicommon/SupportMail.h"

#include <QWidget>

class QToolButton;

#include <functional>
#include <string>
#include <vector>

namespace platform {
class Alert;
class Menu;
class URL;
}  // namespace platform

namespace lumbra {

class RebuildIndexCommand;

class SettingsMenuActions {
public:
    // What the commands ask of other subsystems and of the desktop. An empty member takes the
    // default written beside it; tests give their own.
    struct Desktop {
        // The settings window on a tab; default: logged ("Settings window is not available").
        std::function<void(int tab)> openSettings;
        // All release notes; default: logged ("Release notes window is not available").
        std::function<void()> showWhatsNew;
        // Runs an alert and gives its response; default: Alert::runModal().
        std::function<int(platform::Alert&)> runAlert;
        // Plays a named system sound; default: playNamedSound().
        std::function<void(const std::string&)> playSound;
        // Pops a menu up; default: at the pointer.
        std::function<void(platform::Menu&)> presentMenu;
        // Opens a link or a mail (the website, the support and feature mails); default: openURL.
        std::function<bool(const platform::URL&)> openURL;
        // The rebuild the menus start; default: none (the rebuild command does nothing).
        std::function<RebuildIndexCommand*()> rebuildIndex;
        // The state the support question's diagnostic report describes; default:
        // processDiagnosticFacts() (the process's view models).
        std::function<DiagnosticFacts()> diagnosticFacts;
    };

    // `config` holds "skipReindexConfirm", the rebuild alert's "don't ask again".
    explicit SettingsMenuActions(Desktop desktop = {}, Config& config = Config::shared());
    SettingsMenuActions(const SettingsMenuActions&) = delete;
    SettingsMenuActions& operator=(const SettingsMenuActions&) = delete;

    // ---- Commands shared by every menu
    void openSettings();
    void openAbout();
    void checkForUpdates();
    void sendSupport();
    void requestFeature();
    void showWhatsNew();
    void openWebsite();
    void quitApp();

    // ---- Rebuild index
    // Plays "Basso" while the rebuild runs; otherwise asks (or not) and starts it. The menus'
    // form uses the rebuild the commands were given (nothing without one).
    void confirmRebuildIndex();
    void confirmRebuildIndex(RebuildIndexCommand& command);

    // ---- Menus
    // Every command a menu offers, once: its title's key, symbol, key equivalent (with Ctrl) and
    // action. Each menu picks its rows and whether it shows symbols and key equivalents, and the
    // language switch learns from the table which titles to translate again.
    enum class Command { whatsNew, website, requestFeature, rateApp, checkUpdates, rebuildIndex, support, gearSettings, settings, about, quit };
    struct CommandRow {
        Command command;
        const char* titleKey;
        const char* symbol;            // "" for none
        const char* shortcut;          // "" for none
        void (SettingsMenuActions::*action)();  // none: offered by no menu here (there is no store to rate in)
        bool retitled;                 // found again by its translations after a language switch
    };
    static const std::vector<CommandRow>& commandTable();
    // The title keys of the retitled rows, in the table's order: what a language switch looks up.
    static const std::vector<std::string>& menuTitleKeys();
    static const CommandRow& row(Command command);
    // Adds the command's item to a menu, with its symbol and key equivalent when the menu shows
    // them. The item calls these commands: they must outlive the menu.
    void addCommand(platform::Menu& menu, Command command, bool withSymbol, bool withShortcut);
    // Empties the menu and adds the application's own commands with their key equivalents, as both
    // the main menu and the menu bar's application menu begin: About, check for updates, a divider,
    // settings, rebuild index, a divider.
    void addAppCommands(platform::Menu& menu);

    // The main menu's command groups, for a window's menu: About, check for updates, settings,
    // rebuild index, then the help items in a submenu. Registered for the language switch.
    void makeMainMenu(platform::Menu& menu);
    // The menu bar's two menus (ReplaceMenus): the application's menu (About, check for updates,
    // settings, rebuild index, quit, with their key equivalents) and the help menu, titled
    // "menu_help" (What's New, website, feature request, support, with symbols).
    void makeAppMenu(platform::Menu& menu);
    void makeHelpMenu(platform::Menu& help);
    // The gear button's menu: settings, support, check for updates, feature request, quit.
    void makeGearMenu(platform::Menu& menu);
    // Builds the gear menu and pops it up at the pointer over the key window (or none).
    void showSettingsGearMenu();

    // A named system sound and an alert, through the desktop the commands were given.
    void playSound(const std::string& name);
    int runAlert(platform::Alert& alert);

    // The desktop's own sound for a name: its bell for "Basso" (a refusal), nothing for the sounds
    // the desktop does not have.
    static void playNamedSound(const std::string& name);

    static constexpr const char* websiteURL = "https://qendro.com/lumbra";

private:
    Desktop desktop_;
    Config& config_;
};

}  // namespace lumbra
