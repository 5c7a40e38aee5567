#pragma once

// The application's menu bar. Linux has no global menu bar, so the main menu's command groups sit
// on the settings window, built from the command table of SettingsMenuActions:
//   - the application's menu, titled with the bundle's name: About <name>, check for updates,
//     settings (Ctrl+,), rebuild index (Ctrl+R), quit (Ctrl+Q);
//   - "menu_help": What's New, the website, the feature request and the support question, with
//     their symbols and dividers.
// The bar is built again in the new language after every language switch.
//
// Ctrl+, and Ctrl+Q belong to an application-wide menu: appWideShortcuts() makes them work in any
// of the application's windows while it is active. Ctrl+R stays with the window it is shown in
// (the panel's own key monitor runs it there), so it never runs twice.
// Main thread only. The commands must outlive the bar and the monitor.

#include <QMenuBar>

#include <memory>

namespace platform {
class EventMonitor;
}

namespace lumbra {

class SettingsMenuActions;

class ReplaceMenus : public QMenuBar {
public:
    explicit ReplaceMenus(SettingsMenuActions& commands, QWidget* parent = nullptr);

    // Builds the two menus again from the table, in the language in effect.
    void rebuild();

private:
    SettingsMenuActions& commands_;
};

// A local key monitor running the settings and quit commands for Ctrl+, and Ctrl+Q in any of the
// application's windows. Shortcuts of the menu bar itself are matched first, so a press in the
// settings window runs its command once.
std::unique_ptr<platform::EventMonitor> appWideShortcuts(SettingsMenuActions& commands);

}  // namespace lumbra
