#pragma once

// The settings window: one titled, closable, fixed-size window that stays on top, with a toolbar of
// five tabs (General, Appearance, Watch list, Ignore list, Shortcuts) and the page of the active tab
// below it.
//
//   openSettingsWindow(PrefTab::ignoreListTab);   // the tile menu's "ignore settings"
//   openSettingsWindow();                         // bring it forward on its current tab
//
// - The first call builds the window and its PreferenceViewModel over the services it is given
//   (none: the process's: its settings store, notice, language switch, the delegate's rebuilds);
//   both live until the process ends. Closing only hides it: the next call shows the same window,
//   position, tab and selections, and its services are those of the first call.
// - The title is "Lumbra " + the active tab's title. A change of the active tab (toolbar or
//   openSettingsWindow) re-titles the window, moves the toolbar selection and, on the next turn of
//   the main queue, fits the window to the new page keeping its top edge (a page whose fitting
//   width or height is 50 or less counts as 500 wide or 420 high). Setting the active tab again
//   does nothing.
// - A change of the interface language re-titles the window, rebuilds the toolbar's items in
//   place (the selection stays) and builds the page again in the new language.
// - The recorder's edit mode ends when the window hides or stops being the active window.
// - A notice atop the pages tells about a settings file that could not be read or written
//   (SettingsNotice), naming the kept copy, with a button that reveals it.
// Main thread only.

#include "app/base/PrefTab.h"
#include "app/settings/SettingsServices.h"

#include <QWidget>

#include <optional>

namespace lumbra {

class PreferenceViewModel;
class SettingsWindow;

// The settings scene's content. There is no settings scene on Linux: nothing shows it.
class PreferencesView : public QWidget {
public:
    explicit PreferencesView(QWidget* parent = nullptr) : QWidget(parent) {}
};

void openSettingsWindow(std::optional<PrefTab> tab = std::nullopt, const SettingsServices& services = {});

// The window and its model once built (nullptr before the first opening).
SettingsWindow* settingsWindow();
PreferenceViewModel* settingsViewModel();

// Tests: drops the window and the model, so the next opening builds them again.
void resetSettingsWindowForTesting();

}  // namespace lumbra
