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
// - The process's window is kept by the shared SettingsWindowKeeper; a test owns a keeper of its
//   own, whose window and model go with it.
// - The title is "Lumbra " + the active tab's title. A change of the active tab (toolbar or
//   openSettingsWindow) re-titles the window, moves the toolbar selection and, on the next turn of
//   the main queue, fits the window to the new page keeping its top edge (a page whose fitting
//   width or height is 50 or less counts as 500 wide or 420 high). Setting the active tab again
//   does nothing. A tab is chosen by a click, a key or a screen reader's toggle of its item alike.
// - Pages are 500 wide, or as wide as the toolbar needs to show all five tabs on itself (long tab
//   titles, large fonts): no tab is ever behind the toolbar's extension button. After each fit the
//   window logs, under "Settings", any shown text cut short and any tab not on the bar, or that
//   all is whole (ShownText).
// - The window is never larger than its screen's available area (platform::Window's bound by the
//   screen, as the panel's): on a small screen or at a large scale factor (1024 x 768 at 2 leaves
//   512 x 384) the page scrolls in what is left under the toolbar, and the row of tabs scrolls
//   across when the window is narrower than it; a control scrolled out of view is in reach.
// - A change of the interface language re-titles the window, rebuilds the toolbar's items in
//   place (the selection stays) and builds the page again in the new language, at the width the
//   new titles need.
// - The recorder's edit mode ends when the window hides or stops being the active window.
// - A notice atop the pages tells about a settings file that could not be read or written
//   (SettingsNotice), naming the kept copy, with a button that reveals it.
// Main thread only.

#include "app/base/PrefTab.h"
#include "app/settings/SettingsServices.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace lumbra {

class PreferenceViewModel;
class SettingsWindow;

// The settings scene's content. There is no settings scene on Linux: nothing shows it.
class PreferencesView : public QWidget {
public:
    explicit PreferencesView(QWidget* parent = nullptr) : QWidget(parent) {}
};

// The one settings window and its model: built at the first opening, kept until the keeper goes.
class SettingsWindowKeeper {
public:
    SettingsWindowKeeper();
    ~SettingsWindowKeeper();
    SettingsWindowKeeper(const SettingsWindowKeeper&) = delete;
    SettingsWindowKeeper& operator=(const SettingsWindowKeeper&) = delete;

    // The process's (openSettingsWindow): made on first use, never freed.
    static SettingsWindowKeeper& shared();

    void open(std::optional<PrefTab> tab = std::nullopt, const SettingsServices& services = {});
    // The window and its model once built (nullptr before the first opening).
    SettingsWindow* window() const;
    PreferenceViewModel* viewModel() const;

private:
    std::unique_ptr<PreferenceViewModel> model_;
    QPointer<SettingsWindow> window_;
};

// The process's settings window (SettingsWindowKeeper::shared()).
void openSettingsWindow(std::optional<PrefTab> tab = std::nullopt, const SettingsServices& services = {});

}  // namespace lumbra
