#pragma once

// The context menu of a tile: one menu for several items (or none), one for an external volume and
// one for a file or folder, rebuilt every time it opens from the selection, the file system and the
// grouping overrides. entries() gives the menu as data (titles by key, symbols, shortcuts, roles),
// populate() fills a platform::Menu from it; the actions go to the hooks the cell builder supplies
// (the main view model's commands, the share menu, the main window).
//
//   FileTileCtxMenu menu(recentFile, hooks);
//   menu.populate(platformMenu);            // just before it opens
//
// Open With lists the desktop entries that open the item (by their names, looked up once per item
// off the main thread: a list kept from before is in the menu as it opens, one still looked up is
// put at the top of the submenu when it arrives, open or not; each with its icon, read off the main
// thread and set on its row when read, so making the menu opens no file),
// a search in the desktop's software centre (GNOME Software or Discover, when installed) and a
// choice of any other application installed for the person (Workspace::installedApplications in
// platform::ApplicationChooser, by name and icon, narrowed by typing; the list and its icons are
// read on one worker and come into the open chooser together). A launch that starts hides the
// main window; one that fails
// leaves it up, plays the error sound and shows an alert naming the application, the file and the
// desktop's reason, in front of the panel (DesktopRefusal). The entries are plain
// actions, so the keyboard (arrows, Return or Enter) chooses them as a click does. The disk utility
// is GNOME Disks or KDE Partition Manager, left out when neither is installed.
//
// Services: the selection, the Open With lists, the workspace that opens with an application and
// how a failed launch is told come in the hooks (the grouping overrides in
// its actions), each none meaning the process's own; they are resolved once when the menu is made
// and must outlive its entries. The entries hold copies of what they use, not this object: a menu
// is filled by a temporary and runs its actions after the temporary is gone.
//
// Threads: main thread only.

#include "app/gridstate/SelectionHolder.h"
#include "app/model/RecentFile.h"
#include "app/fileops/TileActions.h"
#include "platform/core/Error.h"
#include "platform/core/URL.h"
#include "platform/files/Workspace.h"
#include "platform/ui/KeyEquivalent.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Menu;
}

namespace lumbra {

class Caches;

struct CtxMenuHooks {
    SelectionHolder* holder = nullptr;  // none: SelectionHolder::shared()
    Caches* caches = nullptr;           // the Open With lists; none: Caches::shared()
    std::function<std::vector<platform::URL>()> displayed;
    // The main view model's commands on the selection.
    std::function<void()> showInfo, renameSelection, copySelection, deleteSelection;
    // Adds the share submenu for the URLs (the main window's share menu); none: no share entry.
    std::function<void(platform::Menu&, const std::vector<platform::URL>&)> addShareMenu;
    std::function<void(const platform::URL&)> reveal;          // default: the file manager
    std::function<void(const platform::URL&)> eject;           // the volume eject
    std::function<void(const std::string& reason)> hideMainWindow;
    std::function<void(int tab)> openSettings;                 // the ignore-list tab is 3
    std::function<void(const std::string&)> copyText;          // default: the pasteboard
    TileActionHooks actions;                                   // grouping and ignore edits
    // Which desktop programs exist (for the software centre and the disk utility).
    std::function<bool(const std::string& program)> hasProgram;
    std::function<void(const std::string& program, const std::vector<std::string>& args)> runProgram;
    platform::Workspace* workspace = nullptr;  // opens with an application; none: the process's
    // The applications installed for the person, for the chooser of another application; none:
    // the workspace's. Called on a worker thread, never on the main thread.
    std::function<std::vector<platform::Workspace::InstalledApplication>()> installedApplications;
    // A launch that failed: the error sound (default: the refusal sound, "Basso") and the alert that
    // names the application, the file and the desktop's reason (default: tellDesktopRefused, in
    // front of the panel).
    std::function<void()> playErrorSound;
    std::function<void(const std::string& applicationName, const platform::URL& item, const platform::Error& reason)>
        tellLaunchFailed;
};

struct CtxEntry {
    enum class Kind { item, divider, submenu, share };
    Kind kind = Kind::item;
    std::string titleKey;     // the translation key (empty: `title` as given)
    QString title;            // the shown title
    QString symbol;
    std::string appIcon;      // an application's icon (theme name or file), drawn instead of a symbol
    platform::KeyEquivalent key{};
    bool destructive = false;
    std::function<void()> action;
    std::vector<CtxEntry> children;
    // A submenu's rows that come later: called once as the submenu is made, it hands the rows to
    // put above `children` (on the main thread, at once or when they are there; not after the
    // menu is gone).
    std::function<void(std::function<void(std::vector<CtxEntry>)>)> lateChildren;
    std::vector<platform::URL> shareURLs;
};

class FileTileCtxMenu {
public:
    FileTileCtxMenu(RecentFile recentFile, CtxMenuHooks hooks = {});

    std::vector<CtxEntry> entries() const;
    void populate(platform::Menu& menu) const;

    // The selected URLs that are displayed.
    std::vector<platform::URL> displayedSelection() const;
    // The pieces used by the menu.
    void copySelectedPaths() const;
    std::vector<CtxEntry> groupingSubmenu(const platform::URL& folder) const;
    std::vector<CtxEntry> ignoreSubmenu() const;
    std::vector<CtxEntry> openWithSubmenu() const;
    // The Open With entry: its submenu's rows, and the applications still looked up as its
    // lateChildren.
    CtxEntry openWithEntry() const;
    // The software centre's search text for the item ("txt file", "file viewer").
    static std::string appStoreQuery(const platform::URL& url);
    // The name of the disk utility to offer, if one is installed.
    std::optional<std::string> diskUtility() const;

private:
    CtxEntry item(const char* key, const char* symbol, std::function<void()> action,
                  platform::KeyEquivalent shortcut = {}, bool destructive = false) const;
    static CtxEntry divider();
    SelectionHolder& holder() const;
    bool hasProgram(const std::string& program) const;

    RecentFile recentFile_;
    CtxMenuHooks hooks_;
    SelectionHolder& holder_;
    Caches& caches_;
    GroupOverrideStore& groupOverrides_;
    platform::Workspace& workspace_;
};

}  // namespace lumbra
