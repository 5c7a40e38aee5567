#pragma once

// The application's commands and the menus that carry them. Linux has no global menu bar: the
// main menu's command groups are offered by the windows' menus (makeMainMenu) and the status menu
// (DockIconController), and the gear button pops up a short menu of the same commands. Every menu
// calls the one set of command implementations below. Main thread only.
//
// Rebuilding the index: confirmRebuildIndex() asks first (unless "skipReindexConfirm"), then starts
// the application delegate's RebuildIndexCommand.

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace platform {
class Alert;
class Menu;
}  // namespace platform

namespace lumbra {

class RebuildIndexCommand;

class AppCommands {
public:
    AppCommands() = delete;

    // ---- Commands shared by every menu
    static void openSettings();
    static void openAbout();
    static void checkForUpdates();
    static void sendSupport();
    static void requestFeature();
    static void showWhatsNew();
    static void openWebsite();
    static void quitApp();

    // ---- Rebuild index
    // Plays "Basso" while the rebuild runs; otherwise asks (or not) and starts it. The menus'
    // form uses the application delegate's command (nothing without a delegate).
    static void confirmRebuildIndex();
    static void confirmRebuildIndex(RebuildIndexCommand& command);

    // ---- Menus
    // Every command a menu offers, once: its title's key, symbol, key equivalent (with Ctrl) and
    // action. Each menu picks its rows and whether it shows symbols and key equivalents, and the
    // language switch learns from the table which titles to translate again.
    enum class Command { whatsNew, website, requestFeature, rateApp, checkUpdates, rebuildIndex, support, gearSettings, settings, about, quit };
    struct CommandRow {
        Command command;
        const char* titleKey;
        const char* symbol;    // "" for none
        const char* shortcut;  // "" for none
        void (*action)();      // none: offered by no menu here (there is no store to rate in)
        bool retitled;         // found again by its translations after a language switch
    };
    static const std::vector<CommandRow>& commandTable();
    static const CommandRow& row(Command command);
    // Adds the command's item to a menu, with its symbol and key equivalent when the menu shows them.
    static void addCommand(platform::Menu& menu, Command command, bool withSymbol, bool withShortcut);

    // The main menu's command groups, for a window's menu: About, check for updates, settings,
    // rebuild index, then the help items in a submenu. Registered for the language switch.
    static void makeMainMenu(platform::Menu& menu);
    // The gear button's menu: settings, support, check for updates, feature request, quit.
    static void makeGearMenu(platform::Menu& menu);
    // Builds the gear menu and pops it up at the pointer over the key window (or none).
    static void showSettingsGearMenu();

    // A named system sound through the sound seam, and an alert through the alert seam (the
    // settings' confirmations use them too).
    static void playNamedSound(const std::string& name);
    static int runAlert(platform::Alert& alert);

    // ---- Seams into other subsystems and the desktop (tests replace them; empty restores the
    // default)
    // The settings window on a tab; by default logged until the settings window exists.
    static void setSettingsOpener(std::function<void(int tab)> opener);
    // All release notes; by default logged until the release-notes window exists.
    static void setWhatsNewPresenter(std::function<void()> presenter);
    // Runs an alert and gives its response; by default Alert::runModal().
    static void setAlertRunner(std::function<int(platform::Alert&)> runner);
    // Plays a named system sound ("Basso", "Funk"); by default the desktop's bell for "Basso" and
    // nothing for sounds the desktop does not have.
    static void setSoundPlayer(std::function<void(const std::string&)> player);
    // Pops a menu up; by default at the pointer. Gives whether it was shown.
    static void setMenuPresenter(std::function<void(platform::Menu&)> presenter);
    // Back to a fresh process: default seams.
    static void resetForTesting();

    static constexpr const char* websiteURL = "https://qendro.com/lumbra";
};

// The gear button: the "slider.horizontal.3" symbol; a press pops up the gear menu.
class SettingsBtn : public QWidget {
public:
    explicit SettingsBtn(QWidget* parent = nullptr);
};

}  // namespace lumbra
