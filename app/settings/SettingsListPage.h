#pragma once

// One list page of the settings window: the watch list, or one of the ignore list's pages
// (LocationsTab: folders, ExtensionsTab: extensions, FilesTab: files), in the list page template:
// the list follows the view model's list and selection; the button row resets, shows the hints,
// adds (+) and removes (−) through SettingsListCommands; files and folders dropped anywhere on the
// page are added one by one. Path rows reveal the item on a double click and offer "copy path" and
// "copy paths" in their context menu. The watch list marks folders that exist but cannot be read
// with a "give access" button, redrawn whenever the folder-access model publishes its watched or
// unreadable folders (a grant from elsewhere, a permission change). Its commands, the access grant and the file viewer use the
// SettingsServices it is given (none: the process's). Main thread; built anew each time its tab
// or page is shown.

#include "app/base/PrefTab.h"
#include "app/settings/SettingsListCommands.h"

#include "platform/reactive/Cancellable.h"

#include <QWidget>

#include <vector>

class QMimeData;

namespace lumbra {

class PreferenceViewModel;
class SettingsListView;

// The watch list's help: three titles with their texts; the second text ends with the home
// folder, "/" and the login name in the accent colour, then ".".
class HelpIcon2PopoverContent : public QWidget {
public:
    explicit HelpIcon2PopoverContent(const QString& homeDirectoryName, QWidget* parent = nullptr);
    // The login name from the user database (not the environment, which any parent can set).
    static QString userName();
};

class SettingsListPage : public QWidget {
public:
    SettingsListPage(SettingsList list, PreferenceViewModel& model, QWidget* parent = nullptr, SettingsServices services = {});

    SettingsList list() const { return list_; }
    SettingsListView* listView() const { return view_; }
    SettingsListCommands& commands() { return commands_; }
    // What a drop of these data does (also what dropEvent runs); false when nothing is accepted.
    bool acceptsDrop(const QMimeData& data) const;
    void performDrop(const QMimeData& data);
    // The text "copy paths" puts on the clipboard.
    std::string copyPathsText() const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void showRows();
    void showSelection();
    std::vector<platform::URL> urls() const;

    SettingsList list_;
    PreferenceViewModel& model_;
    SettingsServices services_;
    SettingsListCommands commands_;
    SettingsListView* view_;
    // The entries the path rows show, in order: a list that only grew at its end (a drop) takes
    // rows for the new entries alone.
    std::vector<platform::URL> shown_;
    std::vector<platform::AnyCancellable> watch_;
};

// The watch-list tab: its page with the tab's padding.
class WatchListTab : public QWidget {
public:
    explicit WatchListTab(PreferenceViewModel& model, QWidget* parent = nullptr, const SettingsServices& services = {});
    SettingsListPage* page() const { return page_; }

private:
    SettingsListPage* page_;
};

// The ignore-list tab: a segmented control (folders, extensions, files) over the chosen page; the
// choice is the view model's and survives tab switches.
class IgnoreListTab : public QWidget {
public:
    explicit IgnoreListTab(PreferenceViewModel& model, QWidget* parent = nullptr, SettingsServices services = {});
    SettingsListPage* page() const { return page_; }
    void choose(IgnoreListSubTab sub);

private:
    void showPage();

    PreferenceViewModel& model_;
    SettingsServices services_;
    QWidget* segments_;
    SettingsListPage* page_ = nullptr;
    std::vector<platform::AnyCancellable> watch_;
};

}  // namespace lumbra
